// The task queue with an injected tick: due tests across the wrap, waiting order, the UI variant.
#include "core/task_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/message_queue.h"
#include "platform/thread.h"
#include "platform/tick.h"

namespace {

// Stands in for the system clock: while it lives, code that asks for the tick gets now_, which
// moves only when a test calls Advance. now_ is declared before source_ so the callback never
// reads an uninitialised value, and source_ is destroyed first, before the number it reads.
class FakeTick {
 public:
  explicit FakeTick(DWORD start) : now_(start), source_([this] { return now_.load(); }) {}
  // DWORD addition wraps modulo 2^32, so a start of 0xFFFFFFF0 advanced by 999 reads 0x3D7.
  void Advance(DWORD ms) { now_ += ms; }

 private:
  std::atomic<DWORD> now_;
  os::ScopedTickSource source_;
};

TEST(TaskQueueTest, DueAcrossTheTickWrap) {
  struct Case {
    DWORD start, delay, now;
    bool due;
  } cases[] = {
      {100, 0, 100, true},
      {100, 1000, 1099, false},
      {100, 1000, 1100, true},
      {0xFFFFFF00u, 0x200, 0x000000FFu, false},  // wrapped, 0x1FF ms later
      {0xFFFFFF00u, 0x200, 0x00000100u, true},   // wrapped, exactly 0x200 ms later
  };
  for (const auto& c : cases) {
    // c.start reaches the task only through the tick source, so the fake tick must exist before
    // the task is built. In the wrapped rows start + delay is 0x100; comparing plain values would
    // call the task due at once, since 0xFFFFFF00 is greater than 0x100. Elapsed time, now - start
    // modulo 2^32, gives the right answer.
    FakeTick tick(c.start);
    utils::CTask task(nullptr, c.delay);
    EXPECT_EQ(task.IsDue(c.now), c.due) << c.start << "+" << c.delay << " at " << c.now;
  }
}

TEST(TaskQueueTest, DelayedTaskWaitsAndKeepsOrderOfWaiting) {
  FakeTick tick(0xFFFFFFF0u);
  utils::TaskQueue queue;
  std::string trace;
  // With the start at 0xFFFFFFF0, A falls due at 0x3D8 and B at 0x1E4, both past the wrap. A is
  // posted first, so it sits ahead of B among the waiting tasks.
  queue.Post(std::make_shared<utils::CTask>([&] { trace += 'A'; }, 1000));
  queue.Post(std::make_shared<utils::CTask>([&] { trace += 'B'; }, 500));
  queue.Post(std::make_shared<utils::CTask>([&] { trace += 'C'; }));
  queue.Post(std::make_shared<utils::CTask>(nullptr));  // an empty task is dropped silently
  queue.RunDueTasks();
  EXPECT_EQ(trace, "C");
  EXPECT_EQ(queue.WaitingCount(), 2u);
  // B is now overdue while A still lacks 1 ms; "CB" shows that a task not yet due does not hold up
  // one behind it.
  tick.Advance(999);
  queue.RunDueTasks();
  EXPECT_EQ(trace, "CB");
  tick.Advance(1);
  queue.RunDueTasks();
  EXPECT_EQ(trace, "CBA");
  EXPECT_EQ(queue.WaitingCount(), 0u);
}

TEST(TaskQueueTest, TaskPostedDuringAPassRunsInTheNextPass) {
  utils::TaskQueue queue;
  std::string trace;
  queue.Post(std::make_shared<utils::CTask>([&] {
    trace += '1';
    // Posting from inside a running task must neither deadlock nor lengthen the current pass. If
    // it did lengthen it, a task that posts itself again would keep RunDueTasks from returning.
    queue.Post(std::make_shared<utils::CTask>([&] { trace += '2'; }));
  }));
  queue.RunDueTasks();
  EXPECT_EQ(trace, "1");
  queue.RunDueTasks();
  EXPECT_EQ(trace, "12");
}

TEST(TaskQueueTest, ClearDropsPendingButNotWaiting) {
  FakeTick tick(1);
  utils::TaskQueue queue;
  std::string trace;
  queue.Post(std::make_shared<utils::CTask>([&] { trace += 'W'; }, 10));
  queue.RunDueTasks();  // W set aside as not due
  queue.Post(std::make_shared<utils::CTask>([&] { trace += 'X'; }));
  // Only X is still pending here. Without the pass above, W would be pending as well and Clear
  // would drop it; as it is, W survives and runs at tick 11.
  queue.Clear();
  tick.Advance(10);
  queue.RunDueTasks();
  EXPECT_EQ(trace, "W");
}

TEST(TaskQueueTest, UiVariantWithoutOwnerDropsTaskAndPostsNothing) {
  os::EnsureMessageQueue();
  os::MSG msg;
  // The message queue belongs to the thread and outlives a single test, so leftovers are drained
  // first; one stale message would fail the last check.
  while (os::PeekMessage(&msg, os::PM_REMOVE)) {
  }
  utils::TaskQueue queue;
  bool ran = false;
  queue.PostAndWake(std::make_shared<utils::CTask>([&] { ran = true; }));
  queue.RunDueTasks();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(os::PeekMessage(&msg, os::PM_REMOVE));
}

TEST(TaskQueueTest, UiVariantWakesOwnerWithThreadMessage) {
  os::EnsureMessageQueue();
  utils::TaskQueue queue;
  queue.SetOwnerThreadId(os::GetCurrentThreadId());
  bool ran = false;
  auto poster = os::CreateThread([&]() -> DWORD {
    queue.PostAndWake(std::make_shared<utils::CTask>([&] { ran = true; }));
    return 0;
  });
  ASSERT_NE(poster, nullptr);
  // Waiting for the poster to end means its wake message has already been posted, so a single
  // PeekMessage is enough and no polling is needed.
  ASSERT_EQ(poster->Wait(10000), WAIT_OBJECT_0);
  os::MSG msg;
  ASSERT_TRUE(os::PeekMessage(&msg, os::PM_REMOVE));
  EXPECT_EQ(msg.message, utils::TaskQueue::kWakeMessage);
  EXPECT_EQ(msg.wParam, 0u);
  EXPECT_FALSE(ran);  // the message only wakes; the task runs when the owner drains
  queue.RunDueTasks();
  EXPECT_TRUE(ran);
}

TEST(TaskQueueTest, NextDueWaitTellsHowLongTheDrainerMaySleep) {
  FakeTick tick(0xFFFFFF00u);  // the earliest task falls due across the wrap
  utils::TaskQueue queue;
  EXPECT_EQ(queue.NextDueWait(), INFINITE);
  queue.Post(std::make_shared<utils::CTask>(nullptr));
  // A pending task makes the wait 0 whatever it holds, since only a pass can drop it, run it or
  // set it aside.
  EXPECT_EQ(queue.NextDueWait(), 0u);  // come in, not yet run
  queue.RunDueTasks();
  EXPECT_EQ(queue.NextDueWait(), INFINITE);

  queue.Post(std::make_shared<utils::CTask>(nullptr, 0x300));
  queue.Post(std::make_shared<utils::CTask>(nullptr, 0x200));
  queue.RunDueTasks();
  // The shortest remaining time counts, not the first posted: 0x200 beats 0x300. Once that task
  // has gone, 0x300 - 0x200 leaves 0x100 for the other.
  EXPECT_EQ(queue.NextDueWait(), 0x200u);
  tick.Advance(0x1FF);
  EXPECT_EQ(queue.NextDueWait(), 1u);
  tick.Advance(1);
  EXPECT_EQ(queue.NextDueWait(), 0u);
  queue.RunDueTasks();
  EXPECT_EQ(queue.NextDueWait(), 0x100u);
  tick.Advance(0x100);
  queue.RunDueTasks();
  EXPECT_EQ(queue.NextDueWait(), INFINITE);
}

TEST(TaskQueueTest, AWakerTakesThePlaceOfTheThreadMessageWhileItsSubscriptionLives) {
  os::EnsureMessageQueue();
  utils::TaskQueue queue;
  queue.SetOwnerThreadId(os::GetCurrentThreadId());
  std::atomic<int> wakes{0};
  utils::Subscription waker = queue.UseWaker([&] { ++wakes; });
  queue.PostAndWake(std::make_shared<utils::CTask>(nullptr));
  queue.Wake();
  // One wake came from PostAndWake and one from the bare Wake; neither left a thread message.
  EXPECT_EQ(wakes.load(), 2);
  os::MSG msg;
  EXPECT_FALSE(os::PeekMessage(&msg, os::PM_REMOVE));

  // Ending the subscription brings back the thread message to the owner, so the count stays at 2.
  waker.Reset();
  queue.Wake();
  ASSERT_TRUE(os::PeekMessage(&msg, os::PM_REMOVE));
  EXPECT_EQ(msg.message, utils::TaskQueue::kWakeMessage);
  EXPECT_EQ(wakes.load(), 2);
}

TEST(TaskQueueTest, AnOldWakerGoingLeavesTheWakerThatTookOverAndOutlivingTheQueueIsHarmless) {
  os::EnsureMessageQueue();
  std::atomic<int> first_wakes{0};
  std::atomic<int> second_wakes{0};
  // Declared outside the queue's scope so that it is still active when the queue is destroyed.
  utils::Subscription second;
  {
    utils::TaskQueue queue;
    queue.SetOwnerThreadId(os::GetCurrentThreadId());
    {
      // first ends at the inner brace, after second has replaced it. Its end must not remove the
      // newer waker, or the Wake below would post a thread message instead.
      utils::Subscription first = queue.UseWaker([&] { ++first_wakes; });
      second = queue.UseWaker([&] { ++second_wakes; });
    }
    queue.Wake();
    EXPECT_EQ(first_wakes.load(), 0);
    EXPECT_EQ(second_wakes.load(), 1);
    os::MSG msg;
    EXPECT_FALSE(os::PeekMessage(&msg, os::PM_REMOVE));
  }
  // The queue is gone: ending the subscription touches nothing.
  second.Reset();
  EXPECT_FALSE(second.IsActive());
}

}  // namespace
