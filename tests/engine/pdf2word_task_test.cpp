// PDF to Word through the real libTravinex.so: each Word format, a protected PDF through the
// PDF helper program, and the online fall-back against the fake conversion server.
#include "engine/pdf2word_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "core/file_util.h"
#include "core/http_client.h"
#include "engine/convert_session.h"
#include "engine/engine_settings.h"
#include "engine/local_convert.h"
#include "fake_peers_fixture.h"
#include "fakes/fake_conversion_server.h"
#include "fakes/fake_pay_service.h"
#include "fakes/test_ca.h"
#include "local_samples.h"
#include "localconvert/pdf_samples.h"
#include "support/small_disk.h"

namespace {

namespace fs = std::filesystem;
using localsamples::W;

// Where the fake conversion server must see the PDF arrive when a task goes online.
constexpr const char* kOcrUploadPath = "/ocrs/ocr/file/upload/v1";

// The sample PDFs are made once for the suite and shared, while each test gets its own output
// folder. A test that needs a source no earlier job has used copies a sample under a new name.
class PdfToWordTaskTest : public FakePeersTest {
 protected:
  static void SetUpTestSuite() {
    FakePeersTest::SetUpTestSuite();
    InitLocalConvert();
    // Path() dereferences dir_, so the folder must exist before the first sample is made. The
    // locked and copy-forbidden samples are derived from plain.pdf and have to follow it.
    dir_ = std::make_unique<fs::path>(testenv::MakeDir("p2w"));
    ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("plain.pdf"), 3, 1));
    ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("other.pdf"), 2, 2));
    ASSERT_TRUE(
        pdfsamples::EncryptPdf(Path("plain.pdf"), Path("locked.pdf"), "pw", "owner", true, true));
    ASSERT_TRUE(localsamples::MakeCopyForbiddenPdf(Path("plain.pdf"), Path("no-copy.pdf")));
    ASSERT_TRUE(pdfsamples::MakeDamagedPdf(Path("damaged.pdf")));
  }
  // The library stays up for the whole binary, as in the program: task threads of earlier
  // tests may still be calling it.
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    // Set anew for each test, because the helper setting outlives a test and some tests replace it
    // with a missing or hanging program.
    SetPdfHelper(W(testenv::BinDir() / "Kelmpdftools"), 60000);
    FakePeersTest::SetUp();
    GetConvertSession().SetMemberInfo("1001", "小明", "2", "ming@example.com");
    // This text starts with none of the Word signatures, so the content of an output file alone
    // tells which road produced it.
    server_.SetResult("online result");
    out_ = testenv::MakeDir("out");
  }
  void TearDown() override {
    // The delegate is detached before Stop, so that stopping a task records no further outcome.
    // Both happen before the base class takes down the fake peers that a running task may still be
    // using.
    for (CPDF2Word* task : tasks_) {
      task->SetDelegate(nullptr);
      task->Stop();
    }
    FakePeersTest::TearDown();
  }

  static std::string Path(const std::string& name) { return (*dir_ / name).string(); }
  std::wstring Out(const std::string& name) const { return W(out_ / name); }

  // The task keeps a plain pointer to the delegate and may report from other threads, so callers
  // pass one made with KeepForever, not a local object. The task is also listed here for TearDown
  // to stop.
  CPDF2Word& NewTask(const std::string& source, RecordingDelegate& delegate) {
    auto& task = KeepForever<CPDF2Word>(W(*dir_ / source), kConvertPdfToWord, 0);
    task.SetDelegate(&delegate);
    tasks_.push_back(&task);
    return task;
  }

  static fs::path TempCopyRoot() {
    return fs::path(WideToUtf8(GetTempDirectory())) / "kelmoriatmp";
  }
  // A missing folder passes like an empty one, since a run without any unprotected copy need not
  // create it.
  static bool NoTempCopyLeft() {
    return !fs::exists(TempCopyRoot()) || fs::is_empty(TempCopyRoot());
  }

  static inline std::unique_ptr<fs::path> dir_;
  fs::path out_;
  std::vector<CPDF2Word*> tasks_;
};

