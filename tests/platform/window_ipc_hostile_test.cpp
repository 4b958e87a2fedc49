// The cross-process window channel against a hostile process of the same user and against
// another account: malformed and pointer-carrying frames, floods to the descriptor limit, huge
// announced lengths and stalls leave the receiver serving with its memory back where it was; a
// sender gives up within its time-out; planted files and sockets are neither followed nor sent
// a byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/hostile_window_peer.h"
#include "platform/folders.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "platform/window_channel.h"
#include "support/other_user.h"
#include "support/test_env.h"
#include "window_peer_process.h"

namespace os {
namespace {

namespace fs = std::filesystem;
using fakes::AwaitVerdict;
using fakes::RawConnect;
using fakes::Verdict;
using fakes::WindowDir;
using internal::Request;

constexpr int kBoundMs = 10000;  // generous bound on anything the tests wait for

std::string EntryName(HWND hwnd) {
  char name[32];
  std::snprintf(name, sizeof name, "%08x.win", hwnd);
  return name;
}

unsigned long long StartTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) return std::stoull(field);
  }
  return 0;
}

// Writes a directory entry naming window `hwnd` of process `pid`.
void WriteEntry(HWND hwnd, pid_t pid, const std::string& class_name) {
  testenv::WriteFile(WindowDir() / EntryName(hwnd), std::to_string(pid) + " " +
                                                        std::to_string(StartTime(pid)) + " 1\n" +
                                                        class_name + "\ntitle\n");
}

sockaddr_un AddressOf(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

// Asks the peer's window; -1 when it did not answer.
LRESULT Ask(HWND h, UINT msg) {
  LRESULT result = 0;
  return SendMessageTimeout(h, msg, 0, 0, SMTO_NORMAL, kBoundMs, &result) ? result : -1;
}

bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < kBoundMs / 10; ++i) {
    if (done()) return true;
    poll(nullptr, 0, 10);
  }
  return done();
}

class HostilePeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = peer_.Start();
    ASSERT_NE(h_, 0u);
  }
  Peer peer_;
  HWND h_ = 0;
};

TEST_F(HostilePeerTest, PointersAndMalformedFramesAreRefusedAndSurvived) {
  auto request = [](std::uint32_t kind, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Request r;
    r.kind = kind;
    r.hwnd = hwnd;
    r.message = msg;
    r.wparam = wp;
    r.lparam = lp;
    return r;
  };
  constexpr LPARAM kAddress = 0x1000;  // an address in the sender, nothing in the receiver
  struct Frame {
    const char* what;
    Request req;
    std::string tail;
    std::size_t cut = sizeof(Request);  // header bytes sent before the sender stops
  };
  std::vector<Frame> frames = {
      {"WM_GETTEXT into an address", request(internal::kKindSend, h_, WM_GETTEXT, 64, kAddress)},
      {"WM_SETTEXT from an address", request(internal::kKindSend, h_, WM_SETTEXT, 0, kAddress)},
      {"WM_CREATE with a structure address",
       request(internal::kKindSend, h_, WM_CREATE, 0, kAddress)},
      {"WM_GETTEXT posted", request(internal::kKindPost, h_, WM_GETTEXT, 64, kAddress)},
      {"EM_GETSEL to a child into addresses",
       request(internal::kKindSend, peer_.child(), 0x00B0, kAddress, kAddress)},
      {"a plain message to a child window",
       request(internal::kKindSend, peer_.child(), 0x2403, 0, 0)},
      {"WM_COPYDATA without data", request(internal::kKindSend, h_, WM_COPYDATA, 1, kAddress)},
      {"WM_COPYDATA posted", request(internal::kKindPost, h_, WM_COPYDATA, 1, kAddress)},
      {"an unknown kind", request(9, h_, 0x2403, 0, 0)},
      {"an unknown call", request(internal::kKindCall, h_, 99, 0, 0)},
      {"a wrong magic", request(internal::kKindSend, h_, 0x2403, 0, 0)},
      {"data with a plain message", request(internal::kKindSend, h_, 0x2403, 0, 0), "abcd"},
      {"a 4 GiB announcement", request(internal::kKindSend, h_, WM_COPYDATA, 1, 0)},
      {"a header cut short", request(internal::kKindSend, h_, 0x2403, 0, 0), "", 10},
  };
  frames[7].req.has_data = 1;
  frames[7].req.data_len = 4;
  frames[7].tail = "abcd";
  frames[10].req.magic = 0x12345678;
  frames[11].req.data_len = 4;
  frames[12].req.has_data = 1;
  frames[12].req.data_len = 0xFFFFFFFFu;
  for (const Frame& f : frames) {
    const int fd = RawConnect(peer_.pid());
    ASSERT_GE(fd, 0) << f.what;
    std::string bytes(reinterpret_cast<const char*>(&f.req), f.cut);
    bytes += f.tail;
    EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    shutdown(fd, SHUT_WR);
    const Verdict v = AwaitVerdict(fd);
    close(fd);
    EXPECT_TRUE(v.closed || (v.answered && v.reply.ok == 0)) << f.what;
    ASSERT_EQ(Ask(h_, 0x2403), 1) << "the peer is gone after " << f.what;
  }

  // Through the calls: refused on this side already.
  wchar_t buffer[64] = L"unchanged";
  EXPECT_EQ(SendMessage(h_, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(buffer)), 0);
  EXPECT_STREQ(buffer, L"unchanged");
  EXPECT_EQ(SendMessage(h_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"hijacked")), 0);
  EXPECT_EQ(GetWindowText(h_), L"peer");
  const char data[] = "sign-in";
  COPYDATASTRUCT cds{0, sizeof data, data};
  EXPECT_FALSE(PostMessage(h_, WM_COPYDATA, 1, reinterpret_cast<LPARAM>(&cds)));
  EXPECT_EQ(SendMessage(h_, WM_COPYDATA, 1, 0), 0);
  EXPECT_FALSE(IsWindow(peer_.child()));
  EXPECT_EQ(Ask(h_, 0x2403), 1);
}

