/*
 * Moves tasks from any posting thread to the one thread that drains them. Posts land in an
 * incoming list; a pass swaps that list into the pending one, runs what is due and sets the rest
 * aside in a waiting list, which is looked through at the end of each pass. The lock guards the
 * incoming and pending lists, the owner id and the waker, while the waiting list has no lock and
 * belongs to the draining thread alone. Tasks and wakers run with the lock released, so they may
 * post to this queue again.
 */
#include "core/task_queue.h"

#include <algorithm>

#include "platform/message_queue.h"
#include "platform/tick.h"

namespace utils {

CTask::CTask(std::function<void()> fn, DWORD delay_ms)
    : fn_(std::move(fn)), delay_(delay_ms), start_tick_(os::GetTickCount()) {}

void TaskQueue::Post(TaskPtr task) {
  if (!task) return;
  AutoLock lock(lock_);
  incoming_.push_back(std::move(task));
}

void TaskQueue::RunDueTasks() {
  {
    AutoLock lock(lock_);
    // Only tasks posted before this pass run in it; later ones wait in incoming.
    if (pending_.empty()) pending_.swap(incoming_);
  }
  for (;;) {
    TaskPtr task;
    {
      // Taken out under the lock, so a concurrent Clear never tears a pass.
      AutoLock lock(lock_);
      if (pending_.empty()) break;
      task = std::move(pending_.front());
      pending_.pop_front();
    }
    if (task->IsDue(os::GetTickCount()))
      task->Run();
    else
      waiting_.push_back(std::move(task));
  }
  // Tasks set aside a moment ago are checked again here with a fresh tick, so one that came due
  // during the pass still runs in it.
  RunWaitingTasks();
}

void TaskQueue::RunWaitingTasks() {
  for (size_t i = 0; i < waiting_.size();) {
    if (waiting_[i]->IsDue(os::GetTickCount())) {
      TaskPtr task = std::move(waiting_[i]);
      // Erased before it runs, so the task is off the list if it starts another pass; the next
      // element slides into place i, which is why i does not advance here.
      waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
      task->Run();
    } else {
      ++i;
    }
  }
}

void TaskQueue::Clear() {
  AutoLock lock(lock_);
  pending_.clear();
  incoming_.clear();
}

void TaskQueue::SetOwnerThreadId(DWORD id) {
  AutoLock lock(lock_);
  owner_thread_id_ = id;
}

DWORD TaskQueue::owner_thread_id() const {
  AutoLock lock(lock_);
  return owner_thread_id_;
}

void TaskQueue::PostAndWake(TaskPtr task) {
  {
    AutoLock lock(lock_);
    // Unlike Post, which queues even without an owner.
    if (owner_thread_id_ == 0 || !task) return;  // no UI thread recorded yet: dropped
    incoming_.push_back(std::move(task));
  }
  Wake();
}

Subscription TaskQueue::UseWaker(std::function<void()> waker) {
  unsigned generation;
  {
    AutoLock lock(lock_);
    waker_ = std::move(waker);
    // Numbers each waker so that an old subscription cannot remove a newer one: if A got 1 and B
    // got 2, the end of A's finds 1 != 2 and leaves B in place.
    generation = ++waker_generation_;
  }
  return Subscription(life_.Bind([this, generation] { DropWaker(generation); }));
}

void TaskQueue::DropWaker(unsigned generation) {
  AutoLock lock(lock_);
  if (generation == waker_generation_) waker_ = {};
}

void TaskQueue::Wake() {
  DWORD owner;
  std::function<void()> waker;
  {
    AutoLock lock(lock_);
    owner = owner_thread_id_;
    // Copied, so the call below stays valid even if the waker is replaced or dropped meanwhile.
    waker = waker_;
  }
  // Called outside the lock: a waker may post to a queue whose owner is posting here.
  if (waker)
    waker();
  else if (owner != 0)
    os::PostThreadMessage(owner, kWakeMessage, 0, 0);
}

DWORD TaskQueue::NextDueWait() const {
  {
    AutoLock lock(lock_);
    if (!pending_.empty() || !incoming_.empty()) return 0;
  }
  DWORD wait = INFINITE;
  const DWORD now = os::GetTickCount();
  for (const TaskPtr& task : waiting_) {
    // Unsigned subtraction survives the tick wrap: start 0xFFFFFFF0 and now 0x10 give 32 ms. With
    // a delay of 500 that leaves a wait of 468.
    const DWORD elapsed = now - task->start_tick();
    if (elapsed >= task->delay()) return 0;
    wait = std::min(wait, task->delay() - elapsed);
  }
  return wait;
}

}  // namespace utils
