// The PDF tool tasks and the binding to the local library, through the real libTravinex.so
// and the real PDF helper program.
#include "engine/local_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

#include "core/app_config.h"
#include "core/file_util.h"
#include "engine/local_convert.h"
#include "engine/pdf2word_task.h"
#include "local_samples.h"
#include "localconvert/pdf_samples.h"
#include "platform/tick.h"
#include "support/small_disk.h"

namespace {

namespace fs = std::filesystem;
using localsamples::OutputsDelegate;
using localsamples::W;
using pdfsamples::Inspect;
using pdfsamples::PageWidth;

// Makes the sample PDFs once for the suite. A page's width is derived from its file's tag and its
// page number, so the widths in an output tell which source pages it holds and in which order:
// a.pdf has three pages with tag 1, b.pdf four with tag 2.
class PdfToolTaskTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitLocalConvert();
    SetPdfHelper(W(testenv::BinDir() / "Kelmpdftools"), 60000);
    dir_ = std::make_unique<fs::path>(testenv::MakeDir("tools"));
    ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("a.pdf"), 3, 1));
    ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("b.pdf"), 4, 2));
    // Made from a.pdf, so it must come after it. The non-ASCII password also tests the conversion
    // between wide text and UTF-8.
    ASSERT_TRUE(
        pdfsamples::EncryptPdf(Path("a.pdf"), Path("locked.pdf"), "锁pw", "owner", true, true));
  }
  // The library stays up for the whole binary, as in the program: task threads of earlier
  // tests may still be calling it.
  static void TearDownTestSuite() { dir_.reset(); }
  void SetUp() override { out_ = testenv::MakeDir("out"); }

  static std::string Path(const std::string& name) { return (*dir_ / name).string(); }
  std::wstring Out(const std::string& name) const { return W(out_ / name); }

  // Every task made here reports to the same delegate_, so event counts add up over all the tasks
  // of a test.
  template <typename Task>
  Task& NewTask(const std::string& source, ConvertTypeCode code) {
    Task& task = KeepForever<Task>(W(*dir_ / source), code, 0);
    task.SetDelegate(&delegate_);
    return task;
  }

  static std::vector<int> Widths(int tag, std::vector<int> pages) {
    std::vector<int> widths;
    for (int page : pages) widths.push_back(PageWidth(tag, page));
    return widths;
  }

  static inline std::unique_ptr<fs::path> dir_;
  fs::path out_;
  // A reference to an object that outlives the fixture, because a task thread may still report
  // after the test has ended.
  OutputsDelegate& delegate_ = KeepForever<OutputsDelegate>();
};

TEST_F(PdfToolTaskTest, MergeWritesTheChosenPagesOfEveryInputInOrder) {
  const std::wstring output = Out("合并.pdf");
  auto& task = KeepForever<CPDFCombin>(output, kConvertPdfMerge, 1);
  task.SetDelegate(&delegate_);
  // The list names page 4 of b.pdf before pages 1 and 2 of a.pdf, so the expected widths check
  // both the choice of pages and the order of inputs.
  const PDFMergeOptions list{CKMConvertTask::FormatPageListText(W(Path("b.pdf")), L"", 4, 4) +
                             CKMConvertTask::FormatPageListText(W(Path("a.pdf")), L"", 1, 2)};
  task.Start(output, list);
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  EXPECT_EQ(delegate_.Events(), std::vector<std::string>{"output"});
  EXPECT_EQ(delegate_.Output(), output);
  std::vector<int> expected = Widths(2, {4});
  for (int width : Widths(1, {1, 2})) expected.push_back(width);
  EXPECT_EQ(Inspect(WideToUtf8(output)).page_widths, expected);
}

