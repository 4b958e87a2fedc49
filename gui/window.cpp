/*
 * Binds a native window to a tree of views. Messages enter at WindowProc, which finds the object
 * in the window's user data and passes them to ProcessWindowMessage; there the controller may take
 * them before the handlers route input to the root view. Painting is split: a separate thread
 * waits for requests and merely invalidates the window, and OnPaint then repaints the tree and
 * copies it out, with paint_mutex_ keeping the two apart. The shadow and hosted popups follow the
 * window's moves and visibility from OnWindowPosChanging.
 */
#include "gui/window.h"

#include <cairo.h>

#include <mutex>
#include <set>

#include "gui/cursor.h"
#include "gui/drag_drop.h"
#include "gui/gui_app.h"
#include "gui/resize_zone.h"
#include "gui/shadow_window.h"
#include "gui/tooltip.h"
#include "gui/window_container_view.h"
#include "platform/window_backend.h"

namespace gui {
namespace {

// The window being created on this thread: its first message binds it to its handle.
thread_local CWindow* t_creating = nullptr;

// Messages the window layer does not name; their Windows numbers.
constexpr UINT kWmDrawItem = 0x002B;
constexpr UINT kWmMeasureItem = 0x002C;
constexpr UINT kWmInitMenuPopup = 0x0117;
constexpr UINT kWmMenuSelect = 0x011F;
constexpr UINT kWmUninitMenuPopup = 0x0125;
constexpr UINT kWmCtlColorEdit = 0x0133;
constexpr UINT kWmCtlColorStatic = 0x0138;
// The low four bits of a system command carry a detail: 0xF010 | 2 starts a move as if the caption
// had been dragged.
constexpr WPARAM kMoveByCaption = os::SC_MOVE | static_cast<WPARAM>(os::HTCAPTION);  // 0xF012

void ShowCursorThroughWindowLayer(CursorHandle cursor) { os::SetCursor(cursor); }

// The coordinates are signed: while the mouse is captured, a point left of or above the client
// area comes out negative.
Point ClientPoint(LPARAM lParam) { return {os::GET_X_LPARAM(lParam), os::GET_Y_LPARAM(lParam)}; }

// A client point in the root view's coordinates (the root may be offset in its window).
Point RootPoint(const CRootView& root, int client_x, int client_y) {
  // With bounds starting at (0, 40), the client point (5, 10) becomes (5, 50).
  return {client_x + root.GetBounds().x, client_y + root.GetBounds().y};
}
Point RootPoint(const CRootView& root, LPARAM lParam) {
  const Point pt = ClientPoint(lParam);
  return RootPoint(root, pt.x, pt.y);
}

// Looks at the host and its direct parent, no further up. A window without a host counts as
// visible.
bool HostAndParentVisible(CWindowContainerView* host) {
  if (host == nullptr) return true;
  CView* parent = host->GetParent();
  return host->IsVisible() && (parent == nullptr || parent->IsVisible());
}

}  // namespace

CWindow::CWindow() : root_(std::make_unique<CRootView>(this)), paint_thread_(this, this) {}

CWindow::~CWindow() {
  // Set before the wake, so that Run, blocked in its wait, finds the flag and leaves its loop. The
  // thread has to be stopped before the root and the handle it reads go away.
  closing_.store(true);
  paint_wake_.Set();
  paint_thread_.Stop();
  // Owner and sub-windows hold bare pointers to each other, so both directions are cut here;
  // otherwise the survivor would follow a dangling one.
  if (owner_ != nullptr) std::erase(owner_->sub_windows_, this);
  for (CWindow* sub : sub_windows_) sub->owner_ = nullptr;
  shadow_.reset();
  // After a normal close WM_NCDESTROY has already stored 0, and the destruction below is skipped.
  const os::HWND hwnd = hwnd_.exchange(0);
  if (hwnd != 0 && os::IsWindow(hwnd)) {
    // Unbound first: the destruction's messages must not reach this half-destroyed object.
    os::SetWindowLongPtr(hwnd, os::GWLP_USERDATA, 0);
    os::DestroyWindow(hwnd);
  }
}

// Registers each class name once per process. The set and its mutex are shared by all windows, so
// windows created on different threads cannot register the same name twice.
void CWindow::EnsureClassRegistered(const std::wstring& name) {
  static std::mutex mutex;
  static std::set<std::wstring> registered;
  std::lock_guard<std::mutex> lock(mutex);
  if (registered.count(name) != 0) return;
  SetCursorSetter(&ShowCursorThroughWindowLayer);
  os::WNDCLASS wc;
  // Without CS_DBLCLKS the system would send no WM_LBUTTONDBLCLK, and OnLButtonDblClk would not
  // run.
  wc.style = os::CS_HREDRAW | os::CS_VREDRAW | os::CS_DBLCLKS;
  wc.lpfnWndProc = &CWindow::WindowProc;
  wc.hCursor = os::IDC_ARROW;
  wc.lpszClassName = name.c_str();
  os::RegisterClass(&wc);
  // Another instance asks each window of the class whether it is the main one.
  os::AcceptFromOtherProcesses(name.c_str(), {kMsgQueryMainWindow});
  registered.insert(name);
}

// A window that already has a handle gets it back and the arguments are ignored. A null title
// becomes an empty one, and style 0 stands for kDefaultChildStyle.
os::HWND CWindow::Create(os::HWND parent, int x, int y, int width, int height, const wchar_t* title,
                         DWORD style, DWORD ex_style) {
  if (GetHWND() != 0) return GetHWND();
  const std::wstring class_name = class_name_.empty() ? GetWindowClassName() : class_name_;
  EnsureClassRegistered(class_name);
  // OnClose leaves the flag set; without this reset the paint thread of a window created again
  // would quit at its first wake.
  closing_.store(false);
  CWindow* previous = t_creating;
  t_creating = this;
  os::HWND hwnd = os::CreateWindowEx(ex_style, class_name.c_str(), title != nullptr ? title : L"",
                                     style != 0 ? style : kDefaultChildStyle, x, y, width, height,
                                     parent, this);
  // WindowProc clears the pointer when it binds the window. If creation failed before any message
  // came, it still points here, and the next unbound window on this thread would be bound to this
  // object.
  t_creating = previous;
  // A creation that fails after the first message may have left a handle stored.
  if (hwnd == 0) hwnd_.store(0);
  return hwnd;
}

// The window starts with no size and is placed later. A popup copies the parent's visibility
// through its style, and the tool window style keeps it off the taskbar.
os::HWND CWindow::CreateSubWindow(os::HWND parent, bool popup) {
  if (!popup) return Create(parent, 0, 0, 0, 0, L"", kDefaultChildStyle);
  DWORD style = os::WS_POPUP | os::WS_CLIPCHILDREN;
  if (os::IsWindowVisible(parent)) style |= os::WS_VISIBLE;
  return Create(parent, 0, 0, 0, 0, L"", style, os::WS_EX_TOOLWINDOW);
}

LRESULT CWindow::WindowProc(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CWindow*>(os::GetWindowLongPtr(hwnd, os::GWLP_USERDATA));
  // The user data is still empty on the first message, so the object comes from t_creating.
  // Clearing that at once lets a window created from inside WM_CREATE bind to its own object.
  if (self == nullptr && t_creating != nullptr) {
    self = t_creating;
    t_creating = nullptr;
    self->hwnd_.store(hwnd);
    os::SetWindowLongPtr(hwnd, os::GWLP_USERDATA, reinterpret_cast<os::LONG_PTR>(self));
  }
  if (self == nullptr) return os::DefWindowProc(hwnd, msg, wParam, lParam);
  LRESULT result = 0;
  // The last message a window receives. Both links are cut before default processing, and the
  // controller does not see it.
  if (msg == os::WM_NCDESTROY) {
    os::SetWindowLongPtr(hwnd, os::GWLP_USERDATA, 0);
    self->hwnd_.store(0);
    return os::DefWindowProc(hwnd, msg, wParam, lParam);
  }
  if (!self->ProcessWindowMessage(hwnd, msg, wParam, lParam, result, 0))
    result = os::DefWindowProc(hwnd, msg, wParam, lParam);
  return result;
}

// Returns FALSE to ask WindowProc for default processing. A controller that returns nonzero ends
// the matter with its own result, and the handlers below do not run.
BOOL CWindow::ProcessWindowMessage(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                   LRESULT& result, DWORD map_id) {
  if (controller_ != nullptr &&
      controller_->ProcessWindowMessage(hwnd, msg, wParam, lParam, result, map_id) != 0) {
    return TRUE;
  }
  // Handlers count as having dealt with the message unless they clear this. One that does still
  // runs, but the default result replaces its own.
  bool handled = true;
  switch (msg) {
    case os::WM_CREATE:
      result = OnCreate(msg, wParam, lParam, handled);
      break;
    case os::WM_CLOSE:
      result = OnClose(msg, wParam, lParam, handled);
      break;
    // Swallowed without default processing. Key releases therefore do not reach the views; the
    // tree hears of keys through WM_KEYDOWN and WM_SYSKEYUP.
    case os::WM_ERASEBKGND:
    case os::WM_KEYUP:
    case os::WM_SIZING:
    case kMsgReservedFirst:
    case kMsgReservedSecond:
      result = 0;
      break;
    case os::WM_PAINT:
      result = OnPaint(msg, wParam, lParam, handled);
      break;
    case os::WM_DRAWN_ON_SCREEN:
      OnDrawnOnScreen();
      result = 0;
      break;
    // Sent by OnPaint of the window below. A root without a backdrop has nothing to redraw.
    case kMsgOwnerPainted:
      if (root_->HasBackdrop()) root_->Invalidate();
      break;
    case os::WM_MOUSEMOVE:
      result = OnMouseMove(msg, wParam, lParam, handled);
      break;
    case os::WM_MOUSEHOVER:
      result = OnMouseHover(msg, wParam, lParam, handled);
      break;
    case os::WM_LBUTTONDOWN:
      result = OnLButtonDown(msg, wParam, lParam, handled);
      break;
    case os::WM_LBUTTONUP:
      result = OnLButtonUp(msg, wParam, lParam, handled);
      break;
    case os::WM_MOUSELEAVE:
      result = OnMouseLeave(msg, wParam, lParam, handled);
      break;
    case os::WM_MOUSEWHEEL:
      result = OnMouseWheel(msg, wParam, lParam, handled);
      break;
    case os::WM_LBUTTONDBLCLK:
      result = OnLButtonDblClk(msg, wParam, lParam, handled);
      break;
    case os::WM_RBUTTONDOWN:
      result = OnRButtonDown(msg, wParam, lParam, handled);
      break;
    case os::WM_RBUTTONUP:
      result = OnRButtonUp(msg, wParam, lParam, handled);
      break;
    case os::WM_SIZE:
      result = OnSize(msg, wParam, lParam, handled);
      break;
    case os::WM_SYSKEYUP:
      result = OnSysKeyUp(msg, wParam, lParam, handled);
      break;
    case os::WM_KEYDOWN:
      result = OnKeyDown(msg, wParam, lParam, handled);
      break;
    case os::WM_WINDOWPOSCHANGING:
      result = OnWindowPosChanging(msg, wParam, lParam, handled);
      break;
    case os::WM_SETCURSOR:
      result = OnSetCursor(msg, wParam, lParam, handled);
      break;
    case os::WM_GETMINMAXINFO:
      result = OnGetMinMaxInfo(msg, wParam, lParam, handled);
      break;
    case os::WM_NCHITTEST:
      result = OnNcHitTest(msg, wParam, lParam, handled);
      break;
    case os::WM_NCACTIVATE:
      result = OnNcActivate(msg, wParam, lParam, handled);
      break;
    case os::WM_TIMER:
      result = OnTimer(msg, wParam, lParam, handled);
      break;
    // Both questions go out as kWmCtlColorEdit, so a control has one message to answer. The check
    // against this window's own handle keeps it from sending the message to itself without end.
    case kWmCtlColorEdit:
    case kWmCtlColorStatic:
      // Edit windows pick their own colours: the question goes back to the control.
      if (const auto control = static_cast<os::HWND>(lParam); control != 0 && control != GetHWND())
        result = os::SendMessage(control, kWmCtlColorEdit, wParam, lParam);
      else
        result = 0;
      break;
    case kWmInitMenuPopup:
    case kWmUninitMenuPopup:
    case kWmMenuSelect:
    case kWmDrawItem:
    case kWmMeasureItem:
      result = 0;
      break;
    default:
      return FALSE;
  }
  return handled ? TRUE : FALSE;
}

// Runs inside CreateWindowEx, before Create returns. WindowProc has stored the handle by then, so
// the controller can already use it.
LRESULT CWindow::OnCreate(UINT, WPARAM, LPARAM, bool&) {
  drop_target_ = std::make_unique<dragdrop::CWindowDropTarget>(this);
  if (controller_ != nullptr) controller_->OnWindowCreated(this);
  return 0;
}

// With no controller the window closes at once; otherwise OnWindowClosing decides, and wParam
// carries whatever PostClose was given.
LRESULT CWindow::OnClose(UINT, WPARAM wParam, LPARAM, bool&) {
  IWindowController* controller = controller_;
  if (controller == nullptr ||
      controller->OnWindowClosing(this, wParam) == CloseRequestDecision::kClose) {
    // Kept in a local because WM_NCDESTROY empties hwnd_ during DestroyWindow. The paint thread is
    // stopped before the root's resources are released, as it reads the root, and the drop target
    // goes while the handle is still valid.
    const os::HWND hwnd = GetHWND();
    os::ShowWindow(hwnd, os::SW_HIDE);
    closing_.store(true);
    paint_wake_.Set();
    paint_thread_.Stop();
    root_->ReleaseResources();
    drop_target_.reset();
    os::DestroyWindow(hwnd);
  }
  // The controller may drop this window here; nothing of it is touched afterwards.
  if (controller != nullptr) controller->OnWindowClosed(this, wParam);
  return 0;
}

bool CWindow::IsLayered() const {
  return (os::GetWindowLongPtr(GetHWND(), os::GWL_EXSTYLE) & os::WS_EX_LAYERED) != 0;
}

// Returns false when nothing was copied: an empty frame, no render target or no device context.
// OnPaint then leaves painted_ alone, so such a paint does not count as the first.
bool CWindow::PaintAndPresent(os::HDC hdc) {
  root_->Repaint();
  const Rect& frame = root_->GetFrame();
  IGUIRender* render = root_->GetRender();
  if (frame.width == 0 || frame.height == 0 || render == nullptr || hdc == nullptr) return false;
  // Every pixel comes from the tree, alpha included for layered windows.
  cairo_save(hdc);
  // Replaces the target's pixels instead of blending. Blended, a pixel of 50% alpha would reach
  // 75% when painted a second time over itself.
  cairo_set_operator(hdc, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(hdc, render->GetSurface(), 0, 0);
  cairo_paint(hdc);
  cairo_restore(hdc);
  return true;
}

LRESULT CWindow::OnPaint(UINT, WPARAM, LPARAM, bool&) {
  os::PAINTSTRUCT ps;
  {
    // From validating the window to cleaning the root, the paint thread must not ask again.
    std::lock_guard lock(paint_mutex_);
    os::HDC hdc = os::BeginPaint(GetHWND(), &ps);
    if (PaintAndPresent(hdc)) painted_ = true;
  }
  os::EndPaint(GetHWND(), &ps);
  // Sent after the mutex is released, since SendMessage waits until each receiver has handled the
  // message.
  for (os::HWND owned : os::GetOwnedWindowsAbove(GetHWND()))
    os::SendMessage(owned, kMsgOwnerPainted, 0, 0);
  return 0;
}

// Holds one callback: a later call replaces it and an empty one drops it. If the window is already
// on screen, the callback runs before this returns.
void CWindow::SetFirstPaintCallback(std::function<void()> painted) {
  if (!on_screen_) {
    first_paint_ = std::move(painted);
  } else if (painted) {
    painted();
  }
}

void CWindow::OnDrawnOnScreen() {
  // A display may draw a window before its first paint (still empty): that is not it.
  if (!painted_ || on_screen_) return;
  // Set before the callback runs, so a callback that registers another one gets it called at once
  // instead of stored for an event that has passed.
  on_screen_ = true;
  if (!first_paint_) return;
  // Moved into a local first, so the function being run does not live in a member that it could
  // overwrite. A moved-from std::function has no defined content, hence the explicit reset.
  const std::function<void()> painted = std::move(first_paint_);
  first_paint_ = nullptr;
  painted();
}

// Asks for the cursor's present position instead of using a message's point, because callers run
// it on another window, whose client area has a different origin.
os::POINT CWindow::CursorInClient() const {
  os::POINT pt;
  os::GetCursorPos(&pt);
  os::ScreenToClient(GetHWND(), &pt);
  return pt;
}

// A press or drag in a sub-window moves or resizes the outermost owner, not the sub-window itself.
CWindow* CWindow::MoveTarget() { return owner_ != nullptr ? GetTopOwner() : this; }

LRESULT CWindow::OnMouseMove(UINT, WPARAM wParam, LPARAM lParam, bool&) {
  // A tracking request is spent once it reports. OnMouseHover and OnMouseLeave clear the flag, and
  // the next move asks again.
  if (!tracking_) {
    os::TRACKMOUSEEVENT tme;
    tme.dwFlags = os::TME_HOVER | os::TME_LEAVE;
    tme.hwndTrack = GetHWND();
    tme.dwHoverTime = os::kHoverTimeMs;
    os::TrackMouseEvent(&tme);
    tracking_ = true;
  }
  CWindow* target = MoveTarget();
  const os::POINT in_target = target->CursorInClient();
  const int zone = target->HitTestResizeBorder(in_target.x, in_target.y);
  // Over the resize border just the cursor changes; the views do not hear of the move.
  if (zone != kZoneNone) {
    root_->SetCursor(ZoneCursor(zone));
    return 0;
  }
  root_->SetCursor(kArrowCursor);
  const auto [x, y] = RootPoint(*root_, lParam);
  root_->OnMouseMove(x, y);
  // The test uses this window's own movable_, even when the target is the top owner. The window is
  // dragged if the point hits no view or one that lets drags move the window.
  if ((wParam & os::MK_LBUTTON) != 0 && movable_) {
    CView* hit = root_->HitTest(x, y);
    if (hit == nullptr || hit->DragMovesWindow())
      os::SendMessage(target->GetHWND(), os::WM_SYSCOMMAND, kMoveByCaption, 0);
  }
  return 0;
}

// Clearing the flag lets the next move start a new hover wait, so the tooltip can appear again
// after another rest.
LRESULT CWindow::OnMouseHover(UINT, WPARAM, LPARAM, bool&) {
  tracking_ = false;
  Tooltip::Show(root_->GetTooltip());
  return 0;
}

LRESULT CWindow::OnLButtonDown(UINT, WPARAM, LPARAM lParam, bool&) {
  os::SetFocus(GetHWND());
  CWindow* target = MoveTarget();
  // Here the target's movable_ decides, so a sub-window's edge can resize its owner when the two
  // edges coincide.
  if (target->movable_) {
    const os::POINT in_target = target->CursorInClient();
    const int zone = target->HitTestResizeBorder(in_target.x, in_target.y);
    if (zone != target->last_zone_) {
      ApplyCursor(ZoneCursor(zone));
      target->last_zone_ = zone;
    }
    // The press starts a system resize and does not reach the views.
    if (zone != kZoneNone) {
      target->StartResize(zone);
      return 0;
    }
  }
  const auto [x, y] = RootPoint(*root_, lParam);
  CView* hit = root_->HitTest(x, y);
  // Capture keeps moves and the release coming when the mouse leaves the window. It is not taken
  // for a view that drags the window, where the system's move loop needs the mouse.
  if (hit != nullptr && !hit->DragMovesWindow()) os::SetCapture(GetHWND());
  root_->OnLButtonDown(x, y);
  return 0;
}

LRESULT CWindow::OnLButtonUp(UINT, WPARAM, LPARAM lParam, bool&) {
  // Released before the views hear of it, so a handler that takes the capture itself keeps it.
  os::ReleaseCapture();
  const Point pt = RootPoint(*root_, lParam);
  root_->OnLButtonUp(pt.x, pt.y);
  return 0;
}

LRESULT CWindow::OnRButtonDown(UINT, WPARAM, LPARAM lParam, bool&) {
  os::SetFocus(GetHWND());
  // Unlike a left press, a right press takes the capture whatever view is hit, as it starts no
  // window drag.
  os::SetCapture(GetHWND());
  const Point pt = RootPoint(*root_, lParam);
  root_->OnRButtonDown(pt.x, pt.y);
  return 0;
}

LRESULT CWindow::OnRButtonUp(UINT, WPARAM, LPARAM lParam, bool&) {
  os::ReleaseCapture();
  const Point pt = RootPoint(*root_, lParam);
  root_->OnRButtonUp(pt.x, pt.y);
  return 0;
}

LRESULT CWindow::OnLButtonDblClk(UINT, WPARAM, LPARAM lParam, bool&) {
  const Point pt = RootPoint(*root_, lParam);
  root_->OnLButtonDblClk(pt.x, pt.y);
  return 0;
}

LRESULT CWindow::OnMouseLeave(UINT, WPARAM, LPARAM, bool&) {
  tracking_ = false;
  Tooltip::Hide();
  root_->OnMouseLeave();
  return 0;
}

// Turns the delta into whole notches, cut toward zero: 240 / 120 gives 2, -120 gives -1 and 60
// gives 0.
LRESULT CWindow::OnMouseWheel(UINT, WPARAM wParam, LPARAM, bool&) {
  root_->OnMouseWheel(os::GET_WHEEL_DELTA_WPARAM(wParam) / os::WHEEL_DELTA);
  return 0;
}

LRESULT CWindow::OnSize(UINT, WPARAM, LPARAM, bool&) {
  // The size comes from the window itself, not from the message. The tree is laid out to it before
  // the repaint, and the controller is told last, when both are done.
  const Size size = GetSize();
  root_->SetSize(size.cx, size.cy);
  root_->Invalidate();
  // Repainted and put on the window now, not at the next poll.
  os::InvalidateRect(GetHWND(), nullptr, FALSE);
  os::UpdateWindow(GetHWND());
  if (controller_ != nullptr) controller_->OnWindowSized(this);
  return 0;
}

// Alt combinations and F10 reach the views through OnKeyDown, at the moment the key is released.
LRESULT CWindow::OnSysKeyUp(UINT, WPARAM wParam, LPARAM, bool&) {
  root_->OnKeyDown(static_cast<std::uint32_t>(wParam));
  return 0;
}

LRESULT CWindow::OnKeyDown(UINT msg, WPARAM wParam, LPARAM lParam, bool&) {
  // The owner handles the key first and passes it on to its own owner, so along a chain the
  // outermost tree sees it before the inner ones.
  if (owner_ != nullptr) os::SendMessage(owner_->GetHWND(), msg, wParam, lParam);
  root_->OnKeyDown(static_cast<std::uint32_t>(wParam));
  return 0;
}

LRESULT CWindow::OnSetCursor(UINT, WPARAM, LPARAM lParam, bool& handled) {
  // The low word is a hit code, read as signed because some codes are negative. Outside the client
  // area default processing picks the cursor, such as the sizing arrows.
  if (static_cast<std::int16_t>(os::LOWORD(static_cast<std::uintptr_t>(lParam))) != os::HTCLIENT) {
    handled = false;
    return 0;
  }
  root_->UpdateCursor();
  // A nonzero result stops the system from putting the class cursor back.
  return 1;
}

LRESULT CWindow::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, bool& handled) {
  auto* info = reinterpret_cast<os::MINMAXINFO*>(lParam);
  os::RECT monitor;
  os::RECT work;
  if (info != nullptr && os::GetMonitorRects(GetHWND(), &monitor, &work)) {
    // The position is relative to the monitor. With a monitor from (1920, 0) to (3840, 1080) and a
    // work area starting at y = 40, the window maximizes to (0, 40) with size 1920 x 1040, leaving
    // a taskbar uncovered.
    info->ptMaxPosition = {work.left - monitor.left, work.top - monitor.top};
    info->ptMaxSize = {work.right - work.left, work.bottom - work.top};
    info->ptMaxTrackSize = info->ptMaxSize;
    info->ptMinTrackSize = {min_size_.cx, min_size_.cy};
  }
  handled = false;
  return 0;
}

// The message carries screen coordinates, converted here to client and then to root coordinates.
// The resize border is tested first, so it wins over a view lying under it.
LRESULT CWindow::OnNcHitTest(UINT, WPARAM, LPARAM lParam, bool&) {
  os::POINT pt{os::GET_X_LPARAM(lParam), os::GET_Y_LPARAM(lParam)};
  os::ScreenToClient(GetHWND(), &pt);
  const int zone = HitTestResizeBorder(pt.x, pt.y);
  if (zone != kZoneNone) return ZoneHitCode(zone);
  const Point root_pt = RootPoint(*root_, pt.x, pt.y);
  CView* hit = root_->HitTest(root_pt.x, root_pt.y);
  // Compares the exact class name, not IsClass, so a derived class with a name of its own does not
  // act as a caption.
  if (hit != nullptr && std::wstring_view(hit->GetClassName()) == L"Caption") return os::HTCAPTION;
  return os::HTCLIENT;
}

LRESULT CWindow::OnNcActivate(UINT, WPARAM wParam, LPARAM, bool&) {
  // TRUE lets a deactivation go ahead; for an activation the result is ignored. Default processing
  // is skipped, so it does not redraw a standard title bar.
  return wParam == FALSE ? TRUE : 0;
}

LRESULT CWindow::OnTimer(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

// Arrives before the change takes effect, so the flags can still be edited. A window whose host
// view is hidden loses its show request here, and its shadow and popups then stay hidden too.
LRESULT CWindow::OnWindowPosChanging(UINT msg, WPARAM wParam, LPARAM lParam, bool&) {
  auto* pos = reinterpret_cast<os::WINDOWPOS*>(lParam);
  if (pos == nullptr) return os::DefWindowProc(GetHWND(), msg, wParam, lParam);
  if ((pos->flags & os::SWP_SHOWWINDOW) != 0 && !HostAndParentVisible(host_view_))
    pos->flags &= ~os::SWP_SHOWWINDOW;
  const LRESULT result = os::DefWindowProc(GetHWND(), msg, wParam, lParam);
  // Uses the position as it stands after default processing, which may alter it.
  MoveShadowAndPopups(*pos);
  if ((pos->flags & os::SWP_SHOWWINDOW) != 0) {
    ShowShadow(true);
    ShowPopupsForOwner(true);
  } else if ((pos->flags & os::SWP_HIDEWINDOW) != 0) {
    ShowShadow(false);
    ShowPopupsForOwner(false);
  }
  return result;
}

// Takes the coming position from the message, because the window itself has not moved yet.
void CWindow::MoveShadowAndPopups(const os::WINDOWPOS& pos) {
  const bool moves = (pos.flags & os::SWP_NOMOVE) == 0;
  const bool sizes = (pos.flags & os::SWP_NOSIZE) == 0;
  if (shadow_ && shadow_->GetHWND() != 0 && (moves || sizes)) {
    // The shadow sticks out by w on each side: with w = 8, a window at (100, 100) of 400 x 300
    // gets a shadow at (92, 92) of 416 x 316. Coordinates excluded by the flags may hold anything,
    // so the same exclusions are passed on.
    const int w = shadow_->GetShadowWidth();
    UINT flags = os::SWP_NOZORDER | os::SWP_NOACTIVATE;
    if (!moves) flags |= os::SWP_NOMOVE;
    if (!sizes) flags |= os::SWP_NOSIZE;
    os::SetWindowPos(shadow_->GetHWND(), 0, pos.x - w, pos.y - w, pos.cx + 2 * w, pos.cy + 2 * w,
                     flags);
  }
  // Child windows travel with their parent, but popups sit in screen coordinates and must be moved
  // by hand. A change of size alone leaves them where they are.
  if (!moves) return;
  for (CWindow* sub : sub_windows_) {
    CWindowContainerView* host = sub->host_view_;
    const os::HWND hwnd = sub->GetHWND();
    if (host == nullptr || hwnd == 0 ||
        (os::GetWindowLongPtr(hwnd, os::GWL_STYLE) & os::WS_POPUP) == 0) {
      continue;
    }
    // The bounds origin is the scroll position, so this gives the host's visible top-left corner.
    // A window going to (100, 100) with its host at (20, 30) puts the popup at (120, 130).
    const Point at = host->LocalToWindow(host->GetBounds().x, host->GetBounds().y);
    os::SetWindowPos(hwnd, 0, pos.x + at.x, pos.y + at.y, 0, 0,
                     os::SWP_NOSIZE | os::SWP_NOZORDER | os::SWP_NOACTIVATE);
  }
}

// When the owner appears, its hosted popups are shown or hidden according to their host views.
// SW_SHOWNA shows them without taking activation from the owner.
void CWindow::ShowPopupsForOwner(bool showing) {
  for (CWindow* sub : sub_windows_) {
    CWindowContainerView* host = sub->host_view_;
    const os::HWND hwnd = sub->GetHWND();
    if (host == nullptr || hwnd == 0 ||
        (os::GetWindowLongPtr(hwnd, os::GWL_STYLE) & os::WS_POPUP) == 0) {
      continue;
    }
    const bool host_shown = HostAndParentVisible(host);
    if (showing)
      os::ShowWindow(hwnd, host_shown ? os::SW_SHOWNA : os::SW_HIDE);
    else if (!host_shown)
      os::ShowWindow(hwnd, os::SW_HIDE);
  }
}

int CWindow::HitTestResizeBorder(int x, int y) {
  // A maximized or fixed window has no resize border, so its edge pixels go to the views.
  if (!movable_ || os::IsZoomed(GetHWND())) return kZoneNone;
  const Size size = GetSize();
  return ZoneUnderPoint(size.cx, size.cy, x, y, border_);
}

// The content is the root's first child. The bare pointer is valid just as long as the tree keeps
// that view.
CView* CWindow::GetContentView() const { return root_->GetChildAt(0).get(); }

void CWindow::MoveTo(int x, int y, int width, int height) {
  const os::HWND hwnd = GetHWND();
  if (hwnd == 0 || !os::IsWindow(hwnd)) return;
  // Callers give coordinates relative to the parent. The system expects that for a child window,
  // but a popup needs screen coordinates: with its parent at (200, 100), x = 10 becomes 210.
  if ((os::GetWindowLongPtr(hwnd, os::GWL_STYLE) & os::WS_CHILD) == 0) {
    os::RECT parent_rect;
    const os::HWND parent = os::GetParent(hwnd);
    if (parent != 0 && os::GetWindowRect(parent, &parent_rect)) {
      x += parent_rect.left;
      y += parent_rect.top;
    }
  }
  os::SetWindowPos(hwnd, 0, x, y, width, height, os::SWP_NOACTIVATE | os::SWP_NOZORDER);
}

void CWindow::Show(bool show) { os::ShowWindow(GetHWND(), show ? os::SW_SHOW : os::SW_HIDE); }

// Queued, not sent, so the caller finishes before OnClose tears the window down.
void CWindow::PostClose(WPARAM wParam) { os::PostMessage(GetHWND(), os::WM_CLOSE, wParam, 0); }

void CWindow::Minimize() { os::SendMessage(GetHWND(), os::WM_SYSCOMMAND, os::SC_MINIMIZE, 0); }
void CWindow::Maximize() { os::SendMessage(GetHWND(), os::WM_SYSCOMMAND, os::SC_MAXIMIZE, 0); }
void CWindow::Restore() { os::SendMessage(GetHWND(), os::WM_SYSCOMMAND, os::SC_RESTORE, 0); }

Size CWindow::GetSize() const {
  os::RECT rect;
  // A window without a valid handle reports an empty size, which callers can lay out without a
  // special case.
  if (!os::GetWindowRect(GetHWND(), &rect)) return {};
  return {rect.right - rect.left, rect.bottom - rect.top};
}

void CWindow::SetMinSize(int width, int height) { min_size_ = {width, height}; }

// Neither side owns the other; the destructor undoes the link. Give a window one owner for its
// lifetime, as a former owner's list is not updated here.
void CWindow::AddSubWindow(CWindow* window) {
  if (window == nullptr || window == this) return;
  sub_windows_.push_back(window);
  window->owner_ = this;
}

// The chain of owners must not form a loop, or this walk would not end.
CWindow* CWindow::GetTopOwner() {
  CWindow* top = this;
  while (top->owner_ != nullptr) top = top->owner_;
  return top;
}

void CWindow::StartPaintThread() {
  if (paint_thread_.IsRunning()) return;
  // Marked here, before the thread runs: marked by the thread, a paint that already showed the
  // tree would be followed by a second one. The mark also wakes the thread for its first look
  // (a request left by a thread that was stopped must not swallow it).
  paint_requested_.store(false);
  root_->Invalidate();
  // The loop runs as a task of the thread and is called without the window's virtual table: a
  // window destroyed as soon as it opened (a menu closed at once) rewrites that table in its
  // destructors while a thread that only now starts would be reading it.
  paint_thread_.PostTask([this] { CWindow::Run(nullptr); });
  paint_thread_.StartLoop();
}

void CWindow::RequestPaint() {
  // Requests made before the thread looks again collapse into one: the first sets the flag and the
  // wake, and the rest find it set.
  if (!paint_requested_.exchange(true)) paint_wake_.Set();
}

// Does no painting itself: InvalidateRect leads to a WM_PAINT, which OnPaint handles on the
// window's own thread. A wake that finds the root already clean does nothing.
void CWindow::Run(utils::Thread*) {
  while (true) {
    paint_wake_.Wait(INFINITE);
    if (closing_.load()) break;
    // Cleared before the look: an invalidation after this point wakes the thread once more.
    // Counted after: whoever sees the count knows the next invalidation wakes the thread.
    paint_requested_.store(false);
    paint_wakeups_.fetch_add(1);
    // Held for one look and freed before the next wait, so OnPaint is not blocked while this
    // thread sleeps.
    std::lock_guard lock(paint_mutex_);
    // A hidden window keeps the request and gets its paint when it is shown.
    const os::HWND hwnd = GetHWND();
    if (hwnd != 0 && os::IsWindow(hwnd) && root_->IsDirty())
      os::InvalidateRect(hwnd, nullptr, FALSE);
  }
}

void CWindow::StartResize(int zone) {
  // The system takes the dragged edge from the low bits of the command, so zone numbers must match
  // its edge numbers: 0xF000 + 8 = 0xF008 drags the bottom right corner.
  os::SendMessage(GetHWND(), os::WM_SYSCOMMAND, os::SC_SIZE + static_cast<WPARAM>(zone), 0);
}

void CWindow::CreateShadow() {
  // A second call keeps the existing shadow.
  if (shadow_) return;
  shadow_ = std::make_shared<CShadowWindow>();
  shadow_->Attach(this);
}

void CWindow::ShowShadow(bool show) {
  // Windows that never called CreateShadow come through here on each show and hide, and nothing
  // happens.
  if (!shadow_ || shadow_->GetHWND() == 0) return;
  shadow_->ShowAround(show);
}

}  // namespace gui
