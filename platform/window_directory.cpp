// Window handles unique on the machine, the per-user directory of top-level windows and the
// per-process socket that carries SendMessage and PostMessage between processes.
//
// Directory: $XDG_RUNTIME_DIR/kelmoria-windows (mode 0700). "handles" holds the next free handle
// block (taken under flock); "<hwnd as 8 hex digits>.win" describes one top-level window
// ("<pid> <process start time>", class, title, one a line); "<pid>.sock" is the process's socket.
// An entry whose process ended (or whose pid was reused) is stale and removed by its reader.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/folders.h"
#include "platform/text_codec.h"
#include "platform/thread_queue.h"
#include "platform/window_internal.h"

namespace os::internal {
namespace {

constexpr std::uint32_t kMagic = 0x314D574B;  // "KWM1"
constexpr std::uint32_t kKindSend = 1;
constexpr std::uint32_t kKindPost = 2;
constexpr std::uint32_t kKindCall = 3;  // a RemoteOp in `message`, its argument in wparam
constexpr std::uint32_t kMaxData = 64u << 20;
constexpr std::uint32_t kHandleBlock = 256;
constexpr std::uint32_t kFirstHandle = 0x10000;

struct Request {
  std::uint32_t magic = kMagic;
  std::uint32_t kind = 0;
  std::uint32_t hwnd = 0;
  std::uint32_t message = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
  std::uint64_t data_tag = 0;
  std::uint32_t data_len = 0;
  std::uint32_t has_data = 0;
};

struct Reply {
  std::int64_t result = 0;
  std::uint32_t ok = 0;
  std::uint32_t pad = 0;
};

std::string Dir() {
  static const std::string dir = [] {
    std::string d = WideToUtf8(RuntimeDir()) + "/kelmoria-windows";
    mkdir(d.c_str(), 0700);
    return d;
  }();
  return dir;
}

std::string EntryPath(HWND hwnd) {
  char name[32];
  std::snprintf(name, sizeof name, "/%08x.win", hwnd);
  return Dir() + name;
}

std::string SocketPath(int pid) { return Dir() + "/" + std::to_string(pid) + ".sock"; }

// The start time of a process (field 22 of /proc/<pid>/stat); 0 when it does not run.
unsigned long long StartTime(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
  }
  return 0;
}

unsigned long long OwnStartTime() {
  static const unsigned long long t = StartTime(getpid());
  return t;
}

bool ReadAll(int fd, void* buf, size_t len) {
  auto* p = static_cast<char*>(buf);
  while (len > 0) {
    const ssize_t n = read(fd, p, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const void* buf, size_t len) {
  const auto* p = static_cast<const char*>(buf);
  while (len > 0) {
    const ssize_t n = send(fd, p, len, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Serves one connection: a request from a process of the same user.
void Serve(int fd) {
  Fd conn(fd);
  ucred cred{};
  socklen_t cred_len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &cred_len) != 0 || cred.uid != getuid()) {
    return;
  }
  Request req;
  if (!ReadAll(fd, &req, sizeof req) || req.magic != kMagic || req.data_len > kMaxData) return;
  std::string data(req.data_len, '\0');
  if (req.data_len > 0 && !ReadAll(fd, data.data(), data.size())) return;
  Reply reply;
  const auto hwnd = static_cast<HWND>(req.hwnd);
  if (Find(hwnd)) {
    if (req.kind == kKindPost) {
      reply.ok = PostMessage(hwnd, req.message, req.wparam, req.lparam) ? 1 : 0;
    } else if (req.kind == kKindCall) {
      const auto op = static_cast<RemoteOp>(req.message);
      reply.result = RunOnWindowThread(hwnd, [=] { return LocalOp(hwnd, op, req.wparam); });
      reply.ok = 1;
    } else if (req.kind == kKindSend) {
      COPYDATASTRUCT cds{req.data_tag, req.data_len, data.data()};
      const LPARAM lparam =
          req.has_data ? reinterpret_cast<LPARAM>(&cds) : static_cast<LPARAM>(req.lparam);
      reply.result = SendMessage(hwnd, req.message, req.wparam, lparam);
      reply.ok = 1;
    }
  }
  WriteAll(fd, &reply, sizeof reply);
}

void Listen(int listener) {
  for (;;) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::thread(Serve, fd).detach();
  }
}

void RemoveOwnSocket() { unlink(SocketPath(getpid()).c_str()); }

void StartListener() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string path = SocketPath(getpid());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
      close(fd);
      return;
    }
    std::atexit(RemoveOwnSocket);
    std::thread(Listen, fd).detach();
  });
}

bool ParseEntry(HWND hwnd, const std::string& text, RemoteWindow* out, unsigned long long* start) {
  std::istringstream in(text);
  std::string head;
  std::string cls;
  std::string title;
  if (!std::getline(in, head) || !std::getline(in, cls)) return false;
  std::getline(in, title);
  std::istringstream fields(head);
  if (!(fields >> out->pid >> *start)) return false;
  out->hwnd = hwnd;
  out->class_name = Utf8ToWide(cls);
  out->title = Utf8ToWide(title);
  return true;
}