TEST_F(PdfToolTaskTest, DecryptWritesAnUnprotectedCopyOnlyWithTheRightPassword) {
  auto& task = NewTask<CPDFDecrypt>("locked.pdf", kConvertPdfDecrypt);
  const PDFDecryptOptions wrong{L"wrong"};
  task.Start(Out("wrong.pdf"), wrong);
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  EXPECT_EQ(delegate_.Events(), std::vector<std::string>{"error"});
  EXPECT_EQ(delegate_.Error(), kTextLocalFailed);
  // A failed run must not leave a target behind that could be taken for a result.
  EXPECT_FALSE(fs::exists(out_ / "wrong.pdf"));
  EXPECT_TRUE(task.IsFailed());

  const PDFDecryptOptions right{L"锁pw"};
  // The same task is started again after its failure; the new run has to clear the failed state,
  // which is checked below.
  task.Start(Out("right.pdf"), right);
  ASSERT_TRUE(delegate_.WaitForEvents(2));
  EXPECT_EQ(delegate_.Events().back(), "output");
  EXPECT_EQ(delegate_.Output(), Out("right.pdf"));
  EXPECT_FALSE(task.IsFailed());
  // Inspected without a password, so opening it at all shows that the protection is gone.
  const auto facts = Inspect((out_ / "right.pdf").string());
  EXPECT_TRUE(facts.opened);
  EXPECT_FALSE(facts.encrypted);
}

TEST_F(PdfToolTaskTest, DecryptReadsItsPasswordOnlyFromItsOwnRecord) {
  // Another tool's record holding the right password is not a password: the task runs as
  // with none and fails.
  const TaskOptions not_decrypt[] = {TaskOptions{}, PDFEncryptOptions{L"锁pw", false, false},
                                     PDF2WordOptions{L"锁pw", 1, 1, 1}};
  // Grows by one for each task, since all three report to the shared delegate and its earlier
  // events stay in the list.
  size_t events = 0;
  for (const TaskOptions& options : not_decrypt) {
    SCOPED_TRACE(options.index());
    auto& task = NewTask<CPDFDecrypt>("locked.pdf", kConvertPdfDecrypt);
    task.Start(Out("other.pdf"), options);
    ASSERT_TRUE(delegate_.WaitForEvents(++events));
    EXPECT_EQ(delegate_.Events().back(), "error");
    EXPECT_FALSE(fs::exists(out_ / "other.pdf"));
  }
}

// Starts its task again from inside the failure report, which arrives while the library
// still holds the ended request: the new run must not be refused and lost.
class RestartingDelegate : public RecordingDelegate {
 public:
  std::function<void()> restart;
  void OnTaskError(CKMConvertTask* task, const std::wstring& text) override {
    // Recorded before the restart, so "error" is in the list ahead of anything the new run
    // reports.
    RecordingDelegate::OnTaskError(task, text);
    // The exchange empties restart before calling it, so a second failure is only recorded and
    // cannot start the task over and over.
    if (auto again = std::exchange(restart, nullptr)) again();
  }
};

TEST_F(PdfToolTaskTest, StartedAgainFromItsEndReportTheTaskStillRuns) {
  RestartingDelegate delegate;
  auto& task = KeepForever<CPDFDecrypt>(W(*dir_ / "locked.pdf"), kConvertPdfDecrypt, 0);
  task.SetDelegate(&delegate);
  const PDFDecryptOptions wrong{L"wrong"};
  const PDFDecryptOptions right{L"锁pw"};
  // Set before Start, because the failure report can arrive on another thread as soon as the task
  // runs.
  delegate.restart = [&] { task.Start(Out("again.pdf"), right); };
  task.Start(Out("first.pdf"), wrong);
  ASSERT_TRUE(delegate.WaitForEvents(2));
  EXPECT_EQ(delegate.Events(), (std::vector<std::string>{"error", "output"}));
  EXPECT_TRUE(fs::exists(out_ / "again.pdf"));
  // The task is kept for good but this delegate is a local, so it must be detached before it goes
  // out of scope.
  task.SetDelegate(nullptr);
}

