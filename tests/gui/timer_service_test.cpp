/*
 * Checks how timer owners turn ticks of system timers into OnTimer calls on a sink. The fixture's
 * cases install a fake timer system, start an owner, read the system id from the fake's map and
 * deliver ticks by hand, so no result depends on elapsed time. The last two cases run without the
 * fake and let real timers tick through GLib, once by iterating a private context and once through
 * a thread's message loop.
 */
#include "gui/timer_service.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

#include "platform/message_queue.h"

namespace {

using utils::SystemTimerId;
using utils::TimerOwner;

// System timers that tests tick by hand.
class FakeTimerSystem : public utils::ITimerSystem {
 public:
  SystemTimerId SetTimer(UINT interval_ms) override {
    // Ids count up from 100 and are not reused within a test, so a late tick for a killed timer
    // cannot be taken for a newer one, nor a system id for the local id 1.
    const SystemTimerId id = next_++;
    running[id] = interval_ms;
    return id;
  }
  void KillTimer(SystemTimerId id) override {
    // Recorded even if the timer is no longer running, so a repeated kill can still be seen after
    // its map entry is gone.
    killed.push_back(id);
    running.erase(id);
  }
  // Does not look at running, which lets a test deliver a tick for a timer that was already
  // killed.
  void Tick(SystemTimerId id) { utils::TimerProc(0, utils::kTimerMessage, id, 0); }

  std::map<SystemTimerId, UINT> running;
  std::vector<SystemTimerId> killed;

 private:
  SystemTimerId next_ = 100;
};

class CountingSink : public utils::ITimerEvent {
 public:
  void OnTimer(UINT id) override { ids.push_back(id); }
  std::vector<UINT> ids;
};

class TimerServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { utils::SetTimerSystem(&system_); }
  // Runs after the owners local to the test body are destroyed, so their destructors still reach
  // the fake, and before system_ itself goes away.
  void TearDown() override { utils::SetTimerSystem(nullptr); }
  FakeTimerSystem system_;
  CountingSink sink_;
};

TEST_F(TimerServiceTest, StartingTwiceLeavesOneTimerWithTheLastInterval) {
  TimerOwner owner(&sink_);
  owner.Start(7, 100);
  owner.Start(9, 40);
  // The second Start replaces the first timer instead of adding one: 40 is left, not 100. The ids
  // 7 and 9 never reach the sink.
  ASSERT_EQ(system_.running.size(), 1u);
  const SystemTimerId id = system_.running.begin()->first;
  EXPECT_EQ(system_.running.begin()->second, 40u);
  EXPECT_EQ(owner.FindLocalId(id), TimerOwner::kLocalId);
  EXPECT_EQ(owner.FindLocalId(12345), 0u);
  system_.Tick(id);
  system_.Tick(id);
  EXPECT_EQ(sink_.ids, (std::vector<UINT>{1, 1})) << "the local id is always 1";
}

TEST_F(TimerServiceTest, TickForAStoppedOwnerKillsThatTimer) {
  TimerOwner owner(&sink_);
  owner.Start(1, 50);
  const SystemTimerId id = system_.running.begin()->first;
  owner.Stop();
  EXPECT_TRUE(system_.running.empty());
  EXPECT_FALSE(owner.IsRunning());
  // Stop has already recorded one kill; clearing it leaves only the kill that the stray tick
  // causes.
  system_.killed.clear();
  system_.Tick(id);  // a tick that was already on its way
  EXPECT_TRUE(sink_.ids.empty());
  EXPECT_EQ(system_.killed, std::vector<SystemTimerId>{id});
}

TEST_F(TimerServiceTest, DestroyingTheOwnerStopsItsTimer) {
  SystemTimerId id = 0;
  {
    TimerOwner owner(&sink_);
    owner.Start(1, 50);
    id = system_.running.begin()->first;
  }
  EXPECT_TRUE(system_.running.empty());
  system_.Tick(id);
  EXPECT_TRUE(sink_.ids.empty());
}

TEST_F(TimerServiceTest, OwnerWithoutSinkIgnoresTicks) {
  TimerOwner owner(nullptr);
  owner.Start(1, 10);
  system_.Tick(system_.running.begin()->first);
  owner.StopAll();
  EXPECT_TRUE(system_.running.empty());
}

// A sink may destroy its own owner from inside the tick (a view closed by its animation).
TEST_F(TimerServiceTest, SinkMayDestroyItsOwner) {
  struct SelfStopping : utils::ITimerEvent {
    std::unique_ptr<TimerOwner> owner;
    int ticks = 0;
    void OnTimer(UINT) override {
      ++ticks;
      // Destroys the owner while its tick is still being delivered, so the caller of OnTimer must
      // not touch the owner afterwards.
      owner.reset();
    }
  } sink;
  sink.owner = std::make_unique<TimerOwner>(&sink);
  sink.owner->Start(1, 10);
  const SystemTimerId id = system_.running.begin()->first;
  system_.Tick(id);
  system_.Tick(id);
  EXPECT_EQ(sink.ticks, 1);
  EXPECT_TRUE(system_.running.empty());
}

// The real system timers tick through the thread's GLib main context.
TEST(TimerServiceGLibTest, TicksArriveThroughTheMainContext) {
  struct Sink : utils::ITimerEvent {
    int ticks = 0;
    // A tick with a wrong id adds 100, which ends the loop early and fails the check for exactly
    // 3.
    void OnTimer(UINT id) override { ticks += id == 1 ? 1 : 100; }
  } sink;
  GMainContext* context = g_main_context_new();
  // Must come before Start, so that the timer's source lands in this private context, the one
  // iterated below.
  g_main_context_push_thread_default(context);
  {
    TimerOwner owner(&sink);
    owner.Start(1, 5);
    // Each iteration blocks until a source is ready; bounded so a broken timer fails.
    for (int i = 0; i < 1000 && sink.ticks < 3; ++i) g_main_context_iteration(context, TRUE);
    EXPECT_EQ(sink.ticks, 3);
    owner.Stop();
    EXPECT_FALSE(g_main_context_pending(context)) << "no source is left behind";
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

// On a thread whose message loop serves GLib's main context (as the UI thread's does), ticks
// arrive while the loop waits for messages.
TEST(TimerServiceGLibTest, TicksArriveThroughTheThreadsMessageLoop) {
  // Written by the ui thread and read here only after join, so a plain int is enough.
  int ticks = 0;
  std::thread ui([&ticks] {
    struct Sink : utils::ITimerEvent {
      int* ticks;
      void OnTimer(UINT) override { ++*ticks; }
    } sink;
    sink.ticks = &ticks;
    os::EnsureMessageQueue();
    os::ServeMainContext();
    TimerOwner owner(&sink);
    owner.Start(1, 5);
    for (int i = 0; i < 1000 && ticks < 3; ++i) {
      os::WaitMessage(20);
      os::MSG msg;
      // Messages are removed and dropped; the loop only has to keep turning for ticks to arrive.
      while (os::PeekMessage(&msg, os::PM_REMOVE)) {
      }
    }
    owner.Stop();
    os::DestroyMessageQueue();
  });
  ui.join();
  // At least 3 rather than exactly 3, because the count is tested only between rounds and one
  // round may deliver several ticks.
  EXPECT_GE(ticks, 3);
}

}  // namespace
