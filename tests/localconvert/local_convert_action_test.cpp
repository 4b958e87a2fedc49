// PDF to Word through the library's exports: several jobs under the "workcount" limit, pause,
// resume, removal, stop, the protection retry and the events the host receives.
#include "localconvert/local_convert_action.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "localconvert/pdf_convert_factory.h"
#include "localconvert/pdf_samples.h"
#include "localconvert/travinex.h"
#include "localconvert/travinex_manager.h"
#include "p2w_host.h"
#include "platform/folders.h"
#include "platform/text_codec.h"
#include "platform/tick.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// The scheduler reads its settings when the library starts: written before any test runs.
class WorkcountTwo : public ::testing::Environment {
 public:
  void SetUp() override {
    const fs::path folder = fs::path(os::WideToUtf8(os::AppDataDir())) / "KelmPdfToWord";
    testenv::WriteFile(folder / "config.ini", "[config]\nworkcount=2\ntimeout=5000\n");
  }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new WorkcountTwo);

std::wstring W(const fs::path& path) { return os::Utf8ToWide(path.string()); }

// The password-removal callback of the host, standing in for the helper program.
enum class Removal { kWritePlain, kWriteNothing, kWriteProtected };
std::atomic<Removal> g_removal{Removal::kWritePlain};
std::mutex g_removal_mutex;
fs::path g_plain_source;  // what kWritePlain writes
struct RemovalCall {
  fs::path copy;
  fs::path target;
  std::wstring password;
  bool copy_existed;
  unsigned folder_mode;
};
std::vector<RemovalCall> g_removal_calls;
std::function<void()> g_removal_hook;

void RemovePassword(const wchar_t* source, const wchar_t* password, const wchar_t* target) {
  const fs::path copy = os::WideToUtf8(source);
  const fs::path out = os::WideToUtf8(target);
  struct stat st {};
  stat(copy.parent_path().c_str(), &st);
  std::function<void()> hook;
  {
    std::lock_guard lock(g_removal_mutex);
    g_removal_calls.push_back({copy, out, password, fs::exists(copy), st.st_mode & 0777u});
    hook = g_removal_hook;
  }
  if (hook) hook();
  std::error_code error;
  switch (g_removal.load()) {
    case Removal::kWritePlain:
      fs::copy_file(g_plain_source, out, fs::copy_options::overwrite_existing, error);
      break;
    case Removal::kWriteProtected:
      fs::copy_file(copy, out, fs::copy_options::overwrite_existing, error);
      break;
    case Removal::kWriteNothing:
      break;
  }
}

int g_users[16];
void* User(int i) { return &g_users[i]; }

class PdfToWordTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(testenv::MakeDir("p2w"));
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("doc" + std::to_string(i) + ".pdf"), 6, i));
    }
    ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("long.pdf"), 40, 7));
    ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("long2.pdf"), 40, 8));
    ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("plain.pdf"), 3, 9));
    ASSERT_TRUE(pdfsamples::MakeDamagedPdf(Path("damaged.pdf")));
    fs::create_directories(*dir_ / "one");
    fs::create_directories(*dir_ / "two");
    ASSERT_TRUE(pdfsamples::EncryptPdf(Path("plain.pdf"), Path("one/locked.pdf"), "pw", "owner",
                                       true, true));
    ASSERT_TRUE(pdfsamples::EncryptPdf(Path("plain.pdf"), Path("two/locked.pdf"), "pw", "owner",
                                       true, true));
    g_plain_source = Path("plain.pdf");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    P2WHost::Instance().Clear();
    {
      std::lock_guard lock(g_removal_mutex);
      g_removal_calls.clear();
      g_removal_hook = nullptr;
    }
    g_removal = Removal::kWritePlain;
    ASSERT_TRUE(Travinex_Init(&P2WHost::Progress, &RemovePassword));
    out_ = testenv::MakeDir("out");
  }
  void TearDown() override {
    P2WHost::Instance().Release();
    Travinex_CleanUp();
    // Clean-up returns once the last cancelled runner, the dispatcher and the watchdog ended.
    EXPECT_EQ(CPdfConvertFactory::LiveThreadCount(), 0);
  }

  static std::string Path(const std::string& name) { return (*dir_ / name).string(); }
  std::wstring Target(const std::string& name) const { return W(out_ / name); }
  // The scheduler of the library's current state.
  static CPdfConvertFactory& Factory() { return travinex::GetSDKInstance()->job_list()->factory(); }
  static int JobOf(const std::string& name) { return Factory().FindId(W(*dir_ / name)); }

  void Add(const std::string& source, const std::string& target, void* user,
           LOCAL_CONVERT_TYPE kind = LOCAL_CONVERT_DOCX, const std::wstring& password = L"") {
    Travinex_AddConvertPDFToWord(W(*dir_ / source).c_str(), password.c_str(),
                                 Target(target).c_str(), kind, 0, 0, 0, 0.01, user);
  }
  static bool WaitEnd(void* user) {
    return P2WHost::Instance().WaitFor(TRAVINEX_EVENT_P2W_END, user);
  }
  static std::vector<P2WEvent> EndsOf(void* user) {
    std::vector<P2WEvent> ends;
    for (const auto& e : P2WHost::Instance().Of(user)) {
      if (e.event == TRAVINEX_EVENT_P2W_END) ends.push_back(e);
    }
    return ends;
  }
  // Holds the user's runner in its next progress event, pauses the job, lets the runner go:
  // it then waits in the progress event after.
  static void PauseWhileConverting(void* user) {
    P2WHost& host = P2WHost::Instance();
    host.HoldNextProgress(user);
    ASSERT_TRUE(host.WaitHeld());
    Travinex_SetStatusPDFToWord(STATUS_P2W_PAUSE, user);
    host.Release();
  }
  // The events of one job: first the report of its own add, then from its runner progress
  // and one end. Report passes of later adds (on this thread) may repeat them in between.
  static void ExpectConverted(void* user, const fs::path& target) {
    const auto all = P2WHost::Instance().Of(user);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().event, TRAVINEX_EVENT_P2W_REPORT);
    EXPECT_EQ(all.front().code, PDF_CONVERT_PENDING);
    EXPECT_EQ(all.front().text, L"");
    std::vector<P2WEvent> events;
    for (const auto& e : all) {
      if (e.thread != std::this_thread::get_id()) events.push_back(e);
    }
    ASSERT_FALSE(events.empty());
    double last_percent = 0;
    int progress = 0;
    for (const auto& e : events) {
      if (e.event != TRAVINEX_EVENT_P2W_PROGRESS) continue;
      ++progress;
      EXPECT_EQ(e.code, PDF_CONVERT_PENDING);
      const double percent = std::stod(e.text);
      EXPECT_GE(percent, last_percent);
      EXPECT_LE(percent, 100.0);
      last_percent = percent;
    }
    EXPECT_GT(progress, 0);
    EXPECT_DOUBLE_EQ(last_percent, 100.0);
    const auto& end = events.back();
    EXPECT_EQ(end.event, TRAVINEX_EVENT_P2W_END);
    EXPECT_EQ(end.code, PDF_CONVERT_OK);
    EXPECT_EQ(end.end_state, kWorkDone);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const P2WEvent& e) { return e.event == TRAVINEX_EVENT_P2W_END; }),
              1);
    EXPECT_GT(fs::file_size(target), 0u);
  }

  static fs::path* dir_;
  fs::path out_;
};
fs::path* PdfToWordTest::dir_ = nullptr;

TEST(PercentTextTest, WritesTheDoubleAsAWideStreamDoes) {
  EXPECT_EQ(PercentText(1, 2), L"50");
  EXPECT_EQ(PercentText(1, 3), L"33.3333");
  EXPECT_EQ(PercentText(3, 3), L"100");
  EXPECT_EQ(PercentText(2, 3), L"66.6667");
}

