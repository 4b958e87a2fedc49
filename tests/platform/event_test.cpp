// Events: auto-reset releases one wait per signal, manual-reset stays set, timed waits.
#include "platform/event.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/thread.h"

namespace {

TEST(EventTest, AutoResetReleasesOneWaitPerSignal) {
  os::Event event(false, false);
  EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
  event.Set();
  EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
}

TEST(EventTest, ManualResetStaysSetUntilReset) {
  os::Event event(true, true);
  EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
  event.Reset();
  EXPECT_EQ(event.Wait(5), WAIT_TIMEOUT);
}

TEST(EventTest, SignalFromAnotherThreadWakesInfiniteWait) {
  os::Event event(false, false);
  auto t = os::CreateThread([&]() -> DWORD {
    event.Set();
    return 7;
  });
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(event.Wait(INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(t->Wait(10000), WAIT_OBJECT_0);
  EXPECT_EQ(t->exit_code(), 7u);
}

// A waiter that owns the event destroys it as soon as its wait returns, while the setting thread
// may still be inside Set: Set must not touch the event after the waiter can wake. Many rounds,
// so that the sanitizers see the setter and the destruction overlap.
TEST(EventTest, WaiterMayDestroyTheEventOnceWoken) {
  for (const bool manual_reset : {false, true}) {
    for (int round = 0; round < 300; ++round) {
      auto event = std::make_unique<os::Event>(manual_reset, false);
      os::Event* to_set = event.get();
      std::thread waiter([owned = std::move(event)]() mutable {
        EXPECT_EQ(owned->Wait(INFINITE), WAIT_OBJECT_0);
        owned.reset();
      });
      to_set->Set();
      waiter.join();
    }
  }
}

TEST(ThreadHandleTest, ExitCodeIsStillActiveWhileRunning) {
  os::Event release(true, false);
  auto t = os::CreateThread([&]() -> DWORD {
    release.Wait(INFINITE);
    return STILL_ACTIVE;  // would look alive for ever: reported as 0
  });
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->id(), 0u);
  EXPECT_NE(t->id(), os::GetCurrentThreadId());
  EXPECT_EQ(t->exit_code(), STILL_ACTIVE);
  EXPECT_EQ(t->Wait(1), WAIT_TIMEOUT);
  release.Set();
  EXPECT_EQ(t->Wait(10000), WAIT_OBJECT_0);
  EXPECT_EQ(t->exit_code(), 0u);
  EXPECT_EQ(os::CreateThread(nullptr), nullptr);
}

}  // namespace
