// The listener of a process's window socket: one thread polls every connection, reads each
// frame into a buffer that grows only as bytes arrive, and hands complete requests to a small
// pool of workers that run them on the windows' threads. Another process of the user may be
// hostile: frames are capped, a frame must arrive within a deadline, the connections and the
// bytes held are bounded, and running out of descriptors or threads drops connections
// instead of ending the listener.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/private_folder.h"
#include "platform/window_channel.h"
#include "platform/window_internal.h"

namespace os::internal {
namespace {

using Clock = std::chrono::steady_clock;

// A sender writes its frame at once; one that has not finished after this long is stalled.
constexpr auto kFrameDeadline = std::chrono::seconds(3);
constexpr std::size_t kMaxConnections = 32;
constexpr std::size_t kMaxPending = 16;
constexpr int kMaxWorkers = 4;
// Bytes of unfinished and waiting frames held at once, over every connection.
constexpr std::size_t kBufferBudget = 8u << 20;
constexpr std::size_t kReadChunk = 64u << 10;
// Descriptors the listener leaves to the rest of the program, whatever the flood.
constexpr int kSpareFds = 8;
// How long the listener rests after an accept failure it cannot mend by dropping a connection.
constexpr int kAcceptBackoffMs = 50;

struct Conn {
  UniqueFd fd;
  Request req;
  std::size_t head_got = 0;
  std::string data;  // grows as the bytes arrive
  std::size_t data_got = 0;
  Clock::time_point deadline;
};

struct Job {
  UniqueFd fd;
  Request req;
  std::string data;
};

bool SameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

bool IsTopLevelHere(HWND hwnd) {
  std::lock_guard lock(WindowLock());
  const Window* w = FindLocked(hwnd);
  return w && w->parent == 0 && (w->style & WS_CHILD) == 0;
}

bool IsKnownOp(std::uint32_t op) {
  return op >= static_cast<std::uint32_t>(RemoteOp::kShowWindow) &&
         op <= static_cast<std::uint32_t>(RemoteOp::kSetForeground);
}

// Runs one request from another process. Only the process's top-level windows are reachable
// (the ones it published); the message was checked to carry plain values to that window
// (IsAcceptableRequest), and WM_COPYDATA's structure is rebuilt here around the received bytes.
Reply Serve(const Request& req, std::string& data) {
  Reply reply;
  const auto hwnd = static_cast<HWND>(req.hwnd);
  if (!IsTopLevelHere(hwnd)) return reply;
  const auto wparam = static_cast<WPARAM>(req.wparam);
  const auto lparam = static_cast<LPARAM>(req.lparam);
  if (req.kind == kKindPost) {
    reply.ok = PostMessage(hwnd, req.message, wparam, lparam) ? 1 : 0;
  } else if (req.kind == kKindCall) {
    const auto op = static_cast<RemoteOp>(req.message);
    reply.result = RunOnWindowThread(hwnd, [=] { return LocalOp(hwnd, op, wparam); });
    reply.ok = 1;
  } else if (req.message == WM_COPYDATA) {
    COPYDATASTRUCT cds{static_cast<std::uintptr_t>(req.data_tag), req.data_len,
                       req.data_len > 0 ? data.data() : nullptr};
    reply.result = SendMessage(hwnd, WM_COPYDATA, wparam, reinterpret_cast<LPARAM>(&cds));
    reply.ok = 1;
  } else {
    reply.result = SendMessage(hwnd, req.message, wparam, lparam);
    reply.ok = 1;
  }
  return reply;
}

class Listener {
 public:
  static Listener& Get() {
    static auto* listener = new Listener();  // never freed: its threads run until the exit
    return *listener;
  }

  bool Start(int dir, const std::string& name) {
    std::call_once(started_, [&] { listening_ = Open(dir, name); });
    return listening_;
  }

  ListenerStats Stats() const {
    ListenerStats s;
    s.connections = connections_.load();
    s.buffered_bytes = buffered_.load();
    s.pending_requests = pending_.load();
    return s;
  }

