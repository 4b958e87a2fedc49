// Screen controllers: a window controller owns one window and sees its messages before it does;
// a view controller is bound to one view tree (a page or a tab). Both receive the queued
// clicks of their views. FindInstanceWindow finds the main window of a running instance.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "core/lifetime.h"
#include "gui/event_handler.h"
#include "gui/window.h"

namespace gui {

class CWindowController : public CWindow::IWindowController, public CGenericEventHandler {
 public:
  CWindowController() = default;
  ~CWindowController() override;

  // Routes 0x2403, WM_COPYDATA, WM_COMMAND, WM_SYSCOMMAND and WM_TIMER to the operations below,
  // each called with `handled` preset to true.
  BOOL ProcessWindowMessage(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD map_id) override;
  void OnWindowCreated(CWindow* window) override {}
  CloseRequestDecision OnWindowClosing(CWindow* window, WPARAM wParam) override {
    return CloseRequestDecision::kClose;
  }
  void OnWindowClosed(CWindow* window, WPARAM wParam) override {}
  void OnWindowSized(CWindow* window) override {}

  // Takes the window; becomes its controller (told of its creation at once when the native
  // window exists already) and its root's event handler.
  void SetWindow(std::shared_ptr<CWindow> window);
  const std::shared_ptr<CWindow>& GetWindow() const { return window_; }
  CWindow* GetWindowPtr() const { return window_.get(); }
  os::HWND GetHWND() const { return window_ ? window_->GetHWND() : 0; }
  bool IsWindowAlive() const;

  CView* FindView(std::wstring_view name) const;
  void SetViewVisible(std::wstring_view name, bool visible);
  void SetViewSelected(std::wstring_view name, bool selected);

  // Window timers; WM_TIMER reaches OnTimer. Ids are recorded even before the native window
  // exists (nothing is started then); nothing at all happens without a window.
  void SetTimer(std::uintptr_t id, UINT elapse_ms);
  void KillTimer(std::uintptr_t id);
  // As SetTimer, but counted from when the window first reached the screen: a window that
  // closes itself after a time is seen that whole time even when the screen shows it late.
  void SetTimerOnceShown(std::uintptr_t id, UINT elapse_ms);
  const std::set<std::uintptr_t>& GetTimerIds() const { return timer_ids_; }

  // Gives the window the program icon `resource_id` at the desktop's small and big sizes
  // (16 and 32 px): the skin's "icon/<name>_<size>.png" files that exist. 101 is the program
  // icon "kelmoria"; an unknown id changes nothing.
  void SetIcon(int resource_id);

  // Hides the window and posts WM_CLOSE.
  void Close(WPARAM wParam);

 protected:
  // The message operations: the result is the message result; clearing `handled` lets the
  // window process the message.
  virtual LRESULT OnQueryMainWindow(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnCopyData(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);

 private:
  std::shared_ptr<CWindow> window_;
  std::set<std::uintptr_t> timer_ids_;
};

class CViewController : public IViewController {
 public:
  CViewController() = default;
  ~CViewController() override = default;

  void OnViewVisibilityChanged(CView* view) override {}

  // The view's event handler and view controller both become this controller.
  CView* SetView(CView* view);
  // SetView for a view the window's tree may keep after this controller: when the subscription
  // goes, the view forgets this controller. Hold it as a member.
  [[nodiscard]] utils::Subscription AttachView(const std::shared_ptr<CView>& view);
  CView* GetView() const { return view_; }
  os::HWND GetHWND() const;
  CView* FindView(std::wstring_view name) const;
  void SetViewVisible(std::wstring_view name, bool visible);
  void SetWindow(CWindow* window) { window_ = window; }
  CWindow* GetWindow() const { return window_; }

 private:
  CView* view_ = nullptr;
  CWindow* window_ = nullptr;
};

// The first top-level window of `class_name` (exact case) that answers 0x2403 with non-zero;
// when none does, the first window of the class, climbed to its highest same-class ancestor.
os::HWND FindInstanceWindow(const wchar_t* class_name);
// Climbs the parents while their class is `class_name` (exact case); the highest such window.
os::HWND FindTopSameClassAncestor(const wchar_t* class_name, os::HWND hwnd);

}  // namespace gui