// The same, when the report's handling takes long after the restart: the new run waits for
// the library to let the ended request go, however long that is. The handler's time is
// made with the injected tick, which jumps while the handler runs.
TEST_F(PdfToolTaskTest, StartedAgainFromASlowEndReportTheTaskStillRuns) {
  // Atomic, because the handler changes it while other threads may read the tick.
  std::atomic<DWORD> now{1000};
  os::ScopedTickSource tick([&] { return now.load(); });
  for (const DWORD handling_ms : {50u, 60000u}) {
    SCOPED_TRACE(handling_ms);
    RestartingDelegate delegate;
    auto& task = KeepForever<CPDFDecrypt>(W(*dir_ / "locked.pdf"), kConvertPdfDecrypt, 0);
    task.SetDelegate(&delegate);
    const PDFDecryptOptions wrong{L"wrong"};
    const PDFDecryptOptions right{L"锁pw"};
    const std::string name = "slow-" + std::to_string(handling_ms) + ".pdf";
    // Time jumps once before the restart and once after it, while the library still holds the
    // ended request. With 60000 the clock moves 120000 in all, so a new run that gave up after a
    // fixed number of ticks would be lost.
    delegate.restart = [&] {
      now += handling_ms;
      task.Start(Out(name), right);
      now += handling_ms;
    };
    task.Start(Out("first.pdf"), wrong);
    ASSERT_TRUE(delegate.WaitForEvents(2));
    EXPECT_EQ(delegate.Events(), (std::vector<std::string>{"error", "output"}));
    EXPECT_TRUE(fs::exists(out_ / name));
    task.SetDelegate(nullptr);
  }
}

TEST_F(PdfToolTaskTest, EncryptSetsTheNewPasswordAndThePermissions) {
  // All four combinations are tried, so a mix-up of the two flags would show in the cases where
  // they differ.
  const struct {
    bool forbid_print, forbid_edit;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  size_t events = 0;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    auto& task = NewTask<CPDFEncrypt>("a.pdf", kConvertPdfEncrypt);
    const std::string name = "enc" + std::to_string(n++) + ".pdf";
    const PDFEncryptOptions options{L"新密码", c.forbid_print, c.forbid_edit};
    task.Start(Out(name), options);
    ASSERT_TRUE(delegate_.WaitForEvents(++events));
    EXPECT_EQ(delegate_.Events().back(), "output");
    // Opening without the password must fail; only the second inspection, with the password, can
    // read the permissions.
    EXPECT_TRUE(Inspect((out_ / name).string()).password_error);
    const auto facts = Inspect((out_ / name).string(), "新密码");
    EXPECT_TRUE(facts.encrypted);
    // The options say what is forbidden and the inspected facts what is allowed, hence the
    // negation.
    EXPECT_EQ(facts.print_allowed, !c.forbid_print);
    EXPECT_EQ(facts.modify_allowed, !c.forbid_edit);
  }
}

TEST_F(PdfToolTaskTest, SplitSendsPieceAfterPieceAndReportsAllOutputsOnce) {
  auto& task = NewTask<CPDFSplit>("b.pdf", kConvertPdfSplit);
  const std::wstring source = W(Path("b.pdf"));
  // Each target pairs a page list with its own output path, so Start gets an empty output. The
  // three pieces cover the four pages of b.pdf as 1, 2 to 3, and 4.
  const PDFSplitOptions targets{{
      {CKMConvertTask::FormatPageListText(source, L"", 1, 1), Out("1.pdf")},
      {CKMConvertTask::FormatPageListText(source, L"", 2, 3), Out("2.pdf")},
      {CKMConvertTask::FormatPageListText(source, L"", 4, 4), Out("3.pdf")},
  }};
  task.Start(L"", targets);
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  EXPECT_EQ(delegate_.Outputs(),
            (std::vector<std::wstring>{Out("1.pdf"), Out("2.pdf"), Out("3.pdf")}));
  EXPECT_EQ(Inspect((out_ / "1.pdf").string()).page_widths, Widths(2, {1}));
  EXPECT_EQ(Inspect((out_ / "2.pdf").string()).page_widths, Widths(2, {2, 3}));
  EXPECT_EQ(Inspect((out_ / "3.pdf").string()).page_widths, Widths(2, {4}));
  // The piece delay passes a few times: nothing more is reported.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(delegate_.Events(), std::vector<std::string>{"outputs"});
}