// Every private message number, with an address where a number belongs, sent to every window
// the peer published (and a share of them posted): only those its class takes from other
// processes run, every other one is refused with its connection, and the peer lives on.
TEST_F(HostilePeerTest, OnlyTheMessagesAWindowTakesFromOthersReachIt) {
  constexpr LPARAM kAddressLike = 0x4141414141;
  const std::map<std::wstring, std::vector<UINT>> takes = {
      {L"KelmoriaWindow", {0x2403, 0x2404, 0x2406, 0x2407, 0x2408}}, {L"PeerControl", {}}};
  const struct {
    std::uint32_t kind;
    UINT first;
    UINT last;
  } sweeps[] = {
      {internal::kKindSend, WM_USER, WM_USER + 0x7FFF},
      {internal::kKindPost, WM_USER, WM_USER + 0x7FF},  // the controls' messages
      {internal::kKindPost, 0x2400, 0x240F},            // around the peer's own
  };
  const std::vector<fakes::PublishedWindow> windows = fakes::PublishedWindows(peer_.pid());
  ASSERT_EQ(windows.size(), takes.size());
  for (const fakes::PublishedWindow& w : windows) {
    for (const auto& range : sweeps) {
      std::ostringstream what;
      what << WideToUtf8(w.class_name)
           << (range.kind == internal::kKindSend ? " sent " : " posted ") << std::hex << range.first
           << ".." << range.last;
      std::vector<UINT> expected;
      for (const UINT msg : takes.at(w.class_name)) {
        if (msg >= range.first && msg <= range.last) expected.push_back(msg);
      }
      const fakes::Sweep sweep = fakes::SweepMessages(peer_.pid(), w.hwnd, range.kind, range.first,
                                                      range.last, 0, kAddressLike);
      EXPECT_EQ(sweep.served, expected) << what.str();
      EXPECT_TRUE(sweep.unanswered.empty())
          << what.str() << ": " << sweep.unanswered.size() << " unanswered";
      LRESULT result = -1;
      ASSERT_TRUE(SendMessageTimeout(w.hwnd, WM_NULL, 0, 0, SMTO_NORMAL, kBoundMs, &result))
          << "the peer is gone after " << what.str();
      EXPECT_EQ(result, 0);
    }
  }
}

