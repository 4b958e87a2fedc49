// The helpers every conversion page starts with: unique output names that count the outputs
// of running conversions, the cost texts and the cost question against the fake pay service,
// task reports carried to the UI thread only while their list exists, and the PDF checks.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/common/password_set_controller.h"
#include "app/common/task_event_relay.h"
#include "app/pages/cost_question.h"
#include "app/pages/output_name.h"
#include "app/pages/pdf_task_checks.h"
#include "core/text_util.h"
#include "engine/convert_task.h"
#include "engine/convert_task_list.h"
#include "localconvert/pdf_samples.h"
#include "support/test_env.h"
#include "tests/app/conversion_start_host.h"

namespace {

namespace fs = std::filesystem;
using starttest::StartHostTest;

// Turns a UTF-8 path into the wide text that the app's functions take.
std::wstring W(const fs::path& path) { return Utf8ToWide(path.string()); }

// ---- Output names ----

TEST(OutputNameTest, NamesSkipFilesOnDiskAndNamesHeldByOthers) {
  const fs::path dir = testenv::MakeDir("names");
  testenv::WriteFile(dir / "report.pdf", "x");
  testenv::WriteFile(dir / "report(2).pdf", "x");
  const std::wstring folder = W(dir);

  // The plain name is on disk, so numbering begins and (1) is free. The lease holds that name
  // although no file has been written under it.
  COutputNameLease first = ReserveOutputPath(folder, L"report", L".pdf");
  // The trailing slash has to count as the same folder; otherwise the name held by the first lease
  // would not be noticed and the path would carry a double slash.
  COutputNameLease second = ReserveOutputPath(folder + L"/", L"report", L".pdf");
  COutputNameLease other = ReserveOutputPath(folder, L"letter", L".docx");
  EXPECT_EQ(first.GetPath(), folder + L"/report(1).pdf");
  EXPECT_EQ(second.GetPath(), folder + L"/report(3).pdf");  // (2) is on disk, (1) is held
  EXPECT_EQ(other.GetPath(), folder + L"/letter.docx");

  // No file was ever made under (1), so giving up the lease is enough to make the name free again.
  first.Release();
  COutputNameLease again = ReserveOutputPath(folder, L"report", L".pdf");
  EXPECT_EQ(again.GetPath(), folder + L"/report(1).pdf");

  // A moved lease still holds its name; the moved-from one holds nothing.
  COutputNameLease moved = std::move(again);
  EXPECT_TRUE(again.IsEmpty());  // NOLINT(bugprone-use-after-move): checks the moved-from state
  // Here (1) is held by the moved lease, (2) is on disk and (3) is held by the second lease, which
  // leaves (4). Had the move dropped the hold, (1) would come back.
  EXPECT_EQ(ReserveOutputPath(folder, L"report", L".pdf").GetPath(), folder + L"/report(4).pdf");
}

TEST(OutputNameTest, GivesNothingWhenAllThousandNamesAreTaken) {
  const fs::path dir = testenv::MakeDir("crowded");
  const std::wstring folder = W(dir);
  // All but the last on disk, the last held by a running conversion.
  testenv::WriteFile(dir / "a.pdf", "x");
  // With a.pdf this makes 999 names on disk, leaving a(999) as the thousandth and last candidate.
  for (int n = 1; n <= 998; ++n)
    testenv::WriteFile(dir / ("a(" + std::to_string(n) + ").pdf"), "x");
  COutputNameLease last = ReserveOutputPath(folder, L"a", L".pdf");
  ASSERT_EQ(last.GetPath(), folder + L"/a(999).pdf");
  // When no candidate is left the lease is empty; the search neither reuses a taken name nor goes
  // on to a(1000).
  EXPECT_TRUE(ReserveOutputPath(folder, L"a", L".pdf").IsEmpty());
  last.Release();
  // The same request now succeeds, which shows that the lease alone was blocking the last name.
  EXPECT_EQ(ReserveOutputPath(folder, L"a", L".pdf").GetPath(), folder + L"/a(999).pdf");
}

TEST(OutputNameTest, RefusesNamesThatLeaveTheFolder) {
  const std::wstring folder = W(testenv::MakeDir("refuse"));
  // Compared with an earlier count rather than zero, so leases held elsewhere in the process do
  // not matter.
  const size_t held_before = GetReservedOutputCount();
  // Empty, the two dot names, and names with either kind of slash are refused. The backslash
  // counts even where the file system would allow it in a name.
  for (const std::wstring& base : {L"", L".", L"..", L"../up", L"a/b", L"a\\b"}) {
    SCOPED_TRACE(WideToUtf8(base));
    EXPECT_TRUE(ReserveOutputPath(folder, base, L".pdf").IsEmpty());
  }
  EXPECT_TRUE(ReserveOutputPath(L"", L"report", L".pdf").IsEmpty());
  // A refused request must leave no reservation behind.
  EXPECT_EQ(GetReservedOutputCount(), held_before);
}

TEST(OutputNameTest, PagesNamingAtOnceNeverShareAName) {
  const std::wstring folder = W(testenv::MakeDir("race"));
  // Each thread appends only to its own inner vector, so no lock is needed. The leases stay alive
  // until the names are compared, because a released name could rightly be given out again.
  std::vector<std::vector<COutputNameLease>> per_thread(4);
  std::vector<std::thread> threads;
  for (auto& leases : per_thread)
    threads.emplace_back([&leases, &folder] {
      for (int i = 0; i < 50; ++i) leases.push_back(ReserveOutputPath(folder, L"same", L".doc"));
    });
  for (std::thread& t : threads) t.join();
  std::set<std::wstring> names;
  for (const auto& leases : per_thread)
    for (const COutputNameLease& lease : leases) names.insert(lease.GetPath());
  // Four threads with 50 leases each make 200 names. The set drops duplicates, so one shared name
  // would bring the size to 199.
  EXPECT_EQ(names.size(), 200u);
}

// ---- Cost texts ----

TEST(CostTextTest, PicksMoneyCountsOrBoth) {
  // The two amounts are added up as money, and the two counts as conversion times.
  struct Case {
    double principal, donation;
    int32_t vip, gift;
    const wchar_t* text;
  };
  // Money is named when its sum is above zero, and counts when theirs is or when there is no
  // money, so an answer of all zeros still reads as 0 times. 1.0 + 0.5 gives 1.50, and 0.005
  // rounds up to 0.01. In the last row 2147483647 + 1 does not fit in 32 bits, so the counts have
  // to be added in a wider type.
  const Case cases[] = {
      {2.5, 0, 0, 0, L"本次转换将消费￥2.50"},
      {0, 0, 0, 0, L"本次转换将消费转换次数0次"},
      {0, 0, 1, 2, L"本次转换将消费转换次数3次"},
      {1.0, 0.5, 2, 0, L"本次转换将消费￥1.50,转换次数2次"},
      {0.005, 0, 0, 0, L"本次转换将消费￥0.01"},
      {-1, 0, 0, 0, L"本次转换将消费转换次数0次"},
      {0, 0, 2147483647, 1, L"本次转换将消费转换次数2147483648次"},
  };
  for (const Case& c : cases) {
    CPayEnoughResponse answer;
    answer.principalcost = c.principal;
    answer.donationcost = c.donation;
    answer.viptimes = c.vip;
    answer.donationtimes = c.gift;
    EXPECT_EQ(FormatCostText(answer), c.text);
  }
}

// ---- Task reports to the UI thread ----

// Records on the UI thread what the relay hands on.
class UiRecorder : public CKMConvertTaskDelegate {
 public:
  void OnTaskProgress(CKMConvertTask*, float progress) override { Add("progress", progress); }
  void OnTaskOutputs(CKMConvertTask*, std::shared_ptr<std::vector<std::wstring>> paths) override {
    // Only the number of paths is kept, which is enough to tell whether the list was copied before
    // the reporter cleared it.
    Add("outputs:" + std::to_string(paths->size()));
  }
  void OnTaskOutput(CKMConvertTask*, const std::wstring& path) override {
    Add("output:" + WideToUtf8(path));
  }
  void OnTaskError(CKMConvertTask*, const std::wstring& text) override {
    Add("error:" + WideToUtf8(text));
  }
  void OnTaskKnotty(CKMConvertTask*) override { Add("knotty"); }
  void OnTaskUnconvertible(CKMConvertTask*) override { Add("unconvertible"); }
  // The relay answers this question itself from the folder it was given. Seeing this value in a
  // test would mean the list had been asked.
  std::wstring GetOutputFolder(CKMConvertTask*) override { return L"/never-asked"; }