TEST_F(PdfToolTaskTest, ASplitEndsAtItsFirstFailedPiece) {
  auto& task = NewTask<CPDFSplit>("b.pdf", kConvertPdfSplit);
  const std::wstring source = W(Path("b.pdf"));
  // b.pdf has four pages, so the second piece, page 9, must fail. By then the first is written,
  // and the third must never be sent.
  const PDFSplitOptions targets{{
      {CKMConvertTask::FormatPageListText(source, L"", 1, 1), Out("1.pdf")},
      {CKMConvertTask::FormatPageListText(source, L"", 9, 9), Out("2.pdf")},
      {CKMConvertTask::FormatPageListText(source, L"", 4, 4), Out("3.pdf")},
  }};
  task.Start(L"", targets);
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  // Long enough for a third piece to be sent if the failure had not ended the split.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(delegate_.Events(), std::vector<std::string>{"error"});
  // The piece written before the failure stays, and the user is told of it.
  EXPECT_EQ(delegate_.Error(), std::wstring(kTextLocalFailed) + L"(已写入 1/3 个文件)");
  EXPECT_TRUE(fs::exists(out_ / "1.pdf"));
  EXPECT_FALSE(fs::exists(out_ / "3.pdf"));
}

TEST_F(PdfToolTaskTest, EveryToolWritingIntoAFullDiskSaysTheDiskIsFull) {
  // Two disks give two causes of a failed write, and each must produce its own message: one has no
  // room left, the other refuses writes.
  testenv::SmallDisk full(256, "full-tools-disk");
  testenv::SmallDisk read_only(256, "read-only-tools-disk");
  if (!full.mounted()) GTEST_SKIP() << testenv::SmallDisk::Unavailable();
  ASSERT_TRUE(read_only.mounted());
  ASSERT_TRUE(full.Fill());
  ASSERT_TRUE(read_only.MakeReadOnly());
  // The message for an unwritable folder ends with that folder's path and a slash.
  const std::wstring unwritable = kTextOutputUnwritable + W(read_only.path()) + L"/";
  size_t events = 0;
  for (const fs::path& folder : {full.path(), read_only.path()}) {
    SCOPED_TRACE(folder.string());
    const std::wstring expected = folder == full.path() ? std::wstring(kTextDiskFull) : unwritable;
    const std::wstring merged = W(folder / "合并.pdf");
    auto& merge = KeepForever<CPDFCombin>(merged, kConvertPdfMerge, 1);
    merge.SetDelegate(&delegate_);
    const PDFMergeOptions list{CKMConvertTask::FormatPageListText(W(Path("b.pdf")), L"", 1, 4)};
    merge.Start(merged, list);
    ASSERT_TRUE(delegate_.WaitForEvents(++events));
    EXPECT_EQ(delegate_.Error(), expected) << "merge";

    const PDFDecryptOptions right{L"锁pw"};
    NewTask<CPDFDecrypt>("locked.pdf", kConvertPdfDecrypt).Start(W(folder / "解密.pdf"), right);
    ASSERT_TRUE(delegate_.WaitForEvents(++events));
    EXPECT_EQ(delegate_.Error(), expected) << "decrypt";

    const PDFEncryptOptions options{L"新密码", true, true};
    NewTask<CPDFEncrypt>("a.pdf", kConvertPdfEncrypt).Start(W(folder / "加密.pdf"), options);
    ASSERT_TRUE(delegate_.WaitForEvents(++events));
    EXPECT_EQ(delegate_.Error(), expected) << "encrypt";

    // A single piece, so nothing is written before the failure and the message carries no count of
    // written files.
    const PDFSplitOptions targets{
        {{CKMConvertTask::FormatPageListText(W(Path("b.pdf")), L"", 1, 4), W(folder / "1.pdf")}}};
    NewTask<CPDFSplit>("b.pdf", kConvertPdfSplit).Start(L"", targets);
    ASSERT_TRUE(delegate_.WaitForEvents(++events));
    EXPECT_EQ(delegate_.Error(), expected) << "split";
  }
  // Two folders times four tools make eight events, each of them an error.
  EXPECT_EQ(delegate_.Events(), std::vector<std::string>(events, "error"));
  // Counts the entries left on the full disk; more than one would mean that a failed tool left a
  // partial file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(full.path()), fs::directory_iterator()), 1);
}