TEST_F(HostilePeerTest, FloodsAndHugeAnnouncementsLeaveTheReceiverServing) {
  // A low descriptor limit on the receiver makes the flood reach it quickly.
  std::size_t open_fds = 0;
  for ([[maybe_unused]] const auto& e :
       fs::directory_iterator("/proc/" + std::to_string(peer_.pid()) + "/fd")) {
    ++open_fds;
  }
  rlimit old{};
  ASSERT_EQ(prlimit(peer_.pid(), RLIMIT_NOFILE, nullptr, &old), 0);
  rlimit low = old;
  low.rlim_cur = open_fds + 16;
  ASSERT_EQ(prlimit(peer_.pid(), RLIMIT_NOFILE, &low, nullptr), 0);

  std::vector<int> flood;
  const std::string chunk(200 << 10, 'x');
  for (int i = 0; i < 150; ++i) {
    const int fd = RawConnect(peer_.pid(), true);
    if (fd < 0) continue;
    flood.push_back(fd);
    Request r;
    r.kind = internal::kKindSend;
    r.hwnd = h_;
    r.message = WM_COPYDATA;
    r.has_data = 1;
    if (i % 3 == 0) {
      r.data_len = internal::kMaxCopyData;  // announced, then stalled after part of it
      send(fd, &r, sizeof r, MSG_NOSIGNAL);
      send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    } else if (i % 3 == 1) {
      r.data_len = 64u << 20;  // far over the cap
      send(fd, &r, sizeof r, MSG_NOSIGNAL);
    }  // else: connected and silent
  }
  EXPECT_GT(flood.size(), low.rlim_cur);

  // Served while the flood holds on; its window thread still runs its timer.
  EXPECT_EQ(Ask(h_, 0x2403), 1);
  const LRESULT ticks = Ask(h_, 0x2408);
  EXPECT_TRUE(WaitUntil([&] { return Ask(h_, 0x2408) > ticks; }));

  for (int fd : flood) close(fd);
  ASSERT_EQ(prlimit(peer_.pid(), RLIMIT_NOFILE, &old, nullptr), 0);
  // Every connection and byte the flood made it hold is let go.
  EXPECT_TRUE(WaitUntil([&] { return Ask(h_, 0x2406) == 0 && Ask(h_, 0x2407) == 0; }))
      << Ask(h_, 0x2406) << " connections, " << Ask(h_, 0x2407) << " bytes and requests";
  EXPECT_EQ(Ask(h_, 0x2403), 1);
}

TEST_F(HostilePeerTest, StalledFramesAreDroppedWhileOthersAreServed) {
  Request header;
  header.kind = internal::kKindSend;
  header.hwnd = h_;
  header.message = WM_COPYDATA;
  header.has_data = 1;
  header.data_len = 1024;
  const std::string mid_header(reinterpret_cast<const char*>(&header), 10);
  const std::string mid_data =
      std::string(reinterpret_cast<const char*>(&header), sizeof header) + std::string(100, 'd');
  std::vector<int> stalled;
  for (const std::string* part : {&mid_header, &mid_data}) {
    const int fd = RawConnect(peer_.pid());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, part->data(), part->size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(part->size()));
    stalled.push_back(fd);
  }
  EXPECT_EQ(Ask(h_, 0x2403), 1);
  for (int fd : stalled) {
    EXPECT_TRUE(AwaitVerdict(fd).closed);
    close(fd);
  }
  EXPECT_TRUE(WaitUntil([&] { return Ask(h_, 0x2406) == 0 && Ask(h_, 0x2407) == 0; }));
}

// A process that listens on a window socket and then misbehaves; run as this user or, where
// possible, as another account. Its entry names the window kFakeWindow.
class FakeReceiver {
 public:
  enum class Mode { kSwallow, kHalfReply, kCount };
  static constexpr HWND kFakeWindow = 0xF00D;  // below every handle the layer issues

  FakeReceiver(Mode mode, bool other_user) {
    FindWindow(L"FakeWindow", nullptr);  // the layer makes its directory on first use
    const fs::path bound = WindowDir() / "fake.sock";
    fs::remove(bound);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un addr = AddressOf(bound);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return;
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      // The peer credentials a connecting process sees are the ones listen() ran with.
      if ((other_user && !testpeer::BecomeOtherUser()) || listen(listener, 8) != 0) _exit(125);
      if (write(ready[1], "r", 1) != 1) _exit(124);
      _exit(Serve(mode, listener, release[0]));
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char c = 0;
    const bool up = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    close(listener);
    if (!up) return;
    socket_ = WindowDir() / (std::to_string(pid_) + ".sock");
    fs::rename(bound, socket_);
    WriteEntry(kFakeWindow, pid_, "FakeWindow");
  }