TEST_F(PdfToWordTest, ConvertsSeveralAtOnceNeverMoreThanWorkcount) {
  ASSERT_EQ(Factory().settings().workcount, 2);
  const LOCAL_CONVERT_TYPE kinds[] = {LOCAL_CONVERT_DOCX, LOCAL_CONVERT_RTF, LOCAL_CONVERT_DOC,
                                      LOCAL_CONVERT_DOCX};
  const char* const names[] = {"0.docx", "1.rtf", "2.doc", "3.docx"};
  const int peak_before = Factory().peak_running_count();
  for (int i = 0; i < 4; ++i) {
    const size_t before = P2WHost::Instance().All().size();
    Add("doc" + std::to_string(i) + ".pdf", names[i], User(i), kinds[i]);
    // Event 0 for the new job arrives on this thread before the add returns.
    const auto all = P2WHost::Instance().All();
    bool reported = false;
    for (size_t k = before; k < all.size(); ++k) {
      if (all[k].thread == std::this_thread::get_id() && all[k].user == User(i)) {
        reported = all[k].event == TRAVINEX_EVENT_P2W_REPORT;
      }
    }
    EXPECT_TRUE(reported) << i;
  }
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(WaitEnd(User(i))) << i;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ExpectConverted(User(i), out_ / names[i]);
  }
  EXPECT_LE(Factory().peak_running_count(), 2);
  EXPECT_GE(Factory().peak_running_count(), std::max(peak_before, 1));
  // Counted from the host's side too: a job runs from its first progress to its end.
  int running = 0;
  int most = 0;
  std::map<void*, bool> started;
  for (const auto& e : P2WHost::Instance().All()) {
    if (e.thread == std::this_thread::get_id()) continue;  // reports of an add
    if (e.event == TRAVINEX_EVENT_P2W_PROGRESS && !started[e.user]) {
      started[e.user] = true;
      most = std::max(most, ++running);
    } else if (e.event == TRAVINEX_EVENT_P2W_END) {
      --running;
    }
  }
  EXPECT_LE(most, 2);
}

TEST_F(PdfToWordTest, EveryAddReportsEveryJobInOrderAndADoneJobIsOnlyReReported) {
  Add("doc0.pdf", "a.docx", User(0));
  ASSERT_TRUE(WaitEnd(User(0)));
  P2WHost::Instance().Clear();
  Add("doc1.pdf", "b.docx", User(1));
  // The pass of the second add, on this thread: the done job's report, progress and end,
  // then the new job's report.
  std::vector<P2WEvent> pass;
  for (const auto& e : P2WHost::Instance().All()) {
    if (e.thread == std::this_thread::get_id()) pass.push_back(e);
  }
  ASSERT_EQ(pass.size(), 4u);
  EXPECT_EQ(pass[0].user, User(0));
  EXPECT_EQ(pass[0].event, TRAVINEX_EVENT_P2W_REPORT);
  EXPECT_EQ(pass[1].event, TRAVINEX_EVENT_P2W_PROGRESS);
  EXPECT_EQ(pass[2].event, TRAVINEX_EVENT_P2W_END);
  EXPECT_EQ(pass[2].code, PDF_CONVERT_OK);
  EXPECT_EQ(pass[2].end_state, kWorkDone);
  EXPECT_EQ(pass[3].user, User(1));
  EXPECT_EQ(pass[3].event, TRAVINEX_EVENT_P2W_REPORT);
  ASSERT_TRUE(WaitEnd(User(1)));

  // Adding a done job's user again converts nothing more: the pass reports it once more.
  const auto before = EndsOf(User(0)).size();
  Add("doc0.pdf", "a.docx", User(0));
  EXPECT_EQ(EndsOf(User(0)).size(), before + 1);
  EXPECT_EQ(Factory().WorkState(JobOf("doc0.pdf"), LOCAL_CONVERT_DOCX), kWorkDone);
}

TEST_F(PdfToWordTest, RefusedRequests) {
  // A missing source: a failure end.
  Add("missing.pdf", "m.docx", User(0));
  ASSERT_TRUE(WaitEnd(User(0)));
  EXPECT_EQ(EndsOf(User(0)).back().code, PDF_CONVERT_P2W_FAILED);
  // A second registration for a source that has a job: a failure end instead of silence.
  Add("doc0.pdf", "a.docx", User(1));
  Add("doc0.pdf", "again.docx", User(2));
  const auto ends = EndsOf(User(2));
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].code, PDF_CONVERT_P2W_FAILED);
  EXPECT_EQ(ends[0].end_state, kWorkFailed);
  ASSERT_TRUE(WaitEnd(User(1)));
  EXPECT_FALSE(fs::exists(out_ / "again.docx"));
  // A document the component cannot read fails.
  Add("damaged.pdf", "d.docx", User(3));
  ASSERT_TRUE(WaitEnd(User(3)));
  EXPECT_EQ(EndsOf(User(3)).back().code, PDF_CONVERT_P2W_FAILED);
  EXPECT_EQ(EndsOf(User(3)).back().end_state, kWorkFailed);
  // Status commands that do nothing.
  Travinex_SetStatusPDFToWord(static_cast<STATUS_P2W_TYPE>(2), User(1));
  Travinex_SetStatusPDFToWord(STATUS_P2W_PAUSE, User(9));
  EXPECT_TRUE(P2WHost::Instance().Of(User(9)).empty());
}