// Rounded up to whole pages, as a tmpfs keeps them.
uintmax_t PagesOf(const fs::path& file) { return (fs::file_size(file) + 4095) / 4096 * 4096; }

TEST_F(PdfToolTaskTest, ASplitThatFillsTheDiskSaysHowManyPiecesItWrote) {
  const std::wstring source = W(Path("b.pdf"));
  // Builds the same split for any folder, so the sizes measured in the roomy one also hold for the
  // small disk.
  auto targets_in = [&](const fs::path& folder) {
    return PDFSplitOptions{{
        {CKMConvertTask::FormatPageListText(source, L"", 1, 1), W(folder / "1.pdf")},
        {CKMConvertTask::FormatPageListText(source, L"", 2, 2), W(folder / "2.pdf")},
        {CKMConvertTask::FormatPageListText(source, L"", 1, 4), W(folder / "3.pdf")},
    }};
  };
  // The pieces' sizes, from a split with room enough.
  const auto measured = targets_in(out_);
  NewTask<CPDFSplit>("b.pdf", kConvertPdfSplit).Start(L"", measured);
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  ASSERT_EQ(delegate_.Events(), std::vector<std::string>{"outputs"});
  const uintmax_t first_two = PagesOf(out_ / "1.pdf") + PagesOf(out_ / "2.pdf");
  // Sizes are whole pages, so this means at least 12288 bytes. The third piece then cannot fit
  // into the single page that the first two leave free.
  ASSERT_GT(PagesOf(out_ / "3.pdf"), 2 * 4096u);

  testenv::SmallDisk disk(1024, "split-disk");
  if (!disk.mounted()) GTEST_SKIP() << testenv::SmallDisk::Unavailable();
  // Leaves room for the first two pieces and one page more. If they take a page each, 12288 bytes
  // are free at the start and 4096 when the third piece begins.
  ASSERT_TRUE(disk.Fill(first_two + 4096));
  const auto targets = targets_in(disk.path());
  NewTask<CPDFSplit>("b.pdf", kConvertPdfSplit).Start(L"", targets);
  // The measuring split already left one event in the shared delegate, so this one's report is the
  // second.
  ASSERT_TRUE(delegate_.WaitForEvents(2));
  EXPECT_EQ(delegate_.Events().back(), "error");
  EXPECT_EQ(delegate_.Error(), std::wstring(kTextDiskFull) + L"(已写入 2/3 个文件)");
  EXPECT_EQ(Inspect((disk.path() / "1.pdf").string()).page_widths, Widths(2, {1}));
  EXPECT_EQ(Inspect((disk.path() / "2.pdf").string()).page_widths, Widths(2, {2}));
  EXPECT_FALSE(fs::exists(disk.path() / "3.pdf"));
}

