// Worker threads: the body of one job (a ThreadDelegate) or a loop that runs posted tasks.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/task_queue.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace utils {

class Thread;

// The body of a one-job thread. The thread passes itself, so one delegate can serve several
// threads and tell them apart by their tag.
class ThreadDelegate {
 public:
  virtual ~ThreadDelegate() = default;
  virtual void Run(Thread* thread) = 0;
};

// Sink of the timer service.
class ITimerEvent {
 public:
  virtual ~ITimerEvent() = default;
  virtual void OnTimer(UINT timer_id) = 0;
};

class Thread {
 public:
  // A loop thread (no delegate, no tag).
  Thread();
  // A one-job thread; `delegate` is not owned. `tag` names the thread by identity.
  Thread(ThreadDelegate* delegate, const void* tag);
  // Stops the thread; from the thread itself it returns at once and the job finishes.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // True when running afterwards. Does nothing when the thread is still running; a
  // thread that ended can be started again.
  bool Start();
  bool StartLoop();
  bool IsRunning() const;
  // Sets the stop flag, drops queued tasks and wakes the loop; from another thread it
  // waits until the thread has ended.
  void Stop();
  // Sets the stop flag, drops queued tasks and wakes the loop; never waits.
  void RequestStop();

  void Post(TaskPtr task);
  void PostTask(std::function<void()> fn, DWORD delay_ms = 0);

  void SetParam(const std::wstring& text);
  std::wstring GetParam() const;

  const void* tag() const { return tag_; }
  void* user_data() const { return user_data_; }
  void set_user_data(void* data) { user_data_ = data; }
  // Id of the running thread; 0 when it never started.
  DWORD thread_id() const;

 private:
  // What the thread procedure touches after the delegate returned: it co-owns this, so a
  // Thread object destroyed from its own job leaves the procedure nothing dangling.
  struct Shared {
    os::Event wake{false, false};
    std::atomic<DWORD> stop{0};
    TaskQueue queue;
    std::mutex handle_mutex;
    os::ThreadPtr handle;
  };

  static void Procedure(const std::shared_ptr<Shared>& shared, bool loop, ThreadDelegate* delegate,
                        Thread* self);

  const void* tag_ = nullptr;
  void* user_data_ = nullptr;
  mutable std::mutex param_mutex_;
  std::wstring param_;
  ThreadDelegate* delegate_ = nullptr;
  std::atomic<bool> loop_{false};
  std::shared_ptr<Shared> shared_;
};

// Runs `fn` once, after `delay_ms`, on a thread of its own that then ends by itself.
void RunAsync(std::function<void()> fn, DWORD delay_ms = 0);

}  // namespace utils
