/*
 * Watches whether a host accepts TCP connections and tells observers when the answer changes.
 * Start launches a thread for Run, which sleeps while nobody observes and otherwise alternates
 * between Probe and a timed wait. lock_ guards the observer set and is held during notifications;
 * socket_mutex_ guards the stop flag, the socket and the observer count, and is the mutex wake_
 * waits with. Where both are held, lock_ is taken first. Configure affects the shared instance if
 * it is called before the first GetInstance.
 */
#include "core/network_status.h"

#include "core/app_config.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace {

std::mutex config_mutex;
// A separate flag, so that an empty host given to Configure still overrides the settings; Probe
// then reports offline without opening a socket.
bool configured = false;
std::string config_host;
uint16_t config_port = 80;

struct AddrInfoDeleter {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

}  // namespace

void CNetWorkStatus::Configure(const std::string& host, uint16_t port) {
  std::lock_guard lock(config_mutex);
  configured = true;
  config_host = host;
  config_port = port;
}

CNetWorkStatus& CNetWorkStatus::GetInstance() {
  static CNetWorkStatus* instance = [] {
    std::lock_guard lock(config_mutex);
    if (!configured) {
      config_host = utils::GetConfigString("network", "probe_host", "");
      config_port = static_cast<uint16_t>(utils::GetConfigInt("network", "probe_port", 80));
    }
    // Never destroyed: the monitor runs until the process ends.
    return new CNetWorkStatus(config_host, config_port);  // NOLINT(cppcoreguidelines-owning-memory)
  }();
  return *instance;
}

CNetWorkStatus::CNetWorkStatus(std::string host, uint16_t port, DWORD interval_ms)
    : host_(std::move(host)), port_(port), interval_ms_(interval_ms) {}

CNetWorkStatus::~CNetWorkStatus() { Stop(); }

void CNetWorkStatus::Start() {
  std::lock_guard lock(start_mutex_);
  // Stop leaves thread_ set, so a monitor that was stopped cannot be started again.
  if (thread_) return;
  thread_ = os::CreateThread([this]() -> DWORD {
    Run();
    return 0;
  });
}

void CNetWorkStatus::Stop() {
  {
    // Probe tests the flag and publishes its socket under this same lock, so either Probe sees the
    // stop or this code sees the socket.
    std::lock_guard lock(socket_mutex_);
    stopping_ = true;
    // Wakes a connect that is under way.
    if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
  }
  wake_.notify_all();
  std::lock_guard lock(start_mutex_);
  // Observers are called on the monitor thread, and a Stop from there would otherwise wait for
  // itself.
  if (thread_ && thread_->id() != os::GetCurrentThreadId()) thread_->Wait(INFINITE);
}

void CNetWorkStatus::AddObserver(utils::INetWorkStatusObserver* observer) {
  utils::AutoLock lock(lock_);
  if (observer) observers_.insert(observer);
  CountObservers();
}

void CNetWorkStatus::RemoveObserver(utils::INetWorkStatusObserver* observer) {
  // Run holds this lock while it notifies, so a removal from another thread waits for a round
  // under way, and the observer is not called afterwards.
  utils::AutoLock lock(lock_);
  observers_.erase(observer);
  CountObservers();
}

void CNetWorkStatus::CountObservers() {
  {
    // Run tests the count under this mutex; changing it under the same one keeps a wake-up from
    // slipping between that test and the sleep.
    std::lock_guard state(socket_mutex_);
    observer_count_ = observers_.size();
  }
  wake_.notify_all();
}

void CNetWorkStatus::CloseSocket() {
  // Closing and clearing in one step keeps Stop from shutting down a descriptor number that has
  // since been reused.
  std::lock_guard lock(socket_mutex_);
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
}

int CNetWorkStatus::Probe() {
  if (host_.empty()) return 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host_.c_str(), nullptr, &hints, &found) != 0 || !found) return 0;
  std::unique_ptr<addrinfo, AddrInfoDeleter> info(found);
  sockaddr_in address{};
  // The hints ask for IPv4, so the first result fits a sockaddr_in. No service was given to the
  // lookup, so the port is filled in separately.
  std::memcpy(&address, info->ai_addr, sizeof address);
  address.sin_port = htons(port_);

  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  {
    std::lock_guard lock(socket_mutex_);
    if (stopping_) {
      close(fd);
      return 0;
    }
    socket_ = fd;
  }
  // On Linux the send time-out also bounds a blocking connect.
  timeval timeout{kSendTimeoutMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  CloseSocket();
  return connected ? 1 : 0;
}

void CNetWorkStatus::Run() {
  std::unique_lock state(socket_mutex_);
  for (;;) {
    // Nobody listens: sleep until an observer comes rather than wake an idle machine.
    wake_.wait(state, [this] { return stopping_ || observer_count_ > 0; });
    if (stopping_) return;
    // Probe locks this non-recursive mutex itself and may block for a while, so it must run with
    // the mutex released.
    state.unlock();
    int online = Probe();
    if (online != last_state.load()) {
      last_state = online;
      utils::AutoLock lock(lock_);
      for (auto* observer : observers_) observer->OnNetworkStatusChanged(online != 0);
    }
    ++probe_count;
    state.lock();
    // The condition looks at the stop flag alone, so a wake-up caused by a new observer does not
    // cut the interval short.
    if (wake_.wait_for(state, std::chrono::milliseconds(interval_ms_),
                       [this] { return stopping_; }))
      return;
  }
}