TEST_F(PdfToolTaskTest, ASplitWithoutTargetsOrStoppedSendsNothingMore) {
  auto& empty = NewTask<CPDFSplit>("b.pdf", kConvertPdfSplit);
  const PDFSplitOptions none;
  // With no targets there is nothing to wait for: neither an output nor an error is reported.
  empty.Start(L"", none);

  auto& stopped = NewTask<CPDFSplit>("b.pdf", kConvertPdfSplit);
  const std::wstring source = W(Path("b.pdf"));
  const PDFSplitOptions targets{{
      {CKMConvertTask::FormatPageListText(source, L"", 1, 1), Out("1.pdf")},
      {CKMConvertTask::FormatPageListText(source, L"", 2, 2), Out("2.pdf")},
  }};
  stopped.Start(L"", targets);
  stopped.Stop();  // before the first piece's delay has passed
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Both tasks report to this delegate, so one check covers the empty split and the stopped one.
  EXPECT_TRUE(delegate_.Events().empty());
  EXPECT_FALSE(fs::exists(out_ / "1.pdf"));
}

// The task's reaction to the library's events, fed directly.
TEST(LocalTaskEventTest, ProgressTextSetsProgressAndEachRunActsOnItsFirstEndOnly) {
  RecordingDelegate& delegate = KeepForever<RecordingDelegate>();
  auto& done = KeepForever<CPDFCombin>(L"/nonexistent/out.pdf", kConvertPdfMerge, 1);
  done.SetDelegate(&delegate);
  // The text is a percentage: L"45" becomes 0.45 and is passed on to the delegate as progress, not
  // as an event.
  done.OnConvertEvent(TRAVINEX_EVENT_P2W_PROGRESS, PDF_CONVERT_PENDING, L"45");
  EXPECT_FLOAT_EQ(done.GetProgress(), 0.45f);
  EXPECT_EQ(delegate.Progress(), std::vector<float>{0.45f});
  done.OnConvertEvent(TRAVINEX_EVENT_COMBINE_START, PDF_CONVERT_PENDING, nullptr);
  EXPECT_TRUE(delegate.Events().empty());
  // Only the first end counts. The repeated success and the later damage report are dropped, so
  // the list holds a single "output".
  done.OnConvertEvent(TRAVINEX_EVENT_COMBINE_END, PDF_CONVERT_OK, nullptr);
  done.OnConvertEvent(TRAVINEX_EVENT_COMBINE_END, PDF_CONVERT_OK, nullptr);
  done.OnConvertEvent(TRAVINEX_EVENT_COMBINE_END, PDF_CONVERT_DAMAGED, nullptr);
  EXPECT_EQ(delegate.Events(), std::vector<std::string>{"output"});

  // A fresh task is needed, as the first has already ended. The delegate is shared, so its
  // "output" is still in the list before this "error".
  auto& failed = KeepForever<CPDFCombin>(L"/nonexistent/out.pdf", kConvertPdfMerge, 1);
  failed.SetDelegate(&delegate);
  failed.OnConvertEvent(TRAVINEX_EVENT_COMBINE_END, PDF_CONVERT_DAMAGED, nullptr);
  failed.OnConvertEvent(TRAVINEX_EVENT_COMBINE_END, PDF_CONVERT_DAMAGED, nullptr);
  EXPECT_EQ(delegate.Events(), (std::vector<std::string>{"output", "error"}));
  EXPECT_EQ(delegate.Error(), kTextLocalFailed);
  EXPECT_TRUE(failed.IsFailed());
  EXPECT_FALSE(failed.IsOnline());
}

TEST(LocalTaskEventTest, TheProgressCallbackReachesTheTaskByItsUserPointer) {
  auto& task = KeepForever<CPDFCombin>(L"/nonexistent/out.pdf", kConvertPdfMerge, 1);
  wchar_t text[] = L"30";
  // The lent pointer is all that ties a library callback to its task; through it L"30" becomes a
  // progress of 0.3.
  OnLocalConvertEvent(TRAVINEX_EVENT_P2W_PROGRESS, PDF_CONVERT_PENDING, text,
                      task.LendUserPointer(LibraryLoan::kUntilRemoved));
  EXPECT_FLOAT_EQ(task.GetProgress(), 0.3f);
  // The end of a PDF-to-Word job carries an integer, never read as a text.
  OnLocalConvertEvent(TRAVINEX_EVENT_P2W_END, PDF_CONVERT_PENDING, reinterpret_cast<void*>(8),
                      task.GetUserPointer());
  // Without a user pointer there is no task to find, and the call must return without touching
  // anything.
  OnLocalConvertEvent(TRAVINEX_EVENT_P2W_PROGRESS, PDF_CONVERT_PENDING, text, nullptr);
  EXPECT_FLOAT_EQ(task.GetProgress(), 0.3f);
}

