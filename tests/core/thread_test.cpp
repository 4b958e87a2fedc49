// Worker threads: loop order, delays, stop from outside and from inside, restart, RunAsync.
#include "core/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/thread.h"

namespace {

constexpr DWORD kGenerous = 10000;  // upper bound of every wait; never reached when all is well

TEST(ThreadTest, LoopRunsTasksInPostingOrder) {
  utils::Thread thread;
  std::mutex m;
  std::vector<int> order;
  os::Event done(true, false);
  for (int i = 0; i < 50; ++i) {
    thread.PostTask([&, i] {
      std::lock_guard lock(m);
      order.push_back(i);
      if (i == 49) done.Set();
    });
  }
  ASSERT_TRUE(thread.StartLoop());
  ASSERT_EQ(done.Wait(kGenerous), WAIT_OBJECT_0);
  std::lock_guard lock(m);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(ThreadTest, DelayedTaskRunsAfterLaterUndelayedOne) {
  utils::Thread thread;
  std::mutex m;
  std::vector<char> order;
  os::Event done(true, false);
  ASSERT_TRUE(thread.StartLoop());
  thread.PostTask(
      [&] {
        std::lock_guard lock(m);
        order.push_back('A');
        done.Set();
      },
      50);
  thread.PostTask([&] {
    std::lock_guard lock(m);
    order.push_back('B');
  });
  ASSERT_EQ(done.Wait(kGenerous), WAIT_OBJECT_0);
  std::lock_guard lock(m);
  EXPECT_EQ(order, (std::vector<char>{'B', 'A'}));
}

TEST(ThreadTest, StopFromAnotherThreadWaitsAndDropsQueuedTasks) {
  utils::Thread thread;
  os::Event running(true, false), release(true, false);
  std::atomic<int> later_ran{0};
  std::atomic<bool> job_finished{false};
  thread.PostTask([&] {
    running.Set();
    release.Wait(kGenerous);
    job_finished = true;
  });
  thread.PostTask([&] { later_ran = 1; });
  ASSERT_TRUE(thread.StartLoop());
  ASSERT_EQ(running.Wait(kGenerous), WAIT_OBJECT_0);
  EXPECT_TRUE(thread.IsRunning());
  thread.RequestStop();  // drops the queued task while the first one still runs
  utils::RunAsync([&] { release.Set(); }, 20);
  thread.Stop();  // must wait for the running job to end
  EXPECT_TRUE(job_finished);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(later_ran.load(), 0);
}

class DestroyingDelegate : public utils::ThreadDelegate {
 public:
  std::unique_ptr<utils::Thread> owned;
  os::Event finished{true, false};
  void Run(utils::Thread* thread) override {
    EXPECT_EQ(thread, owned.get());
    owned.reset();  // destroy our own thread object from its job: must return at once
    finished.Set();
  }
};

// Times the kernel switched to a thread because it woke from a wait.
long VoluntarySwitches(DWORD tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

TEST(ThreadTest, LoopSleepsOnceItsDelayedTaskRan) {
  utils::Thread thread;
  os::Event done(true, false);
  thread.PostTask([&] { done.Set(); }, 5);
  ASSERT_TRUE(thread.StartLoop());
  ASSERT_EQ(done.Wait(kGenerous), WAIT_OBJECT_0);
  os::Sleep(20);
  const long before = VoluntarySwitches(thread.thread_id());
  ASSERT_GE(before, 0);
  // An idle loop that looked every 5 ms would have woken about 40 times.
  os::Sleep(200);
  EXPECT_LE(VoluntarySwitches(thread.thread_id()) - before, 2);
  // It still wakes for new work.
  done.Reset();
  thread.PostTask([&] { done.Set(); });
  EXPECT_EQ(done.Wait(kGenerous), WAIT_OBJECT_0);
}

TEST(ThreadTest, DestroyedFromItsOwnJobReturnsAtOnce) {
  DestroyingDelegate delegate;
  static const wchar_t kTag[] = L"worker";
  delegate.owned = std::make_unique<utils::Thread>(&delegate, kTag);
  EXPECT_EQ(delegate.owned->tag(), kTag);
  ASSERT_TRUE(delegate.owned->Start());
  EXPECT_EQ(delegate.finished.Wait(kGenerous), WAIT_OBJECT_0);
}

class CountingDelegate : public utils::ThreadDelegate {
 public:
  std::atomic<int> runs{0};
  os::Event release{true, false};
  os::Event started{false, false};
  void Run(utils::Thread* thread) override {
    ++runs;
    started.Set();
    release.Wait(kGenerous);
    thread->Stop();  // stop from its own job: returns without waiting
  }
};

TEST(ThreadTest, StartWhileRunningDoesNothingAndRestartAfterEnd) {
  CountingDelegate delegate;
  utils::Thread thread(&delegate, nullptr);
  ASSERT_TRUE(thread.Start());
  ASSERT_EQ(delegate.started.Wait(kGenerous), WAIT_OBJECT_0);
  EXPECT_TRUE(thread.Start());  // still running: no second job
  delegate.release.Set();
  thread.Stop();
  EXPECT_EQ(delegate.runs.load(), 1);
  EXPECT_FALSE(thread.IsRunning());
  ASSERT_TRUE(thread.Start());  // ended: starts a new one
  ASSERT_EQ(delegate.started.Wait(kGenerous), WAIT_OBJECT_0);
  thread.Stop();
  EXPECT_EQ(delegate.runs.load(), 2);
}

TEST(ThreadTest, StoppedLoopStartedAgainRunsNothing) {
  utils::Thread thread;
  ASSERT_TRUE(thread.StartLoop());
  thread.Stop();
  std::atomic<int> ran{0};
  thread.PostTask([&] { ran = 1; });
  thread.StartLoop();  // the stop flag stays: the loop ends before its first pass
  thread.Stop();
  EXPECT_EQ(ran.load(), 0);
}

TEST(ThreadTest, RunAsyncRunsOnceOnItsOwnThreadAndEnds) {
  os::Event done(true, false);
  std::atomic<DWORD> ran_on{0};
  std::atomic<int> count{0};
  utils::RunAsync(
      [&] {
        ran_on = os::GetCurrentThreadId();
        ++count;
        done.Set();
      },
      10);
  ASSERT_EQ(done.Wait(kGenerous), WAIT_OBJECT_0);
  EXPECT_NE(ran_on.load(), os::GetCurrentThreadId());
  EXPECT_EQ(count.load(), 1);
}

TEST(ThreadTest, ParamAndUserData) {
  utils::Thread thread;
  int data = 7;
  thread.set_user_data(&data);
  thread.SetParam(L"/tmp/安装.run");
  EXPECT_EQ(thread.user_data(), &data);
  EXPECT_EQ(thread.GetParam(), L"/tmp/安装.run");
  EXPECT_EQ(thread.thread_id(), 0u);
}

}  // namespace
