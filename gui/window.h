// gui::CWindow: a native window whose whole surface is drawn by its view tree. It offers every
// message to its controller first, turns mouse messages into view events, gives frameless
// windows resize zones and drag-to-move areas, and repaints whenever its root view is dirty,
// driven by a "paint" thread that sleeps until the root is invalidated.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/thread.h"
#include "gui/root_view.h"
#include "platform/event.h"
#include "platform/window.h"

namespace dragdrop {
class CWindowDropTarget;
}  // namespace dragdrop

namespace gui {

class CShadowWindow;
class CWindowContainerView;

// Private messages: the two reserved ones are sent by nothing and answered with 0;
// controllers answer the main-window query.
inline constexpr UINT kMsgReservedFirst = 0x2401;
inline constexpr UINT kMsgReservedSecond = 0x2402;
inline constexpr UINT kMsgQueryMainWindow = 0x2403;
// Sent by a window, right after it painted, to the windows it owns (in this process only): a
// popup that lays its owner's picture under its layout paints again, so it never shows the
// owner as it was before a change that came just after the popup opened.
inline constexpr UINT kMsgOwnerPainted = 0x2410;

// The style a window gets when none is given.
inline constexpr DWORD kDefaultChildStyle =
    os::WS_CHILD | os::WS_VISIBLE | os::WS_CLIPSIBLINGS | os::WS_CLIPCHILDREN;

// What a controller answers when its window is asked to close.
enum class CloseRequestDecision { kStayOpen, kClose };

class CWindow : public utils::ThreadDelegate {
 public:
  // What a screen controller sees of its window: every message first, and the life cycle.
  class IWindowController {
   public:
    virtual ~IWindowController() = default;
    // Non-zero when handled; `result` is then the message result.
    virtual BOOL ProcessWindowMessage(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result, DWORD map_id) = 0;
    virtual void OnWindowCreated(CWindow* window) = 0;
    virtual CloseRequestDecision OnWindowClosing(CWindow* window, WPARAM wParam) = 0;
    virtual void OnWindowClosed(CWindow* window, WPARAM wParam) = 0;
    virtual void OnWindowSized(CWindow* window) = 0;
  };

  CWindow();
  ~CWindow() override;
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  // Creates the native window under the framework's window class; `style` 0 means the default
  // child style. 0 on failure.
  os::HWND Create(os::HWND parent, int x, int y, int width, int height, const wchar_t* title,
                  DWORD style = 0, DWORD ex_style = 0);
  // A child window of `parent` (default style), or an owned tool popup that is visible when
  // `parent` is.
  os::HWND CreateSubWindow(os::HWND parent, bool popup);

  // A window class of its own instead of the framework's (set before Create): windows that
  // another instance must not take for the main window.
  void SetClassName(std::wstring name) { class_name_ = std::move(name); }

  os::HWND GetHWND() const { return hwnd_.load(); }
  CRootView* GetRootView() const { return root_.get(); }
  // The first child of the root view.
  CView* GetContentView() const;

  void SetController(IWindowController* controller) { controller_ = controller; }
  IWindowController* GetController() const { return controller_; }

  void MoveTo(int x, int y, int width, int height);
  void SetWindowRect(int left, int top, int right, int bottom) {
    MoveTo(left, top, right - left, bottom - top);
  }
  void Show(bool show);
  void PostClose(WPARAM wParam);
  void Minimize();
  void Maximize();
  void Restore();
  Size GetSize() const;
  void SetMinSize(int width, int height);
  Size GetMinSize() const { return min_size_; }
  void SetMovable(bool movable) { movable_ = movable; }
  bool IsMovable() const { return movable_; }
  void SetBorder(int border) { border_ = border; }
  int GetBorder() const { return border_; }
  bool IsClosing() const { return closing_.load(); }

  // Sub-windows: the owner appends the window and becomes its owner.
  void AddSubWindow(CWindow* window);
  const std::vector<CWindow*>& GetSubWindows() const { return sub_windows_; }
  CWindow* GetOwner() const { return owner_; }
  // Follows the owners up to the one without owner.
  CWindow* GetTopOwner();
  void SetHostView(CWindowContainerView* host) { host_view_ = host; }
  CWindowContainerView* GetHostView() const { return host_view_; }

