/*
 * Keeps the process's windows in one model behind one mutex and tells window procedures about
 * changes through messages. A call changes the model under the lock, releases it and only then
 * sends, because a procedure may call back in and the mutex is not recursive. SendMessage runs the
 * procedure directly on the window's own thread, queues the call for another thread, or goes to
 * another process when the handle is not found here. Painting draws into one cairo surface per
 * window, which an optional backend presents. A class must be registered before a window of it can
 * be created.
 */
#include "platform/window.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <functional>
#include <map>
#include <set>

#include "platform/thread.h"
#include "platform/thread_queue.h"
#include "platform/tick.h"
#include "platform/window_backend.h"
#include "platform/window_internal.h"

namespace os {
namespace internal {
namespace {

// What a class gives its windows. CreateWindowEx copies the values into the new window, so
// replacing the procedure of one window later leaves its class and its siblings alone.
struct WindowClassRecord {
  std::wstring name;
  WNDPROC proc = nullptr;
  UINT style = 0;
  HCURSOR cursor = 0;
};

// The state shared by all threads that use windows. `lock` guards the windows, classes, Z order,
// active and focus handles and the headless rectangles. `backend` is read and set without it, so
// it has to be in place before other threads work with windows.
struct Model {
  std::mutex lock;
  // Shared pointers, so a record obtained through Find outlives its removal from this map.
  std::map<HWND, WindowPtr> windows;
  std::map<std::wstring, WindowClassRecord> classes;  // by lower-case name
  // The private messages each class takes from other processes, by lower-case class name.
  std::map<std::wstring, std::set<UINT>> peer_messages;
  std::vector<HWND> zorder;  // top-level windows, bottom first
  // A root window or 0: SetActiveWindow stores the root of the handle it is given.
  HWND active = 0;
  // May be a child or a top-level window, or 0 when nobody has the keyboard.
  HWND focus = 0;
  std::unique_ptr<WindowBackend> backend;
  // Used when there is no backend or it gives no answer. The default work area leaves out the
  // bottom 40 of the 1080 rows.
  RECT monitor{0, 0, 1920, 1080};
  RECT work{0, 0, 1920, 1040};
};

Model& M() {
  static auto* model = new Model();  // never freed: windows may outlive static destructors
  return *model;
}

// Class names compare without regard to case: registration, creation, searches and the peer
// message lists all go through this form.
std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return s;
}

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// The style bit decides, not GetParent: an owned popup is top-level although GetParent returns its
// owner.
bool IsTopLevel(const Window& w) { return (w.style & WS_CHILD) == 0; }

// Drops a window from the model once its messages are done. Requires the lock.
void UnlinkLocked(Window& w) {
  auto& m = M();
  if (w.parent != 0) {
    // The parent may be gone already: ThreadEnded unlinks in handle order, not children first.
    if (auto* p = FindLocked(w.parent)) std::erase(p->children, w.hwnd);
  } else {
    std::erase(m.zorder, w.hwnd);
  }
  if (m.active == w.hwnd) m.active = 0;
  if (m.focus == w.hwnd) m.focus = 0;
  if (w.surface) {
    cairo_surface_destroy(w.surface);
    w.surface = nullptr;
  }
  // Comes last because it drops the map's reference. Callers hold a WindowPtr of their own, or `w`
  // would dangle here.
  m.windows.erase(w.hwnd);
}

// Installed as the queue-destroyed hook. The windows go without WM_DESTROY or WM_NCDESTROY, as the
// thread that would run their procedures is ending; only the model, the published entry, the input
// state and the backend are cleaned up.
void ThreadEnded(DWORD thread) {
  std::vector<WindowPtr> gone;
  {
    std::lock_guard lock(WindowLock());
    for (auto& [h, w] : M().windows) {
      // Collected first, since UnlinkLocked erases from the very map this loop walks. The pointers
      // also keep the records alive for the clean-up after the lock is released.
      if (w->thread == thread) gone.push_back(w);
    }
    for (auto& w : gone) UnlinkLocked(*w);
  }
  for (auto& w : gone) {
    if (IsTopLevel(*w)) Unpublish(w->hwnd);
    InputForgetWindow(w->hwnd);
    if (M().backend) M().backend->Destroyed(w->hwnd);
  }
}

// Runs the procedure on the calling thread, so callers must already be on the window's thread. The
// pointer is copied under the lock and called without it, which lets the procedure use any window
// function. A window that is gone answers 0.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProc(hwnd, msg, wParam, lParam);
}

// The backend shows whole top-level windows, so a change in a child presents its root.
void PresentTop(HWND hwnd) {
  if (M().backend) M().backend->Present(GetAncestorRoot(hwnd));
}

// Recomputes the queue's paint mark from the model. The mark is set only when an update exists and
// the window and all its parents are shown. The update itself stays recorded while hidden, so a
// later call can set the mark again.
void MarkPaintIfShown(HWND hwnd) {
  DWORD thread = 0;
  bool pending = false;
  {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    if (!w) return;
    thread = w->thread;
    pending = w->has_update;
    for (Window* a = w; a && pending; a = a->parent ? FindLocked(a->parent) : nullptr) {
      pending = a->visible && !a->iconic;  // the window and every parent are shown
    }
  }
  // Called after the window lock is released, as the queue has a mutex of its own and the two
  // should not nest.
  if (auto q = FindQueue(thread)) q->MarkPaint(hwnd, pending);
}

// Re-decides the pending WM_PAINT of a window and its children after a visibility change.
void RefreshPaintTree(HWND hwnd) {
  MarkPaintIfShown(hwnd);
  // GetChildWindows returns a copy, so the recursion runs without the lock and survives changes to
  // the list.
  for (HWND c : GetChildWindows(hwnd)) RefreshPaintTree(c);
}

// Children are included because each has its own surface and its own update rectangle;
// invalidating the parent alone would not repaint them.
void InvalidateTree(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
  for (HWND c : GetChildWindows(hwnd)) InvalidateTree(c);
}

namespace {

// The top-level window that contains `hwnd`; requires the lock.
HWND RootLocked(HWND hwnd) {
  // The limit ends the walk whatever the links hold; the handle reached by then is returned.
  for (int depth = 0; depth < 64; ++depth) {
    Window* w = FindLocked(hwnd);
    if (!w || !(w->style & WS_CHILD) || !w->parent) return hwnd;
    hwnd = w->parent;
  }
  return hwnd;
}

// True when top-level `hwnd` is owned, directly or through other owned windows, by the
// top-level `owner`; requires the lock.
bool OwnedByLocked(HWND hwnd, HWND owner) {
  for (int depth = 0; depth < 64; ++depth) {
    Window* w = FindLocked(hwnd);
    if (!w || !w->owner) return false;
    // A window may be owned by a child, but ownership counts for that child's root. With box C
    // owned by B and B owned by A, the walk from C meets B, then A, so both count as owners of C.
    hwnd = RootLocked(w->owner);
    if (hwnd == owner) return true;
  }
  return false;
}

// The window that takes the keyboard when the active top-level `top` is hidden or destroyed:
// its owner, while that is shown, enabled and of the same thread. Without it the keyboard
// stayed with nobody until the next click, and keys typed just after a box closed were lost.
// 0 when `top` is not active or has no such owner; requires the lock.
HWND SuccessorLocked(HWND top) {
  Window* w = FindLocked(top);
  if (!w || M().active != top || !w->owner) return 0;
  // Only a top-level window can be active, so an owner that is a child stands for its root.
  const HWND owner = RootLocked(w->owner);
  Window* o = FindLocked(owner);
  // An owner being destroyed takes its boxes down first; without the `destroying` test they could
  // hand the keyboard back to a window about to vanish.
  if (!o || owner == top || o->destroying || !o->visible || o->iconic || (o->style & WS_DISABLED) ||
      o->thread != w->thread) {
    return 0;
  }
  return owner;
}

// Must run while `top` is still the active window, or SuccessorLocked finds nothing. The choice is
// made under the lock and acted on after it, because SetActiveWindow takes the lock and sends
// messages.
void ActivateSuccessor(HWND top) {
  HWND next = 0;
  {
    std::lock_guard lock(WindowLock());
    next = SuccessorLocked(top);
  }
  if (next) SetActiveWindow(next);
}

// Brings a top-level window to the top of the Z order with the windows it owns above it, as
// owned windows always stay above their owner; requires the lock.
void RaiseLocked(HWND top) {
  auto& z = M().zorder;
  std::erase(z, top);
  z.push_back(top);
  std::vector<HWND> owned;
  // Gathered before moving anything, since the moves change the vector being walked. The owned
  // windows keep their order: raising A in [A, a1, B, a2], where A owns a1 and a2, gives [B, A,
  // a1, a2].
  for (HWND h : z) {
    if (h != top && OwnedByLocked(h, top)) owned.push_back(h);
  }
  for (HWND h : owned) {
    std::erase(z, h);
    z.push_back(h);
  }
}

}  // namespace

// Moves, sizes, shows or hides; `force_size` sends WM_SIZE even when the size did not change
// (the minimised or maximised state did).
BOOL PlaceWindow(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags,
                 bool force_size) {
  WINDOWPOS wp{hwnd, insert_after, x, y, cx, cy, flags};
  {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    // Fills in what the flags leave out, so the WM_WINDOWPOSCHANGING handler sees a complete
    // position and size.
    if (flags & SWP_NOMOVE) {
      wp.x = w->rect.left;
      wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
      wp.cx = Width(w->rect);
      wp.cy = Height(w->rect);
    }
  }
  // The handler may edit `wp`. From here on its fields and flags count, not the arguments; an
  // edited size still has no effect while SWP_NOSIZE is set.
  SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  bool moved = false;
  bool sized = false;
  bool shown = false;
  bool hidden = false;
  bool top_level = false;
  WPARAM size_kind = SIZE_RESTORED;
  {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    // Looked up again because the handler may have destroyed the window while the lock was free.
    if (!w) return FALSE;
    top_level = IsTopLevel(*w);
    const RECT old = w->rect;
    if (!(wp.flags & SWP_NOMOVE)) {
      w->rect.left = wp.x;
      w->rect.top = wp.y;
    }
    // A negative size becomes 0, so the right edge never lies left of the left one: cx = -5 at
    // left 10 gives right 10.
    const LONG cw = (wp.flags & SWP_NOSIZE) ? Width(old) : std::max(0, wp.cx);
    const LONG ch = (wp.flags & SWP_NOSIZE) ? Height(old) : std::max(0, wp.cy);
    w->rect.right = w->rect.left + cw;
    w->rect.bottom = w->rect.top + ch;
    moved = old.left != w->rect.left || old.top != w->rect.top;
    sized = Width(old) != cw || Height(old) != ch;
    // `shown` and `hidden` record real changes only. Showing a visible window again therefore
    // neither repaints nor activates it here.
    if ((wp.flags & SWP_SHOWWINDOW) && !w->visible) {
      w->visible = true;
      shown = true;
    }
    if ((wp.flags & SWP_HIDEWINDOW) && w->visible) {
      w->visible = false;
      hidden = true;
    }
    // Unless the flags forbid it, a top-level window is raised together with the windows it owns,
    // and a child goes to the end of its parent's list, which is the top.
    if (!(wp.flags & SWP_NOZORDER)) {
      if (top_level) {
        RaiseLocked(hwnd);
      } else {
        auto& list = FindLocked(w->parent)->children;
        std::erase(list, hwnd);
        list.push_back(hwnd);
      }
    }
    // The surface has the old size. SurfaceLocked makes a new one at the next paint, which the
    // invalidation below asks for.
    if (sized && w->surface) {
      cairo_surface_destroy(w->surface);
      w->surface = nullptr;
    }
    // A window minimised from the maximised state has both flags set; minimised wins.
    size_kind = w->iconic ? SIZE_MINIMIZED : w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED;
    wp.cx = cw;
    wp.cy = ch;
  }
  // Done before the messages, so that a handler that calls UpdateWindow finds the update pending.
  if (sized || shown) InvalidateTree(hwnd);
  // Hiding or minimising has to clear the paint marks of the whole tree, and coming back has to
  // set them again for updates kept meanwhile.
  if (hidden || force_size) RefreshPaintTree(hwnd);
  SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  if (moved) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(wp.x, wp.y));
  if (sized || force_size) {
    const bool minimised = size_kind == SIZE_MINIMIZED;
    // While minimised the record keeps its real rectangle, but the procedure is told a size of 0
    // by 0.
    SendMessage(hwnd, WM_SIZE, size_kind, minimised ? 0 : MAKELPARAM(wp.cx, wp.cy));
  }
  if (M().backend) M().backend->Placed(hwnd);
  // A child is visible only as part of its root's picture, so the root is presented again. For a
  // top-level window the backend call above covers the change.
  if (!top_level && (moved || sized || shown || hidden)) PresentTop(hwnd);
  if (shown && top_level && !(wp.flags & SWP_NOACTIVATE)) SetActiveWindow(hwnd);
  if (hidden && top_level) ActivateSuccessor(hwnd);
  return TRUE;
}

}  // namespace