  // A relay made for this recorder.
  CTaskEventRelay* MakeRelay() { return CTaskEventRelay::Create(this, life_.GetToken()); }

  std::vector<std::string> events;
  // Minus one means that no progress has arrived.
  float last_progress = -1;
  bool off_ui_thread = false;

 private:
  // Events without progress pass the default of -1 and leave last_progress as it was. The thread
  // flag is only ever set, so one call on a wrong thread shows at the end.
  void Add(const std::string& event, float progress = -1) {
    if (!IsUiThread()) off_ui_thread = true;
    events.push_back(event);
    if (progress >= 0) last_progress = progress;
  }

  // Declared last and so destroyed first: the token ends before the event list it guards goes
  // away.
  utils::LifeAnchor life_;
};

// One task reports through a relay to a recorder, and the tests call the relay directly in place
// of a real conversion. Reports wait in the UI queue until PumpUiQueue runs, so a test can change
// the delegate or destroy the list between a report and its delivery.
class TaskEventRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<GuiApp>(nullptr, L"Kelmoria");
    const fs::path file = testenv::MakeDir("relay") / "in.docx";
    testenv::WriteFile(file, "word");
    file_ = W(file);
    task_ = CreateConvertTask(file_, kConvertWordToPdf, 0);
    relay_ = recorder_.MakeRelay();
    task_->SetDelegate(relay_);
  }
  void TearDown() override {
    // recorder_ is declared after task_ and is destroyed before it, so the task is detached while
    // everything still exists.
    task_->SetDelegate(nullptr);
    app_.reset();
  }

  std::unique_ptr<GuiApp> app_;
  std::wstring file_;
  ConvertTaskPtr task_;
  UiRecorder recorder_;
  CTaskEventRelay* relay_ = nullptr;
};

