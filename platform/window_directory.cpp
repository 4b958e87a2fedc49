// Window handles unique on the machine, the per-user directory of top-level windows and the
// sending side of the per-process socket that carries SendMessage and PostMessage between
// processes (the receiving side is window_listener.cpp).
//
// Directory: <RuntimeDir>/kelmoria-windows (mode 0700, this user's; without a private runtime
// folder there is no directory and windows stay within their process).
//   "<block as 6 hex digits>.blk" claims the 256 handles <block>00-<block>ff for one process
//     ("<pid> <process start time>"); blocks are drawn at random and kept until the process
//     ends, so a handle is never issued twice while its window's process lives.
//   "<hwnd as 8 hex digits>.win" describes one top-level window ("<pid> <process start time>
//     <creation time>", class, title, one a line).
//   "<pid>.sock" is the process's socket.
// Everything in it is opened through the folder's descriptor, never following a link. An entry
// or block whose process ended (or whose pid was reused) is stale and removed by its reader.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <sstream>

#include "platform/folders.h"
#include "platform/private_folder.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "platform/thread_queue.h"
#include "platform/window_channel.h"
#include "platform/window_internal.h"

namespace os::internal {
namespace {

constexpr std::uint32_t kHandleBlock = 256;
constexpr std::uint32_t kFirstBlock = 0x100;  // handles below 0x10000 are never issued
constexpr std::uint32_t kLastBlock = 0xFFFFFE;
constexpr int kBlockTries = 64;
constexpr std::size_t kMaxEntrySize = 4096;

// The directory's descriptor; -1 when the user has no private runtime folder.
int DirFd() {
  static const int fd = [] {
    const std::wstring runtime = RuntimeDir();
    if (runtime.empty()) return -1;
    UniqueFd base = OpenOwnFolder(WideToUtf8(runtime), false);
    return OpenOwnSubfolder(base.get(), "kelmoria-windows").release();
  }();
  return fd;
}

std::string EntryName(HWND hwnd) {
  char name[32];
  std::snprintf(name, sizeof name, "%08x.win", hwnd);
  return name;
}

std::string BlockName(std::uint32_t block) {
  char name[32];
  std::snprintf(name, sizeof name, "%06x.blk", block);
  return name;
}

std::string SocketName(int pid) { return std::to_string(pid) + ".sock"; }

unsigned long long OwnStartTime() { return ProcessStartTime(getpid()); }

// A small file of the directory, read without following a link or waiting on a FIFO.
bool ReadSmallFile(const std::string& name, std::string* text) {
  UniqueFd fd = OpenOwnFile(DirFd(), name, O_RDONLY, 0);
  if (!fd.valid()) return false;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || st.st_size > static_cast<off_t>(kMaxEntrySize)) return false;
  text->resize(static_cast<std::size_t>(st.st_size));
  const ssize_t n = pread(fd.get(), text->data(), text->size(), 0);
  if (n < 0) return false;
  text->resize(static_cast<std::size_t>(n));
  return true;
}

// Writes a file of the directory whole: a private temporary file renamed into place.
bool WriteSmallFile(const std::string& name, const std::string& text) {
  const int dir = DirFd();
  const std::string tmp = name + "." + std::to_string(getpid()) + ".tmp";
  unlinkat(dir, tmp.c_str(), 0);
  UniqueFd fd = OpenOwnFile(dir, tmp, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!fd.valid()) return false;
  const bool written =
      write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (!written || renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) {
    unlinkat(dir, tmp.c_str(), 0);
    return false;
  }
  return true;
}

// "<pid> <start time>" of a process that still runs with that start time.
bool OwnerLives(const std::string& text, int* pid) {
  std::istringstream fields(text);
  unsigned long long start = 0;
  return fields >> *pid >> start && *pid > 0 && ProcessStartTime(*pid) == start;
}

// Handles of this process: a claimed block and the next free handle in it.
struct Handles {
  std::mutex mutex;
  pid_t pid = 0;  // the process the blocks were claimed for (a forked child claims its own)
  std::uint32_t next = 0;
  std::uint32_t end = 0;
  std::vector<std::uint32_t> claimed;
};

Handles& OwnHandles() {
  static auto* handles = new Handles();  // never freed: read by the exit handler
  return *handles;
}

void ReleaseBlocks() {
  Handles& h = OwnHandles();
  std::lock_guard lock(h.mutex);
  if (h.pid != getpid()) return;
  for (std::uint32_t block : h.claimed) unlinkat(DirFd(), BlockName(block).c_str(), 0);
}

// Removes the blocks of processes that ended.
void RemoveStaleBlocks() {
  const int dir = DirFd();
  UniqueFd copy(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* listing = copy.valid() ? fdopendir(copy.get()) : nullptr;
  if (!listing) return;
  copy.release();
  std::vector<std::string> names;
  while (dirent* e = readdir(listing)) {
    const std::string name = e->d_name;
    if (name.size() == 10 && name.compare(6, 4, ".blk") == 0) names.push_back(name);
  }
  closedir(listing);
  for (const std::string& name : names) {
    std::string text;
    int pid = 0;
    if (ReadSmallFile(name, &text) && !OwnerLives(text, &pid)) unlinkat(dir, name.c_str(), 0);
  }
}

std::uint32_t RandomBlock() {
  static std::mutex mutex;
  static std::mt19937 engine{std::random_device{}()};
  std::lock_guard lock(mutex);
  return std::uniform_int_distribution<std::uint32_t>(kFirstBlock, kLastBlock)(engine);
}

// Claims a block no live process holds, nor this one before (`mine`, kept even when the
// directory lost their files); false when none could be had.
bool ClaimBlock(const std::vector<std::uint32_t>& mine, std::uint32_t* block) {
  const int dir = DirFd();
  auto fresh = [&mine] {
    std::uint32_t candidate = RandomBlock();
    while (std::find(mine.begin(), mine.end(), candidate) != mine.end()) candidate = RandomBlock();
    return candidate;
  };
  if (dir < 0) {
    // Without the directory no window is seen outside its process: any block of its own.
    *block = fresh();
    return true;
  }
  RemoveStaleBlocks();
  const std::string owner = std::to_string(getpid()) + " " + std::to_string(OwnStartTime()) + "\n";
  for (int i = 0; i < kBlockTries; ++i) {
    const std::uint32_t candidate = fresh();
    UniqueFd fd = OpenOwnFile(dir, BlockName(candidate), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (!fd.valid()) {
      if (errno == EEXIST || errno == ELOOP) continue;
      return false;
    }
    if (write(fd.get(), owner.data(), owner.size()) != static_cast<ssize_t>(owner.size())) {
      unlinkat(dir, BlockName(candidate).c_str(), 0);
      return false;
    }
    *block = candidate;
    return true;
  }
  return false;
}

bool EntryExists(HWND hwnd) {
  const int dir = DirFd();
  return dir >= 0 && faccessat(dir, EntryName(hwnd).c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0;
}

// Creation times of this process's published windows, which order FindWindow's answers.
std::mutex g_created_mutex;
std::map<HWND, unsigned long long> g_created;

unsigned long long CreationTime(HWND hwnd) {
  std::lock_guard lock(g_created_mutex);
  auto [it, added] = g_created.try_emplace(hwnd, 0);
  if (added) {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);  // one clock for every process of the machine
    it->second = static_cast<unsigned long long>(ts.tv_sec) * 1000000000ull +
                 static_cast<unsigned long long>(ts.tv_nsec);
  }
  return it->second;
}

void RemoveOwnSocket() { unlinkat(DirFd(), SocketName(getpid()).c_str(), 0); }

void StartOwnListener() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (DirFd() < 0 || !StartListener(DirFd(), SocketName(getpid()))) return;
    std::atexit(RemoveOwnSocket);
  });
}