// Reads and checks one entry; a stale one is removed.
bool ReadEntry(HWND hwnd, RemoteWindow* out) {
  const std::string path = EntryPath(hwnd);
  std::ifstream in(path);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unsigned long long start = 0;
  if (!ParseEntry(hwnd, text, out, &start)) return false;
  if (out->pid == getpid()) return static_cast<bool>(Find(hwnd));
  if (StartTime(out->pid) != start) {
    unlink(path.c_str());
    if (kill(out->pid, 0) != 0 && errno == ESRCH) unlink(SocketPath(out->pid).c_str());
    return false;
  }
  return true;
}

std::string Utf8Line(const std::wstring& text) {
  std::string s = WideToUtf8(text);
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

}  // namespace

HWND AllocateHandle() {
  static std::mutex mutex;
  static std::uint32_t next = 0;
  static std::uint32_t end = 0;
  std::lock_guard lock(mutex);
  if (next == end) {
    std::uint32_t base = kFirstHandle;
    const std::string path = Dir() + "/handles";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      Fd file(fd);
      flock(fd, LOCK_EX);
      char buf[16] = {};
      if (pread(fd, buf, sizeof buf - 1, 0) > 0) {
        base = std::max<std::uint32_t>(kFirstHandle, std::strtoul(buf, nullptr, 10));
      }
      if (base > 0xFFFFFFFFu - kHandleBlock) base = kFirstHandle;  // wrapped: start again
      const std::string value = std::to_string(base + kHandleBlock) + "\n";
      if (ftruncate(fd, 0) == 0) pwrite(fd, value.data(), value.size(), 0);
      flock(fd, LOCK_UN);
    } else {
      base = kFirstHandle + static_cast<std::uint32_t>(getpid()) * kHandleBlock;
    }
    next = base;
    end = base + kHandleBlock;
  }
  return next++;
}

void Publish(HWND hwnd, const std::wstring& class_name, const std::wstring& title) {
  StartListener();
  const std::string path = EntryPath(hwnd);
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << getpid() << ' ' << OwnStartTime() << '\n'
        << Utf8Line(class_name) << '\n'
        << Utf8Line(title) << '\n';
    if (!out) return;
  }
  std::rename(tmp.c_str(), path.c_str());
}

void Unpublish(HWND hwnd) { unlink(EntryPath(hwnd).c_str()); }

std::vector<RemoteWindow> ListTopLevels() {
  std::vector<HWND> handles;
  if (DIR* dir = opendir(Dir().c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name.size() != 12 || name.compare(8, 4, ".win") != 0) continue;
      handles.push_back(static_cast<HWND>(std::strtoul(name.substr(0, 8).c_str(), nullptr, 16)));
    }
    closedir(dir);
  }
  std::sort(handles.begin(), handles.end());
  std::vector<RemoteWindow> out;
  for (HWND h : handles) {
    RemoteWindow w;
    if (ReadEntry(h, &w)) out.push_back(std::move(w));
  }
  return out;
}

bool RemoteLookup(HWND hwnd, RemoteWindow* out) { return hwnd != 0 && ReadEntry(hwnd, out); }

namespace {

// One request to another process and its answer, serving messages sent to this thread while
// it waits.
bool Transact(const RemoteWindow& target, const Request& req, const void* data, DWORD timeout_ms,
              LRESULT* result) {
  const std::string path = SocketPath(target.pid);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  Fd sock(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0 || connect(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return false;
  }
  if (!WriteAll(sock.get(), &req, sizeof req) ||
      (req.data_len > 0 && !WriteAll(sock.get(), data, req.data_len))) {
    return false;
  }
  // Wait for the answer, serving messages sent to this thread meanwhile.
  auto me = CurrentQueue();
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    me->ServeSent();
    DWORD left = INFINITE;
    if (timeout_ms != INFINITE) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
      if (spent >= timeout_ms) return false;
      left = timeout_ms - static_cast<DWORD>(spent);
    }
    if (me->WaitFd(sock.get(), left)) break;
  }
  Reply reply;
  if (!ReadAll(sock.get(), &reply, sizeof reply) || !reply.ok) return false;
  *result = static_cast<LRESULT>(reply.result);
  return true;
}

}  // namespace

bool RemoteSend(const RemoteWindow& target, UINT msg, WPARAM wParam, LPARAM lParam, bool post,
                DWORD timeout_ms, LRESULT* result) {
  Request req;
  req.kind = post ? kKindPost : kKindSend;
  req.hwnd = target.hwnd;
  req.message = msg;
  req.wparam = wParam;
  req.lparam = lParam;
  const void* data = nullptr;
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);  // NOLINT: message ABI
    if (post || !cds || cds->cbData > kMaxData || (cds->cbData > 0 && !cds->lpData)) return false;
    req.has_data = 1;
    req.data_tag = cds->dwData;
    req.data_len = cds->cbData;
    req.lparam = 0;
    data = cds->lpData;
  }
  return Transact(target, req, data, timeout_ms, result);
}

bool RemoteCall(HWND hwnd, RemoteOp op, WPARAM arg, LRESULT* result) {
  RemoteWindow target;
  if (!RemoteLookup(hwnd, &target)) return false;
  Request req;
  req.kind = kKindCall;
  req.hwnd = hwnd;
  req.message = static_cast<std::uint32_t>(op);
  req.wparam = arg;
  return Transact(target, req, nullptr, kRemoteSendTimeoutMs, result);
}

}  // namespace os::internal