TEST_F(TaskEventRelayTest, ReportsOfWorkersArriveInOrderOnTheUiThread) {
  relay_->SetOutputFolder(L"/out");
  // The reports come from a second thread, as they would from a conversion worker.
  std::thread([&] {
    std::wstring text = L"转换失败";
    relay_->OnTaskProgress(task_.get(), 0.25f);
    // Two reports before the UI runs give one event with the newest value, so the list below has a
    // single "progress" and the value is 0.5.
    relay_->OnTaskProgress(task_.get(), 0.5f);  // carried by the same post
    relay_->OnTaskError(task_.get(), text);
    text = L"overwritten";  // the reporter's buffer changes after the call
    auto paths = std::make_shared<std::vector<std::wstring>>(2, L"/out/a.pdf");
    relay_->OnTaskOutputs(task_.get(), paths);
    // The relay has to have its own copy by now. Sharing the vector would give "outputs:0" instead
    // of "outputs:2".
    paths->clear();
    relay_->OnTaskOutput(task_.get(), L"/out/a.pdf");
    relay_->OnTaskKnotty(task_.get());
    relay_->OnTaskUnconvertible(task_.get());
    // Answered on the worker thread at once, with the UI queue standing still, so a worker never
    // has to wait for the UI.
    EXPECT_EQ(relay_->GetOutputFolder(task_.get()), L"/out");
  }).join();
  // The worker has finished, yet nothing is delivered before the queue is pumped.
  EXPECT_TRUE(recorder_.events.empty());
  PumpUiQueue();
  const std::vector<std::string> expected = {
      "progress", "error:转换失败", "outputs:2", "output:/out/a.pdf", "knotty", "unconvertible"};
  EXPECT_EQ(recorder_.events, expected);
  EXPECT_EQ(recorder_.last_progress, 0.5f);
  EXPECT_FALSE(recorder_.off_ui_thread);

  // The next report posts again.
  relay_->OnTaskProgress(task_.get(), 0.75f);
  PumpUiQueue();
  EXPECT_EQ(recorder_.last_progress, 0.75f);
}

