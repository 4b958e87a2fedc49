/*
 * Drives the connection monitor against a listener on the local machine, so that an open or closed
 * port decides what a probe finds. The monitor probes while the test thread waits: Recorder
 * collects its notices under a mutex, and WaitForProbes polls the public probe counter. A typical
 * test registers observers, calls Start, closes the listener to go offline and calls Stop before
 * it ends. Both waits give up after about 20 seconds, so a missing notice fails the test instead
 * of hanging it.
 */
#include "core/network_status.h"

#include "core/app_config.h"
#include "fakes/loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "core/app_config.h"
#include "fakes/loopback.h"

namespace {

using namespace std::chrono_literals;

using Listener = fakes::LoopbackListener;

// Notices may arrive while the test thread reads, so the list is touched only under the mutex and
// changes() hands out a copy.
class Recorder : public utils::INetWorkStatusObserver {
 public:
  void OnNetworkStatusChanged(bool online) override {
    std::lock_guard lock(mutex_);
    changes_.push_back(online);
    cv_.notify_all();
  }
  bool WaitFor(size_t count) {
    std::unique_lock lock(mutex_);
    // `count` is the total since construction, not the number of further notices. The predicate is
    // tested before sleeping, so notices that came early are not missed.
    return cv_.wait_for(lock, 20s, [&] { return changes_.size() >= count; });
  }
  std::vector<bool> changes() {
    std::lock_guard lock(mutex_);
    return changes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<bool> changes_;
};

bool WaitForProbes(const CNetWorkStatus& monitor, uint32_t count) {
  // 4000 sleeps of 5 ms make about 20 seconds. The count is a running total too, so a caller
  // wanting three more probes passes the present value plus 3.
  for (int i = 0; i < 4000 && monitor.probe_count.load() < count; ++i) {
    std::this_thread::sleep_for(5ms);
  }
  return monitor.probe_count.load() >= count;
}

TEST(NetWorkStatusTest, ObserversHearOnlyChanges) {
  Listener listener;
  CNetWorkStatus monitor("127.0.0.1", listener.port(), 20);
  Recorder recorder;
  Recorder removed;
  monitor.AddObserver(&recorder);
  monitor.AddObserver(&removed);
  monitor.RemoveObserver(&removed);
  monitor.RemoveObserver(&removed);  // never added twice: nothing happens
  monitor.Start();
  monitor.Start();  // once only

  ASSERT_TRUE(recorder.WaitFor(1));
  EXPECT_EQ(monitor.last_state.load(), 1);
  // Three further probes find the same state and must add no notice.
  uint32_t before = monitor.probe_count.load();
  ASSERT_TRUE(WaitForProbes(monitor, before + 3));
  EXPECT_EQ(recorder.changes(), std::vector<bool>{true});

  listener.Close();
  ASSERT_TRUE(recorder.WaitFor(2));
  EXPECT_EQ(recorder.changes(), (std::vector<bool>{true, false}));
  EXPECT_EQ(monitor.last_state.load(), 0);
  // The recorders are declared after the monitor and so are destroyed before it. Stopping first
  // keeps it from calling an observer that is gone.
  monitor.Stop();
  EXPECT_TRUE(removed.changes().empty());
}

TEST(NetWorkStatusTest, AnOfflineStartTellsNothingButCountsProbes) {
  Listener listener;
  // Taking the port from a live listener and then closing it gives a port where nothing answers.
  uint16_t port = listener.port();
  listener.Close();
  CNetWorkStatus monitor("127.0.0.1", port, 10);
  Recorder recorder;
  monitor.AddObserver(&recorder);
  monitor.Start();
  ASSERT_TRUE(WaitForProbes(monitor, 3));
  monitor.Stop();
  EXPECT_TRUE(recorder.changes().empty());
  EXPECT_EQ(monitor.last_state.load(), 0);
}

// Nobody observing means nobody would hear an answer: the monitor sleeps until an observer
// comes, probes while one is there and stops probing once the last one leaves.
TEST(NetWorkStatusTest, ProbesOnlyWhileObserved) {
  Listener listener;
  CNetWorkStatus monitor("127.0.0.1", listener.port(), 10);
  monitor.Start();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(monitor.probe_count.load(), 0u);

  Recorder recorder;
  monitor.AddObserver(&recorder);
  ASSERT_TRUE(recorder.WaitFor(1));
  EXPECT_EQ(recorder.changes(), std::vector<bool>{true});
  ASSERT_TRUE(WaitForProbes(monitor, 3));

  monitor.RemoveObserver(&recorder);
  std::this_thread::sleep_for(300ms);  // a probe under way ends
  const uint32_t probes = monitor.probe_count.load();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(monitor.probe_count.load(), probes);

  // Back again: the change while nobody listened is told to the new observer.
  listener.Close();
  // The monitor still compares with the online state it found before the pause, so `later` hears
  // false as its very first notice. In the offline start above there was no earlier online state,
  // and nothing was told.
  Recorder later;
  monitor.AddObserver(&later);
  ASSERT_TRUE(later.WaitFor(1));
  EXPECT_EQ(later.changes(), std::vector<bool>{false});
  monitor.Stop();
}

TEST(NetWorkStatusTest, ProbeFailsQuietlyWithoutAUsableHost) {
  Listener listener;
  // Probe works on a monitor that was never started and answers 1 for reachable, 0 for anything
  // else.
  EXPECT_EQ(CNetWorkStatus("127.0.0.1", listener.port()).Probe(), 1);
  EXPECT_EQ(CNetWorkStatus("", 80).Probe(), 0);
  // A label over 63 characters fails in the resolver without a query.
  EXPECT_EQ(CNetWorkStatus(std::string(70, 'a') + ".invalid", 80).Probe(), 0);
}

TEST(NetWorkStatusTest, TheProcessMonitorProbesTheHostOfTheSettingsFile) {
  Listener listener;
  // The stream is a temporary, so the file is closed at the end of this statement, before Reload
  // reads it.
  std::ofstream(std::getenv("KELMORIA_CONFIG"))
      << "[network]\nprobe_host=127.0.0.1\nprobe_port=" << listener.port() << "\n";
  utils::AppConfig::Reload();
  EXPECT_EQ(CNetWorkStatus::GetInstance().Probe(), 1);
}

}  // namespace