  ~FakeReceiver() {
    if (pid_ > 0 && release_ >= 0) Finish();
    fs::remove(WindowDir() / EntryName(kFakeWindow));
    if (!socket_.empty()) fs::remove(socket_);
  }

  bool up() const { return !socket_.empty(); }

  // Lets the receiver go; its exit code (kCount: 0 when no byte reached it).
  int Finish() {
    close(release_);
    release_ = -1;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  static int Serve(Mode mode, int listener, int release) {
    std::vector<int> held;
    std::size_t received = 0;
    for (;;) {
      pollfd fds[2] = {{listener, POLLIN, 0}, {release, POLLIN, 0}};
      if (poll(fds, 2, kBoundMs) <= 0 || fds[1].revents != 0) break;
      const int fd = accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      held.push_back(fd);
      char buf[4096];
      if (mode == Mode::kHalfReply) {
        if (recv(fd, buf, sizeof(Request), MSG_WAITALL) == sizeof(Request)) {
          const char half[8] = {1};
          send(fd, half, sizeof half, MSG_NOSIGNAL);
        }
      } else if (mode == Mode::kCount) {
        pollfd in{fd, POLLIN, 0};
        while (poll(&in, 1, kBoundMs) > 0) {
          const ssize_t n = read(fd, buf, sizeof buf);
          if (n <= 0) break;
          received += static_cast<std::size_t>(n);
        }
      }
    }
    for (int fd : held) close(fd);
    return received == 0 ? 0 : 1;
  }

  pid_t pid_ = -1;
  int release_ = -1;
  fs::path socket_;
};

TEST(WindowIpcSenderTest, ASenderReturnsWithinItsTimeOut) {
  const std::string big(internal::kMaxCopyData, 'b');
  COPYDATASTRUCT cds{0, static_cast<DWORD>(big.size()), big.data()};
  struct Case {
    const char* what;
    FakeReceiver::Mode mode;
    UINT msg;
    LPARAM lparam;
  } cases[] = {
      {"a receiver that never reads a megabyte", FakeReceiver::Mode::kSwallow, WM_COPYDATA,
       reinterpret_cast<LPARAM>(&cds)},
      {"a receiver that stops mid-reply", FakeReceiver::Mode::kHalfReply, 0x2403, 0},
  };
  for (const Case& c : cases) {
    FakeReceiver fake(c.mode, false);
    ASSERT_TRUE(fake.up()) << c.what;
    ASSERT_TRUE(IsWindow(FakeReceiver::kFakeWindow)) << c.what;
    LRESULT result = 7;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeout(FakeReceiver::kFakeWindow, c.msg, 1, c.lparam, SMTO_NORMAL, 300,
                                 &result),
              0)
        << c.what;
    const auto spent = std::chrono::steady_clock::now() - start;
    // Well within the bound even on a loaded machine; without the deadline it never returns.
    EXPECT_LT(spent, std::chrono::milliseconds(kBoundMs / 2)) << c.what;
    EXPECT_EQ(result, 7) << c.what;
  }
}

TEST(WindowIpcSenderTest, AnotherUsersSocketBehindAnEntryGetsNoByte) {
  if (testpeer::OtherUid() == 0) GTEST_SKIP() << "needs root to act as another user";
  FakeReceiver fake(FakeReceiver::Mode::kCount, true);
  ASSERT_TRUE(fake.up());
  const std::string token = "login token=secret";
  COPYDATASTRUCT cds{0, static_cast<DWORD>(token.size()), token.data()};
  EXPECT_EQ(SendMessage(FakeReceiver::kFakeWindow, WM_COPYDATA, 1, reinterpret_cast<LPARAM>(&cds)),
            0);
  EXPECT_FALSE(PostMessage(FakeReceiver::kFakeWindow, 0x2403, 0, 0));
  EXPECT_FALSE(SetForegroundWindow(FakeReceiver::kFakeWindow));
  EXPECT_EQ(fake.Finish(), 0);
}