// The helper program as the binding runs it.
class PdfHelperTest : public ::testing::Test {
 protected:
  // The helper's path and timeout are shared by the process, so the real program is put back for
  // the tests that follow.
  void TearDown() override { SetPdfHelper(W(testenv::BinDir() / "Kelmpdftools"), 60000); }
};

TEST_F(PdfHelperTest, ThePasswordTravelsOnStandardInputNeverOnTheCommandLine) {
  const fs::path dir = testenv::MakeDir("record");
  // The script writes each argument on its own line and copies standard input to a second file, so
  // both can be compared exactly.
  SetPdfHelper(
      localsamples::WriteScript("record.sh", "printf '%s\\n' \"$@\" > '" + (dir / "args").string() +
                                                 "'\ncat > '" + (dir / "input").string() + "'\n"),
      60000);
  // Quotes, spaces, $( ) and a semicolon would be split or run if the command went through a
  // shell; each path must arrive as one unchanged argument.
  const std::wstring source = L"/tmp/a \"b\"/源 $(id).pdf";
  const std::wstring target = L"/tmp/t; rm -rf x.pdf";
  EXPECT_EQ(RunPdfHelper(source, L"p\"w 密码", target), PdfHelperOutcome::kEnded);
  EXPECT_EQ(testenv::ReadFile(dir / "args"), "-type\nremove\n-f\n" + WideToUtf8(source) + "\n-t\n" +
                                                 WideToUtf8(target) + "\n-pstdin\n");
  // The exact match also shows that no line break is added after the password.
  EXPECT_EQ(testenv::ReadFile(dir / "input"), "p\"w 密码");
}

TEST_F(PdfHelperTest, AHungHelperIsEndedAndItsHalfWrittenTargetRemoved) {
  // The arguments run -type, remove, -f, source, -t, target, so "$6" is the target. The exec puts
  // sleep in the shell's place, so ending the helper's process also ends the sleep.
  SetPdfHelper(localsamples::WriteScript("hang.sh", "echo partial > \"$6\"\nexec sleep 60\n"), 300);
  const fs::path target = testenv::MakeDir("hang") / "t.pdf";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunPdfHelper(L"/tmp/s.pdf", L"", W(target)), PdfHelperOutcome::kTimedOut);
  // The limit lies far above the 300 ms timeout and well below the script's 60 seconds, so a slow
  // machine passes but waiting for the script to finish does not.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_FALSE(fs::exists(target));

  SetPdfHelper(L"/nonexistent/Kelmpdftools", 300);
  EXPECT_EQ(RunPdfHelper(L"/tmp/s.pdf", L"", W(target)), PdfHelperOutcome::kNotStarted);
}

