// The bases of the program's screen controllers: one bound to a view inside a window, one for
// a whole window. Both give up their pending HTTP requests when they go, and carry the alert
// operations that any thread may call.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/common/popup_handle.h"
#include "app/common/screen_shell.h"
#include "core/http_client.h"
#include "core/lifetime.h"
#include "gui/window_controller.h"

// Runs `fn` on the UI thread: at once when called there, else at the next UI pump, and only
// while the owner of `alive` still exists. The owner is destroyed on the UI thread, so the
// check made there holds for the whole call.
void RunOnUiThreadWhileAlive(const utils::LifeToken& alive, std::function<void()> fn);
// Always queued, even from the UI thread: `fn` runs at the next UI pump while the owner lives.
void PostToUiThreadWhileAlive(const utils::LifeToken& alive, std::function<void()> fn);

// Said when a listed output or source is no longer on disk.
inline constexpr const wchar_t* kMissingFileText = L"文件不存在!";

class CMyBaseViewController : public gui::CViewController {
 public:
  CMyBaseViewController() = default;
  ~CMyBaseViewController() override;

  // Any thread. The owner is the window of the controller's view, read when the alert shows.
  void ShowAlert(const std::wstring& text, std::function<void()> on_ok,
                 std::function<void()> on_cancel);
  void ShowAlert(const std::wstring& text, std::function<void()> on_ok);
  void ShowOKAlert(const std::wstring& text, DWORD auto_close_ms, std::function<void()> on_ok);
  void ShowOKAlert(const std::wstring& text, DWORD auto_close_ms);
  void ShowOKAlert(const std::wstring& text);

  // Lives exactly as long as this controller, which is destroyed on the UI thread: a worker
  // keeps it and checks it on the UI thread before it touches the controller.
  utils::LifeToken GetAliveToken() const { return life_.GetToken(); }
  // `fn` wrapped to run only while this controller exists; call the result on the UI thread
  // (alert buttons, posted work). An empty `fn` stays empty.
  std::function<void()> WhileAlive(std::function<void()> fn) const {
    return life_.Bind(std::move(fn));
  }

  // The main window's roads and the account, handed down when the screen is bound; a screen
  // passes them on to the screens it makes.
  void BindShell(const ScreenShell& shell) { shell_ = shell; }
  const ScreenShell& shell() const { return shell_; }

  // UI thread: `popup` stays open no longer than this controller lives; for a popup shown for
  // the screen that nothing else keeps.
  void HoldPopup(CPopupHandle<CPopupController> popup);

 protected:
  // Any thread; see RunOnUiThreadWhileAlive.
  void RunOnUiThread(std::function<void()> fn) const {
    RunOnUiThreadWhileAlive(GetAliveToken(), std::move(fn));
  }
  void RunOnUiThreadLater(std::function<void()> fn) const {
    PostToUiThreadWhileAlive(GetAliveToken(), std::move(fn));
  }

 private:
  ScreenShell shell_;
  std::vector<CPopupHandle<CPopupController>> popups_;
  utils::LifeAnchor life_;
  // Last: the requests made for this controller end before anything else of it goes.
  utils::Subscription http_requests_ = CancelHttpRequestsWhenGone(this);
};

class CMyBaseWindowController : public gui::CWindowController {
 public:
  CMyBaseWindowController() = default;
  ~CMyBaseWindowController() override;

  // Any thread: an OK alert over this controller's window that stays until clicked.
  void ShowTip(const std::wstring& text);

 protected:
  // Any thread; see RunOnUiThreadWhileAlive.
  void RunOnUiThread(std::function<void()> fn) const {
    RunOnUiThreadWhileAlive(life_.GetToken(), std::move(fn));
  }
  void RunOnUiThreadLater(std::function<void()> fn) const {
    PostToUiThreadWhileAlive(life_.GetToken(), std::move(fn));
  }

 private:
  utils::LifeAnchor life_;
  // Last: the requests made for this controller end before anything else of it goes.
  utils::Subscription http_requests_ = CancelHttpRequestsWhenGone(this);
};