struct Entry {
  RemoteWindow window;
  unsigned long long created = 0;
};

bool ParseEntry(HWND hwnd, const std::string& text, Entry* out, unsigned long long* start) {
  std::istringstream in(text);
  std::string head;
  std::string cls;
  std::string title;
  if (!std::getline(in, head) || !std::getline(in, cls)) return false;
  std::getline(in, title);
  std::istringstream fields(head);
  if (!(fields >> out->window.pid >> *start >> out->created) || out->window.pid <= 0) return false;
  out->window.hwnd = hwnd;
  out->window.class_name = Utf8ToWide(cls);
  out->window.title = Utf8ToWide(title);
  return true;
}

// Reads and checks one entry; a stale one is removed.
bool ReadEntry(HWND hwnd, Entry* out) {
  const std::string name = EntryName(hwnd);
  std::string text;
  if (!ReadSmallFile(name, &text)) return false;
  unsigned long long start = 0;
  if (!ParseEntry(hwnd, text, out, &start)) return false;
  if (out->window.pid == getpid()) return static_cast<bool>(Find(hwnd));
  if (ProcessStartTime(out->window.pid) != start) {
    unlinkat(DirFd(), name.c_str(), 0);
    if (kill(out->window.pid, 0) != 0 && errno == ESRCH) {
      unlinkat(DirFd(), SocketName(out->window.pid).c_str(), 0);
    }
    return false;
  }
  return true;
}

