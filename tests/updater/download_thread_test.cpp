// The download thread alone, reporting to a window that only records what it is sent: the
// order of progress, failure and verdict, and a cancel while the body stalls. No drawing, so
// it runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/text_util.h"
#include "fakes/fake_update_service.h"
#include "fakes/test_signer.h"
#include "platform/folders.h"
#include "platform/headless/headless.h"
#include "support/test_env.h"
#include "updater/update_window.h"
#include "updater_test_util.h"

namespace fs = std::filesystem;
using fakes::FileFault;

namespace {

struct Sent {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// A window procedure is a plain function without a test object, so it reaches the running test's
// list through this pointer. It is set only between SetUp and TearDown.
std::vector<Sent>* g_sent = nullptr;

LRESULT RecordProc(os::HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == updater::kMsgDownLoad || msg == updater::kMsgVerdict) {
    g_sent->push_back({msg, wp, lp});
    return 0;
  }
  return os::DefWindowProc(hwnd, msg, wp, lp);
}

class DownloadThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs for each test, but a window class is registered once per process; the static
    // keeps the result for later tests.
    static const bool registered = [] {
      os::WNDCLASS wc;
      wc.lpfnWndProc = &RecordProc;
      wc.lpszClassName = L"KelmDownloadRecorder";
      return os::RegisterClass(&wc) != FALSE;
    }();
    ASSERT_TRUE(registered);
    // Set before the window exists, so that the procedure has a list from its first message on.
    g_sent = &sent_;
    hwnd_ =
        os::CreateWindowEx(0, L"KelmDownloadRecorder", L"", os::WS_POPUP, 0, 0, 10, 10, 0, nullptr);
    ASSERT_NE(hwnd_, 0u);
    bytes_ = fakes::FakeHttpServer::PatternBytes(300 * 1024);
    info_.installer_url = Utf8ToWide(service_.Url("/files/setup.bin"));
    info_.installer_path = os::TempDir() + L"/setup.bin";
    info_.installer_size = std::to_wstring(bytes_.size());
    std::error_code ec;
    // A file left by an earlier test would spoil the checks on whether the installer exists.
    fs::remove(WideToUtf8(info_.installer_path), ec);
    updater_test::WriteSettings(&service_, signer_.PublicKeyBase64());
    // Signs the whole body, so a shortened download cannot match the signature.
    service_.HostFile("/files/setup.bin.sig", signer_.Sign(bytes_));
  }
  void TearDown() override {
    os::DestroyWindow(hwnd_);
    g_sent = nullptr;
  }

  // Runs the thread to its end while this thread serves what it sends.
  void Run(const std::atomic<bool>& cancel) {
    std::atomic<bool> finished{false};
    updater::CDownLoadCallBack receiver(hwnd_);
    updater::CHttpDownLoad reporting(&receiver, &cancel);
    std::thread worker([&] {
      updater::CUpdateDown::DownLoadThread(hwnd_, info_, &reporting, &cancel);
      finished = true;
    });
    // The worker reports to a window of this thread, so messages must be served here while it
    // runs; a plain join would leave them waiting.
    EXPECT_TRUE(os::headless::PumpUntil([&] { return finished.load(); }, 30000));
    worker.join();
    // Picks up what was still queued when the worker set `finished`.
    os::headless::PumpMessages();
  }

  // Turns messages into words and folds a run of progress reports into one, as their number
  // depends on timing. Progress 10, progress 60, a result with lp 1 and a verdict with wp 1 give
  // progress, written, passed.
  std::vector<std::string> Story() const {
    std::vector<std::string> story;
    for (const Sent& s : sent_) {
      if (s.msg == updater::kMsgDownLoad && s.wp == 1) {
        if (story.empty() || story.back() != "progress") story.push_back("progress");
      } else if (s.msg == updater::kMsgDownLoad) {
        story.push_back(s.lp == 1 ? "written" : "failed");
      } else {
        story.push_back(s.wp == 1 ? "passed" : "rejected");
      }
    }
    return story;
  }

  fakes::FakeUpdateService service_{updater_test::kSecret};
  fakes::TestSigner signer_;
  std::string bytes_;
  CClientInfo info_;
  os::HWND hwnd_ = 0;
  std::vector<Sent> sent_;
};

TEST_F(DownloadThreadTest, ReportsInOrder) {
  struct Case {
    const char* name;
    FileFault fault;
    std::vector<std::string> story;
  };
  // A missing file or an unknown length fails before any progress and brings no verdict; a body
  // cut midway brings both a failure and a rejection.
  const Case cases[] = {
      {"whole", FileFault::kNone, {"progress", "written", "passed"}},
      {"cut", FileFault::kCut, {"progress", "failed", "rejected"}},
      {"404", FileFault::kNotFound, {"failed"}},
      {"no length", FileFault::kNoLength, {"failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent_.clear();
    std::error_code ec;
    fs::remove(WideToUtf8(info_.installer_path), ec);
    service_.HostFile("/files/setup.bin", bytes_, c.fault, 100 * 1024);
    const std::atomic<bool> cancel{false};
    Run(cancel);
    EXPECT_EQ(Story(), c.story);
    // Starts below zero so that a first report of 0 counts as rising.
    int last = -1;
    for (const Sent& s : sent_) {
      if (s.msg != updater::kMsgDownLoad || s.wp != 1) continue;
      EXPECT_GT(static_cast<int>(s.lp), last);  // changes only, rising
      last = static_cast<int>(s.lp);
    }
    // The installer stays on disk only after a passed verdict.
    EXPECT_EQ(fs::exists(WideToUtf8(info_.installer_path)), c.story.back() == "passed");
  }
}

TEST_F(DownloadThreadTest, ACancelStopsAStalledBody) {
  service_.HostFile("/files/setup.bin", bytes_, FileFault::kStall, 1000);
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    // Cancels only once the server has stalled, so the cancel meets a transfer already under way.
    if (service_.server().WaitForStall(std::chrono::seconds(30))) cancel = true;
  });
  Run(cancel);
  canceller.join();
  // A cancelled download must end without judging the file, and leave none behind.
  for (const Sent& s : sent_) EXPECT_NE(s.msg, updater::kMsgVerdict);
  EXPECT_FALSE(fs::exists(WideToUtf8(info_.installer_path)));
  // Comes last, so that the worker's end above is owed to the cancel and not to a closed
  // connection.
  service_.server().CutStalled();
}

}  // namespace