// Offers the work area as the maximised placement and lets the window change it through
// WM_GETMINMAXINFO. The position is relative to the monitor: a monitor at left 1920 with a work
// area at 1960 gives 40, and Maximize adds 1920 back. Sends a message, so the lock must not be
// held.
void GetMinMaxInfo(HWND hwnd, MINMAXINFO* mmi) {
  RECT monitor;
  RECT work;
  GetMonitorRects(hwnd, &monitor, &work);
  mmi->ptMaxPosition = {work.left - monitor.left, work.top - monitor.top};
  mmi->ptMaxSize = {Width(work), Height(work)};
  mmi->ptMinTrackSize = {0, 0};
  mmi->ptMaxTrackSize = {Width(monitor), Height(monitor)};
  SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(mmi));
}

namespace {

void Maximize(HWND hwnd) {
  RECT monitor;
  RECT work;
  GetMonitorRects(hwnd, &monitor, &work);
  MINMAXINFO mmi;
  GetMinMaxInfo(hwnd, &mmi);
  {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    // Nothing to do when it already shows maximised. A minimised window passes, whether or not it
    // was maximised before.
    if (!w || (w->zoomed && !w->iconic)) return;
    // Only a window in its normal state has a rectangle worth saving; in the other states `normal`
    // was stored on the way in.
    if (!w->zoomed && !w->iconic) w->normal = w->rect;
    w->zoomed = true;
    w->iconic = false;
  }
  PlaceWindow(hwnd, 0, monitor.left + mmi.ptMaxPosition.x, monitor.top + mmi.ptMaxPosition.y,
              mmi.ptMaxSize.x, mmi.ptMaxSize.y, SWP_NOZORDER | SWP_NOACTIVATE, true);
}

// Changes only the state. `zoomed` stays set so that Restore can return to the maximised form, and
// the forced WM_SIZE reports a change that the rectangle does not show.
void Minimize(HWND hwnd) {
  {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    if (!w || w->iconic) return;
    // A maximised rectangle must not overwrite the saved normal one.
    if (!w->zoomed) w->normal = w->rect;
    w->iconic = true;
  }
  PlaceWindow(hwnd, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE, true);
}

// Goes back one step at a time: a window minimised from maximised becomes maximised first, and a
// second call brings back the normal rectangle.
void Restore(HWND hwnd) {
  RECT normal;
  bool back_to_zoomed = false;
  {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    if (!w || (!w->iconic && !w->zoomed)) return;
    back_to_zoomed = w->iconic && w->zoomed;
    if (!back_to_zoomed) w->zoomed = false;
    w->iconic = false;
    normal = w->normal;
  }
  if (back_to_zoomed) {
    // The rectangle still holds the maximised placement, so only the new state is announced.
    PlaceWindow(hwnd, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE, true);
  } else {
    PlaceWindow(hwnd, 0, normal.left, normal.top, Width(normal), Height(normal),
                SWP_NOZORDER | SWP_NOACTIVATE, true);
  }
}

// WM_DESTROY reaches a parent before its children and WM_NCDESTROY after them, so a procedure
// still has its children during the first. The record is unlinked last, because SendMessage needs
// it to find the procedure.
void DestroyTree(HWND hwnd) {
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  for (HWND c : GetChildWindows(hwnd)) DestroyTree(c);
  SendMessage(hwnd, WM_NCDESTROY, 0, 0);
  WindowPtr keep;
  DWORD thread = 0;
  bool top_level = false;
  {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    if (!w) return;
    // Keeps the record alive while UnlinkLocked erases the map's reference to it.
    keep = M().windows[hwnd];
    thread = w->thread;
    top_level = IsTopLevel(*w);
    UnlinkLocked(*w);
  }
  // Clears what is queued so far. A message or paint mark that arrives after this is dropped by
  // DispatchMessage, which no longer finds the window.
  if (auto q = FindQueue(thread)) q->ForgetWindow(hwnd);
  InputForgetWindow(hwnd);
  if (top_level) Unpublish(hwnd);
  if (M().backend) M().backend->Destroyed(hwnd);
}

// A send to another thread of this process; false on time-out.
bool RunOnThread(DWORD thread, const std::function<LRESULT()>& call, DWORD timeout_ms,
                 LRESULT* result) {
  auto target = FindQueue(thread);
  if (!target) return false;
  // The sender needs a queue as well: `notify` wakes it there, and it serves incoming sends while
  // it waits.
  auto me = CurrentQueue();
  // 0 waiting, 1 running, 2 abandoned by a sender that timed out before it ran.
  auto state = std::make_shared<std::atomic<int>>(0);
  auto sent = std::make_shared<SentMessage>();
  sent->call = [state, call]() -> LRESULT {
    int expected = 0;
    // The target moves the state from 0 to 1, a sender that gives up moves it from 0 to 2. Only
    // one of them can succeed, so the call never starts after its sender has left.
    if (!state->compare_exchange_strong(expected, 1)) return 0;
    return call();
  };
  sent->notify = [me] { me->Wake(); };
  // A closed queue has already completed the record with 0, which counts as an answer and not as a
  // time-out.
  if (!target->PushSent(sent)) {
    *result = 0;
    return true;
  }
  const auto start = std::chrono::steady_clock::now();
  while (!sent->done.load()) {
    // Without this, two threads sending to each other would both wait for ever.
    me->ServeSent();
    if (sent->done.load()) break;
    DWORD left = INFINITE;
    if (timeout_ms != INFINITE) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
      // With a time-out of 200 ms, 150 ms spent leaves a wait of 50. At 200 the sender tries to
      // withdraw and returns false; if the call has begun, it waits for the end, since the call
      // may use data on the sender's stack.
      if (spent >= timeout_ms) {
        int expected = 0;
        if (state->compare_exchange_strong(expected, 2)) return false;
        left = INFINITE;  // already running: its arguments must outlive it
      } else {
        left = timeout_ms - static_cast<DWORD>(spent);
      }
    }
    // No extra descriptor to watch, so only a wake-up of this queue or the time limit ends the
    // wait.
    me->WaitFd(-1, left);
  }
  *result = sent->result;
  return true;
}