// Sources that exist but are no regular file: the add returns at once on the caller's thread,
// and the failure end comes from the library's own thread.
TEST_F(PdfToWordTest, AFifoOrAFolderSourceFailsOnTheLibrarysThread) {
  const fs::path fifo = out_ / "fifo.pdf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = out_ / "folder.pdf";
  fs::create_directory(folder);
  const fs::path sources[] = {fifo, folder};
  for (size_t i = 0; i < std::size(sources); ++i) {
    SCOPED_TRACE(sources[i]);
    void* user = User(static_cast<int>(10 + i));
    Travinex_AddConvertPDFToWord(os::Utf8ToWide(sources[i].string()).c_str(), L"",
                                 os::Utf8ToWide((out_ / "x.docx").string()).c_str(),
                                 LOCAL_CONVERT_DOCX, 0, 0, 0, 0.01, user);
    ASSERT_TRUE(WaitEnd(user));
    const auto ends = EndsOf(user);
    EXPECT_EQ(ends.back().code, PDF_CONVERT_P2W_FAILED);
    EXPECT_EQ(ends.back().end_state, kWorkFailed);
    EXPECT_NE(ends.back().thread, std::this_thread::get_id());
    Travinex_SetStatusPDFToWord(STATUS_P2W_REMOVE, user);
  }
  EXPECT_FALSE(fs::exists(out_ / "x.docx"));
}

// The add never reads its source on the host's thread, however large: a few bytes at most
// (a settings file, say), while the library's own thread finds out that the file is no PDF.
TEST_F(PdfToWordTest, TheAddLeavesALargeSourceToTheLibrarysThread) {
  constexpr uint64_t kSize = uint64_t{64} << 20;
  const std::pair<const char*, const char*> sources[] = {{"zeros.pdf", ""},
                                                         {"header-only.pdf", "%PDF-1.4\n"}};
  for (size_t i = 0; i < std::size(sources); ++i) {
    SCOPED_TRACE(sources[i].first);
    const fs::path source = out_ / sources[i].first;
    testenv::MakeSparseFile(source, sources[i].second, kSize, "");
    void* user = User(static_cast<int>(12 + i));
    const uint64_t before = testenv::ThreadBytesRead();
    Travinex_AddConvertPDFToWord(W(source).c_str(), L"", Target("large.docx").c_str(),
                                 LOCAL_CONVERT_DOCX, 0, 0, 0, 0.01, user);
    EXPECT_LT(testenv::ThreadBytesRead() - before, uint64_t{256} << 10);
    ASSERT_TRUE(WaitEnd(user));
    const auto ends = EndsOf(user);
    EXPECT_EQ(ends.back().code, PDF_CONVERT_P2W_FAILED);
    EXPECT_NE(ends.back().thread, std::this_thread::get_id());
    Travinex_SetStatusPDFToWord(STATUS_P2W_REMOVE, user);
  }
  EXPECT_FALSE(fs::exists(out_ / "large.docx"));
}

TEST_F(PdfToWordTest, PauseResumeAndRemoveWhilePaused) {
  Add("long.pdf", "long.docx", User(0));
  Add("long2.pdf", "long2.docx", User(1));
  Add("doc0.pdf", "short.docx", User(2));

  // Pausing a converting job gives its slot to the waiting one.
  PauseWhileConverting(User(0));
  EXPECT_EQ(Factory().WorkState(JobOf("long.pdf"), LOCAL_CONVERT_DOCX), kWorkPaused);
  PauseWhileConverting(User(1));
  ASSERT_TRUE(WaitEnd(User(2)));
  EXPECT_TRUE(EndsOf(User(0)).empty());
  EXPECT_TRUE(EndsOf(User(1)).empty());

  // Removing a paused job: its runner meets the removal and no end event ever comes.
  Travinex_SetStatusPDFToWord(STATUS_P2W_REMOVE, User(1));
  EXPECT_EQ(JobOf("long2.pdf"), -1);

  // Resuming through the status export; the job finishes.
  Travinex_SetStatusPDFToWord(STATUS_P2W_START, User(0));
  ASSERT_TRUE(WaitEnd(User(0)));
  ExpectConverted(User(0), out_ / "long.docx");
  EXPECT_TRUE(EndsOf(User(1)).empty());
  EXPECT_FALSE(fs::exists(out_ / "long2.docx"));
}