std::string Utf8Line(const std::wstring& text) {
  std::string s = WideToUtf8(text);
  std::replace(s.begin(), s.end(), '\n', ' ');
  std::replace(s.begin(), s.end(), '\r', ' ');
  return s;
}

}  // namespace

HWND AllocateHandle() {
  Handles& h = OwnHandles();
  std::lock_guard lock(h.mutex);
  if (h.pid != getpid()) {
    // A new process, or a forked child: its parent's blocks are not its own.
    if (h.pid == 0) std::atexit(ReleaseBlocks);
    h.pid = getpid();
    h.next = h.end = 0;
    h.claimed.clear();
  }
  for (;;) {
    if (h.next == h.end) {
      std::uint32_t block = 0;
      if (!ClaimBlock(h.claimed, &block)) return 0;
      h.claimed.push_back(block);
      h.next = block * kHandleBlock;
      h.end = h.next + kHandleBlock;
    }
    const HWND hwnd = h.next++;
    // A handle some entry still names (a directory that lost its blocks) is skipped.
    if (!EntryExists(hwnd)) return hwnd;
  }
}

void Publish(HWND hwnd, const std::wstring& class_name, const std::wstring& title) {
  if (DirFd() < 0) return;
  StartOwnListener();
  std::ostringstream text;
  text << getpid() << ' ' << OwnStartTime() << ' ' << CreationTime(hwnd) << '\n'
       << Utf8Line(class_name) << '\n'
       << Utf8Line(title) << '\n';
  WriteSmallFile(EntryName(hwnd), text.str());
}

void Unpublish(HWND hwnd) {
  {
    std::lock_guard lock(g_created_mutex);
    g_created.erase(hwnd);
  }
  if (DirFd() >= 0) unlinkat(DirFd(), EntryName(hwnd).c_str(), 0);
}

std::vector<RemoteWindow> ListTopLevels() {
  std::vector<HWND> handles;
  UniqueFd copy(DirFd() >= 0 ? openat(DirFd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
  if (DIR* dir = copy.valid() ? fdopendir(copy.get()) : nullptr) {
    copy.release();
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name.size() != 12 || name.compare(8, 4, ".win") != 0) continue;
      char* end = nullptr;
      const unsigned long h = std::strtoul(name.c_str(), &end, 16);
      if (h != 0 && h <= 0xFFFFFFFFul && end == name.c_str() + 8) {
        handles.push_back(static_cast<HWND>(h));
      }
    }
    closedir(dir);
  }
  std::vector<Entry> entries;
  for (HWND h : handles) {
    Entry e;
    if (ReadEntry(h, &e)) entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.created != b.created ? a.created < b.created : a.window.hwnd < b.window.hwnd;
  });
  std::vector<RemoteWindow> out;
  out.reserve(entries.size());
  for (Entry& e : entries) out.push_back(std::move(e.window));
  return out;
}