// CallProc looks the window up again on the target thread, so one destroyed in the meantime
// answers 0.
bool SendToThread(DWORD thread, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeout_ms,
                  LRESULT* result) {
  return RunOnThread(
      thread, [=] { return CallProc(hwnd, msg, wParam, lParam); }, timeout_ms, result);
}

// True only for the moment of the call. Callers look the window up again under the lock before
// using it.
bool IsLocal(HWND hwnd) {
  std::lock_guard lock(WindowLock());
  return FindLocked(hwnd) != nullptr;
}

// The answer of another process's window to a window-state call; 0 when it is gone.
LRESULT Remote(HWND hwnd, RemoteOp op, WPARAM arg) {
  LRESULT result = 0;
  return RemoteCall(hwnd, op, arg, &result) ? result : 0;
}

}  // namespace

// Runs `call` at once on the window's own thread, otherwise waits for that thread without a limit.
// An unknown window gives 0 and the call does not run; callers cannot tell this from a call that
// returned 0.
LRESULT RunOnWindowThread(HWND hwnd, const std::function<LRESULT()>& call) {
  DWORD thread = 0;
  {
    std::lock_guard lock(WindowLock());
    if (Window* w = FindLocked(hwnd)) thread = w->thread;
  }
  if (thread == 0) return 0;
  if (thread == GetCurrentThreadId()) return call();
  LRESULT result = 0;
  return RunOnThread(thread, call, INFINITE, &result) ? result : 0;
}

// The counterpart of Remote: maps each operation to its public function, which works directly on a
// window of this process and forwards the call only when the handle is not found here.
LRESULT LocalOp(HWND hwnd, RemoteOp op, WPARAM arg) {
  switch (op) {
    case RemoteOp::kShowWindow:
      return ShowWindow(hwnd, static_cast<int>(arg));
    case RemoteOp::kIsIconic:
      return IsIconic(hwnd);
    case RemoteOp::kIsZoomed:
      return IsZoomed(hwnd);
    case RemoteOp::kIsVisible:
      return IsWindowVisible(hwnd);
    case RemoteOp::kSetForeground:
      return SetForegroundWindow(hwnd);
  }
  return 0;
}

std::mutex& WindowLock() { return M().lock; }

// The pointer is good only while the lock is held; Find gives one that can be kept longer.
Window* FindLocked(HWND hwnd) {
  auto it = M().windows.find(hwnd);
  return it == M().windows.end() ? nullptr : it->second.get();
}

WindowPtr Find(HWND hwnd) {
  std::lock_guard lock(WindowLock());
  auto it = M().windows.find(hwnd);
  return it == M().windows.end() ? nullptr : it->second;
}

std::vector<HWND> ZOrder() {
  std::lock_guard lock(WindowLock());
  return M().zorder;
}

// A child's rectangle is relative to its parent, so the corners add up along the chain: a child at
// (10, 20) in a window at (100, 50) starts at (110, 70). Takes the lock itself.
POINT ScreenOrigin(HWND hwnd) {
  std::lock_guard lock(WindowLock());
  POINT pt;
  for (Window* w = FindLocked(hwnd); w; w = w->parent ? FindLocked(w->parent) : nullptr) {
    pt.x += w->rect.left;
    pt.y += w->rect.top;
  }
  return pt;
}

}  // namespace internal

