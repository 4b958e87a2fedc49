// Delayed tasks and the queue that a loop thread (or the UI thread) drains.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/lifetime.h"
#include "core/lock.h"
#include "platform/win_types.h"

namespace utils {

// One unit of work: a function (may be empty), a delay in ms and the tick it was made at.
class CTask {
 public:
  explicit CTask(std::function<void()> fn, DWORD delay_ms = 0);

  // Due when (now - start) >= delay in unsigned 32-bit arithmetic, right across the wrap.
  bool IsDue(DWORD now) const { return static_cast<DWORD>(now - start_tick_) >= delay_; }
  DWORD delay() const { return delay_; }
  DWORD start_tick() const { return start_tick_; }
  void Run() const {
    if (fn_) fn_();
  }

 private:
  std::function<void()> fn_;
  DWORD delay_;
  DWORD start_tick_;
};

using TaskPtr = std::shared_ptr<CTask>;

// Tasks posted from any thread, run in posting order by the one thread that drains it.
// With an owner thread id it is the UI variant: PostAndWake wakes the owner's loop, with
// thread message WM_USER + 1 unless a waker was set.
class TaskQueue {
 public:
  static constexpr UINT kWakeMessage = WM_USER + 1;

  // Any thread: appends to incoming.
  void Post(TaskPtr task);
  // Drainer only: runs every due task, in order; not-yet-due tasks wait for a later pass.
  void RunDueTasks();
  // Any thread: drops pending and incoming tasks; tasks set aside as not due stay.
  void Clear();

  // UI variant.
  void SetOwnerThreadId(DWORD id);
  DWORD owner_thread_id() const;
  void PostAndWake(TaskPtr task);
  // Any thread: how PostAndWake and Wake reach the drainer while the subscription lives (a loop
  // that does not read thread messages posts itself a window message). When it goes, the
  // thread message again, unless a later waker took over. Destroy it on the queue's thread.
  [[nodiscard]] Subscription UseWaker(std::function<void()> waker);
  // Any thread: wakes the drainer without a task (work of its own is waiting).
  void Wake();
  // Drainer only: ms until the earliest task set aside is due (0 when one is due or tasks came
  // in), INFINITE when none waits. A loop that sleeps between wakes arms a timer for this.
  DWORD NextDueWait() const;

  // For tests and diagnostics.
  size_t WaitingCount() const { return waiting_.size(); }

 private:
  void RunWaitingTasks();
  void DropWaker(unsigned generation);

  std::deque<TaskPtr> pending_;
  std::vector<TaskPtr> waiting_;
  std::deque<TaskPtr> incoming_;
  mutable CriticalSection lock_;
  DWORD owner_thread_id_ = 0;
  std::function<void()> waker_;
  unsigned waker_generation_ = 0;
  // Last: a waker subscription that outlives the queue undoes nothing.
  LifeAnchor life_;
};

}  // namespace utils