TEST_F(TaskEventRelayTest, DropsReportsOfGoneListsMovedTasksAndEndedTasks) {
  // The list went before the post ran: nothing touches it (the sanitizer would tell), and a
  // download asks it for no folder.
  auto gone = std::make_unique<UiRecorder>();
  CTaskEventRelay* first = gone->MakeRelay();
  first->SetOutputFolder(L"/out");
  task_->SetDelegate(first);
  first->OnTaskError(task_.get(), L"gone");
  first->OnTaskProgress(task_.get(), 0.2f);
  gone.reset();
  PumpUiQueue();
  // The folder was set to /out above, but with the list gone the answer is empty.
  EXPECT_EQ(first->GetOutputFolder(task_.get()), L"");

  // A task that reports to another list by now.
  UiRecorder other;
  CTaskEventRelay* second = recorder_.MakeRelay();
  CTaskEventRelay* third = other.MakeRelay();
  task_->SetDelegate(second);
  second->OnTaskOutput(task_.get(), L"/x");
  second->OnTaskProgress(task_.get(), 0.3f);
  // The change comes after the reports and before their delivery. The relay has to compare the
  // task's delegate when the post runs, since at the time of the report it still matched.
  task_->SetDelegate(third);
  PumpUiQueue();
  EXPECT_TRUE(recorder_.events.empty());
  EXPECT_TRUE(other.events.empty());
  // Its stale progress does not hold back the next one.
  task_->SetDelegate(second);
  // Progress is merged into a post that is already waiting. If the dropped post left its waiting
  // mark set, 0.4 would be added to a post that never comes, and last_progress would not change.
  second->OnTaskProgress(task_.get(), 0.4f);
  PumpUiQueue();
  EXPECT_EQ(recorder_.last_progress, 0.4f);

  // A task that ended before the post ran.
  ConvertTaskPtr brief = CreateConvertTask(file_, kConvertWordToPdf, 0);
  brief->SetDelegate(second);
  second->OnTaskOutput(brief.get(), L"/y");
  // The queued report names a task that no longer exists, so the relay has to find that out
  // without using the bare pointer.
  brief.reset();
  // Removes the event left by the 0.4 progress, so that the check below sees only what the ended
  // task sent.
  recorder_.events.clear();
  PumpUiQueue();
  EXPECT_TRUE(recorder_.events.empty());
  task_->SetDelegate(nullptr);
}

// A list that goes while workers keep reporting: nothing reaches it afterwards.
TEST_F(TaskEventRelayTest, AListGoingWhileWorkersReportIsClean) {
  // The outcome depends on how the threads happen to meet, so several rounds give more chances.
  // There is no expectation to check: touching the gone recorder would show as a crash or a
  // sanitizer report.
  for (int round = 0; round < 5; ++round) {
    auto recorder = std::make_unique<UiRecorder>();
    CTaskEventRelay* relay = recorder->MakeRelay();
    task_->SetDelegate(relay);
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
      workers.emplace_back([&] {
        while (!stop.load()) {
          // Fetched again on each pass, as the delegate can change between reports.
          if (CKMConvertTaskDelegate* d = task_->GetDelegate()) {
            d->OnTaskProgress(task_.get(), 0.1f);
            d->OnTaskError(task_.get(), L"e");
          }
        }
      });
    PumpUiQueue();
    recorder.reset();  // the list is gone; workers may still be inside a call
    // Delivers posts made just before and after the recorder went, while the workers are still
    // adding more.
    PumpUiQueue();
    stop = true;
    // The workers use the round's stop flag by reference, so they must end before it goes out of
    // scope.
    for (std::thread& t : workers) t.join();
    PumpUiQueue();
  }
  // Gives the task its usual relay back in place of the last round's.
  task_->SetDelegate(relay_);
}