TEST(PdfToWordKindTest, TheOutputExtensionChoosesTheWordFormat) {
  // Case does not matter, and any extension other than docx and rtf, or none, falls back to DOC.
  // In the last path only the folder ends in .docx, which must not count.
  const std::pair<const wchar_t*, LOCAL_CONVERT_TYPE> cases[] = {
      {L"/o/a.docx", LOCAL_CONVERT_DOCX}, {L"/o/a.DOCX", LOCAL_CONVERT_DOCX},
      {L"/o/a.rtf", LOCAL_CONVERT_RTF},   {L"/o/a.doc", LOCAL_CONVERT_DOC},
      {L"/o/a", LOCAL_CONVERT_DOC},       {L"/o.docx/a.txt", LOCAL_CONVERT_DOC},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(CPDF2Word::KindOfOutput(path), kind) << path;
}

TEST_F(PdfToWordTaskTest, ConvertsLocallyIntoEachWordFormat) {
  // The leading bytes prove the real format, whatever the file is called: a compound file for
  // .doc, a ZIP archive for .docx and the RTF header for .rtf.
  const std::pair<const char*, std::string> cases[] = {
      {"结果.doc", "\xD0\xCF\x11\xE0"}, {"结果.docx", "PK"}, {"结果.rtf", "{\\rtf"}};
  for (const auto& [name, magic] : cases) {
    SCOPED_TRACE(name);
    auto& delegate = KeepForever<RecordingDelegate>();
    // A source of its own: the library holds one job per source.
    const std::string source = std::string(name) + ".pdf";
    fs::copy_file(Path("plain.pdf"), Path(source), fs::copy_options::overwrite_existing);
    auto& task = NewTask(source, delegate);
    // No password, three pages, converted from page 1 to page 3.
    const PDF2WordOptions options{L"", 3, 1, 3};
    task.Start(Out(name), options);
    ASSERT_TRUE(delegate.WaitForEvents(1));
    // Comparing the whole list also rules out a second outcome. Progress reports are kept apart
    // and do not appear in it.
    EXPECT_EQ(delegate.Events(), std::vector<std::string>{"output"});
    EXPECT_EQ(delegate.Output(), Out(name));
    EXPECT_TRUE(task.IsLocal());
    EXPECT_FALSE(task.IsRunning());
    EXPECT_FLOAT_EQ(delegate.Progress().back(), 1.0f);
    EXPECT_EQ(testenv::ReadFile(out_ / name).substr(0, magic.size()), magic);
  }
  EXPECT_TRUE(server_.Uploads().empty());
}

TEST_F(PdfToWordTaskTest, ACopyProtectedPdfConvertsThroughTheHelperProgram) {
  auto& delegate = KeepForever<RecordingDelegate>();
  auto& task = NewTask("no-copy.pdf", delegate);
  const PDF2WordOptions options{L"", 3, 1, 3};
  task.Start(Out("no-copy.docx"), options);
  ASSERT_TRUE(delegate.WaitForEvents(1));
  EXPECT_EQ(delegate.Events(), std::vector<std::string>{"output"});
  EXPECT_TRUE(task.IsLocal());
  EXPECT_EQ(testenv::ReadFile(out_ / "no-copy.docx").substr(0, 2), "PK");
  EXPECT_TRUE(server_.Uploads().empty());

  // Without the helper program the local conversion fails and the online road takes over.
  SetPdfHelper(L"/nonexistent/Kelmpdftools", 300);
  fs::copy_file(Path("no-copy.pdf"), Path("no-copy-2.pdf"), fs::copy_options::overwrite_existing);
  auto& second_delegate = KeepForever<RecordingDelegate>();
  auto& second = NewTask("no-copy-2.pdf", second_delegate);
  second.Start(Out("no-copy-2.docx"), options);
  ASSERT_TRUE(second_delegate.WaitForEvents(1));
  EXPECT_EQ(second_delegate.Events(), std::vector<std::string>{"output"});
  EXPECT_FALSE(second.IsLocal());
  EXPECT_EQ(testenv::ReadFile(out_ / "no-copy-2.docx"), "online result");
  ASSERT_EQ(server_.Uploads().size(), 1u);
  // The copy has the same bytes as no-copy.pdf, so this shows that the source goes up unchanged,
  // still copy-protected.
  EXPECT_EQ(server_.Uploads()[0].content, testenv::ReadFile(Path("no-copy.pdf")));
}

TEST_F(PdfToWordTaskTest, AFailedLocalConversionGoesOnlineOnceWithAnUnprotectedCopy) {
  auto& delegate = KeepForever<RecordingDelegate>();
  auto& task = NewTask("locked.pdf", delegate);
  ASSERT_TRUE(task.SetPassword(L"pw"));
  // Pages past the end make the local conversion fail.
  const PDF2WordOptions options{L"pw", 3, 50, 60};
  task.Start(Out("locked.docx"), options);
  ASSERT_TRUE(delegate.WaitForEvents(1));
  // The local failure itself is not reported: the delegate hears only the final outcome, here the
  // online output.
  EXPECT_EQ(delegate.Events(), std::vector<std::string>{"output"});
  EXPECT_FALSE(task.IsLocal());
  EXPECT_EQ(testenv::ReadFile(out_ / "locked.docx"), "online result");

  auto uploads = server_.Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].path, kOcrUploadPath);
  // The server sees the name of the source even though the bytes come from an unprotected copy.
  EXPECT_EQ(uploads[0].file_name, "locked.pdf");
  // Inspect takes a path, so the received bytes are written to disk first.
  const fs::path uploaded = out_ / "uploaded.pdf";
  testenv::WriteFile(uploaded, uploads[0].content);
  const auto facts = pdfsamples::Inspect(uploaded.string());
  EXPECT_TRUE(facts.opened);
  EXPECT_FALSE(facts.encrypted);
  // The server is told the wanted format by the output's extension. The match includes the tab
  // that the JSON writer puts after the colon, so a change of JSON layout breaks it.
  EXPECT_NE(server_.ConvertBodies().at(0).find("\"suffix\":\t\".docx\""), std::string::npos)
      << server_.ConvertBodies().at(0);
  // The unprotected copy must already be gone when the output is reported, not only when the task
  // is stopped.
  EXPECT_TRUE(NoTempCopyLeft());

  // Another task's add makes the library repeat the failed job's end: no second road.
  auto& other_delegate = KeepForever<RecordingDelegate>();
  auto& other = NewTask("other.pdf", other_delegate);
  const PDF2WordOptions other_options{L"", 2, 1, 2};
  other.Start(Out("other.docx"), other_options);
  ASSERT_TRUE(other_delegate.WaitForEvents(1));
  EXPECT_EQ(server_.Uploads().size(), 1u);
  EXPECT_EQ(delegate.Events(), std::vector<std::string>{"output"});
}