 private:
  bool Open(int dir, const std::string& name) {
    // Bound through the folder's descriptor: the folder's path is never walked again.
    const std::string path = FdPath(dir) + "/" + name;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return false;
    unlinkat(dir, name.c_str(), 0);
    if (bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    fchmodat(dir, name.c_str(), 0600, 0);
    if (listen(fd.get(), 64) != 0) return false;
    listener_ = std::move(fd);
    reserve_.reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
    try {
      std::thread([this] { Run(); }).detach();
    } catch (const std::system_error&) {
      listener_.reset();
      return false;
    }
    return true;
  }

  void Run() {
    std::vector<pollfd> fds;
    for (;;) {
      const auto now = Clock::now();
      DropExpired(now);
      if (conns_.empty()) cap_ = kMaxConnections;  // whatever flood there was is over
      fds.clear();
      const bool accepting = now >= backoff_until_;
      fds.push_back({accepting ? listener_.get() : -1, POLLIN, 0});
      for (const Conn& c : conns_) fds.push_back({c.fd.get(), POLLIN, 0});
      const int n = poll(fds.data(), fds.size(), Timeout(now));
      if (n < 0) continue;  // EINTR, or ENOMEM: try again
      // Connections first: accepting may drop some and move the others.
      for (std::size_t i = conns_.size(); i-- > 0;) {
        if (fds[i + 1].revents != 0 && !ReadFrom(i)) Drop(i);
      }
      if (fds[0].revents & POLLIN) AcceptAll();
    }
  }

  // Milliseconds until the nearest frame deadline or the end of an accept back-off.
  int Timeout(Clock::time_point now) const {
    auto next = Clock::time_point::max();
    for (const Conn& c : conns_) next = std::min(next, c.deadline);
    if (backoff_until_ > now) next = std::min(next, backoff_until_);
    if (next == Clock::time_point::max()) return -1;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<std::int64_t>(ms, 0, 60000));
  }

  void DropExpired(Clock::time_point now) {
    for (std::size_t i = conns_.size(); i-- > 0;) {
      if (conns_[i].deadline <= now) Drop(i);
    }
  }

  void Drop(std::size_t i) {
    buffered_ -= conns_[i].data.size();
    conns_.erase(conns_.begin() + static_cast<std::ptrdiff_t>(i));
    connections_ = conns_.size();
  }

  void AcceptAll() {
    for (;;) {
      const int fd = accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        Admit(UniqueFd(fd));
        continue;
      }
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      if ((errno == EMFILE || errno == ENFILE) && !conns_.empty()) {
        Drop(0);  // out of descriptors: the oldest connection makes room
        continue;
      }
      if ((errno == EMFILE || errno == ENFILE) && reserve_.valid()) {
        // Nothing of ours to drop: refuse the waiting connection with the spare descriptor.
        reserve_.reset();
        UniqueFd refused(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        refused.reset();
        reserve_.reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
        continue;
      }
      backoff_until_ = Clock::now() + std::chrono::milliseconds(kAcceptBackoffMs);
      return;
    }
  }

  void Admit(UniqueFd fd) {
    if (!SameUser(fd.get())) return;
    // A new descriptor is the lowest free one: when it is this close to the limit, the
    // process is nearly out of them. The listener then holds fewer connections until the
    // flood is over, leaving descriptors to the rest of the program.
    rlimit limit{};
    const bool nearly_out = getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
                            limit.rlim_cur != RLIM_INFINITY &&
                            static_cast<rlim_t>(fd.get()) + kSpareFds >= limit.rlim_cur;
    if (nearly_out) {
      if (conns_.empty()) return;
      cap_ = conns_.size() > 3 ? conns_.size() - 2 : 1;
    }
    while (!conns_.empty() && conns_.size() >= cap_) Drop(0);  // the oldest, likely stalled
    Conn c;
    c.fd = std::move(fd);
    c.deadline = Clock::now() + kFrameDeadline;
    conns_.push_back(std::move(c));
    connections_ = conns_.size();
  }