bool RemoteLookup(HWND hwnd, RemoteWindow* out) {
  Entry e;
  if (hwnd == 0 || !ReadEntry(hwnd, &e)) return false;
  *out = std::move(e.window);
  return true;
}

namespace {

using Clock = std::chrono::steady_clock;

// One time-out over connecting, writing and reading the answer.
class Deadline {
 public:
  explicit Deadline(DWORD timeout_ms)
      : infinite_(timeout_ms == INFINITE),
        end_(Clock::now() + std::chrono::milliseconds(infinite_ ? 0 : timeout_ms)) {}
  // Milliseconds left (INFINITE without a time-out); 0 once passed.
  DWORD Left() const {
    if (infinite_) return INFINITE;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return ms <= 0 ? 0 : static_cast<DWORD>(ms);
  }
  int PollMs() const { return infinite_ ? -1 : static_cast<int>(Left()); }

 private:
  bool infinite_;
  Clock::time_point end_;
};

// Connects to the socket of process `pid` and makes sure that process, of this user, is what
// answered, before a byte is written.
UniqueFd ConnectTo(int pid, const Deadline& deadline) {
  const int dir = DirFd();
  if (dir < 0) return {};
  const std::string path = FdPath(dir) + "/" + SocketName(pid);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return {};
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  UniqueFd sock(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!sock.valid()) return {};
  // A full backlog makes connect wait; the send time-out bounds that wait.
  const DWORD left = deadline.Left();
  if (left == 0) return {};
  if (left != INFINITE) {
    timeval tv{static_cast<time_t>(left / 1000), static_cast<suseconds_t>((left % 1000) * 1000)};
    setsockopt(sock.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }
  if (connect(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(sock.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid() ||
      cred.pid != pid) {
    return {};
  }
  const int flags = fcntl(sock.get(), F_GETFL);
  if (flags < 0 || fcntl(sock.get(), F_SETFL, flags | O_NONBLOCK) != 0) return {};
  return sock;
}

bool SendAll(int fd, const void* buf, std::size_t len, const Deadline& deadline) {
  const auto* p = static_cast<const char*>(buf);
  while (len > 0) {
    const ssize_t n = send(fd, p, len, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      len -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{fd, POLLOUT, 0};
      if (deadline.Left() == 0 || poll(&pfd, 1, deadline.PollMs()) < 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

// One request to another process and its answer, serving messages sent to this thread while
// it waits; gives up when `timeout_ms` has passed, whatever the step.
bool Transact(const RemoteWindow& target, const Request& req, const void* data, DWORD timeout_ms,
              LRESULT* result) {
  const Deadline deadline(timeout_ms);
  UniqueFd sock = ConnectTo(target.pid, deadline);
  if (!sock.valid() || !SendAll(sock.get(), &req, sizeof req, deadline) ||
      (req.data_len > 0 && !SendAll(sock.get(), data, req.data_len, deadline))) {
    return false;
  }
  auto me = CurrentQueue();
  Reply reply;
  std::size_t got = 0;
  while (got < sizeof reply) {
    me->ServeSent();
    const ssize_t n =
        recv(sock.get(), reinterpret_cast<char*>(&reply) + got, sizeof reply - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
    const DWORD left = deadline.Left();
    if (left == 0) return false;
    me->WaitFd(sock.get(), left);
  }
  if (!reply.ok) return false;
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
    if (post || !cds || cds->cbData > kMaxCopyData || (cds->cbData > 0 && !cds->lpData)) {
      return false;
    }
    req.has_data = 1;
    req.data_tag = cds->dwData;
    req.data_len = cds->cbData;
    req.lparam = 0;
    data = cds->lpData;
  }
  // An address means nothing in another process: such messages stay in theirs. Whether a
  // private message is taken is the receiver's decision.
  if (!IsWellFormedRequest(req)) return false;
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