TEST_F(PdfToWordTaskTest, AFinishedTaskStartedAgainConvertsAnewWhateverTheLibraryRepeats) {
  auto& delegate = KeepForever<RecordingDelegate>();
  auto& task = NewTask("plain.pdf", delegate);
  const PDF2WordOptions options{L"", 3, 1, 3};
  task.Start(Out("plain.docx"), options);
  ASSERT_TRUE(delegate.WaitForEvents(1));

  auto& other_delegate = KeepForever<RecordingDelegate>();
  auto& other = NewTask("other.pdf", other_delegate);
  const PDF2WordOptions other_options{L"", 2, 1, 2};
  other.Start(Out("other.docx"), other_options);
  ASSERT_TRUE(other_delegate.WaitForEvents(1));
  // Adding the other job made the library repeat this one's end, which must not reach the delegate
  // as a second output.
  EXPECT_EQ(delegate.Events(), std::vector<std::string>{"output"});

  // Started again by the user, the task converts anew: the library's old end is no news,
  // and the output, gone meanwhile, is written again, also into another Word format.
  const std::pair<const char*, std::string> again[] = {{"plain.docx", "PK"},
                                                       {"plain.rtf", "{\\rtf"}};
  // The delegate is never cleared, so the count runs on: the first restart waits for 2 outcomes in
  // all and the second for 3.
  size_t ends = 1;
  for (const auto& [name, magic] : again) {
    SCOPED_TRACE(name);
    // With the old file gone, its presence later proves a new conversion. In the second round
    // there is nothing to remove, which fs::remove accepts without an error.
    fs::remove(out_ / name);
    task.Start(Out(name), options);
    ASSERT_TRUE(delegate.WaitForEvents(++ends));
    EXPECT_EQ(delegate.Events(), std::vector<std::string>(ends, "output"));
    EXPECT_TRUE(task.IsLocal());
    ASSERT_TRUE(fs::exists(out_ / name));
    EXPECT_EQ(testenv::ReadFile(out_ / name).substr(0, magic.size()), magic);
  }
  EXPECT_TRUE(server_.Uploads().empty());
}