using internal::FindLocked;
using internal::M;
using internal::Window;
using internal::WindowLock;

// The model owns the backend. Setting another destroys the previous one, and with it the pointers
// handed out by GetWindowBackend.
void SetWindowBackend(std::unique_ptr<WindowBackend> backend) { M().backend = std::move(backend); }
WindowBackend* GetWindowBackend() { return M().backend.get(); }

bool SetWindowNativeWidget(HWND hwnd, void* widget) {
  return M().backend && IsWindow(hwnd) && M().backend->SetNativeWidget(hwnd, widget);
}

void SetHeadlessScreen(const RECT& monitor, const RECT& work_area) {
  std::lock_guard lock(WindowLock());
  M().monitor = monitor;
  M().work = work_area;
}

std::vector<HWND> GetOwnedWindowsAbove(HWND owner) {
  std::vector<HWND> above;
  bool over_owner = false;
  // Works on a copy of the Z order, because IsWindowVisible and GetWindow take the lock
  // themselves. Windows met before the owner lie below it and are skipped.
  for (HWND h : internal::ZOrder()) {  // bottom first
    if (h == owner) {
      over_owner = true;
      continue;
    }
    if (!over_owner || !IsWindowVisible(h)) continue;
    HWND up = h;
    // Follows the owners upwards; ending at 0 means that `owner` is not among them.
    for (int depth = 0; depth < 64 && up != 0 && up != owner; ++depth) up = GetWindow(up, GW_OWNER);
    if (up == owner) above.push_back(h);
  }
  return above;
}

std::vector<HWND> GetChildWindows(HWND hwnd) {
  std::lock_guard lock(WindowLock());
  Window* w = FindLocked(hwnd);
  return w ? w->children : std::vector<HWND>{};
}

namespace {

// Draws the window first and its children over it in list order, so the last child ends on top.
// Save and restore give each sibling the parent's origin and clip back.
void PaintTreeLocked(Window& w, cairo_t* cr) {
  if (w.surface) {
    cairo_set_source_surface(cr, w.surface, 0, 0);
    cairo_paint(cr);
  }
  for (HWND c : w.children) {
    Window* child = FindLocked(c);
    if (!child || !child->visible) continue;
    cairo_save(cr);
    cairo_translate(cr, child->rect.left, child->rect.top);
    // Set after the translation, so it is in the child's coordinates. Clips intersect, which keeps
    // a grandchild inside every window around it.
    cairo_rectangle(cr, 0, 0, internal::Width(child->rect), internal::Height(child->rect));
    cairo_clip(cr);
    PaintTreeLocked(*child, cr);
    cairo_restore(cr);
  }
}

}  // namespace

void PaintWindowTree(HWND hwnd, cairo_t* cr) {
  // Held for the whole walk, so no surface can be destroyed while cairo reads from it.
  std::lock_guard lock(WindowLock());
  if (Window* w = FindLocked(hwnd)) PaintTreeLocked(*w, cr);
}

BOOL RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName) return FALSE;
  // A local static runs once, at the first valid registration. That is before a window can exist,
  // since creating one needs a class.
  static bool hooked = [] {
    internal::SetQueueDestroyedHook(&internal::ThreadEnded);
    internal::SetKeyboardTargetHook(&internal::KeyboardTarget);
    return true;
  }();
  (void)hooked;
  std::lock_guard lock(WindowLock());
  auto key = internal::Lower(wc->lpszClassName);
  // The first registration stands; the same name in other letter case is refused as well.
  if (M().classes.count(key)) return FALSE;
  M().classes[key] = {wc->lpszClassName, wc->lpfnWndProc, wc->style, wc->hCursor};
  return TRUE;
}

// Builds the record aside, links it into the model, announces it and then sends WM_CREATE, WM_SIZE
// and WM_MOVE before showing it. Each of these can run code that destroys the window, hence the
// checks between them.
HWND CreateWindowEx(DWORD ex_style, const wchar_t* class_name, const wchar_t* title, DWORD style,
                    int x, int y, int width, int height, HWND parent, void* param) {
  if (!class_name) return 0;
  auto w = std::make_shared<Window>();
  {
    std::lock_guard lock(WindowLock());
    auto cls = M().classes.find(internal::Lower(class_name));
    if (cls == M().classes.end()) return 0;
    Window* p = parent ? FindLocked(parent) : nullptr;
    // A child needs a parent known to this process. For a top-level window `parent` is the owner,
    // and an unknown one does not stop the creation.
    if ((style & WS_CHILD) && !p) return 0;
    w->class_name = cls->second.name;
    w->class_style = cls->second.style;
    w->class_cursor = cls->second.cursor;
    w->proc = cls->second.proc;
  }
  w->hwnd = internal::AllocateHandle();
  if (w->hwnd == 0) return 0;  // no handle free of every live window's
  w->thread = GetCurrentThreadId();
  // Visibility is kept in `visible`. The window starts hidden, and ShowWindow at the end turns it
  // on with the usual messages.
  w->style = style & ~WS_VISIBLE;
  w->ex_style = ex_style;
  (style & WS_CHILD ? w->parent : w->owner) = parent;
  w->text = title ? title : L"";
  w->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
  w->normal = w->rect;
  const HWND hwnd = w->hwnd;
  // The queue must exist before the window is linked, since from then on other threads can find it
  // and send to it.
  EnsureMessageQueue();
  {
    std::lock_guard lock(WindowLock());
    M().windows[hwnd] = w;
    if (style & WS_CHILD) {
      FindLocked(parent)->children.push_back(hwnd);
    } else {
      M().zorder.push_back(hwnd);
    }
  }
  if (!(style & WS_CHILD)) internal::Publish(hwnd, w->class_name, w->text);
  if (M().backend) M().backend->Created(hwnd);
  CREATESTRUCT cs{param, parent, height, width, y, x, style, title, class_name, ex_style};
  // A result of -1 is the procedure's refusal; the window is taken down again with its normal
  // destroy messages.
  if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (!IsWindow(hwnd)) return 0;
  SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
  SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
  // This shows the window too. With WS_VISIBLE also set, the next call finds it visible and merely
  // activates it when it is top-level.
  if (style & WS_MAXIMIZE) ShowWindow(hwnd, SW_MAXIMIZE);
  if (style & WS_VISIBLE) ShowWindow(hwnd, (style & WS_CHILD) ? SW_SHOWNA : SW_SHOW);
  return IsWindow(hwnd) ? hwnd : 0;
}

