/*
 * Runs the downloader against a fake HTTP server and checks what it reports and what it leaves on
 * disk. A started AsyncDownLoad calls its owner from a worker thread and deletes itself, so the
 * callback is set before Start and the pointer is not used after the end report. An
 * AsyncDownLoadHandle belongs to its owner instead and may be dropped at any stage, even inside a
 * callback. The tests wait on the owner's condition variable and poll only for states that come
 * without a report.
 */
#include "core/async_download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/http_client.h"
#include "core/text_util.h"
#include "fakes/fake_http_server.h"
#include "fakes/loopback.h"
#include "support/test_env.h"

namespace {

using namespace std::chrono_literals;
using fakes::FakeHttpServer;
using fakes::FakeReply;
namespace fs = std::filesystem;

// The owner: records what it was told and when the downloader is done.
class Owner : public IAsyncDownLoadCallback {
 public:
  // Notifying under the lock protects the owner: Wait cannot return, and the test cannot destroy
  // the condition variable, until the lock is released. The lock also makes the fields written
  // here visible to the waiting thread.
  void OnDownLoadFinished(AsyncDownLoad*, const std::wstring& target, int present) override {
    std::lock_guard lock(mutex_);
    target_ = target;
    present_ = present;
    done_ = true;
    thread_ = std::this_thread::get_id();
    cv_.notify_all();
  }
  void OnDownLoadProgress(AsyncDownLoad*, uint64_t done, uint64_t total) override {
    std::lock_guard lock(mutex_);
    last_done_ = done;
    last_total_ = total;
    ++progress_;
  }
  void OnDownLoadError(AsyncDownLoad*, int code) override {
    std::lock_guard lock(mutex_);
    error_ = code;
    done_ = true;
    cv_.notify_all();
  }
  // The predicate also covers a report that came before the wait began. False means that 20
  // seconds passed without an end.
  bool Wait() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 20s, [&] { return done_; });
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::wstring target_;
  // Stays -1 until a finish is reported, then 0 for a file that was fetched and 1 for one that was
  // already there.
  int present_ = -1;
  int error_ = 0;
  int progress_ = 0;
  uint64_t last_done_ = 0;
  uint64_t last_total_ = 0;
  std::thread::id thread_;
};

std::wstring Utf8Url(const std::string& url) { return Utf8ToWide(url); }

FakeReply Body(std::string body) {
  FakeReply reply;
  reply.body = std::move(body);
  reply.content_type = "application/octet-stream";
  return reply;
}