TEST_F(PdfToWordTaskTest, ASecondTaskOnTheSourceOfAFinishedJobConvertsLocally) {
  // The first task's ended job is still held by the library when another task of the same
  // source starts: that one must convert locally too, not go up the paid road.
  auto& delegate = KeepForever<RecordingDelegate>();
  auto& first = NewTask("plain.pdf", delegate);
  const PDF2WordOptions options{L"", 3, 1, 3};
  first.Start(Out("plain.docx"), options);
  ASSERT_TRUE(delegate.WaitForEvents(1));
  ASSERT_TRUE(first.IsLocal());

  auto& second_delegate = KeepForever<RecordingDelegate>();
  auto& second = NewTask("plain.pdf", second_delegate);
  // Same source as the first task but another format, so handing over the first job's result would
  // fail the signature check below.
  second.Start(Out("plain.rtf"), options);
  ASSERT_TRUE(second_delegate.WaitForEvents(1));
  EXPECT_EQ(second_delegate.Events(), std::vector<std::string>{"output"});
  EXPECT_TRUE(second.IsLocal());
  ASSERT_TRUE(fs::exists(out_ / "plain.rtf"));
  EXPECT_EQ(testenv::ReadFile(out_ / "plain.rtf").substr(0, 5), "{\\rtf");
  EXPECT_TRUE(server_.Uploads().empty());
  // No pay query either: going online would involve a paid order, so the fake pay service has to
  // stay untouched as well.
  EXPECT_TRUE(pay_.PayFlagQueries().empty());
  // The first one, started again, still converts locally.
  fs::remove(out_ / "plain.docx");
  first.Start(Out("plain.docx"), options);
  // Two, because this delegate already holds the output of the first run.
  ASSERT_TRUE(delegate.WaitForEvents(2));
  EXPECT_TRUE(first.IsLocal());
  EXPECT_TRUE(fs::exists(out_ / "plain.docx"));
  EXPECT_TRUE(server_.Uploads().empty());
}

// Holds the first progress report of a task, and with it the library's converting thread, until
// the test lets it go: a pause made meanwhile surely finds pages left to convert.
class HeldProgressDelegate : public RecordingDelegate {
 public:
  void OnTaskProgress(CKMConvertTask* task, float progress) override {
    // Recorded before the hold, so Progress() already contains the report while the converting
    // thread is standing still.
    RecordingDelegate::OnTaskProgress(task, progress);
    std::unique_lock lock(mutex_);
    // held_ is never reset, so later reports, including those after a resume, pass straight
    // through.
    if (held_) return;
    held_ = true;
    changed_.notify_all();
    // The wait gives up the mutex, which lets WaitUntilHeld and Release in. The 60-second cap
    // keeps a failed test from blocking the library's thread for good.
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return released_; });
  }
  bool WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return held_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    // The flag stays set, so a Release that comes before the hold is not lost: the wait then ends
    // at once.
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

TEST_F(PdfToWordTaskTest, APausedTaskStartedAgainResumesItsLocalJob) {
  // Eight pages leave plenty of work after the first progress report, so the pause meets an
  // unfinished job.
  ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("long.pdf"), 8, 3));
  auto& delegate = KeepForever<HeldProgressDelegate>();
  auto& task = NewTask("long.pdf", delegate);
  const PDF2WordOptions options{L"", 8, 1, 8};
  task.Start(Out("long.docx"), options);
  ASSERT_TRUE(delegate.WaitUntilHeld());
  // The converting thread is still inside the delegate here. A Pause that waited for that thread
  // would stall until the hold's 60-second cap.
  EXPECT_TRUE(task.Pause());
  EXPECT_FALSE(task.IsRunning());
  delegate.Release();
  // Paused, the job ends neither way.
  EXPECT_FALSE(delegate.WaitForEvents(1, std::chrono::milliseconds(500)));
  task.Start(Out("long.docx"), options);
  // A longer limit than the usual 20 seconds, as the rest of the eight pages is converted within
  // this wait.
  ASSERT_TRUE(delegate.WaitForEvents(1, std::chrono::seconds(120)));
  // One output for both starts together: the pause left no outcome of its own.
  EXPECT_EQ(delegate.Events(), std::vector<std::string>{"output"});
  EXPECT_TRUE(task.IsLocal());
  EXPECT_EQ(testenv::ReadFile(out_ / "long.docx").substr(0, 2), "PK");
  EXPECT_TRUE(server_.Uploads().empty());
}