BOOL DestroyWindow(HWND hwnd) {
  std::vector<HWND> owned;
  {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    // Only the thread that created the window may destroy it, and `destroying` stops a second call
    // made from one of its own handlers.
    if (!w || w->destroying || w->thread != GetCurrentThreadId()) return FALSE;
    w->destroying = true;
    w->visible = false;
    // Collects direct ownership only; the call for each owned window finds the next level. They
    // are destroyed after the lock is released.
    for (auto& [h, other] : M().windows) {
      if (other->owner == hwnd) owned.push_back(h);
    }
  }
  for (HWND o : owned) DestroyWindow(o);
  // Has to come before DestroyTree, which clears the active handle and would leave no successor to
  // find.
  internal::ActivateSuccessor(hwnd);
  if (M().backend) M().backend->Placed(hwnd);
  internal::DestroyTree(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  if (hwnd == 0) return FALSE;
  {
    std::lock_guard lock(WindowLock());
    if (FindLocked(hwnd)) return TRUE;
  }
  internal::RemoteWindow remote;
  return internal::RemoteLookup(hwnd, &remote) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  if (!internal::IsLocal(hwnd)) {
    return static_cast<BOOL>(internal::Remote(hwnd, internal::RemoteOp::kIsVisible, 0));
  }
  std::lock_guard lock(WindowLock());
  Window* w = FindLocked(hwnd);
  if (!w) return FALSE;
  // One hidden parent hides the window. Being minimised does not count: such a window is still
  // reported as visible.
  for (; w; w = w->parent ? FindLocked(w->parent) : nullptr) {
    if (!w->visible) return FALSE;
  }
  return TRUE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard lock(WindowLock());
  Window* w = FindLocked(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool was_disabled = false;
  {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    was_disabled = (w->style & WS_DISABLED) != 0;
    if (enable) {
      w->style &= ~WS_DISABLED;
    } else {
      w->style |= WS_DISABLED;
    }
  }
  // Equal values mean the state is already as asked: a disabled window with enable = 0 compares
  // true with true. No WM_ENABLE is sent then.
  if (was_disabled == !enable) return was_disabled ? TRUE : FALSE;
  // A disabled window must not keep the keyboard, so it loses the focus before it hears of the
  // change.
  if (!enable && GetFocus() == hwnd) SetFocus(0);
  SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return was_disabled ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  if (!internal::IsLocal(hwnd)) {
    return static_cast<BOOL>(internal::Remote(hwnd, internal::RemoteOp::kIsIconic, 0));
  }
  std::lock_guard lock(WindowLock());
  Window* w = FindLocked(hwnd);
  return w && w->iconic ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  if (!internal::IsLocal(hwnd)) {
    return static_cast<BOOL>(internal::Remote(hwnd, internal::RemoteOp::kIsZoomed, 0));
  }
  std::lock_guard lock(WindowLock());
  Window* w = FindLocked(hwnd);
  // `zoomed` stays set while a maximised window is minimised, so both flags are needed.
  return w && w->zoomed && !w->iconic ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  if (!internal::IsLocal(hwnd))
    return static_cast<BOOL>(
        internal::Remote(hwnd, internal::RemoteOp::kShowWindow, static_cast<WPARAM>(cmd)));
  bool was_visible = false;
  bool top_level = false;
  {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    was_visible = w->visible;
    top_level = internal::IsTopLevel(*w);
  }
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE;
  // Sends WM_SHOWWINDOW only for a hidden window. With `activate` false the Z order stays as it is
  // too; for a window already visible, activation is all that is left to do.
  auto show = [&](bool activate) {
    if (!was_visible) {
      SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
      internal::PlaceWindow(hwnd, 0, 0, 0, 0, 0,
                            keep | SWP_SHOWWINDOW | (activate ? 0 : SWP_NOACTIVATE | SWP_NOZORDER),
                            false);
    } else if (activate && top_level) {
      SetActiveWindow(hwnd);
    }
  };
  switch (cmd) {
    case SW_HIDE:
      if (was_visible) {
        SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
        internal::PlaceWindow(hwnd, 0, 0, 0, 0, 0,
                              keep | SWP_HIDEWINDOW | SWP_NOZORDER | SWP_NOACTIVATE, false);
      }
      break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      show(false);
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      // The placement changes while a hidden window is still hidden, so it appears in its final
      // size.
      internal::Restore(hwnd);
      show(top_level);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      internal::Minimize(hwnd);
      show(false);
      break;
    case SW_MAXIMIZE:
      internal::Maximize(hwnd);
      show(top_level);
      break;
    default:
      show(top_level);
      break;
  }
  return was_visible ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  // Placing a window above all others makes it stay there.
  if (insert_after == HWND_TOPMOST && (flags & SWP_NOZORDER) == 0) {
    const auto ex = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE));
    // Goes through SetWindowLongPtr so that the backend hears of the new style before the window
    // is placed.
    if ((ex & WS_EX_TOPMOST) == 0) SetWindowLongPtr(hwnd, GWL_EXSTYLE, ex | WS_EX_TOPMOST);
  }
  return internal::PlaceWindow(hwnd, insert_after, x, y, cx, cy, flags, false);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  // Takes the lock itself, so it must stay above the guard on the next line.
  POINT origin = internal::ScreenOrigin(hwnd);
  std::lock_guard lock(WindowLock());
  Window* w = FindLocked(hwnd);
  if (!w) return FALSE;
  *rect = {origin.x, origin.y, origin.x + internal::Width(w->rect),
           origin.y + internal::Height(w->rect)};
  return TRUE;
}

// Equals the window's full size: no frame or caption is subtracted.
BOOL GetClientRect(HWND hwnd, RECT* rect) {
  std::lock_guard lock(WindowLock());
  Window* w = FindLocked(hwnd);
  if (!w || !rect) return FALSE;
  *rect = {0, 0, internal::Width(w->rect), internal::Height(w->rect)};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  if (!pt || !internal::Find(hwnd)) return FALSE;
  POINT o = internal::ScreenOrigin(hwnd);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  if (!pt || !internal::Find(hwnd)) return FALSE;
  POINT o = internal::ScreenOrigin(hwnd);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

// Falls back to the owner for a top-level window. Code that means containment has to use `parent`
// or test WS_CHILD.
HWND GetParent(HWND hwnd) {
  std::lock_guard lock(WindowLock());
  Window* w = FindLocked(hwnd);
  return w ? (w->parent ? w->parent : w->owner) : 0;
}

HWND GetAncestorRoot(HWND hwnd) {
  std::lock_guard lock(WindowLock());
  Window* w = FindLocked(hwnd);
  while (w && w->parent) w = FindLocked(w->parent);
  return w ? w->hwnd : 0;
}

// Siblings are stored bottom first, but this walk runs from the top: in [A, B, C] the first is C,
// the next after C is B, and after A comes 0. Top-level windows are taken from ListTopLevels
// instead, which reads from front to back here.
HWND GetWindow(HWND hwnd, UINT cmd) {
  if (cmd == GW_HWNDFIRST || cmd == GW_HWNDNEXT) {
    {
      std::lock_guard lock(WindowLock());
      Window* w = FindLocked(hwnd);
      if (w && w->parent) {
        Window* p = FindLocked(w->parent);
        if (cmd == GW_HWNDFIRST) return p->children.empty() ? 0 : p->children.back();
        auto it = std::find(p->children.begin(), p->children.end(), hwnd);
        return it == p->children.begin() ? 0 : *(it - 1);
      }
    }
    auto all = internal::ListTopLevels();
    if (all.empty()) return 0;
    if (cmd == GW_HWNDFIRST) return all.front().hwnd;
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const internal::RemoteWindow& r) { return r.hwnd == hwnd; });
    return it == all.end() || it + 1 == all.end() ? 0 : (it + 1)->hwnd;
  }
  std::lock_guard lock(WindowLock());
  Window* w = FindLocked(hwnd);
  if (!w) return 0;
  if (cmd == GW_OWNER) return w->owner;
  if (cmd == GW_CHILD) return w->children.empty() ? 0 : w->children.back();
  return 0;
}