TEST_F(PdfToWordTest, AddingAPausedJobAgainResumesIt) {
  Add("long.pdf", "long.docx", User(0));
  PauseWhileConverting(User(0));
  Add("long.pdf", "long.docx", User(0));
  ASSERT_TRUE(WaitEnd(User(0)));
  ExpectConverted(User(0), out_ / "long.docx");
}

TEST_F(PdfToWordTest, AnAddOfAnotherKindLeavesPauseOnTheConvertingWork) {
  Add("long.pdf", "long.docx", User(0), LOCAL_CONVERT_DOCX);
  P2WHost::Instance().HoldNextProgress(User(0));
  ASSERT_TRUE(P2WHost::Instance().WaitHeld());
  P2WHost::Instance().Release();
  Add("doc0.pdf", "short.rtf", User(1), LOCAL_CONVERT_RTF);
  PauseWhileConverting(User(0));
  EXPECT_EQ(Factory().WorkState(JobOf("long.pdf"), LOCAL_CONVERT_DOCX), kWorkPaused);
  EXPECT_EQ(Factory().WorkState(JobOf("long.pdf"), LOCAL_CONVERT_RTF), kWorkIdle);
  Travinex_SetStatusPDFToWord(STATUS_P2W_START, User(0));
  ASSERT_TRUE(WaitEnd(User(0)));
  ASSERT_TRUE(WaitEnd(User(1)));
  EXPECT_EQ(EndsOf(User(0)).back().code, PDF_CONVERT_OK);
  EXPECT_TRUE(fs::exists(out_ / "long.docx"));
}

TEST_F(PdfToWordTest, RemovingAConvertingJobSendsNoEnd) {
  Add("long.pdf", "long.docx", User(0));
  P2WHost::Instance().HoldNextProgress(User(0));
  ASSERT_TRUE(P2WHost::Instance().WaitHeld());
  P2WHost::Instance().Release();
  Travinex_SetStatusPDFToWord(STATUS_P2W_REMOVE, User(0));
  // The slot comes back when the cancelled runner ends; a second job proves it.
  Add("doc0.pdf", "a.docx", User(1));
  Add("doc1.pdf", "b.docx", User(2));
  ASSERT_TRUE(WaitEnd(User(1)));
  ASSERT_TRUE(WaitEnd(User(2)));
  EXPECT_TRUE(EndsOf(User(0)).empty());
}

TEST_F(PdfToWordTest, AStoppedConversionFails) {
  Add("long.pdf", "long.docx", User(0));
  // A new range while it converts stops the conversion at its next progress event.
  std::atomic<bool> applied{false};
  const int job = JobOf("long.pdf");
  P2WHost::Instance().ActAtNextProgress(User(0),
                                        [&] { applied = Factory().ApplyPageRange(job, 2, 3); });
  ASSERT_TRUE(WaitEnd(User(0)));
  EXPECT_TRUE(applied);
  const auto ends = EndsOf(User(0));
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].code, PDF_CONVERT_P2W_FAILED);
  EXPECT_EQ(ends[0].end_state, kWorkFailed);
  EXPECT_FALSE(fs::exists(out_ / "long.docx"));
  // A failed job is queued again by the next start and converts the new range.
  Travinex_SetStatusPDFToWord(STATUS_P2W_START, User(0));
  ASSERT_TRUE(P2WHost::Instance().WaitFor(TRAVINEX_EVENT_P2W_END, User(0), 2));
  EXPECT_EQ(EndsOf(User(0)).back().code, PDF_CONVERT_OK);
  EXPECT_TRUE(fs::exists(out_ / "long.docx"));
}