TEST_F(PdfToWordTaskTest, AnOutputThatCannotBeWrittenEndsTheTaskAndNothingGoesOnline) {
  // The document converts; only its output has nowhere to go. Uploading it would fail in
  // the same place, after a paid order.
  testenv::SmallDisk full(256, "full-disk");
  testenv::SmallDisk read_only(256, "read-only-disk");
  // Mounting may be impossible where the tests run, and then the test is skipped, not failed.
  if (!full.mounted()) GTEST_SKIP() << testenv::SmallDisk::Unavailable();
  ASSERT_TRUE(read_only.mounted());
  ASSERT_TRUE(full.Fill());
  ASSERT_TRUE(read_only.MakeReadOnly());
  // 265 characters in all, while common Linux file systems allow 255 bytes for a name.
  const std::string long_name = std::string(260, 'n') + ".docx";  // past the longest name
  // Each case expects its own message, so the user learns what to change. The read-only one ends
  // with the folder, closed by a slash, and not with the file name.
  const struct {
    const char* name;
    std::wstring output;
    std::wstring text;
  } cases[] = {
      {"full disk", W(full.path() / "结果.docx"), kTextDiskFull},
      {"full disk, rtf", W(full.path() / "结果.rtf"), kTextDiskFull},
      {"read-only folder", W(read_only.path() / "结果.doc"),
       kTextOutputUnwritable + W(read_only.path()) + L"/"},
      {"name too long", Out(long_name), kTextOutputNameRefused},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A source of its own: the library holds one job per source.
    const std::string source = "unwritten-" + std::to_string(n++) + ".pdf";
    fs::copy_file(Path("plain.pdf"), Path(source), fs::copy_options::overwrite_existing);
    auto& delegate = KeepForever<RecordingDelegate>();
    auto& task = NewTask(source, delegate);
    const PDF2WordOptions options{L"", 3, 1, 3};
    task.Start(c.output, options);
    ASSERT_TRUE(delegate.WaitForEvents(1));
    EXPECT_EQ(delegate.Events(), std::vector<std::string>{"error"});
    EXPECT_EQ(delegate.Error(), c.text);
    EXPECT_TRUE(task.IsFailed());
    EXPECT_FALSE(task.IsRunning());
  }
  // Checked once after the loop, so it covers all four cases: none may upload, ask about payment
  // or leave a temporary copy.
  EXPECT_TRUE(server_.Uploads().empty());
  EXPECT_TRUE(pay_.PayFlagQueries().empty());
  EXPECT_TRUE(NoTempCopyLeft());
  // The conversions left nothing behind on the full disk but its filler.
  EXPECT_EQ(std::distance(fs::directory_iterator(full.path()), fs::directory_iterator()), 1);
}

// Pauses its task at the first progress report, before the conversion can go further: the
// report arrives on the library's runner thread, which waits here until the pause is made.
class PauseAtFirstProgress : public RecordingDelegate {
 public:
  void OnTaskProgress(CKMConvertTask* task, float progress) override {
    RecordingDelegate::OnTaskProgress(task, progress);
    // exchange returns the old value, so only the first report pauses. Pause runs on a thread of
    // its own while join keeps the runner here, so Pause must not wait for the runner, or both
    // would wait forever.
    if (!paused_.exchange(true)) std::thread([task] { task->Pause(); }).join();
  }
  bool Paused() const { return paused_; }

 private:
  // Atomic because the runner thread sets it while the test thread polls it.
  std::atomic<bool> paused_{false};
};

