/*
 * Keeps one ThreadQueue per thread in a locked map and runs the cycle of take, wait and wake over
 * it. Other threads append under the queue's mutex and then signal its eventfd; the owner serves
 * sent messages first, then takes one entry, and sleeps when nothing fits. A wait may end without
 * a message, so its callers loop. After ServeMainContext the sleep is an iteration of GLib's
 * default context, with the eventfd as one of its sources. Sent calls, timer callbacks and hooks
 * run with the mutexes released, because they may come back into the queue.
 */
#include "platform/message_queue.h"

#include <glib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>

#include "platform/thread.h"
#include "platform/thread_queue.h"
#include "platform/tick.h"

namespace os {
namespace internal {

// A second completion is ignored, so the first result stands. The result is stored before `done`,
// so a thread that sees `done` set also sees the result.
void SentMessage::Complete(LRESULT value) {
  if (done.load()) return;
  result = value;
  auto wake = notify;  // the record may be released by the sender once done is set
  done.store(true);
  if (wake) wake();
}

// A GLib source that is ready when the queue's wake descriptor is readable or a timer is due.
struct ThreadQueue::GlibSource {
  GSource source;
  GPollFD poll_fd;
};

namespace {

// The signed difference keeps the order right when the tick wraps. With now = 0xFFFFFFFE and due =
// 5 the difference is 7, so the timer is not due yet, though 5 is the smaller number. This holds
// for distances below 2^31 ms.
bool Due(DWORD due, DWORD now) { return static_cast<std::int32_t>(due - now) <= 0; }

gboolean GlibPrepare(GSource*, gint* timeout) {
  *timeout = -1;  // the wait itself bounds the time (timers); only the descriptor counts here
  return FALSE;
}

gboolean GlibCheck(GSource* source) {
  auto* s = reinterpret_cast<ThreadQueue::GlibSource*>(source);  // NOLINT: GLib's C layout
  return (s->poll_fd.revents & G_IO_IN) != 0;
}

// Nothing is delivered here: the source just ends the iteration, and the loop that called Wait
// then takes the messages itself.
gboolean GlibDispatch(GSource*, GSourceFunc, gpointer) { return G_SOURCE_CONTINUE; }

GSourceFuncs g_queue_source_funcs = {GlibPrepare, GlibCheck, GlibDispatch,
                                     nullptr,     nullptr,   nullptr};

}  // namespace

// The descriptor must not block, because DrainWake reads until a read fails.
ThreadQueue::ThreadQueue(DWORD thread_id)
    : thread_id_(thread_id), wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ThreadQueue::~ThreadQueue() {
  if (glib_) {
    g_source_destroy(&glib_->source);
    g_source_unref(&glib_->source);
  }
  if (wake_fd_ >= 0) close(wake_fd_);
}

// The eventfd adds the writes up, so several wake-ups before a wait merge into one. EAGAIN means
// the counter is full, and then the descriptor is readable already.
void ThreadQueue::Wake() {
  const std::uint64_t one = 1;
  if (write(wake_fd_, &one, sizeof one) < 0 && errno != EAGAIN) return;
}

void ThreadQueue::DrainWake() {
  std::uint64_t value = 0;
  // One read returns the whole counter and sets it to zero; the next read fails with EAGAIN and
  // ends the loop.
  while (read(wake_fd_, &value, sizeof value) > 0) {
  }
}

bool ThreadQueue::Post(const MSG& msg) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    posted_.push_back(msg);
  }
  // The wake-up follows the push, so a woken owner finds the message in the queue.
  Wake();
  return true;
}

bool ThreadQueue::PushSent(const std::shared_ptr<SentMessage>& sent) {
  bool queued = false;
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      sent_.push_back(sent);
      queued = true;
    }
  }
  // On a closed queue the sender gets 0 at once instead of waiting for an answer. This happens
  // outside the lock because Complete calls the sender's notify function.
  if (!queued) {
    sent->Complete(0);
    return false;
  }
  Wake();
  return true;
}

bool ThreadQueue::HasSent() {
  std::lock_guard lock(mutex_);
  return !sent_.empty();
}

bool ThreadQueue::ServeSent() {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> next;
    {
      std::lock_guard lock(mutex_);
      if (sent_.empty()) return any;
      // Each call is taken off under the lock but run without it: it may post or send to this same
      // queue, and the mutex is not recursive. Calls that arrive meanwhile are served before the
      // function returns.
      next = sent_.front();
      sent_.pop_front();
    }
    any = true;
    next->Complete(next->call ? next->call() : 0);
  }
}