  // Runs once, on the UI thread, when the window's painted tree first reached the screen
  // (os::WM_DRAWN_ON_SCREEN), or at once when it has already. One callback at a time: a later
  // one replaces the earlier.
  void SetFirstPaintCallback(std::function<void()> painted);
  // Whether the window's painted pixels have reached the screen yet.
  bool IsOnScreen() const { return on_screen_; }

  void StartPaintThread();
  bool IsPaintThreadRunning() const { return paint_thread_.IsRunning(); }
  // Wakes the paint thread to look at the root; called by the root whenever it is invalidated,
  // from any thread. Many calls before the thread looks wake it once.
  void RequestPaint();
  // How often the paint thread has woken since it started: an idle window adds nothing.
  int GetPaintWakeups() const { return paint_wakeups_.load(); }
  // Sends SC_SIZE for the zone to this window.
  void StartResize(int zone);

  void CreateShadow();
  void ShowShadow(bool show);
  const std::shared_ptr<CShadowWindow>& GetShadow() const { return shadow_; }

  // The resize zone under a client point; 0 when the window is not movable or is maximised.
  virtual int HitTestResizeBorder(int x, int y);
  virtual bool IsShadowWindow() const { return false; }

  // The message map: the controller first, then the handlers below.
  virtual BOOL ProcessWindowMessage(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& result, DWORD map_id);

  // Paint thread body.
  void Run(utils::Thread* thread) override;

 protected:
  // Handlers; `handled` comes in true, a handler that clears it lets the message go on to
  // the default window procedure.
  virtual LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnClose(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnPaint(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnMouseMove(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnMouseHover(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnLButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnLButtonUp(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnMouseLeave(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnMouseWheel(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnLButtonDblClk(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnRButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnRButtonUp(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSize(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSysKeyUp(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnKeyDown(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnWindowPosChanging(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSetCursor(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnGetMinMaxInfo(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcHitTest(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcActivate(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);

  // Repaints the root into a fresh render target and puts it on the window; false when there
  // was nothing to put (no size, no render target).
  bool PaintAndPresent(os::HDC hdc);
  // The window's pixels reached the screen: the first time after a paint, the first-paint
  // callback runs.
  void OnDrawnOnScreen();
  bool IsLayered() const;
  // The point of the cursor in this window's client coordinates.
  os::POINT CursorInClient() const;
  // The window that moves or resizes for a press here: the top owner, else this one.
  CWindow* MoveTarget();

  int last_zone_ = 0;

 private:
  friend class CShadowWindow;
  static LRESULT WindowProc(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static void EnsureClassRegistered(const std::wstring& name);
  void MoveShadowAndPopups(const os::WINDOWPOS& pos);
  void ShowPopupsForOwner(bool showing);

  // Declared before the root: the root may ask for a paint as soon as it exists.
  std::atomic<bool> paint_requested_{false};
  std::atomic<int> paint_wakeups_{0};
  // Auto-reset: set by RequestPaint and by closing.
  os::Event paint_wake_{false, false};
  // Written on the UI thread, read by the paint thread.
  std::atomic<os::HWND> hwnd_{0};
  std::wstring class_name_;
  std::unique_ptr<CRootView> root_;
  Size min_size_;
  bool tracking_ = false;
  int border_ = 4;
  bool movable_ = false;
  utils::Thread paint_thread_;
  // Held by the paint thread from its look at the root to its request for a paint, and by
  // OnPaint from validating the window to cleaning the root: a look that saw the root dirty
  // just before a paint cleaned it cannot ask for a second, needless paint.
  std::mutex paint_mutex_;
  std::atomic<bool> closing_{false};
  IWindowController* controller_ = nullptr;
  CWindow* owner_ = nullptr;
  std::vector<CWindow*> sub_windows_;
  CWindowContainerView* host_view_ = nullptr;
  std::shared_ptr<CShadowWindow> shadow_;
  std::function<void()> first_paint_;
  bool painted_ = false;    // the tree was put on the window's surface at least once
  bool on_screen_ = false;  // and that surface has been on the screen
  // Files and list items dragged over the window go to its root view.
  std::unique_ptr<dragdrop::CWindowDropTarget> drop_target_;
};

}  // namespace gui