// Polls `done` with a generous bound; for states a worker reaches without telling.
bool WaitUntil(const std::function<bool()>& done) {
  // The steady clock does not jump when the system time is changed.
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class AsyncDownLoadTest : public ::testing::Test {
 protected:
  // Runs once for the suite, before a test can start a worker.
  static void SetUpTestSuite() { ASSERT_TRUE(HttpGlobalInit()); }
  // The table tests call this again for each case, to get an empty folder that earlier files
  // cannot spoil.
  void SetUp() override { dir_ = testenv::MakeDir("dl"); }
  // The slash at the end matters: the file name is simply appended, as the expected target in the
  // first test shows.
  std::wstring Folder() const { return dir_.wstring() + L"/"; }
  // Counts whatever is in the folder, so a partial file under some other name is noticed too.
  size_t Entries() const {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  FakeHttpServer http_;
  fs::path dir_;
};

TEST_F(AsyncDownLoadTest, DownloadsUnderTheUrlsFileNameWithoutTheQuery) {
  // 102405 bytes, five more than a multiple of 1024, so the content does not end on a round block.
  std::string content = FakeHttpServer::PatternBytes(100 * 1024 + 5);
  http_.SetReply("/files/setup.bin", Body(content));
  Owner owner;
  auto* downloader = new AsyncDownLoad(  // NOLINT: it deletes itself
      Utf8Url(http_.Url("/files/setup.bin?ver=2")), Folder(), nullptr);
  downloader->SetCallback(&owner);
  downloader->Start();
  ASSERT_TRUE(owner.Wait());
  EXPECT_EQ(owner.error_, 0);
  EXPECT_EQ(owner.present_, 0);
  EXPECT_EQ(owner.target_, Folder() + L"setup.bin");
  EXPECT_TRUE(testenv::ReadFile(dir_ / "setup.bin") == content);
  EXPECT_GT(owner.progress_, 0);
  // The last progress report must cover the whole body.
  EXPECT_EQ(owner.last_done_, content.size());
  EXPECT_EQ(owner.last_total_, content.size());
  EXPECT_NE(owner.thread_, std::this_thread::get_id());
  EXPECT_EQ(http_.Requests().at(0).Header("User-Agent"), "MyDownLoad");
}

TEST_F(AsyncDownLoadTest, ATargetThatExistsIsReportedAtOnceWithoutARequest) {
  testenv::WriteFile(dir_ / "setup.bin", "old");
  Owner owner;
  // On the stack, unlike the other downloaders: when the target exists, Start reports it and
  // returns without a worker, and the object does not delete itself.
  AsyncDownLoad downloader(Utf8Url(http_.Url("/files/setup.bin")), Folder(), nullptr);
  downloader.SetCallback(&owner);
  downloader.Start();
  EXPECT_TRUE(owner.done_);  // on this thread, before Start returned
  EXPECT_EQ(owner.present_, 1);
  EXPECT_EQ(owner.thread_, std::this_thread::get_id());
  EXPECT_EQ(http_.RequestCount(), 0u);
  EXPECT_EQ(testenv::ReadFile(dir_ / "setup.bin"), "old");
}

TEST_F(AsyncDownLoadTest, FailuresReportTheirCodeAndLeaveNoFile) {
  FakeReply missing = Body("<html>no</html>");
  missing.status = 404;
  // A chunked reply carries no Content-Length, and the downloader refuses it for that.
  FakeReply chunked = Body("no length here");
  chunked.chunked = true;
  FakeReply cut = Body(std::string(50000, 'x'));
  // The reply is for 50000 bytes, but the connection ends after 20000.
  cut.cut_after = 20000;
  FakeReply empty = Body("");
  FakeReply redirected = Body("");
  redirected.status = 302;
  // The redirect is followed, so this case ends well with the body of /ok.bin.
  redirected.headers.emplace_back("Location", "/ok.bin");
  http_.SetReply("/ok.bin", Body("fine"));

  // Nobody listens on this port, so connecting fails at once.
  std::string refused =
      "http://127.0.0.1:" + std::to_string(fakes::ClosedLoopbackPort()) + "/a.bin";

  const struct {
    const char* path;
    FakeReply reply;
    int code;
  } cases[] = {
      {"/missing.bin", missing, kDownLoadBadStatus}, {"/chunked.bin", chunked, kDownLoadNoLength},
      {"/cut.bin", cut, kDownLoadTruncated},         {"/empty.bin", empty, kDownLoadTruncated},
      {"/moved.bin", redirected, kDownLoadOk},       {nullptr, {}, kDownLoadConnectFailed},
  };
  for (const auto& c : cases) {
    SetUp();
    std::string url = refused;
    if (c.path) {
      http_.SetReply(c.path, c.reply);
      url = http_.Url(c.path);
    }
    Owner owner;
    // The given name replaces the one from the URL. With nullptr, as in the other tests, the URL's
    // file name is used.
    auto* downloader = new AsyncDownLoad(Utf8Url(url), Folder(), L"target.bin");  // NOLINT
    downloader->SetCallback(&owner);
    downloader->Start();
    ASSERT_TRUE(owner.Wait()) << url;
    // A success does not call OnDownLoadError, so error_ keeps its initial 0, and kDownLoadOk has
    // to equal that.
    EXPECT_EQ(owner.error_, c.code) << url;
    EXPECT_EQ(Entries(), c.code == kDownLoadOk ? 1u : 0u) << url;
  }
}

TEST_F(AsyncDownLoadTest, CancelAbortsAStalledTransferAndRemovesThePartialFile) {
  FakeReply stalled = Body(std::string(100000, 'x'));
  stalled.stall_after = 30000;
  http_.SetReply("/slow.bin", stalled);
  Owner owner;
  auto* downloader =
      new AsyncDownLoad(Utf8Url(http_.Url("/slow.bin")), Folder(), nullptr);  // NOLINT
  downloader->SetCallback(&owner);
  downloader->Start();
  // Without this wait the cancel could come before any of the body was sent, and no partial file
  // would be put to the test.
  ASSERT_TRUE(http_.WaitForStall(20s));
  // The pointer is still good here because the server holds back the other 70000 bytes, so the
  // transfer cannot have ended by itself.
  downloader->Cancel();
  ASSERT_TRUE(owner.Wait());
  EXPECT_EQ(owner.error_, kDownLoadAborted);
  EXPECT_EQ(Entries(), 0u);
}

// An owner holding its download through a handle, which it may drop inside a callback.
class HandleOwner : public IAsyncDownLoadCallback {
 public:
  enum class DropAt { kNever, kFirstProgress, kFinish };

  explicit HandleOwner(DropAt drop) : drop_(drop) {}
  void OnDownLoadFinished(AsyncDownLoad*, const std::wstring&, int) override {
    Told(drop_ == DropAt::kFinish);
  }
  void OnDownLoadProgress(AsyncDownLoad*, uint64_t, uint64_t) override {
    ++progress_;
    if (drop_ == DropAt::kFirstProgress && !dropped_) {
      // The reset comes before the flag. Once dropped_ is true the test thread resets handle_ as
      // well, and the two must not do so at the same time.
      handle_.reset();
      dropped_ = true;  // the last thing touched: the test may destroy this owner now
    }
  }
  void OnDownLoadError(AsyncDownLoad*, int) override { Told(drop_ == DropAt::kFinish); }

  // Shared by both end reports. The handle is dropped before ended_ is set, because the test
  // touches handle_ as soon as WaitEnd returns.
  void Told(bool drop) {
    ++ends_;
    if (drop) handle_.reset();  // on the worker, inside the callback
    std::lock_guard lock(mutex_);
    ended_ = true;
    cv_.notify_all();
  }
  bool WaitEnd() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 20s, [&] { return ended_; });
  }

  const DropAt drop_;
  // Used by both threads without the mutex. What keeps them apart is the order: the worker resets
  // it before it sets dropped_ or ended_, and the test waits for that flag first.
  std::unique_ptr<AsyncDownLoadHandle> handle_;
  // Atomic because the test thread reads the counters while the worker may be writing them.
  std::atomic<int> progress_{0};
  std::atomic<int> ends_{0};
  std::atomic<bool> dropped_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ended_ = false;
};