// ---- The cost question against the fake pay service ----

class CostQuestionTest : public StartHostTest {
 protected:
  // The base class goes first, since the page and the fake pay service that Ask needs come from
  // it.
  void SetUp() override {
    StartHostTest::SetUp();
    const fs::path dir = testenv::MakeDir("cost");
    testenv::WriteFile(dir / "a.docx", std::string(1000, 'a'));
    task_ = CreateConvertTask(W(dir / "a.docx"), kConvertWordToPdf, 0);
  }

  void Ask() {
    AskConversionCost(*page_, {task_.get()},
                      {[this] { ++confirmed_; }, [this] { ++aborted_; }, [this] { ++recharged_; }});
  }

  ConvertTaskPtr task_;
  int confirmed_ = 0;
  int aborted_ = 0;
  int recharged_ = 0;
};

TEST_F(CostQuestionTest, TheAnswerPicksTheTextAndTheButtonsTheAction) {
  // One case runs from the service's answer, through the text shown and the button pressed, to how
  // often each callback should have run.
  struct Case {
    const char* body;
    const wchar_t* text;
    const wchar_t* button;
    int confirmed, aborted, recharged;
  };
  // Closing the alert counts as cancelling it. With a short balance, cancelling gives 0, 1, 0 and
  // accepting gives 0, 1, 1, so the recharge comes on top of the abort and not instead of it. An
  // answer without its amounts is treated as a failed query, not as a conversion that costs
  // nothing.
  const Case cases[] = {
      {R"({"resultflag":0,"viptimes":0,"donationtimes":0,"principalcost":2.5,"donationcost":0})",
       L"本次转换将消费￥2.50", L"ok", 1, 0, 0},
      {R"({"resultflag":0,"viptimes":0,"donationtimes":0,"principalcost":0,"donationcost":0})",
       L"本次转换将消费转换次数0次", L"cancel", 0, 1, 0},
      {R"({"resultflag":0,"viptimes":2,"donationtimes":1,"principalcost":0,"donationcost":0})",
       L"本次转换将消费转换次数3次", L"close", 0, 1, 0},
      {R"({"resultflag":0,"viptimes":2,"donationtimes":0,"principalcost":1,"donationcost":0.5})",
       L"本次转换将消费￥1.50,转换次数2次", L"ok", 1, 0, 0},
      // Not enough balance: the start is called off before the member is asked to recharge.
      {R"({"resultflag":1,"viptimes":0,"donationtimes":0,"principalcost":9,"donationcost":0})",
       kTextBalanceShort, L"ok", 0, 1, 1},
      {R"({"resultflag":1,"viptimes":0,"donationtimes":0,"principalcost":9,"donationcost":0})",
       kTextBalanceShort, L"cancel", 0, 1, 0},
      {"not json", kTextCostQueryFailed, L"ok", 0, 1, 0},
      {R"({"resultflag":0})", kTextCostQueryFailed, L"ok", 0, 1, 0},
  };
  size_t queries = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The counters carry over between cases unless cleared; queries keeps adding up on purpose.
    confirmed_ = aborted_ = recharged_ = 0;
    pay_.SetPayFlagReply(fakes::JsonReply(c.body));
    Ask();
    // The alert is picked by its text, so a wrong wording already fails here.
    ASSERT_TRUE(Answer(c.text, c.button)) << WideToUtf8(c.text);
    EXPECT_EQ(confirmed_, c.confirmed);
    EXPECT_EQ(aborted_, c.aborted);
    EXPECT_EQ(recharged_, c.recharged);
    // The fake keeps all queries, so the total has to grow by exactly one with each question.
    EXPECT_EQ(pay_.PayFlagQueries().size(), ++queries);
    // An alert left open could be taken for the next case's.
    EXPECT_TRUE(AlertTexts().empty());
  }
}

