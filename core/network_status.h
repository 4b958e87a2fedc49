// Whether the machine can reach the internet: while anyone observes it, a monitor thread tries
// a TCP connection to a known web host every few seconds and tells its observers when the
// answer changes. With no observer the thread sleeps: nobody would hear the answer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "core/lock.h"
#include "platform/thread.h"
#include "platform/win_types.h"

namespace utils {

class INetWorkStatusObserver {
 public:
  virtual ~INetWorkStatusObserver() = default;
  // On the monitor thread, with the monitor's lock held: record or post, nothing more.
  virtual void OnNetworkStatusChanged(bool online) = 0;
};

}  // namespace utils

class CNetWorkStatus {
 public:
  static constexpr DWORD kProbeInterval = 8000;
  static constexpr int kSendTimeoutMs = 10000;

  // The process-wide monitor, probing [network] probe_host and probe_port (80) of the
  // settings file, or what Configure set.
  static CNetWorkStatus& GetInstance();
  // Overrides the settings' probe host; call before the first GetInstance.
  static void Configure(const std::string& host, uint16_t port = 80);

  CNetWorkStatus(std::string host, uint16_t port, DWORD interval_ms = kProbeInterval);
  // Stops the monitor thread and waits for it.
  ~CNetWorkStatus();
  CNetWorkStatus(const CNetWorkStatus&) = delete;
  CNetWorkStatus& operator=(const CNetWorkStatus&) = delete;

  // Starts the monitor thread once; later calls do nothing.
  void Start();
  // Ends the monitor thread (an open probe is closed) and waits for it.
  void Stop();

  // The first observer wakes the monitor; once the last one is gone it probes no more.
  void AddObserver(utils::INetWorkStatusObserver* observer);
  void RemoveObserver(utils::INetWorkStatusObserver* observer);

  // One probe: 1 when a TCP connection to the host could be made, else 0.
  int Probe();

  // Written only by the monitor thread; read by anyone without the lock.
  std::atomic<int32_t> last_state{0};  // 0 offline (at start), 1 online
  std::atomic<uint32_t> probe_count{0};

 private:
  void Run();
  void CloseSocket();
  // Publishes the observer count to the monitor thread; under lock_.
  void CountObservers();

  const std::string host_;
  const uint16_t port_;
  const DWORD interval_ms_;
  std::mutex socket_mutex_;  // after lock_ when both are held
  int socket_ = -1;
  bool stopping_ = false;         // under socket_mutex_
  size_t observer_count_ = 0;     // under socket_mutex_ (and lock_ when written)
  std::condition_variable wake_;  // the stop or an observer count change, with socket_mutex_
  os::ThreadPtr thread_;
  std::mutex start_mutex_;
  utils::CriticalSection lock_;
  std::set<utils::INetWorkStatusObserver*> observers_;
};