// The owner lets go of its download at every stage of a transfer: afterwards nothing calls
// it, nothing is left on disk, and ThreadSanitizer sees no race.
TEST_F(AsyncDownLoadTest, AHandleDroppedAtAnyStageStopsTheTransferAndItsCallbacks) {
  FakeReply stalled = Body(std::string(100000, 'x'));
  stalled.stall_after = 30000;
  using DropAt = HandleOwner::DropAt;
  // The moment at which the handle goes. The first three are dropped by the test thread, the last
  // two by the worker inside a callback.
  enum class Stage { kBeforeStart, kJustStarted, kStalledBody, kInsideProgress, kInsideEnd };
  const struct {
    const char* what;
    Stage stage;
    const char* path;
    DropAt drop;
  } cases[] = {
      {"never started", Stage::kBeforeStart, "/slow.bin", DropAt::kNever},
      {"at once after the start", Stage::kJustStarted, "/slow.bin", DropAt::kNever},
      {"in a stalled body", Stage::kStalledBody, "/slow.bin", DropAt::kNever},
      {"inside the first progress report", Stage::kInsideProgress, "/slow.bin",
       DropAt::kFirstProgress},
      {"inside the final report", Stage::kInsideEnd, "/whole.bin", DropAt::kFinish},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    FakeHttpServer http;  // a cut stall stays cut: one server per case
    http.SetReply("/slow.bin", stalled);
    http.SetReply("/whole.bin", Body(std::string(50000, 'y')));
    auto owner = std::make_unique<HandleOwner>(c.drop);
    owner->handle_ = std::make_unique<AsyncDownLoadHandle>(Utf8Url(http.Url(c.path)), Folder(),
                                                           nullptr, owner.get());
    // Without a start there is no worker, so this case expects no end report and an empty folder.
    if (c.stage != Stage::kBeforeStart) owner->handle_->Start();
    if (c.stage == Stage::kStalledBody) {
      ASSERT_TRUE(http.WaitForStall(20s));
      // The server's stall only shows that bytes were sent. A progress report shows that the
      // worker has received some.
      ASSERT_TRUE(WaitUntil([&] { return owner->progress_ > 0; }));
    }
    if (c.stage == Stage::kInsideProgress) {
      ASSERT_TRUE(WaitUntil([&] { return owner->dropped_.load(); }));
    }
    if (c.stage == Stage::kInsideEnd) {
      ASSERT_TRUE(owner->WaitEnd());
      EXPECT_EQ(owner->ends_, 1);
    }
    // Whatever the worker still does now reports to a destroyed owner, which ASan and
    // TSan would see.
    owner->handle_.reset();
    // Read after the handle is gone and before the owner is destroyed: from here on the count must
    // not change.
    const int ends = owner->ends_;
    owner.reset();
    // Frees a worker that may still sit in the stalled body. It happens after the owner's end, so
    // that a late callback would hit freed memory and be seen.
    http.CutStalled();
    if (c.stage == Stage::kInsideEnd) {
      EXPECT_EQ(ends, 1);
    } else {
      // Dropping the handle is silent, unlike Cancel, which ends with a kDownLoadAborted report.
      EXPECT_EQ(ends, 0);
      // A handle dropped on the worker lets the worker end the transfer by itself.
      EXPECT_TRUE(WaitUntil([&] { return Entries() == 0; }));
    }
  }
}

TEST(UrlPartsTest, SplitsHostPathAndFileName) {
  // The file name is what follows the last slash of the whole URL, up to a question mark. The
  // slash inside the query counts, so "1/2" leaves "2".
  UrlParts parts(L"http://host.example:8080/dir/name.exe?x=1/2");
  EXPECT_EQ(parts.host, L"host.example:8080");
  EXPECT_EQ(parts.path, L"/dir/name.exe?x=1/2");
  EXPECT_EQ(parts.file_name, L"2");
  UrlParts plain(L"http://host/dir/name.exe?x=1");
  EXPECT_EQ(plain.file_name, L"name.exe");
  // With no slash after the host there is nothing to split at, and the parts stay empty.
  UrlParts bare(L"http://host");
  EXPECT_EQ(bare.host, L"");
  EXPECT_EQ(bare.file_name, L"");
}

}  // namespace
