// The per-thread queue behind message_queue.h, as the window layer sees it: sent-message
// records, window timers and the windows that wait for WM_PAINT. Not for use outside platform/.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/message_queue.h"

namespace os::internal {

// One SendMessage waiting to be served on the target thread. `call` runs there; `notify` runs
// after the result is stored (it wakes the sender).
struct SentMessage {
  std::function<LRESULT()> call;
  std::function<void()> notify;
  LRESULT result = 0;
  std::atomic<bool> done{false};

  void Complete(LRESULT value);
};

// A window timer, or an internal one-shot (hover) that produces `message`.
struct QueueTimer {
  HWND hwnd = 0;
  WPARAM id = 0;
  UINT message = WM_TIMER;
  DWORD period = 0;
  DWORD due = 0;
  bool one_shot = false;
  WPARAM wParam = 0;  // for messages other than WM_TIMER, whose wParam is the id
  LPARAM lParam = 0;
  std::function<void()> on_fire;  // runs when a one-shot fires, before its message is returned
};

class ThreadQueue {
 public:
  explicit ThreadQueue(DWORD thread_id);
  ~ThreadQueue();
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  DWORD thread_id() const { return thread_id_; }
  struct GlibSource;  // the GLib source that watches the wake descriptor

  bool Post(const MSG& msg);
  // Queues a sent message; false (and the record completed with 0) when the queue is closed.
  bool PushSent(const std::shared_ptr<SentMessage>& sent);
  // Runs every sent message waiting now; true when at least one ran. Owner thread only.
  bool ServeSent();
  bool HasSent();

  void SetTimer(const QueueTimer& timer);  // replaces the timer with the same hwnd and id
  bool KillTimer(HWND hwnd, WPARAM id);
  void MarkPaint(HWND hwnd, bool pending);
  // Drops the posted messages, timers and paint marks of a destroyed window.
  void ForgetWindow(HWND hwnd);
  void SetQuit(int code);

  bool Take(MSG* msg, HWND hwnd, UINT min, UINT max, bool remove);
  // Waits until something may have arrived or `timeout_ms` passed (capped by the next timer).
  // `serve_glib` runs GLib's main context while waiting when the thread asked for it.
  void Wait(DWORD timeout_ms, bool serve_glib);
  // Waits on the wake descriptor and `extra_fd` (when >= 0); true when extra_fd is readable.
  bool WaitFd(int extra_fd, DWORD timeout_ms);
  void Wake();

  void UseGlib();
  // Completes every waiting sent message with 0 and refuses new ones.
  void Close();

 private:
  DWORD NextTimerWait();
  void DrainWake();

  const DWORD thread_id_;
  int wake_fd_ = -1;
  std::mutex mutex_;
  std::deque<MSG> posted_;
  std::deque<std::shared_ptr<SentMessage>> sent_;
  std::vector<QueueTimer> timers_;
  std::vector<HWND> paint_;
  bool quit_ = false;
  int quit_code_ = 0;
  bool closed_ = false;
  GlibSource* glib_ = nullptr;
};

using QueuePtr = std::shared_ptr<ThreadQueue>;

// The queue of a thread, or null. CurrentQueue creates the calling thread's queue.
QueuePtr FindQueue(DWORD thread_id);
QueuePtr CurrentQueue();

// Keyboard messages are posted to this handle (never issued to a window) and reach the window
// that has the keyboard when they are taken, as the input they stand for is delivered: keys
// posted behind a click go where that click moved the focus, not where it was before.
inline constexpr HWND kKeyboardFocus = 0xFFFFFFFFu;
// Names the window a kKeyboardFocus message goes to when the calling thread takes it (0: none).
// Set once by the window layer.
void SetKeyboardTargetHook(HWND (*hook)());

// Called with the id of a thread whose queue is being destroyed (the window layer removes the
// thread's windows). Set once, before any thread ends.
void SetQueueDestroyedHook(void (*hook)(DWORD thread_id));

}  // namespace os::internal