// A helper that hangs after starting its temporary file ("$6" is the target) is ended after
// the settings file's timeout, and its private folder goes with whatever it left there.
TEST_F(PdfHelperTest, AnEndedHelperLeavesNothingOfItsCopyBehind) {
  const char* config = std::getenv("KELMORIA_CONFIG");
  ASSERT_NE(config, nullptr);
  // The stream is a temporary, closed at the end of this statement, so the text is in the file
  // before Reload reads it.
  std::ofstream(config) << "[pdftools]\nhelper_timeout_seconds=1\n";
  utils::AppConfig::Reload();
  // The timeout of 0 leaves the choice to the settings file, which says one second.
  SetPdfHelper(localsamples::WriteScript(
                   "hang-part.sh", "echo partial > \"$(dirname \"$6\")/.x.part\"\nexec sleep 60\n"),
               0);
  const fs::path source = testenv::MakeDir("hang-source") / "locked.pdf";
  testenv::WriteFile(source, "%PDF-1.4");
  auto& task = KeepForever<CPDF2Word>(W(source), kConvertPdfToWord, 0);
  PdfHelperOutcome outcome = PdfHelperOutcome::kEnded;
  const std::wstring copy = DecryptToTempCopy(task, L"pw", &outcome);
  EXPECT_EQ(outcome, PdfHelperOutcome::kTimedOut);
  // The path comes back even though the helper was ended, which lets the test check that its
  // folder is gone.
  ASSERT_FALSE(copy.empty());
  EXPECT_FALSE(fs::exists(fs::path(WideToUtf8(copy)).parent_path()));
  // Removed and read again, so the short timeout does not carry over into later tests.
  fs::remove(config);
  utils::AppConfig::Reload();
}

TEST_F(PdfHelperTest, CopiesForTheOnlineRoadAreUnprotectedPrivateAndRemovable) {
  const fs::path one = testenv::MakeDir("one");
  const fs::path two = testenv::MakeDir("two");
  ASSERT_TRUE(pdfsamples::MakeTextPdf((one / "plain.pdf").string(), 2, 1));
  ASSERT_TRUE(pdfsamples::EncryptPdf((one / "plain.pdf").string(), (one / "同名.pdf").string(),
                                     "pw", "owner", true, true));
  ASSERT_TRUE(pdfsamples::EncryptPdf((one / "plain.pdf").string(), (two / "同名.pdf").string(),
                                     "pw", "owner", true, true));
  // Both sources have the same file name, so their copies would collide if they did not each get a
  // folder of their own.
  auto& first = KeepForever<CPDF2Word>(W(one / "同名.pdf"), kConvertPdfToWord, 0);
  auto& second = KeepForever<CPDF2Word>(W(two / "同名.pdf"), kConvertPdfToWord, 0);
  PdfHelperOutcome outcome = PdfHelperOutcome::kNotStarted;
  const std::wstring copy1 = DecryptToTempCopy(first, L"pw", &outcome);
  EXPECT_EQ(outcome, PdfHelperOutcome::kEnded);
  const std::wstring copy2 = DecryptToTempCopy(second, L"wrong", &outcome);
  // The outcome tells only that the helper ran to its end. A wrong password gives kEnded too, so
  // success has to be judged by whether the copy exists.
  EXPECT_EQ(outcome, PdfHelperOutcome::kEnded);
  EXPECT_NE(copy1, copy2);
  const fs::path root = fs::path(WideToUtf8(GetTempDirectory())) / "kelmoriatmp";
  for (const auto& copy : {copy1, copy2}) {
    const fs::path path = WideToUtf8(copy);
    EXPECT_EQ(path.filename(), "同名.pdf");
    // A copy lies at root, then a folder of its own, then the source's file name; the folder is
    // open to its owner alone.
    EXPECT_EQ(path.parent_path().parent_path(), root);
    EXPECT_EQ(fs::status(path.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  ASSERT_TRUE(fs::exists(WideToUtf8(copy1)));
  EXPECT_FALSE(Inspect(WideToUtf8(copy1)).encrypted);
  EXPECT_FALSE(fs::exists(WideToUtf8(copy2)));  // wrong password: no copy
  DeleteTempCopy(copy1);
  // No copy was written for the wrong password, but its folder was made and has to be removed as
  // well.
  DeleteTempCopy(copy2);
  EXPECT_FALSE(fs::exists(fs::path(WideToUtf8(copy1)).parent_path()));
  EXPECT_FALSE(fs::exists(fs::path(WideToUtf8(copy2)).parent_path()));
}

}  // namespace