namespace {

// The right and bottom edges lie outside, so of two windows side by side only one contains a point
// on their border: {0, 0, 10, 10} holds x = 9 but not 10.
bool Contains(const RECT& r, LONG x, LONG y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// A layered window is made of the pixels it paints: where its surface is fully transparent
// (a shadow around the window it surrounds, the corners of a rounded box) the pointer
// reaches whatever lies below, as the screen shows it. Before its first paint it is taken
// whole. Client point; requires the lock.
bool SeeThroughLocked(const Window& w, LONG x, LONG y) {
  if ((w.ex_style & WS_EX_LAYERED) == 0 || w.surface == nullptr) return false;
  if (cairo_image_surface_get_format(w.surface) != CAIRO_FORMAT_ARGB32) return false;
  // A visible child takes the pointer even where the parent's own pixel is transparent.
  for (HWND c : w.children) {
    const Window* child = FindLocked(c);
    if (child && child->visible && Contains(child->rect, x, y)) return false;
  }
  if (x >= cairo_image_surface_get_width(w.surface) ||
      y >= cairo_image_surface_get_height(w.surface)) {
    return false;
  }
  const unsigned char* data = cairo_image_surface_get_data(w.surface);
  if (data == nullptr) return false;
  const int stride = cairo_image_surface_get_stride(w.surface);
  std::uint32_t pixel = 0;
  // An ARGB32 pixel is one 32-bit value in native byte order with alpha in the top byte. With a
  // stride of 400, point (3, 2) lies at byte 2 * 400 + 3 * 4 = 812. Alpha 0 lets the pointer
  // through, 1 already stops it.
  std::memcpy(&pixel, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, sizeof pixel);
  return (pixel >> 24) == 0;
}

}  // namespace

HWND WindowFromPoint(POINT screen) {
  std::lock_guard lock(WindowLock());
  for (auto it = M().zorder.rbegin(); it != M().zorder.rend(); ++it) {
    Window* w = FindLocked(*it);
    if (!w || !w->visible || w->iconic || !Contains(w->rect, screen.x, screen.y)) continue;
    if (w->ex_style & WS_EX_TRANSPARENT) continue;
    LONG x = screen.x - w->rect.left;
    LONG y = screen.y - w->rect.top;
    if (SeeThroughLocked(*w, x, y)) continue;
    // Goes down to the innermost child, topmost sibling first. Screen point (130, 90) in a window
    // at (100, 50) becomes (30, 40), and in its child at (20, 30) it becomes (10, 10).
    for (bool descended = true; descended;) {
      descended = false;
      for (auto c = w->children.rbegin(); c != w->children.rend(); ++c) {
        Window* child = FindLocked(*c);
        if (child && child->visible && Contains(child->rect, x, y)) {
          x -= child->rect.left;
          y -= child->rect.top;
          w = child;
          descended = true;
          break;
        }
      }
    }
    return w->hwnd;
  }
  return 0;
}

BOOL SetWindowText(HWND hwnd, const wchar_t* text) {
  std::wstring class_name;
  bool top_level = false;
  {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    w->text = text ? text : L"";
    class_name = w->class_name;
    top_level = internal::IsTopLevel(*w);
  }
  if (top_level) internal::Publish(hwnd, class_name, text ? text : L"");
  if (M().backend) M().backend->TitleChanged(hwnd);
  return TRUE;
}

std::wstring GetWindowText(HWND hwnd) {
  {
    std::lock_guard lock(WindowLock());
    if (Window* w = FindLocked(hwnd)) return w->text;
  }
  internal::RemoteWindow remote;
  return internal::RemoteLookup(hwnd, &remote) ? remote.title : std::wstring();
}

BOOL SetWindowIcons(HWND hwnd, const std::vector<std::wstring>& png_files) {
  {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    w->icons = png_files;
  }
  if (M().backend) M().backend->IconsChanged(hwnd);
  return TRUE;
}

std::vector<std::wstring> GetWindowIcons(HWND hwnd) {
  std::lock_guard lock(WindowLock());
  Window* w = FindLocked(hwnd);
  return w ? w->icons : std::vector<std::wstring>();
}

std::wstring GetClassName(HWND hwnd) {
  {
    std::lock_guard lock(WindowLock());
    if (Window* w = FindLocked(hwnd)) return w->class_name;
  }
  internal::RemoteWindow remote;
  return internal::RemoteLookup(hwnd, &remote) ? remote.class_name : std::wstring();
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  std::lock_guard lock(WindowLock());
  Window* w = FindLocked(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_STYLE:
      // Shown, minimised and maximised are separate flags in the record and are merged in here. A
      // window minimised from maximised reports WS_MINIMIZE alone.
      return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0) |
                                   (w->iconic ? WS_MINIMIZE : 0) |
                                   (w->zoomed && !w->iconic ? WS_MAXIMIZE : 0));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->ex_style);
    case GWLP_USERDATA:
      return w->user_data;
    default:
      return 0;
  }
}

namespace {

// Takes the lock itself. A change the backend must hear of is only noted in `style_changed`, so
// that the caller can report it without the lock.
LONG_PTR SetWindowLongPtrLocked(HWND hwnd, int index, LONG_PTR value, bool* style_changed) {
  std::lock_guard lock(WindowLock());
  Window* w = FindLocked(hwnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);  // NOLINT: the Windows calling convention
      break;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(w->style);
      // The state bits are dropped, so writing back a value read with GetWindowLongPtr cannot
      // show, minimise or maximise the window.
      w->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
      break;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(w->ex_style);
      w->ex_style = static_cast<DWORD>(value);
      // A window made layered after its creation (a layout's "layer") needs an alpha
      // surface: the next paint makes one in the new format.
      if (((old ^ value) & WS_EX_TOPMOST) != 0) *style_changed = true;
      // The exclusive-or keeps only bits that differ: setting the layered style a second time
      // leaves the surface alone.
      if (((old ^ value) & WS_EX_LAYERED) != 0) {
        *style_changed = true;
        if (w->surface) {
          cairo_surface_destroy(w->surface);
          w->surface = nullptr;
        }
      }
      break;
    case GWLP_USERDATA:
      old = w->user_data;
      w->user_data = value;
      break;
    default:
      break;
  }
  return old;
}

}  // namespace

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  bool style_changed = false;
  const LONG_PTR old = SetWindowLongPtrLocked(hwnd, index, value, &style_changed);
  if (style_changed && M().backend) M().backend->StyleChanged(hwnd);
  return old;
}

// For a window of another process the return value is 0, as for an unknown one; only the process
// id tells them apart, and it is left untouched when nothing is found.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
  {
    std::lock_guard lock(WindowLock());
    if (Window* w = FindLocked(hwnd)) {
      if (process_id) *process_id = static_cast<DWORD>(getpid());
      return w->thread;
    }
  }
  internal::RemoteWindow remote;
  if (!internal::RemoteLookup(hwnd, &remote)) return 0;
  if (process_id) *process_id = static_cast<DWORD>(remote.pid);
  return 0;
}

// A null argument matches anything. Class names compare without case, titles exactly, and the
// first match in ListTopLevels order is returned.
HWND FindWindow(const wchar_t* class_name, const wchar_t* title) {
  const std::wstring wanted = class_name ? internal::Lower(class_name) : L"";
  for (const auto& w : internal::ListTopLevels()) {
    if (class_name && internal::Lower(w.class_name) != wanted) continue;
    if (title && w.title != title) continue;
    return w.hwnd;
  }
  return 0;
}

HWND FindWindowOfThisProcess(const wchar_t* class_name, const wchar_t* title) {
  const std::wstring wanted = class_name ? internal::Lower(class_name) : L"";
  const int self = static_cast<int>(getpid());
  for (const auto& w : internal::ListTopLevels()) {
    if (w.pid != self) continue;
    if (class_name && internal::Lower(w.class_name) != wanted) continue;
    if (title && w.title != title) continue;
    return w.hwnd;
  }
  return 0;
}