void ThreadQueue::SetTimer(const QueueTimer& timer) {
  {
    std::lock_guard lock(mutex_);
    // Window, id and message together identify a timer; setting it again replaces its time and
    // callback in place.
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const QueueTimer& t) {
      return t.hwnd == timer.hwnd && t.id == timer.id && t.message == timer.message;
    });
    if (it != timers_.end()) {
      *it = timer;
    } else {
      timers_.push_back(timer);
    }
  }
  // A thread already asleep computed its time-out without this timer, so it has to wake and
  // compute it again.
  Wake();
}

bool ThreadQueue::KillTimer(HWND hwnd, WPARAM id) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [&](const QueueTimer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers_.end()) return false;
  timers_.erase(it);
  return true;
}

void ThreadQueue::MarkPaint(HWND hwnd, bool pending) {
  {
    std::lock_guard lock(mutex_);
    auto it = std::find(paint_.begin(), paint_.end(), hwnd);
    // Nothing changes when the mark is already as asked, which keeps a window in the list at most
    // once.
    if (pending == (it != paint_.end())) return;
    if (pending) {
      paint_.push_back(hwnd);
    } else {
      paint_.erase(it);
    }
  }
  if (pending) Wake();
}

void ThreadQueue::ForgetWindow(HWND hwnd) {
  std::lock_guard lock(mutex_);
  std::erase_if(posted_, [&](const MSG& m) { return m.hwnd == hwnd; });
  std::erase_if(timers_, [&](const QueueTimer& t) { return t.hwnd == hwnd; });
  std::erase(paint_, hwnd);
}

void ThreadQueue::SetQuit(int code) {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    quit_code_ = code;
  }
  Wake();
}

// Looks through posted messages, quit, paint and due timers in that order and fills `out` from the
// first match. Without `remove` the entry stays as it was, so a peek neither uses up the quit mark
// nor moves a timer on.
bool ThreadQueue::Take(MSG* msg, HWND hwnd, UINT min, UINT max, bool remove) {
  auto matches = [&](HWND h, UINT m) {
    return (hwnd == 0 || h == hwnd) && ((min == 0 && max == 0) || (m >= min && m <= max));
  };
  // A one-shot timer's callback is moved out here and called after the lock is released, so it can
  // set or kill timers on this queue.
  std::function<void()> fired;
  MSG out;
  {
    std::lock_guard lock(mutex_);
    const DWORD now = GetTickCount();
    auto posted = std::find_if(posted_.begin(), posted_.end(),
                               [&](const MSG& m) { return matches(m.hwnd, m.message); });
    if (posted != posted_.end()) {
      out = *posted;
      if (remove) posted_.erase(posted);
    } else if (quit_ && matches(0, WM_QUIT)) {
      out = MSG{0, WM_QUIT, static_cast<WPARAM>(quit_code_), 0, now};
      if (remove) quit_ = false;
    } else if (auto paint = std::find_if(paint_.begin(), paint_.end(),
                                         [&](HWND h) { return matches(h, WM_PAINT); });
               paint != paint_.end()) {
      out = MSG{*paint, WM_PAINT, 0, 0, now};  // stays marked until the window is validated
    } else {
      auto timer = std::find_if(timers_.begin(), timers_.end(), [&](const QueueTimer& t) {
        return Due(t.due, now) && matches(t.hwnd, t.message);
      });
      if (timer == timers_.end()) return false;
      out = MSG{timer->hwnd, timer->message, timer->message == WM_TIMER ? timer->id : timer->wParam,
                timer->lParam, now};
      if (remove) {
        if (timer->one_shot) {
          fired = std::move(timer->on_fire);
          timers_.erase(timer);
        } else {
          // The next time counts from now, so missed periods are not made up: with period 10 and
          // due 100, a timer taken at 135 is next due at 145. The minimum of 1 keeps a zero period
          // from being due again within the same tick.
          timer->due = now + std::max<DWORD>(timer->period, 1);
        }
      }
    }
  }
  if (fired) fired();
  if (msg) *msg = out;
  return true;
}

// Returns how long the owner may sleep: 0 when something is pending, INFINITE without timers, else
// the time to the nearest one. A timer due at 1500 gives 300 when now is 1200, and an overdue one
// gives 0.
DWORD ThreadQueue::NextTimerWait() {
  std::lock_guard lock(mutex_);
  if (!sent_.empty() || !posted_.empty() || quit_ || !paint_.empty()) return 0;
  DWORD wait = INFINITE;
  const DWORD now = GetTickCount();
  for (const auto& t : timers_) {
    const auto left = static_cast<std::int32_t>(t.due - now);
    wait = std::min<DWORD>(wait, left <= 0 ? 0 : static_cast<DWORD>(left));
  }
  return wait;
}