TEST_F(PdfToWordTest, ProtectedDocumentsConvertThroughAnUnprotectedCopy) {
  // Two sources of the same name at once: each run has its own private folder.
  Add("one/locked.pdf", "one.docx", User(0));
  Add("two/locked.pdf", "two.docx", User(1));
  ASSERT_TRUE(WaitEnd(User(0)));
  ASSERT_TRUE(WaitEnd(User(1)));
  ExpectConverted(User(0), out_ / "one.docx");
  ExpectConverted(User(1), out_ / "two.docx");
  std::lock_guard lock(g_removal_mutex);
  ASSERT_EQ(g_removal_calls.size(), 2u);
  EXPECT_NE(g_removal_calls[0].copy, g_removal_calls[1].copy);
  const fs::path temp = os::WideToUtf8(os::TempDir());
  for (const auto& call : g_removal_calls) {
    EXPECT_TRUE(call.copy_existed);
    EXPECT_EQ(call.copy.filename(), "locked.pdf");
    EXPECT_EQ(call.target.filename(), "locked.pdf");
    EXPECT_EQ(call.target.parent_path().filename(), "tmp");
    EXPECT_EQ(call.target.parent_path().parent_path(), call.copy.parent_path());
    EXPECT_EQ(call.copy.parent_path().parent_path(), temp / "KelmPdfToWord");
    EXPECT_EQ(call.folder_mode, 0700u);
    EXPECT_EQ(call.password, L"");
    // Both temporary copies and their folder are gone once the run has ended.
    EXPECT_FALSE(fs::exists(call.copy.parent_path()));
  }
}

TEST_F(PdfToWordTest, ProtectionRetryFailures) {
  struct Case {
    Removal removal;
    bool callback;
    size_t calls;
  } cases[] = {
      {Removal::kWriteNothing, true, 1},    // no unprotected file: fails at once
      {Removal::kWriteProtected, true, 1},  // still protected: the retry happens only once
      {Removal::kWritePlain, false, 0},     // no callback given
  };
  int user = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(user);
    {
      std::lock_guard lock(g_removal_mutex);
      g_removal_calls.clear();
    }
    g_removal = c.removal;
    Travinex_Init(&P2WHost::Progress, c.callback ? &RemovePassword : nullptr);
    Add("one/locked.pdf", "locked" + std::to_string(user) + ".docx", User(user));
    ASSERT_TRUE(WaitEnd(User(user)));
    EXPECT_EQ(EndsOf(User(user)).back().code, PDF_CONVERT_P2W_FAILED);
    Travinex_SetStatusPDFToWord(STATUS_P2W_REMOVE, User(user));
    std::lock_guard lock(g_removal_mutex);
    EXPECT_EQ(g_removal_calls.size(), c.calls);
    for (const auto& call : g_removal_calls) EXPECT_FALSE(fs::exists(call.copy.parent_path()));
    ++user;
  }
}

TEST_F(PdfToWordTest, ASlowPasswordRemovalStallsNoOtherConversion) {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool other_done = false;
  {
    std::lock_guard lock(g_removal_mutex);
    g_removal_hook = [&] {
      std::unique_lock wait(mutex);
      entered = true;
      changed.notify_all();
      // Holds on until another job has converted and reported its end.
      changed.wait_for(wait, std::chrono::seconds(120), [&] { return other_done; });
    };
  }
  Add("one/locked.pdf", "locked.docx", User(0));
  {
    std::unique_lock wait(mutex);
    ASSERT_TRUE(changed.wait_for(wait, std::chrono::seconds(120), [&] { return entered; }));
  }
  // Adding and converting go on while the callback waits.
  Add("doc0.pdf", "a.docx", User(1));
  ASSERT_TRUE(WaitEnd(User(1)));
  {
    std::lock_guard lock(mutex);
    other_done = true;
  }
  changed.notify_all();
  ASSERT_TRUE(WaitEnd(User(0)));
  EXPECT_EQ(EndsOf(User(0)).back().code, PDF_CONVERT_OK);
}

TEST_F(PdfToWordTest, APageRangeConvertsOnlyThosePages) {
  Travinex_AddConvertPDFToWord(W(*dir_ / "doc1.pdf").c_str(), L"", Target("range.rtf").c_str(),
                               LOCAL_CONVERT_RTF, 0, 2, 3, 0.01, User(0));
  ASSERT_TRUE(WaitEnd(User(0)));
  std::vector<std::wstring> percents;
  for (const auto& e : P2WHost::Instance().Of(User(0))) {
    if (e.event == TRAVINEX_EVENT_P2W_PROGRESS) percents.push_back(e.text);
  }
  EXPECT_EQ(percents, (std::vector<std::wstring>{L"50", L"100"}));
  EXPECT_EQ(EndsOf(User(0)).back().code, PDF_CONVERT_OK);
  EXPECT_GT(fs::file_size(out_ / "range.rtf"), 0u);
}