void AcceptFromOtherProcesses(const wchar_t* class_name, std::initializer_list<UINT> messages) {
  if (!class_name || !*class_name) return;
  std::lock_guard lock(WindowLock());
  auto& accepted = M().peer_messages[internal::Lower(class_name)];
  for (const UINT msg : messages) {
    // Repeated calls add to the set. Messages below WM_USER are ignored, so the system's own
    // messages cannot be listed.
    if (msg >= WM_USER) accepted.insert(msg);
  }
}

namespace internal {

bool TakesFromOtherProcesses(HWND hwnd, UINT msg) {
  std::lock_guard lock(WindowLock());
  const Window* w = FindLocked(hwnd);
  if (!w) return false;
  const auto accepted = M().peer_messages.find(Lower(w->class_name));
  // Nothing is accepted by default: the class must have a list and the message must be in it.
  return accepted != M().peer_messages.end() && accepted->second.count(msg) != 0;
}

}  // namespace internal

namespace {

// The default handling of WM_SYSCOMMAND.
void DefSysCommand(HWND hwnd, WPARAM wParam) {
  // The low four bits are not part of the command: SC_MOVE | HTCAPTION still selects SC_MOVE, and
  // for SC_SIZE they hold the edge.
  switch (wParam & 0xFFF0) {
    case SC_MINIMIZE:
      ShowWindow(hwnd, SW_MINIMIZE);
      break;
    case SC_MAXIMIZE:
      ShowWindow(hwnd, SW_MAXIMIZE);
      break;
    case SC_RESTORE:
      ShowWindow(hwnd, SW_RESTORE);
      break;
    case SC_CLOSE:
      SendMessage(hwnd, WM_CLOSE, 0, 0);
      break;
    case SC_MOVE:
      internal::BeginMoveSize(hwnd, 0);
      break;
    case SC_SIZE:
      internal::BeginMoveSize(hwnd, static_cast<int>(wParam & 0xF));
      break;
    default:
      break;
  }
}

// A press on the caption moves the window, one on a border sizes it.
void DefNcLButtonDown(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  const auto hit = static_cast<LRESULT>(wParam);
  if (hit == HTCAPTION) {
    SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
  } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
    // Numbers the edges from 1 at HTLEFT, since BeginMoveSize takes 0 as a move.
    SendMessage(hwnd, WM_SYSCOMMAND, SC_SIZE + static_cast<WPARAM>(hit - HTLEFT + 1), lParam);
  }
}

// The sizing cursor of each border and corner hit.
struct BorderCursor {
  LRESULT hit;
  HCURSOR cursor;
};
constexpr BorderCursor kBorderCursors[] = {
    {HTLEFT, IDC_SIZEWE},       {HTRIGHT, IDC_SIZEWE},        {HTTOP, IDC_SIZENS},
    {HTBOTTOM, IDC_SIZENS},     {HTTOPLEFT, IDC_SIZENWSE},    {HTBOTTOMRIGHT, IDC_SIZENWSE},
    {HTTOPRIGHT, IDC_SIZENESW}, {HTBOTTOMLEFT, IDC_SIZENESW},
};

// A child asks its parent first; the client area takes its class cursor (none: the cursor is
// left as it is), a border its sizing cursor, anything else the arrow.
LRESULT DefSetCursor(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // GetParent also returns an owner, so the style test keeps an owned popup from asking a window
  // it does not lie in.
  if (HWND parent = GetParent(hwnd); parent && (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD)) {
    if (SendMessage(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
  }
  // The cast keeps the sign of negative hit codes: a low word of 0xFFFF becomes -1.
  const auto hit = static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam)));
  HCURSOR cursor = IDC_ARROW;
  if (hit == HTCLIENT) {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    if (w && !w->class_cursor) return FALSE;
    if (w) cursor = w->class_cursor;
  }
  for (const BorderCursor& border : kBorderCursors) {
    if (border.hit == hit) cursor = border.cursor;
  }
  SetCursor(cursor);
  return FALSE;
}

}  // namespace

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      DefSysCommand(hwnd, wParam);
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_NCLBUTTONDOWN:
      DefNcLButtonDown(hwnd, wParam, lParam);
      return 0;
    case WM_SETCURSOR:
      return DefSetCursor(hwnd, wParam, lParam);
    case WM_MOUSEWHEEL:
      if (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) {
        // A parent that does not handle the wheel comes through here as well, so the message
        // climbs until some window handles it or the top is reached.
        return SendMessage(GetParent(hwnd), msg, wParam, lParam);
      }
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        HWND focus = GetFocus();
        // A focus already inside the window is kept. SetFocus on a child stores the focus before
        // it activates the root, and this test keeps the root from taking it away.
        if (focus == 0 || GetAncestorRoot(focus) != hwnd) SetFocus(hwnd);
      }
      return 0;
    case WM_NCACTIVATE:
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint clears the pending update; without it the queue would produce WM_PAINT again
      // and again.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    default:
      return 0;
  }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                           DWORD timeout_ms, LRESULT* result) {
  LRESULT local = 0;
  DWORD thread = 0;
  {
    std::lock_guard lock(WindowLock());
    if (Window* w = FindLocked(hwnd)) thread = w->thread;
  }
  // Thread ids are never 0, so an unknown handle, with `thread` still 0, cannot match here and
  // goes on to the other process. On its own thread the call runs at once and the time-out plays
  // no part.
  if (thread == GetCurrentThreadId()) {
    local = internal::CallProc(hwnd, msg, wParam, lParam);
  } else if (thread != 0) {
    if (!internal::SendToThread(thread, hwnd, msg, wParam, lParam, timeout_ms, &local)) return 0;
  } else {
    internal::RemoteWindow remote;
    if (!internal::RemoteLookup(hwnd, &remote)) return 0;
    if (!internal::RemoteSend(remote, msg, wParam, lParam, false, timeout_ms, &local)) return 0;
  }
  if (result) *result = local;
  return 1;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool local = false;
  {
    std::lock_guard lock(WindowLock());
    local = FindLocked(hwnd) != nullptr;
  }
  LRESULT result = 0;
  // Waits without limit inside the process but only for a bounded time on another one. A failed
  // send leaves `result` at 0.
  SendMessageTimeout(hwnd, msg, wParam, lParam, SMTO_NORMAL,
                     local ? INFINITE : kRemoteSendTimeoutMs, &result);
  return result;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == 0) return PostThreadMessage(GetCurrentThreadId(), msg, wParam, lParam);
  DWORD thread = 0;
  {
    std::lock_guard lock(WindowLock());
    if (Window* w = FindLocked(hwnd)) thread = w->thread;
  }
  if (thread != 0) {
    auto q = internal::FindQueue(thread);
    return q && q->Post(MSG{hwnd, msg, wParam, lParam, GetTickCount()}) ? TRUE : FALSE;
  }
  internal::RemoteWindow remote;
  if (!internal::RemoteLookup(hwnd, &remote)) return FALSE;
  LRESULT ignored = 0;
  // The `true` asks for a post where SendMessageTimeout passes false, so no result is of interest.
  return internal::RemoteSend(remote, msg, wParam, lParam, true, kRemoteSendTimeoutMs, &ignored)
             ? TRUE
             : FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || msg->hwnd == 0) return 0;
  if (!internal::Find(msg->hwnd)) {
    // Another thread may mark a window for painting just as it is destroyed: the mark of a
    // window that is gone goes here, or a loop pumping until the queue is empty never ends.
    if (msg->message == WM_PAINT) internal::CurrentQueue()->MarkPaint(msg->hwnd, false);
    return 0;
  }
  return internal::CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) { return FALSE; }

