// A controller that owns a popup window laid over another window: alerts, dialogs, cards.
// It keeps itself alive from KeepAlive until 3000 ms after it closed, so a creator may drop
// it at once; a creator that keeps its own pointer can show it again.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gui/window_controller.h"

class CPopupController : public gui::CWindowController,
                         public std::enable_shared_from_this<CPopupController> {
 public:
  // A closed popup is released this long after it closed.
  static constexpr DWORD kReleaseDelayMs = 3000;
  static constexpr DWORD kPopupStyle = 0x86070000u;
  static constexpr DWORD kPopupExStyle = 0x80u;  // WS_EX_TOOLWINDOW

  CPopupController() = default;
  ~CPopupController() override = default;

  // A popup window over `owner` at `rect` (screen), with this as its controller.
  void CreatePopupWindow(os::HWND owner, const os::RECT& rect);
  // A popup covering the owner; its root paints the owner's picture, and the layout lays the
  // dimming layer over it and places the visible box.
  void CenterOver(os::HWND owner);
  // `path` as it stands when a file is there, else in the skin's "xml" folder.
  bool LoadLayout(const std::wstring& path);
  void KeepAlive() { keep_alive_ = shared_from_this(); }
  void Show();

  void SetOkCallback(std::function<void()> fn) { on_ok_ = std::move(fn); }
  void SetCancelCallback(std::function<void()> fn) { on_cancel_ = std::move(fn); }

  // "close" and "cancel" cancel, "ok" confirms.
  void OnClick(gui::CView* view) override;
  // Escape does what the popup's "close" button does.
  BOOL ProcessWindowMessage(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD map_id) override;

  // Each runs its callback, gives the owner back and schedules the release. A popup closes
  // once: a second click or a timer that races the first does nothing.
  virtual void OnOk();
  virtual void OnCancel();
  // 3000 ms after closing, just before the popup lets itself go.
  virtual void OnClosed() {}
  // Closes, unless closed already, without running a callback, and lets go of every callback
  // (they may hold their owner). What a CPopupHandle does when it goes.
  void Dismiss();

  bool IsClosed() const { return closed_; }

 protected:
  // Lets go of the callbacks; a popup with callbacks of its own adds them.
  virtual void DropCallbacks();
  // Enables, activates and focuses the owner, hides the popup and posts it WM_CLOSE.
  void RestoreParent();

 private:
  void Close(std::function<void()>& callback);

  std::function<void()> on_ok_;
  std::function<void()> on_cancel_;
  std::shared_ptr<CPopupController> keep_alive_;
  bool closed_ = false;
  bool covers_owner_ = false;
};