  // Reads what has arrived; false when the connection is to be dropped.
  bool ReadFrom(std::size_t i) {
    Conn& c = conns_[i];
    if (c.head_got < sizeof c.req) {
      auto* head = reinterpret_cast<char*>(&c.req);
      const ssize_t n = recv(c.fd.get(), head + c.head_got, sizeof c.req - c.head_got, 0);
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      if (n == 0) return false;
      c.head_got += static_cast<std::size_t>(n);
      if (c.head_got < sizeof c.req) return true;
      if (!IsAcceptableRequest(c.req)) return false;
    }
    while (c.data_got < c.req.data_len) {
      if (c.data_got == c.data.size()) {
        const std::size_t grow = std::min<std::size_t>(kReadChunk, c.req.data_len - c.data_got);
        if (buffered_.load() + grow > kBufferBudget) return false;
        c.data.resize(c.data.size() + grow);
        buffered_ += grow;
      }
      const ssize_t n = recv(c.fd.get(), c.data.data() + c.data_got, c.data.size() - c.data_got, 0);
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      if (n == 0) return false;
      c.data_got += static_cast<std::size_t>(n);
    }
    Job job{std::move(c.fd), c.req, std::move(c.data)};
    c.data.clear();
    Drop(i);  // the bytes stay counted, now held by the request
    Dispatch(std::move(job));
    return true;
  }

  void Dispatch(Job job) {
    std::unique_lock lock(mutex_);
    if (jobs_.size() >= kMaxPending) {
      buffered_ -= job.data.size();
      return;  // every worker is stuck on a busy window: refuse rather than pile up
    }
    jobs_.push_back(std::move(job));
    pending_ = jobs_.size();
    if (idle_ == 0 && workers_ < kMaxWorkers) {
      try {
        std::thread([this] { Work(); }).detach();
        ++workers_;
      } catch (const std::system_error&) {
        // No thread now; an existing worker takes the request, or it is refused.
        if (workers_ == 0) {
          buffered_ -= jobs_.back().data.size();
          jobs_.pop_back();
          pending_ = jobs_.size();
        }
      }
    }
    cv_.notify_one();
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      cv_.wait(lock, [this] { return !jobs_.empty(); });
      --idle_;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      pending_ = jobs_.size();
      lock.unlock();
      const Reply reply = Serve(job.req, job.data);
      // The reply fits the socket's buffer; a peer that does not read it loses it.
      send(job.fd.get(), &reply, sizeof reply, MSG_DONTWAIT | MSG_NOSIGNAL);
      buffered_ -= job.data.size();
      job = Job{};
      lock.lock();
    }
  }

  std::once_flag started_;
  bool listening_ = false;
  UniqueFd listener_;
  UniqueFd reserve_;
  std::vector<Conn> conns_;  // the listener thread's own
  std::size_t cap_ = kMaxConnections;
  Clock::time_point backoff_until_{};
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  int workers_ = 0;
  int idle_ = 0;
  std::atomic<std::size_t> connections_{0};
  std::atomic<std::size_t> buffered_{0};
  std::atomic<std::size_t> pending_{0};
};

}  // namespace

bool CarriesPlainValues(UINT msg) {
  // Of the system's messages, only those whose arguments are numbers, never addresses. A
  // private message's number says nothing of its arguments: controls take addresses in the
  // same range as the program's own notices.
  switch (msg) {
    case WM_NULL:
    case WM_MOVE:
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_GETTEXTLENGTH:
    case WM_CLOSE:
    case WM_SHOWWINDOW:
    case WM_NCACTIVATE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHOVER:
    case WM_MOUSELEAVE:
      return true;
    default:
      return false;
  }
}

bool IsWellFormedRequest(const Request& req) {
  if (req.magic != kFrameMagic || req.hwnd == 0) return false;
  // A private message is the receiver's to judge; a system one is judged here.
  const bool sendable = req.message >= WM_USER || CarriesPlainValues(req.message);
  switch (req.kind) {
    case kKindCall:
      return IsKnownOp(req.message) && req.data_len == 0 && req.has_data == 0;
    case kKindPost:
      return req.message != WM_COPYDATA && sendable && req.data_len == 0 && req.has_data == 0;
    case kKindSend:
      if (req.message == WM_COPYDATA) return req.has_data == 1 && req.data_len <= kMaxCopyData;
      return sendable && req.data_len == 0 && req.has_data == 0;
    default:
      return false;
  }
}

bool IsAcceptableRequest(const Request& req) {
  if (!IsWellFormedRequest(req)) return false;
  if (req.kind == kKindCall || req.message < WM_USER) return true;
  return TakesFromOtherProcesses(static_cast<HWND>(req.hwnd), req.message);
}

bool StartListener(int dir, const std::string& name) { return Listener::Get().Start(dir, name); }

ListenerStats GetListenerStats() { return Listener::Get().Stats(); }

}  // namespace os::internal
