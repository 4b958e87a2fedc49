/*
 * Talks to another process's window socket with raw frames and sorts what comes back.
 * SweepMessages opens a connection per message with RawConnect, sends one request on it and leaves
 * the result to AwaitVerdict, with a bounded number of connections in flight. PublishedWindows
 * supplies window handles that a sweep can aim at.
 */
#include "fakes/hostile_window_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <utility>

#include "platform/folders.h"
#include "platform/text_codec.h"

namespace fakes {
namespace {

// Connections a sweep keeps open at once: well under what a listener holds, so none of them
// is dropped to make room for the next.
constexpr std::size_t kInFlight = 24;

}  // namespace

std::filesystem::path WindowDir() {
  return std::filesystem::path(os::WideToUtf8(os::RuntimeDir())) / "kelmoria-windows";
}

// The caller owns the returned descriptor. The address is zeroed and the copy stops one byte
// short, so the path stays terminated. With `nonblocking`, a full backlog gives -1 at once instead
// of a wait.
int RawConnect(pid_t pid, bool nonblocking) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = (WindowDir() / (std::to_string(pid) + ".sock")).string();
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A reply may arrive in pieces, so bytes are gathered until the struct is full; an end or error
// before that counts as closed. Neither flag is set on timeout, and the descriptor stays open for
// the caller. Polling in 100 ms slices can overrun the bound by about one slice.
Verdict AwaitVerdict(int fd, int bound_ms) {
  Verdict v;
  std::size_t got = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (std::chrono::steady_clock::now() < end) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 100) <= 0) continue;
    const ssize_t n = recv(fd, reinterpret_cast<char*>(&v.reply) + got, sizeof v.reply - got, 0);
    if (n <= 0) {
      v.closed = true;
      return v;
    }
    got += static_cast<std::size_t>(n);
    if (got == sizeof v.reply) {
      v.answered = true;
      return v;
    }
  }
  return v;
}

std::vector<PublishedWindow> PublishedWindows(pid_t pid) {
  std::vector<PublishedWindow> out;
  for (os::HWND h = os::FindWindow(nullptr, nullptr); h != 0;
       h = os::GetWindow(h, os::GW_HWNDNEXT)) {
    DWORD owner = 0;
    os::GetWindowThreadProcessId(h, &owner);
    if (static_cast<pid_t>(owner) == pid) out.push_back({h, os::GetClassName(h)});
  }
  return out;
}

Sweep SweepMessages(pid_t pid, os::HWND hwnd, std::uint32_t kind, UINT first, UINT last,
                    WPARAM wparam, LPARAM lparam) {
  Sweep sweep;
  std::deque<std::pair<UINT, int>> open;  // message, connection
  const auto settle_oldest = [&] {
    const auto [msg, fd] = open.front();
    open.pop_front();
    const Verdict v = AwaitVerdict(fd);
    close(fd);
    if (v.answered && v.reply.ok != 0) {
      sweep.served.push_back(msg);
    } else if (v.closed || v.answered) {
      sweep.refused.push_back(msg);
    } else {
      sweep.unanswered.push_back(msg);
    }
  };
  // The first 24 messages go out without waiting; from then on the oldest connection is settled
  // before the next opens. Served and refused lists therefore keep message order, while a failed
  // connect is recorded at once, ahead of older pending messages.
  for (UINT msg = first; msg <= last; ++msg) {
    if (open.size() == kInFlight) settle_oldest();
    const int fd = RawConnect(pid);
    if (fd < 0) {
      sweep.unanswered.push_back(msg);  // no socket: the process is gone
      continue;
    }
    os::internal::Request req;
    req.kind = kind;
    req.hwnd = hwnd;
    req.message = msg;
    req.wparam = wparam;
    req.lparam = lparam;
    // Without MSG_NOSIGNAL, a peer that has already closed would kill the test with SIGPIPE; this
    // way the closure shows up in AwaitVerdict.
    send(fd, &req, sizeof req, MSG_NOSIGNAL);
    open.emplace_back(msg, fd);
  }
  while (!open.empty()) settle_oldest();
  return sweep;
}

}  // namespace fakes