LRESULT Plain(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProc(hwnd, msg, wp, lp);
}

TEST(WindowDirectoryTest, PlantedFilesAreNeitherFollowedNorTrusted) {
  Peer peer;
  ASSERT_NE(peer.Start(), 0u);
  const fs::path dir = WindowDir();
  const fs::path victim = testenv::Root() / "victim.txt";
  testenv::WriteFile(victim, "keep");

  // A FIFO as an entry would hang a reader that opens it plainly.
  ASSERT_EQ(mkfifo((dir / EntryName(0xBEEF)).c_str(), 0600), 0);
  EXPECT_EQ(FindWindow(L"NoSuchClass", nullptr), 0u);
  EXPECT_FALSE(IsWindow(0xBEEF));

  // A link where a window's entry is rewritten: the link's target stays as it was.
  WNDCLASS wc;
  wc.lpfnWndProc = Plain;
  wc.lpszClassName = L"PlantedTest";
  RegisterClass(&wc);
  const HWND mine = CreateWindowEx(0, L"PlantedTest", L"", WS_POPUP, 0, 0, 10, 10, 0, nullptr);
  ASSERT_NE(mine, 0u);
  fs::create_symlink(victim, dir / (EntryName(mine) + "." + std::to_string(getpid()) + ".tmp"));
  SetWindowText(mine, L"renamed");
  EXPECT_EQ(testenv::ReadFile(victim), "keep");

  // Entries that name the peer's live process: trusted only as regular files of this user.
  WriteEntry(0xF00E, peer.pid(), "Planted");
  EXPECT_EQ(FindWindow(L"Planted", nullptr), 0xF00Eu);
  fs::remove(dir / EntryName(0xF00E));
  WriteEntry(0xF00F, peer.pid(), "Linked");
  fs::rename(dir / EntryName(0xF00F), testenv::Root() / "linked.win");
  fs::create_symlink(testenv::Root() / "linked.win", dir / EntryName(0xF00F));
  EXPECT_EQ(FindWindow(L"Linked", nullptr), 0u);
  if (testpeer::OtherUid() != 0) {
    WriteEntry(0xF010, peer.pid(), "Others");
    ASSERT_TRUE(testpeer::GiveToOtherUser((dir / EntryName(0xF010)).c_str()));
    EXPECT_EQ(FindWindow(L"Others", nullptr), 0u);
  }
  DestroyWindow(mine);
  for (HWND h : {0xBEEFu, 0xF00Fu, 0xF010u}) fs::remove(dir / EntryName(h));
}

TEST(WindowDirectoryTest, HandlesStayUniqueWhenTheDirectoryLosesItsClaims) {
  Peer peer;
  const HWND theirs = peer.Start();
  ASSERT_NE(theirs, 0u);
  WNDCLASS wc;
  wc.lpfnWndProc = Plain;
  wc.lpszClassName = L"HandleTest";
  RegisterClass(&wc);
  const HWND first = CreateWindowEx(0, L"HandleTest", L"", WS_POPUP, 0, 0, 10, 10, 0, nullptr);
  ASSERT_NE(first, 0u);
  // Lose every claim, as when the folder is cleaned while windows live.
  for (const auto& e : fs::directory_iterator(WindowDir())) {
    if (e.path().extension() == ".blk") fs::remove(e.path());
  }
  std::set<HWND> seen = {theirs, peer.child(), first};
  const HWND top = CreateWindowEx(0, L"HandleTest", L"", WS_POPUP, 0, 0, 10, 10, 0, nullptr);
  ASSERT_NE(top, 0u);
  EXPECT_TRUE(seen.insert(top).second);
  // More than one block of handles: the next block is drawn anew, not the one after.
  for (int i = 0; i < 300; ++i) {
    const HWND child = CreateWindowEx(0, L"HandleTest", L"", WS_CHILD, 0, 0, 1, 1, top, nullptr);
    ASSERT_NE(child, 0u);
    EXPECT_TRUE(seen.insert(child).second) << child;
  }
  EXPECT_EQ(FindWindow(L"KelmoriaWindow", nullptr), theirs);
  DestroyWindow(top);
  DestroyWindow(first);
}

}  // namespace
}  // namespace os