TEST_F(PdfToWordTest, TheWatchdogForgetsASilentConversionAndLetsItRun) {
  Add("long.pdf", "long.docx", User(0));
  const int job = JobOf("long.pdf");
  P2WHost::Instance().HoldNextProgress(User(0));
  ASSERT_TRUE(P2WHost::Instance().WaitHeld());
  EXPECT_TRUE(Factory().IsWatched(job));
  auto stalled = Factory().CheckStalled();
  EXPECT_EQ(std::count(stalled.begin(), stalled.end(), job), 0);
  {
    // Longer than the configured 5000 ms since its last progress event.
    const DWORD later = os::GetTickCount() + 5001;
    os::ScopedTickSource tick([later] { return later; });
    stalled = Factory().CheckStalled();
  }
  EXPECT_EQ(std::count(stalled.begin(), stalled.end(), job), 1);
  EXPECT_FALSE(Factory().IsWatched(job));
  P2WHost::Instance().Release();
  ASSERT_TRUE(WaitEnd(User(0)));
  EXPECT_EQ(EndsOf(User(0)).back().code, PDF_CONVERT_OK);
  EXPECT_FALSE(Factory().IsWatched(job));
}

TEST_F(PdfToWordTest, CleanUpSilencesRunningJobs) {
  Add("long.pdf", "long.docx", User(0));
  P2WHost::Instance().HoldNextProgress(User(0));
  ASSERT_TRUE(P2WHost::Instance().WaitHeld());
  P2WHost::Instance().Release();
  Travinex_CleanUp();
  const size_t count = P2WHost::Instance().Of(User(0)).size();
  // A new manager: the old job's source may be registered again, with a new job.
  ASSERT_TRUE(Travinex_Init(&P2WHost::Progress, &RemovePassword));
  Add("long.pdf", "again.docx", User(1));
  ASSERT_TRUE(WaitEnd(User(1)));
  EXPECT_EQ(P2WHost::Instance().Of(User(0)).size(), count);
}

// Clean-up then start, twice in one process: each start has a scheduler of its own (ids
// from 0, the settings file read again), and each clean-up waits for the running conversion
// and leaves no thread of the library behind.
TEST_F(PdfToWordTest, CleanUpThenInitTwiceGivesAFreshLibrary) {
  const fs::path settings = fs::path(os::WideToUtf8(os::AppDataDir())) / "KelmPdfToWord";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Travinex_CleanUp();
    EXPECT_EQ(CPdfConvertFactory::LiveThreadCount(), 0);
    const int workcount = 3 + round;
    testenv::WriteFile(settings / "config.ini",
                       "[config]\nworkcount=" + std::to_string(workcount) + "\ntimeout=5000\n");
    P2WHost::Instance().Clear();
    ASSERT_TRUE(Travinex_Init(&P2WHost::Progress, &RemovePassword));
    Add("doc0.pdf", "fresh" + std::to_string(round) + ".docx", User(0));
    EXPECT_EQ(JobOf("doc0.pdf"), 0);
    EXPECT_EQ(Factory().settings().workcount, workcount);
    EXPECT_GE(CPdfConvertFactory::LiveThreadCount(), 2);  // the dispatcher and the watchdog
    ASSERT_TRUE(WaitEnd(User(0)));
    // A conversion under way when the clean-up comes: cancelled, waited for, never reported.
    Add("long.pdf", "cut" + std::to_string(round) + ".docx", User(1));
    P2WHost::Instance().HoldNextProgress(User(1));
    ASSERT_TRUE(P2WHost::Instance().WaitHeld());
    P2WHost::Instance().Release();
    Travinex_CleanUp();
    EXPECT_EQ(CPdfConvertFactory::LiveThreadCount(), 0);
    EXPECT_TRUE(EndsOf(User(1)).empty());
  }
  testenv::WriteFile(settings / "config.ini", "[config]\nworkcount=2\ntimeout=5000\n");
  ASSERT_TRUE(Travinex_Init(&P2WHost::Progress, &RemovePassword));
  EXPECT_EQ(Factory().settings().workcount, 2);
}

}  // namespace