// Sleeps until a wake-up, a due timer or the time-out, without saying which; callers look into the
// queue again.
void ThreadQueue::Wait(DWORD timeout_ms, bool serve_glib) {
  const DWORD wait = std::min(timeout_ms, NextTimerWait());
  if (wait == 0) {
    DrainWake();
    if (serve_glib && glib_) g_main_context_iteration(nullptr, FALSE);
    return;
  }
  if (serve_glib && glib_) {
    // One iteration of the main context, bounded by our own time-out.
    guint timeout_id = 0;
    if (wait != INFINITE) {
      // The callback does nothing: this source exists to end the blocking iteration below after
      // `wait` ms.
      timeout_id = g_timeout_add(
          wait, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    }
    g_main_context_iteration(nullptr, TRUE);
    // If something else ended the iteration, the time-out source is still attached and would cut a
    // later wait short. If it fired, it has removed itself and the lookup finds nothing.
    if (timeout_id != 0) {
      if (GSource* s = g_main_context_find_source_by_id(nullptr, timeout_id)) g_source_destroy(s);
    }
    // A descriptor left readable would end the next iteration at once, and the loop would spin.
    DrainWake();
    return;
  }
  WaitFd(-1, wait);
}

// Sleeps on the wake descriptor and, when `extra_fd` is not negative, on that one too. True means
// the extra descriptor has data, an error or a hang-up; a wake-up or a time-out gives false.
bool ThreadQueue::WaitFd(int extra_fd, DWORD timeout_ms) {
  pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {extra_fd, POLLIN, 0}};
  const int count = extra_fd >= 0 ? 2 : 1;
  // poll takes an int in which a negative value means no limit, so long time-outs are cut to 2^30
  // ms. Such a wait ends early.
  const int timeout =
      timeout_ms == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(timeout_ms, 1u << 30));
  int rc;
  do {
    rc = poll(fds, count, timeout);
  } while (rc < 0 && errno == EINTR);
  DrainWake();
  return count == 2 && rc > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void ThreadQueue::UseGlib() {
  if (glib_) return;
  // GLib allocates the whole GlibSource and uses its start as the GSource, so `source` has to stay
  // the first member. The reference from g_source_new is kept in `glib_` and given up by the
  // destructor.
  GSource* source = g_source_new(&g_queue_source_funcs, sizeof(GlibSource));
  glib_ = reinterpret_cast<GlibSource*>(source);  // NOLINT: GLib's C layout
  glib_->poll_fd.fd = wake_fd_;
  glib_->poll_fd.events = G_IO_IN;
  glib_->poll_fd.revents = 0;
  g_source_add_poll(source, &glib_->poll_fd);
  // The wake-up only ends GLib's wait; it must never outrank GTK's own work. At the default
  // priority a queue posted to between two waits made every iteration serve the wake-up
  // alone, so GTK's layout and redraw (lower priorities) never ran while tasks kept coming.
  g_source_set_priority(source, G_PRIORITY_LOW);
  g_source_attach(source, nullptr);
}

void ThreadQueue::Close() {
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Setting `closed_` and taking the sent list under one lock leaves no gap for a new message.
    // The waiting senders are then answered with 0 outside the lock.
    pending.swap(sent_);
    posted_.clear();
    timers_.clear();
    paint_.clear();
  }
  for (auto& s : pending) s->Complete(0);
}

namespace {

std::mutex g_queues_mutex;
// Set by the window layer when its first class registers, read by any thread whose queue goes.
std::atomic<void (*)(DWORD)> g_destroyed_hook{nullptr};
std::atomic<HWND (*)()> g_keyboard_target_hook{nullptr};

// A keyboard message taken from the queue goes to the window that has the keyboard now.
void AddressKeyboardMessage(MSG* msg) {
  if (msg->hwnd != kKeyboardFocus) return;
  auto* hook = g_keyboard_target_hook.load();
  msg->hwnd = hook != nullptr ? hook() : 0;
}

std::map<DWORD, QueuePtr>& Queues() {
  static auto* queues = new std::map<DWORD, QueuePtr>();  // never freed: used at exit
  return *queues;
}

// Removes the thread's queue when the thread ends.
struct QueueOwner {
  bool armed = false;
  ~QueueOwner() {
    if (armed) DestroyMessageQueue();
  }
};
thread_local QueueOwner t_owner;

}  // namespace