TEST_F(PdfToWordTaskTest, ASecondTaskOnASourceWhoseJobIsLiveGetsNoJobAndNeverGoesOnline) {
  fs::copy_file(Path("plain.pdf"), Path("busy.pdf"), fs::copy_options::overwrite_existing);
  auto& first_delegate = KeepForever<PauseAtFirstProgress>();
  auto& first = NewTask("busy.pdf", first_delegate);
  const PDF2WordOptions options{L"", 3, 1, 3};
  first.Start(Out("busy-first.docx"), options);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // A pause produces no outcome to wait for, hence the polling with a 30-second deadline.
  while (!first_delegate.Paused() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(first_delegate.Paused());
  EXPECT_TRUE(first.IsLocal());  // its paused job still holds the source

  auto& delegate = KeepForever<RecordingDelegate>();
  auto& second = NewTask("busy.pdf", delegate);
  second.Start(Out("busy-second.docx"), options);
  ASSERT_TRUE(delegate.WaitForEvents(1));
  EXPECT_EQ(delegate.Events(), std::vector<std::string>{"error"});
  // The source being in use is an error of its own, unlike other local failures, which send the
  // task online.
  EXPECT_EQ(delegate.Error(), kTextSourceBusy);
  EXPECT_FALSE(second.IsRunning());
  EXPECT_TRUE(server_.Uploads().empty());
  EXPECT_TRUE(pay_.PayFlagQueries().empty());

  // Once the first one lets the source go, the second converts locally.
  first.Stop();
  // A refused task stays usable: the same object is started again, and its delegate then holds the
  // error followed by the output.
  second.Start(Out("busy-second.docx"), options);
  ASSERT_TRUE(delegate.WaitForEvents(2));
  EXPECT_EQ(delegate.Events(), (std::vector<std::string>{"error", "output"}));
  EXPECT_EQ(testenv::ReadFile(out_ / "busy-second.docx").substr(0, 2), "PK");
  // Neither the pause nor the stop counts as an outcome, so the first delegate has heard nothing
  // but progress.
  EXPECT_TRUE(first_delegate.Events().empty());
  EXPECT_TRUE(server_.Uploads().empty());
}

TEST_F(PdfToWordTaskTest, AnUnreadablePdfGoesOnlineWithTheFileItself) {
  auto& delegate = KeepForever<RecordingDelegate>();
  auto& task = NewTask("damaged.pdf", delegate);
  // No page count or range is given, as the damaged file cannot be read.
  const PDF2WordOptions options{L"", 0, 0, 0};
  task.Start(Out("damaged.rtf"), options);
  ASSERT_TRUE(delegate.WaitForEvents(1));
  EXPECT_EQ(delegate.Events(), std::vector<std::string>{"output"});
  const auto uploads = server_.Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  // With nothing to unprotect, the bytes of the damaged file go up as they are.
  EXPECT_EQ(uploads[0].content, testenv::ReadFile(Path("damaged.pdf")));
  EXPECT_NE(server_.ConvertBodies().at(0).find("\".rtf\""), std::string::npos);
  EXPECT_TRUE(NoTempCopyLeft());
}

TEST_F(PdfToWordTaskTest, AHungHelperProgramFailsTheTaskWithAClearMessage) {
  // exec replaces the shell with sleep, so ending the script's process ends the sleep too. The 60
  // seconds exceed the 20 that WaitForEvents allows, so a task that sat the helper out would fail
  // the test.
  SetPdfHelper(localsamples::WriteScript("hang.sh", "exec sleep 60\n"), 300);
  auto& delegate = KeepForever<RecordingDelegate>();
  auto& task = NewTask("damaged.pdf", delegate);
  const PDF2WordOptions options{L"", 0, 0, 0};
  task.Start(Out("damaged.docx"), options);
  ASSERT_TRUE(delegate.WaitForEvents(1));
  EXPECT_EQ(delegate.Events(), std::vector<std::string>{"error"});
  // Only the word for "timed out" is checked, which leaves the rest of the message free to change.
  EXPECT_NE(delegate.Error().find(L"超时"), std::wstring::npos);
  EXPECT_TRUE(task.IsFailed());
  // The same damaged file goes online when the helper answers; a helper that hangs ends the task
  // instead.
  EXPECT_TRUE(server_.Uploads().empty());
  EXPECT_TRUE(NoTempCopyLeft());
}

}  // namespace