TEST_F(CostQuestionTest, AFailingServiceAbortsAndAnEmptyStartAsksNothing) {
  pay_.SetPayFlagReply(fakes::FakeReply{500, "text/plain", "boom", {}});
  Ask();
  // The abort is reported without any button being pressed, so the page is not held up while the
  // failure alert is showing.
  ASSERT_TRUE(PumpUntil([&] { return aborted_ == 1; }));
  EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{kTextCostQueryFailed});

  aborted_ = 0;
  // The recharge callback may be left empty when it is not going to be called.
  AskConversionCost(*page_, {}, {[this] { ++confirmed_; }, [this] { ++aborted_; }, {}});
  // With no tasks the abort comes before the call returns, so nothing is pumped here.
  EXPECT_EQ(aborted_, 1);
  // The single query is the one from the first Ask; the empty start added none.
  EXPECT_EQ(pay_.PayFlagQueries().size(), 1u);
}

TEST_F(CostQuestionTest, APageThatGoesHearsNothingMore) {
  // Gone while the query runs: the answer is dropped.
  Ask();
  page_.reset();
  Pump();
  EXPECT_TRUE(PumpUntil([&] { return pay_.PayFlagQueries().size() <= 1; }));
  // That nothing appears cannot be waited for, so the loop is run a fixed number of times to let a
  // late answer come through.
  for (int i = 0; i < 20; ++i) Pump();
  EXPECT_TRUE(AlertTexts().empty());

  // Gone while its question shows: the buttons run nothing.
  page_ = std::make_unique<starttest::TestPage>();
  page_->SetView(owner_->GetRootView());
  Ask();
  ASSERT_TRUE(PumpUntil([&] { return !AlertTexts().empty(); }));
  page_.reset();
  // The popup outlives its page, so its button can still be clicked. The callbacks belong to the
  // page's start and must stay silent.
  CPopupController* question = Popups().front();
  question->OnClick(question->FindView(L"ok"));
  EXPECT_EQ(confirmed_ + aborted_, 0);
}

// ---- The PDF checks ----

// The sample PDFs, made before any window exists: making one resets cairo's caches.
class PdfSamples : public ::testing::Environment {
 public:
  // The folder is made on the first call and shared by SetUp and the tests after that.
  static const fs::path& Dir() {
    static const fs::path dir = testenv::MakeDir("pdf-samples");
    return dir;
  }
  void SetUp() override {
    // The plain file comes first because both encrypted ones are made from it. They differ in
    // their password, so one that opens the first does not open the second.
    const fs::path dir = Dir();
    ASSERT_TRUE(pdfsamples::MakeTextPdf((dir / "plain.pdf").string(), 1));
    ASSERT_TRUE(pdfsamples::EncryptPdf((dir / "plain.pdf").string(), (dir / "secret.pdf").string(),
                                       "secret", "owner-pw", true, true));
    ASSERT_TRUE(pdfsamples::EncryptPdf((dir / "plain.pdf").string(), (dir / "other.pdf").string(),
                                       "other", "owner-pw", true, true));
    ASSERT_TRUE(pdfsamples::MakeDamagedPdf((dir / "broken.pdf").string()));
  }
};
::testing::Environment* const kPdfSamples = ::testing::AddGlobalTestEnvironment(new PdfSamples);

class PdfChecksTest : public StartHostTest {
 protected:
  // A copy of a sample under `name`, as a PDF-to-Word task.
  ConvertTaskPtr MakeTask(const std::string& name, const std::string& sample) {
    // Each task works on its own copy, whose name is also what alerts show. Overwriting allows for
    // a copy left from before.
    const fs::path path = testenv::MakeDir("pdfs") / name;
    fs::copy_file(PdfSamples::Dir() / sample, path, fs::copy_options::overwrite_existing);
    return CreateConvertTask(W(path), kConvertPdfToWord, 0);
  }