// The caller shares ownership, so the queue stays valid even if its thread ends meanwhile; a post
// to it then fails because it is closed.
QueuePtr FindQueue(DWORD thread_id) {
  std::lock_guard lock(g_queues_mutex);
  auto it = Queues().find(thread_id);
  return it == Queues().end() ? nullptr : it->second;
}

QueuePtr CurrentQueue() {
  const DWORD id = GetCurrentThreadId();
  std::lock_guard lock(g_queues_mutex);
  auto& q = Queues()[id];
  if (!q) {
    q = std::make_shared<ThreadQueue>(id);
    // Using the thread-local object here also makes its destructor run when the thread ends, which
    // removes the queue.
    t_owner.armed = true;
  }
  return q;
}

void SetQueueDestroyedHook(void (*hook)(DWORD thread_id)) { g_destroyed_hook = hook; }

void SetKeyboardTargetHook(HWND (*hook)()) { g_keyboard_target_hook = hook; }

}  // namespace internal

void EnsureMessageQueue() { internal::CurrentQueue(); }

// The queue leaves the map first, so new lookups miss it, and is closed next for threads that
// already hold it. The hook runs last, with no lock held.
void DestroyMessageQueue() {
  const DWORD id = GetCurrentThreadId();
  internal::QueuePtr q;
  {
    std::lock_guard lock(internal::g_queues_mutex);
    auto it = internal::Queues().find(id);
    if (it == internal::Queues().end()) return;
    q = it->second;
    internal::Queues().erase(it);
  }
  q->Close();
  if (auto* hook = internal::g_destroyed_hook.load()) hook(id);
}

BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam) {
  auto q = internal::FindQueue(thread_id);
  if (!q) return FALSE;
  return q->Post(MSG{0, message, wParam, lParam, GetTickCount()}) ? TRUE : FALSE;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove) {
  auto q = internal::CurrentQueue();
  q->ServeSent();
  // The keyboard window is filled into the caller's copy. A message that was just peeked keeps its
  // placeholder in the queue and is addressed anew when taken.
  if (!q->Take(msg, hwnd, min, max, (remove & PM_REMOVE) != 0)) return FALSE;
  if (msg) internal::AddressKeyboardMessage(msg);
  return TRUE;
}

BOOL PeekMessage(MSG* msg, UINT remove) { return PeekMessage(msg, 0, 0, 0, remove); }

namespace {
thread_local bool t_serve_glib = false;
}  // namespace

BOOL GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max) {
  auto q = internal::CurrentQueue();
  MSG local;
  // GLib's pending events get their turn even while our queue never runs dry.
  if (t_serve_glib) g_main_context_iteration(nullptr, FALSE);
  for (;;) {
    q->ServeSent();
    if (q->Take(&local, hwnd, min, max, true)) break;
    q->Wait(INFINITE, t_serve_glib);
  }
  internal::AddressKeyboardMessage(&local);
  if (msg) *msg = local;
  return local.message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage(DWORD timeout_ms) {
  auto q = internal::CurrentQueue();
  // As in GetMessage: GLib's ready sources get their turn even when a message is already
  // waiting, or a loop that always finds one (a task that re-posts itself) starves GTK.
  if (t_serve_glib) g_main_context_iteration(nullptr, FALSE);
  // Real time, not the injectable tick: a frozen test tick must not stop the time-out.
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    q->ServeSent();
    // This looks without removing, so the message is still there for the caller's next
    // PeekMessage. The look comes before the time check, so a time-out of 0 still finds a waiting
    // message.
    if (q->Take(nullptr, 0, 0, 0, false)) return TRUE;
    const auto spent = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
    if (timeout_ms != INFINITE && spent >= timeout_ms) return FALSE;
    // Each round waits for what is left: with a time-out of 100 and 30 ms spent, at most 70.
    q->Wait(timeout_ms == INFINITE ? INFINITE : timeout_ms - spent, t_serve_glib);
  }
}

void PostQuitMessage(int exit_code) { internal::CurrentQueue()->SetQuit(exit_code); }

// Both steps are needed: the source lets a post from another thread end GLib's wait, and the flag
// makes this thread's waits run GLib at all.
void ServeMainContext() {
  internal::CurrentQueue()->UseGlib();
  t_serve_glib = true;
}

}  // namespace os