HWND SetActiveWindow(HWND hwnd) {
  HWND top = GetAncestorRoot(hwnd);
  HWND old = 0;
  {
    std::lock_guard lock(WindowLock());
    if (!FindLocked(top)) return 0;
    old = M().active;
    // Done even when the window is active already, so activating it again still brings it to the
    // front.
    internal::RaiseLocked(top);
    if (old == top) return old;
    // Stored before the messages go out, so handlers that ask for the active window see the new
    // one. The old window hears of the change first.
    M().active = top;
  }
  if (old && IsWindow(old)) {
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    SendMessage(old, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(top));
  }
  SendMessage(top, WM_NCACTIVATE, TRUE, 0);
  SendMessage(top, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(old));
  if (M().backend) M().backend->Activated(top);
  return old;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (!internal::IsLocal(hwnd)) {
    return static_cast<BOOL>(internal::Remote(hwnd, internal::RemoteOp::kSetForeground, 0));
  }
  if (!internal::Find(hwnd)) return FALSE;
  SetActiveWindow(hwnd);
  return TRUE;
}

HWND GetActiveWindow() {
  std::lock_guard lock(WindowLock());
  return M().active;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetFocus(HWND hwnd) {
  HWND old = 0;
  {
    std::lock_guard lock(WindowLock());
    if (hwnd && !FindLocked(hwnd)) return 0;
    old = M().focus;
    if (old == hwnd) return old;
    M().focus = hwnd;
  }
  if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, hwnd, 0);
  if (hwnd) {
    // The focus is already stored, so activating the root does not move it back.
    if (GetActiveWindow() != GetAncestorRoot(hwnd)) SetActiveWindow(hwnd);
    // The handlers run above may have moved the focus elsewhere; this window must not then be told
    // that it has it.
    if (GetFocus() == hwnd) SendMessage(hwnd, WM_SETFOCUS, old, 0);
  }
  if (M().backend && GetFocus() == hwnd) M().backend->Focused(hwnd);
  return old;
}

HWND GetFocus() {
  std::lock_guard lock(WindowLock());
  return M().focus;
}

std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT elapse_ms) {
  DWORD thread = GetCurrentThreadId();
  if (hwnd) {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    if (!w) return 0;
    thread = w->thread;
  }
  auto q = internal::FindQueue(thread);
  if (!q) return 0;
  internal::QueueTimer t;
  t.hwnd = hwnd;
  t.id = id;
  // At least 1 ms, so the next due time always lies ahead of the present one.
  t.period = std::max<UINT>(elapse_ms, 1);
  // Wraps together with the tick: 0xFFFFFFF0 plus 32 gives 0x10.
  t.due = GetTickCount() + t.period;
  q->SetTimer(t);
  // 0 would mean failure, so a timer with id 0 reports 1. It is still stored under 0, and
  // KillTimer needs that id.
  return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, std::uintptr_t id) {
  DWORD thread = GetCurrentThreadId();
  if (hwnd) {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    thread = w->thread;
  }
  auto q = internal::FindQueue(thread);
  return q && q->KillTimer(hwnd, id) ? TRUE : FALSE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    RECT r = rect ? *rect : RECT{0, 0, internal::Width(w->rect), internal::Height(w->rect)};
    // Only one rectangle is kept, the bounds of all requests: {0, 0, 10, 10} and {50, 50, 60, 60}
    // give {0, 0, 60, 60}, including the area between them.
    if (w->has_update) {
      r = {std::min(r.left, w->update.left), std::min(r.top, w->update.top),
           std::max(r.right, w->update.right), std::max(r.bottom, w->update.bottom)};
    }
    w->update = r;
    w->has_update = true;
    w->erase = w->erase || erase;
  }
  internal::MarkPaintIfShown(hwnd);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    const RECT& u = w->update;
    // Only a rectangle that covers the whole update clears it; a smaller one leaves it entirely
    // pending.
    if (!rect || (rect->left <= u.left && rect->top <= u.top && rect->right >= u.right &&
                  rect->bottom >= u.bottom)) {
      w->has_update = false;
      w->erase = false;
    }
  }
  internal::MarkPaintIfShown(hwnd);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  bool pending = false;
  {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    pending = w->has_update && w->visible;
  }
  // Sent directly instead of waiting for the queue. BeginPaint then clears the mark, so the same
  // update is not painted twice.
  if (pending) SendMessage(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

namespace {

// Requires the lock.
cairo_surface_t* SurfaceLocked(Window& w) {
  // Made at first use in the window's present size. Resizing or a change of the layered style
  // drops it, and only layered windows get an alpha channel.
  if (!w.surface) {
    const cairo_format_t format =
        (w.ex_style & WS_EX_LAYERED) ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    w.surface =
        cairo_image_surface_create(format, internal::Width(w.rect), internal::Height(w.rect));
  }
  return w.surface;
}

}  // namespace

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!ps) return nullptr;
  cairo_t* cr = nullptr;
  bool erase = false;
  {
    std::lock_guard lock(WindowLock());
    Window* w = FindLocked(hwnd);
    if (!w) return nullptr;
    ps->rcPaint =
        w->has_update ? w->update : RECT{0, 0, internal::Width(w->rect), internal::Height(w->rect)};
    erase = w->erase;
    // Cleared before any drawing, so an InvalidateRect made while painting starts a new update and
    // is not lost.
    w->has_update = false;
    w->erase = false;
    cr = cairo_create(SurfaceLocked(*w));
  }
  internal::MarkPaintIfShown(hwnd);
  const RECT& r = ps->rcPaint;
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  // Drawing outside the update rectangle is discarded, and the surface keeps its earlier pixels
  // there.
  cairo_clip(cr);
  ps->hdc = cr;
  // True only when an erase was asked for and the procedure answered 0 to WM_ERASEBKGND, which
  // leaves the background to the painter.
  ps->fErase = erase && !SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(cr), 0);
  return cr;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return FALSE;
  // Completes pending drawing, since SeeThroughLocked reads the pixels straight from memory.
  cairo_surface_flush(cairo_get_target(ps->hdc));
  cairo_destroy(ps->hdc);
  internal::PresentTop(hwnd);
  // Without a display the window's surface is all there is to see.
  if (!M().backend) SendMessage(hwnd, WM_DRAWN_ON_SCREEN, 0, 0);
  return TRUE;
}

void ReportDrawnOnScreen(HWND top) {
  SendMessage(top, WM_DRAWN_ON_SCREEN, 0, 0);
  for (HWND child : GetChildWindows(top)) ReportDrawnOnScreen(child);
}

// Creates the surface when there is none yet. The window keeps ownership, so the pointer ends with
// the next resize, a change of the layered style or the window itself.
cairo_surface_t* GetWindowSurface(HWND hwnd) {
  std::lock_guard lock(WindowLock());
  Window* w = FindLocked(hwnd);
  return w ? SurfaceLocked(*w) : nullptr;
}

BOOL GetMonitorRects(HWND hwnd, RECT* monitor, RECT* work_area) {
  RECT m;
  RECT w;
  if (!M().backend || !M().backend->GetMonitorRects(hwnd, &m, &w)) {
    std::lock_guard lock(WindowLock());
    m = M().monitor;
    w = M().work;
  }
  if (monitor) *monitor = m;
  if (work_area) *work_area = w;
  return TRUE;
}

}  // namespace os