  // Null when no password popup is open, which the tests use both to wait for one and to check
  // that it has gone.
  CPasswordSetController* PasswordPopup() {
    for (CPopupController* popup : Popups())
      if (auto* asking = dynamic_cast<CPasswordSetController*>(popup)) return asking;
    return nullptr;
  }

  void Offer(const std::wstring& password) {
    CPasswordSetController* popup = PasswordPopup();
    // A failed assertion here leaves only this helper; the calling test goes on.
    ASSERT_NE(popup, nullptr);
    popup->GetEdit()->SetText(password);
    popup->OnOk();
    Pump();
  }

  int ready_ = 0;
  int cancelled_ = 0;
};

TEST_F(PdfChecksTest, ValidityTurnsDownUnreadablePdfs) {
  ConvertTaskPtr bad = MakeTask("broken.pdf", "broken.pdf");
  ConvertTaskPtr good = MakeTask("good.pdf", "plain.pdf");
  // CheckPdfValid answers at once from what the probe found, so both probes have to be finished
  // first.
  ASSERT_TRUE(PumpUntil([&] { return bad->IsProbeDone() && good->IsProbeDone(); }));

  EXPECT_TRUE(CheckPdfValid(*page_, *good));
  EXPECT_TRUE(AlertTexts().empty());
  EXPECT_FALSE(CheckPdfValid(*page_, *bad));
  Pump();
  // The alert names the file without its folder, and the valid file has added no alert of its own.
  EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{L"broken.pdf不是有效的PDF文档"});
}

TEST_F(PdfChecksTest, PasswordStepAsksUntilAPasswordOpensTheFile) {
  ConvertTaskPtr open = MakeTask("open.pdf", "plain.pdf");
  EnsurePassword(
      *page_, *open, [this] { ++ready_; }, [this] { ++cancelled_; });
  // The callback arrives while events are pumped, even for a file that needs no password, so
  // callers must not expect it on return.
  ASSERT_TRUE(PumpUntil([&] { return ready_ == 1; }));
  EXPECT_EQ(PasswordPopup(), nullptr);

  ConvertTaskPtr locked = MakeTask("locked.pdf", "secret.pdf");
  EnsurePassword(
      *page_, *locked, [this] { ++ready_; }, [this] { ++cancelled_; });
  ASSERT_TRUE(PumpUntil([&] { return PasswordPopup() != nullptr; }));
  Offer(L"wrong");
  // A wrong password raises an alert and leaves the popup open for another try. Neither callback
  // runs, so ready_ is still 1.
  EXPECT_NE(AlertWith(kTextWrongPassword), nullptr);
  EXPECT_NE(PasswordPopup(), nullptr);
  EXPECT_EQ(ready_, 1);
  Offer(L"secret");
  EXPECT_EQ(ready_, 2);
  EXPECT_EQ(PasswordPopup(), nullptr);
  // The accepted password is stored in the task, which is why the next call for the same file goes
  // straight through.
  EXPECT_EQ(locked->GetPassword(), L"secret");

  // Once the password is set no popup asks again.
  EnsurePassword(
      *page_, *locked, [this] { ++ready_; }, [this] { ++cancelled_; });
  ASSERT_TRUE(PumpUntil([&] { return ready_ == 3; }));

  // This sample has a different password, so the one accepted above cannot open it and the popup
  // has to appear.
  ConvertTaskPtr declined = MakeTask("declined.pdf", "other.pdf");
  EnsurePassword(
      *page_, *declined, [this] { ++ready_; }, [this] { ++cancelled_; });
  ASSERT_TRUE(PumpUntil([&] { return PasswordPopup() != nullptr; }));
  PasswordPopup()->OnCancel();
  // Cancelling runs only the second callback; ready_ keeps the 3 it got from the open file, the
  // unlocked one and the repeated call.
  EXPECT_EQ(cancelled_, 1);
  EXPECT_EQ(ready_, 3);
}

}  // namespace
