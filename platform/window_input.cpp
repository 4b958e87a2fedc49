/*
 * Turns raw pointer and key events into window messages, and answers the capture, cursor, tracking
 * and key-state calls from the same record. That record is one process-wide InputState behind one
 * mutex: a mouse event stores its facts there, copies out what it needs and unlocks, then goes to
 * the capture window or else the window under the pointer. The mutex is not recursive and window
 * procedures can call back into these functions, so messages go out only after it is released.
 * While an interactive move or size runs, moves and buttons feed that drag instead.
 */
#include "platform/window_input.h"

#include <cstdlib>
#include <mutex>

#include "platform/thread_queue.h"
#include "platform/tick.h"
#include "platform/window_backend.h"
#include "platform/window_internal.h"

namespace os {
namespace {

constexpr WPARAM kHoverTimerId = 0xFFFF0001u;
constexpr UINT kDoubleClickTimeMs = 500;
constexpr LONG kDoubleClickSlop = 2;  // half of the 4-pixel double-click box
constexpr LONG kHoverSlop = 2;        // half of the 4-pixel hover box

struct InputState {
  std::mutex lock;
  POINT cursor;
  bool left = false;
  bool right = false;
  bool middle = false;
  bool shift = false;
  bool control = false;
  bool alt = false;
  HWND capture = 0;
  HCURSOR shape = IDC_ARROW;
  // TrackMouseEvent.
  HWND track = 0;
  // The TME_HOVER and TME_LEAVE requests still owed to the tracked window; a hover that fires
  // clears its own bit.
  DWORD track_flags = 0;
  DWORD hover_time = kHoverTimeMs;
  POINT hover_origin;
  // The last press, for double clicks.
  HWND click_hwnd = 0;
  UINT click_message = 0;
  DWORD click_tick = 0;
  POINT click_point;
  // Cleared once a double click is made, so a third quick press counts as a first one again
  // instead of a second double click.
  bool click_armed = false;
  // Interactive move (edge 0) or size.
  HWND sizing = 0;
  int edge = 0;
  // Pointer and rectangle as they were when the drag began. Each step is computed from these, not
  // from the step before, so clamping at the minimum size does not build up an offset between edge
  // and pointer.
  POINT sizing_start;
  RECT sizing_rect;
  POINT min_track;
  // A window manager took the left press to move or size a window: the release that may
  // still come to us ends that drag, and is no click.
  bool left_given_away = false;
};

// Does not take the lock: callers lock S().lock themselves before touching the fields.
InputState& S() {
  static auto* state = new InputState();  // never freed: used until exit
  return *state;
}

// The caller holds the lock. Alt is left out because the MK_ flags have no bit for it.
WPARAM KeysLocked(const InputState& s) {
  return (s.left ? MK_LBUTTON : 0) | (s.right ? MK_RBUTTON : 0) | (s.middle ? MK_MBUTTON : 0) |
         (s.shift ? MK_SHIFT : 0) | (s.control ? MK_CONTROL : 0);
}

LPARAM ClientPoint(HWND hwnd, POINT screen) {
  ScreenToClient(hwnd, &screen);
  return MAKELPARAM(screen.x, screen.y);
}

// Puts a one-shot timer on the queue of the window's own thread. The keys and the client point are
// fixed here, so WM_MOUSEHOVER reports the state at arming time, not at firing time. Does nothing
// when the window or its queue is gone.
void ArmHover(HWND hwnd, DWORD hover_time, POINT screen, WPARAM keys) {
  auto w = internal::Find(hwnd);
  if (!w) return;
  auto q = internal::FindQueue(w->thread);
  if (!q) return;
  internal::QueueTimer t;
  t.hwnd = hwnd;
  t.id = kHoverTimerId;
  t.message = WM_MOUSEHOVER;
  t.period = hover_time;
  t.due = GetTickCount() + hover_time;
  t.one_shot = true;
  t.wParam = keys;
  t.lParam = ClientPoint(hwnd, screen);
  // One request gives one hover: with the bit cleared, later moves no longer re-arm the timer. The
  // window is compared because tracking may have passed to another one in the meantime.
  t.on_fire = [hwnd] {
    std::lock_guard lock(S().lock);
    if (S().track == hwnd) S().track_flags &= ~TME_HOVER;
  };
  q->SetTimer(t);
}

void CancelHover(HWND hwnd) {
  if (auto w = internal::Find(hwnd)) {
    if (auto q = internal::FindQueue(w->thread)) q->KillTimer(hwnd, kHoverTimerId);
  }
}

// Ends tracking of `hwnd` with WM_MOUSELEAVE when it asked for it.
void LeaveTracked() {
  HWND track = 0;
  bool leave = false;
  {
    std::lock_guard lock(S().lock);
    // Tracking is taken out under the lock before anything is posted, so a second call finds no
    // window and the leave is posted once per request.
    track = S().track;
    leave = (S().track_flags & TME_LEAVE) != 0;
    S().track = 0;
    S().track_flags = 0;
  }
  if (!track) return;
  CancelHover(track);
  if (leave) PostMessage(track, WM_MOUSELEAVE, 0, 0);
}

// One step of the drag: works out the new rectangle, lets the window adjust it, then applies it.
void FollowMoveSize(POINT screen) {
  HWND top;
  int edge;
  RECT r;
  POINT min;
  {
    std::lock_guard lock(S().lock);
    top = S().sizing;
    edge = S().edge;
    r = S().sizing_rect;
    min = S().min_track;
    const LONG dx = screen.x - S().sizing_start.x;
    const LONG dy = screen.y - S().sizing_start.y;
    // Edges are numbered 1 left, 2 right, 3 top, 4 top left, 5 top right, 6 bottom, 7 bottom left
    // and 8 bottom right, so a corner sets two of these flags.
    const bool left = edge == 1 || edge == 4 || edge == 7;
    const bool right = edge == 2 || edge == 5 || edge == 8;
    const bool top_edge = edge == 3 || edge == 4 || edge == 5;
    const bool bottom = edge == 6 || edge == 7 || edge == 8;
    if (edge == 0) {
      r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    } else {
      // Only the dragged side moves, and it stops at the minimum size. With left 100, right 300
      // and a minimum width of 120, a drag of +150 asks for 250 but gets 180.
      if (left) r.left = std::min(r.left + dx, r.right - min.x);
      if (right) r.right = std::max(r.right + dx, r.left + min.x);
      if (top_edge) r.top = std::min(r.top + dy, r.bottom - min.y);
      if (bottom) r.bottom = std::max(r.bottom + dy, r.top + min.y);
    }
  }
  // Must be sent, not posted: the handler may change r in place, and the call below uses what it
  // leaves there.
  SendMessage(top, edge == 0 ? WM_MOVING : WM_SIZING, static_cast<WPARAM>(edge),
              reinterpret_cast<LPARAM>(&r));
  SetWindowPos(top, 0, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE | (edge == 0 ? SWP_NOSIZE : 0));
}

// Clears the drag before sending, so a handler of WM_EXITSIZEMOVE already sees InMoveSize as
// false. Sends nothing if the window was forgotten during the drag.
void EndMoveSize() {
  HWND top;
  {
    std::lock_guard lock(S().lock);
    top = S().sizing;
    S().sizing = 0;
  }
  if (top) SendMessage(top, WM_EXITSIZEMOVE, 0, 0);
}

HWND KeyTarget() {
  HWND focus = GetFocus();
  return focus ? focus : GetActiveWindow();
}

// Keyboard messages wait in the queue of the thread that owns the focus, in order with the
// mouse messages before them, and are addressed when taken (see kKeyboardFocus).
void PostKeyboard(UINT msg, WPARAM wParam, LPARAM lParam) {
  const HWND target = KeyTarget();
  if (!target) return;
  if (auto q = internal::FindQueue(GetWindowThreadProcessId(target, nullptr))) {
    q->Post(MSG{internal::kKeyboardFocus, msg, wParam, lParam, GetTickCount()});
  }
}

}  // namespace

namespace internal {

HWND KeyboardTarget() {
  const HWND target = KeyTarget();
  return target != 0 && GetWindowThreadProcessId(target, nullptr) == GetCurrentThreadId() ? target
                                                                                          : 0;
}

// Drops the references to a window without sending it any message. The last press needs only
// disarming, since the double-click test requires click_armed.
void InputForgetWindow(HWND hwnd) {
  std::lock_guard lock(S().lock);
  auto& s = S();
  if (s.capture == hwnd) s.capture = 0;
  if (s.track == hwnd) {
    s.track = 0;
    s.track_flags = 0;
  }
  if (s.sizing == hwnd) s.sizing = 0;
  if (s.click_hwnd == hwnd) s.click_armed = false;
}

void BeginMoveSize(HWND hwnd, int edge) {
  HWND top = GetAncestorRoot(hwnd);
  // A maximised window is neither moved nor sized, and edges outside 0 to 8 have no meaning here.
  if (!top || IsZoomed(top) || edge < 0 || edge > 8) return;
  POINT cursor;
  bool pressed;
  {
    std::lock_guard lock(S().lock);
    cursor = S().cursor;
    pressed = S().left;
  }
  // The release of the left button ends the drag, so one started without the button held would
  // have nothing to end it.
  if (!pressed) return;
  // The move or size owns the mouse now, as the system's own loop would.
  if (GetCapture() != 0) ReleaseCapture();
  // The backend gets the first chance. If it accepts, no local drag is recorded and
  // WM_ENTERSIZEMOVE is not sent.
  if (auto* backend = GetWindowBackend()) {
    if (backend->BeginMoveSize(top, edge, cursor)) {
      std::lock_guard lock(S().lock);
      S().left = false;  // the window manager takes the press
      S().left_given_away = true;
      return;
    }
  }
  MINMAXINFO mmi;
  GetMinMaxInfo(top, &mmi);
  RECT rect;
  GetWindowRect(top, &rect);
  {
    std::lock_guard lock(S().lock);
    // A non-zero window here is what diverts MouseMove and MouseButton to the drag. This function
    // returns at once; the later events carry the drag on.
    S().sizing = top;
    S().edge = edge;
    S().sizing_start = cursor;
    S().sizing_rect = rect;
    S().min_track = mmi.ptMinTrackSize;
  }
  SendMessage(top, WM_ENTERSIZEMOVE, 0, 0);
}

}  // namespace internal

namespace input {

void MouseMove(POINT screen) {
  HWND capture;
  HWND track;
  DWORD track_flags;
  bool rearm = false;
  bool sizing;
  WPARAM keys;
  DWORD hover_time;
  {
    std::lock_guard lock(S().lock);
    // Stored before any early return, so GetCursorPos stays current even over a disabled window or
    // during a drag.
    S().cursor = screen;
    capture = S().capture;
    sizing = S().sizing != 0;
    keys = KeysLocked(S());
  }
  if (sizing) {  // the window follows the pointer; no mouse messages meanwhile
    FollowMoveSize(screen);
    return;
  }
  const HWND target = capture ? capture : WindowFromPoint(screen);
  {
    std::lock_guard lock(S().lock);
    track = S().track;
    track_flags = S().track_flags;
    hover_time = S().hover_time;
  }
  // Comes before the target check: the old window must get its leave even when the pointer is now
  // over a disabled window or none.
  if (track && track != target) LeaveTracked();
  if (!target || !IsWindowEnabled(target)) return;
  if (track == target && (track_flags & TME_HOVER)) {
    std::lock_guard lock(S().lock);
    // Small jitter lets the running timer go on. With the origin at x 100, a move to 102 changes
    // nothing, while 103 restarts the wait with 103 as the new origin.
    if (std::abs(screen.x - S().hover_origin.x) > kHoverSlop ||
        std::abs(screen.y - S().hover_origin.y) > kHoverSlop) {
      S().hover_origin = screen;
      rearm = true;
    }
  }
  if (rearm) ArmHover(target, hover_time, screen, keys);
  // A captured pointer skips the hit test and the cursor request, and counts as in the client area
  // wherever it is.
  if (capture) {
    PostMessage(target, WM_MOUSEMOVE, keys, ClientPoint(target, screen));
    return;
  }
  // Sent, because the answer decides which message follows and in which coordinates: client ones
  // for WM_MOUSEMOVE, screen ones with the hit code for WM_NCMOUSEMOVE.
  const LRESULT hit = SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
  SendMessage(target, WM_SETCURSOR, target,
              MAKELPARAM(static_cast<int>(hit), static_cast<int>(WM_MOUSEMOVE)));
  if (hit == HTCLIENT) {
    PostMessage(target, WM_MOUSEMOVE, keys, ClientPoint(target, screen));
  } else {
    PostMessage(target, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
  }
}

void MouseButton(Button button, bool down, POINT screen) {
  HWND capture;
  bool sizing;
  WPARAM keys;
  {
    std::lock_guard lock(S().lock);
    auto& s = S();
    s.cursor = screen;
    (button == Button::kLeft ? s.left : button == Button::kRight ? s.right : s.middle) = down;
    // The first left event after the hand-over clears the mark. A release is swallowed; a press
    // means the release went elsewhere, and is handled as a normal new press.
    if (button == Button::kLeft && s.left_given_away) {
      s.left_given_away = false;
      if (!down) return;
    }
    capture = s.capture;
    sizing = s.sizing != 0;
    // Taken after the update above, so a press includes its own button's flag and a release does
    // not.
    keys = KeysLocked(s);
  }
  if (sizing) {
    // Other buttons are recorded but otherwise ignored during a drag.
    if (!down && button == Button::kLeft) EndMoveSize();
    return;
  }
  const HWND target = capture ? capture : WindowFromPoint(screen);
  if (!target || !IsWindowEnabled(target)) return;
  // Activation precedes the hit test, so a press on the frame activates the window too. Under
  // capture the active window is left alone.
  if (down && !capture) {
    const HWND top = GetAncestorRoot(target);
    if (GetActiveWindow() != top) SetActiveWindow(top);
  }
  const LRESULT hit =
      capture ? HTCLIENT : SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
  // Outside the client area only a left press gives a message; releases and the right button give
  // none.
  if (hit != HTCLIENT) {
    if (down && button == Button::kLeft) {
      PostMessage(target, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit),
                  MAKELPARAM(screen.x, screen.y));
    }
    return;
  }
  UINT msg;
  switch (button) {
    case Button::kLeft:
      msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      break;
    case Button::kRight:
      msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      break;
    default:
      return;  // the middle button has no message here
  }
  if (down) {
    auto w = internal::Find(target);
    const bool dblclks = w && (w->class_style & CS_DBLCLKS);
    const DWORD now = GetTickCount();
    std::lock_guard lock(S().lock);
    auto& s = S();
    // The second press must match the first in window, button, time and place. The unsigned
    // difference survives a wrap of the tick count: from 0xFFFFFF00 to 0x40 is 320 ms, within the
    // limit.
    if (dblclks && s.click_armed && s.click_hwnd == target && s.click_message == msg &&
        now - s.click_tick <= kDoubleClickTimeMs &&
        std::abs(screen.x - s.click_point.x) <= kDoubleClickSlop &&
        std::abs(screen.y - s.click_point.y) <= kDoubleClickSlop) {
      s.click_armed = false;
      msg = msg == WM_LBUTTONDOWN ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
    } else {
      s.click_armed = true;
      s.click_hwnd = target;
      s.click_message = msg;
      s.click_tick = now;
      s.click_point = screen;
    }
  }
  PostMessage(target, msg, keys, ClientPoint(target, screen));
}

void MouseWheel(int delta, POINT screen) {
  HWND capture;
  WPARAM keys;
  {
    std::lock_guard lock(S().lock);
    S().cursor = screen;
    capture = S().capture;
    keys = KeysLocked(S());
  }
  const HWND target = capture ? capture : WindowFromPoint(screen);
  if (!target || !IsWindowEnabled(target)) return;
  // The delta goes through 16 bits so that a negative one does not spread its sign over the key
  // flags or above the high word: -120 with Control held gives 0xFF880008. Unlike the button
  // messages, the position stays in screen coordinates.
  const WPARAM wp =
      (keys & 0xFFFF) | (static_cast<WPARAM>(static_cast<std::uint16_t>(delta)) << 16);
  PostMessage(target, WM_MOUSEWHEEL, wp, MAKELPARAM(screen.x, screen.y));
}

void MouseExit() {
  bool sizing;
  {
    std::lock_guard lock(S().lock);
    sizing = S().sizing != 0;
  }
  // Tracking is left as it is during a drag.
  if (!sizing) LeaveTracked();
}

void MouseAt(POINT screen) {
  std::lock_guard lock(S().lock);
  S().cursor = screen;
}

void SetButtons(bool left, bool right, bool middle) {
  std::lock_guard lock(S().lock);
  S().left = left;
  S().right = right;
  S().middle = middle;
}

bool InMoveSize() {
  std::lock_guard lock(S().lock);
  return S().sizing != 0;
}

void SetModifiers(bool shift, bool control, bool alt) {
  std::lock_guard lock(S().lock);
  S().shift = shift;
  S().control = control;
  S().alt = alt;
}

void Key(UINT vk, bool down) {
  bool alt;
  bool control;
  {
    std::lock_guard lock(S().lock);
    auto& s = S();
    if (vk == VK_SHIFT) s.shift = down;
    if (vk == VK_CONTROL) s.control = down;
    if (vk == VK_MENU) s.alt = down;
    // When Alt itself is released its flag is already false, so the second part keeps that release
    // a WM_SYSKEYUP.
    alt = s.alt || (vk == VK_MENU && !down);
    control = s.control;
  }
  // F10 is a system key even without Alt, but then bit 29 stays clear.
  const bool sys = alt || vk == VK_F10;
  const UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // Repeat count 1, bit 29 for Alt, and bits 30 and 31 for a release; letting go of Alt gives
  // 0xE0000001 in the low 32 bits.
  LPARAM lp = 1;
  if (alt) lp |= 1 << 29;
  if (!down) lp |= static_cast<LPARAM>(0xC0000000u);
  PostKeyboard(msg, vk, lp);
  // For these four keys the virtual-key code equals the character code, so vk serves as both. The
  // character is queued behind its key-down message.
  if (down && !alt && !control &&
      (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE)) {
    PostKeyboard(WM_CHAR, vk, 1);
  }
}

void Text(const std::wstring& text) {
  for (wchar_t c : text) PostKeyboard(WM_CHAR, static_cast<WPARAM>(c), 1);
}

}  // namespace input

HWND SetCapture(HWND hwnd) {
  // An unknown window leaves the present capture untouched.
  if (!internal::Find(hwnd)) return 0;
  HWND old;
  {
    std::lock_guard lock(S().lock);
    old = S().capture;
    S().capture = hwnd;
  }
  // The new capture is already in place, so a GetCapture call in the handler returns it. Setting
  // the same window again sends nothing.
  if (old && old != hwnd) SendMessage(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    std::lock_guard lock(S().lock);
    old = S().capture;
    S().capture = 0;
  }
  if (old) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard lock(S().lock);
  return S().capture;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme || !internal::Find(tme->hwndTrack)) return FALSE;
  const HWND hwnd = tme->hwndTrack;
  if (tme->dwFlags & TME_CANCEL) {
    std::lock_guard lock(S().lock);
    if (S().track == hwnd) {
      // Removes only the requests named; tracking ends when none is left.
      S().track_flags &= ~(tme->dwFlags & (TME_HOVER | TME_LEAVE));
      if (S().track_flags == 0) S().track = 0;
    }
    if (tme->dwFlags & TME_HOVER) CancelHover(hwnd);
    return TRUE;
  }
  POINT cursor;
  HWND capture;
  {
    std::lock_guard lock(S().lock);
    cursor = S().cursor;
    capture = S().capture;
  }
  const bool over = capture == hwnd || WindowFromPoint(cursor) == hwnd;
  // The pointer is already elsewhere, so a leave request is answered at once and a hover request
  // is dropped.
  if (!over) {
    if (tme->dwFlags & TME_LEAVE) PostMessage(hwnd, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  WPARAM keys;
  DWORD hover_time;
  {
    std::lock_guard lock(S().lock);
    auto& s = S();
    // Only one window is tracked at a time. A new one replaces the old without a leave message,
    // while repeated requests for the same window add up.
    if (s.track != hwnd) {
      s.track = hwnd;
      s.track_flags = 0;
    }
    s.track_flags |= tme->dwFlags & (TME_HOVER | TME_LEAVE);
    s.hover_time = tme->dwHoverTime == HOVER_DEFAULT || tme->dwHoverTime == 0 ? kHoverTimeMs
                                                                              : tme->dwHoverTime;
    s.hover_origin = cursor;
    keys = KeysLocked(s);
    hover_time = s.hover_time;
  }
  if (tme->dwFlags & TME_HOVER) ArmHover(hwnd, hover_time, cursor, keys);
  return TRUE;
}

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  std::lock_guard lock(S().lock);
  *pt = S().cursor;
  return TRUE;
}

// Reports the state recorded from the latest events, for the three buttons and three modifiers;
// other keys read as up. Down is the high bit alone, which makes the result negative, and no
// toggle bit is given.
std::int16_t GetKeyState(int vk) {
  std::lock_guard lock(S().lock);
  const auto& s = S();
  bool down = false;
  switch (vk) {
    case VK_LBUTTON:
      down = s.left;
      break;
    case VK_RBUTTON:
      down = s.right;
      break;
    case VK_MBUTTON:
      down = s.middle;
      break;
    case VK_SHIFT:
      down = s.shift;
      break;
    case VK_CONTROL:
      down = s.control;
      break;
    case VK_MENU:
      down = s.alt;
      break;
    default:
      break;
  }
  return down ? static_cast<std::int16_t>(-32768) : 0;
}

// The standard ids serve as the handles themselves, so nothing is loaded and instance is ignored.
// Other ids give 0.
HCURSOR LoadCursor(const void* instance, HCURSOR id) {
  switch (id) {
    case IDC_ARROW:
    case IDC_IBEAM:
    case IDC_WAIT:
    case IDC_SIZENWSE:
    case IDC_SIZENESW:
    case IDC_SIZEWE:
    case IDC_SIZENS:
    case IDC_SIZEALL:
    case IDC_HAND:
      return id;
    default:
      return 0;
  }
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old;
  {
    std::lock_guard lock(S().lock);
    old = S().shape;
    S().shape = cursor;
  }
  // MouseMove asks for a cursor on each uncaptured move it delivers, so the backend is told only
  // when the shape really changes.
  if (old != cursor) {
    if (auto* backend = GetWindowBackend()) backend->CursorChanged(cursor);
  }
  return old;
}

HCURSOR GetCursor() {
  std::lock_guard lock(S().lock);
  return S().shape;
}

UINT GetDoubleClickTime() { return kDoubleClickTimeMs; }

}  // namespace os
