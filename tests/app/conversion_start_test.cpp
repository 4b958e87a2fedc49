// Starting conversions on a real page against the fake conversion server and the fake pay
// service: the start guards, the cost question, tasks running one after another into unique
// output names, what the completed alert does to the queue, and every outcome a task reports.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/pages/convert_controller.h"
#include "app/pages/cost_question.h"
#include "app/pages/output_name.h"
#include "app/pages/pdf_task_checks.h"
#include "app/pages/tf_controller.h"
#include "app/pages/tf_item_ui.h"
#include "conversion_pages_fixture.h"
#include "core/http_client.h"
#include "engine/convert_task.h"
#include "engine/engine_settings.h"
#include "fakes/fake_conversion_server.h"
#include "fakes/fake_pay_service.h"
#include "fakes/test_ca.h"
#include "gui/edit.h"
#include "gui/list_body.h"
#include "gui/progress.h"
#include "localconvert/pdf_samples.h"
#include "tests/app/fake_peer_settings.h"
#include "tests/app/held_probe.h"

namespace {

using namespace pagestest;

constexpr const char* kUploadPath = "/convertors/convert/file/upload/v1";
constexpr const wchar_t* kCostText = L"本次转换将消费￥2.00,转换次数3次";  // the fake's default

// The served result: a real PDF, made before any window exists (making one resets cairo).
class ServedPdf : public ::testing::Environment {
 public:
  static const std::string& Bytes() { return bytes_; }
  void SetUp() override {
    const fs::path path = testenv::MakeDir("served") / "result.pdf";
    ASSERT_TRUE(pdfsamples::MakeTextPdf(path.string(), 2));
    bytes_ = testenv::ReadFile(path);
  }

 private:
  static inline std::string bytes_;
};
::testing::Environment* const kServedPdf = ::testing::AddGlobalTestEnvironment(new ServedPdf);

class StartTest : public PagesTest {
 protected:
  static constexpr DWORD kRepollMs = 20;

  static void SetUpTestSuite() {
    HttpClient::GlobalInit();
    HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
  }

  void SetUp() override {
    PagesTest::SetUp();
    saved_ = GetEngineSettings();
    SetEngineSettings(apptest::FakePeerSettings(server_, pay_, kRepollMs));
    // The engine's member record, as the main window fills it at sign-in.
    GetConvertTaskManager()->SetMemberInfo(L"1001", L"小明", L"2", L"ming@example.com");
    server_.SetResult(ServedPdf::Bytes());
  }

  void TearDown() override {
    page_.reset();
    PagesTest::TearDown();
    GetConvertTaskManager()->SetMemberInfo(L"", L"", L"", L"");
    SetEngineSettings(saved_);
  }

  // Word to PDF, laid out in the owner.
  void Open() {
    UseCode(kConvertWordToPdf);
    page_ = std::make_shared<CTFController>();
    page_->BindShell(Shell());
    page_->SetTypes(1, 3);
    page_->LoadInto(owner_->GetRootView());
    Layout();
    // The data folder is the binary's: earlier tests' outputs go.
    for (const auto& entry : fs::directory_iterator(OutputDir())) fs::remove_all(entry.path());
  }

  CConvertController& List() const { return *page_->GetNormalList(); }
  fs::path OutputDir() const { return fs::path(os::WideToUtf8(List().GetOutputPath())); }

  // Word files with some text, added and ticked.
  std::vector<std::wstring> AddDocs(const std::vector<std::string>& names) {
    std::vector<std::wstring> paths;
    for (const std::string& name : names) {
      const fs::path path = files_ / name;
      std::ofstream(path, std::ios::binary) << "document " << name;
      paths.push_back(os::Utf8ToWide(path.string()));
    }
    List().AddFiles(paths);
    Pump();
    Layout();
    return paths;
  }
  ConvertTaskPtr TaskOf(const std::wstring& path) const {
    return List().GetTaskList()->FindTaskByPath(path);
  }

  bool PumpUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Pump();
      std::this_thread::yield();
    }
    return true;
  }

  // As PumpUntil, with the clock moving on by a re-poll interval each round: the status
  // polls wait on it.
  bool PumpTickingUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Advance(kRepollMs);
      std::this_thread::yield();
    }
    return true;
  }

  gui::CWindow* AlertWindow(const std::wstring& text) const {
    for (gui::CWindow* w : Popups()) {
      auto* label = dynamic_cast<gui::CLabel*>(w->GetRootView()->FindViewByName(L"message"));
      if (label != nullptr && label->GetText() == text) return w;
    }
    return nullptr;
  }
  std::vector<std::wstring> AlertTexts() const {
    std::vector<std::wstring> texts;
    for (gui::CWindow* w : Popups()) {
      if (auto* label = dynamic_cast<gui::CLabel*>(w->GetRootView()->FindViewByName(L"message")))
        texts.push_back(label->GetText());
    }
    return texts;
  }
  // A self-closing alert counts its time from when it is on the screen: the clock is advanced
  // only after.
  bool AlertOnScreen(const std::wstring& text) const {
    gui::CWindow* alert = AlertWindow(text);
    return alert != nullptr && alert->IsOnScreen();
  }
  bool WaitAlert(const std::wstring& text) {
    return PumpUntil([&] { return AlertOnScreen(text); });
  }
  // Waits for the alert with `text` and clicks its `button`.
  bool AnswerAlert(const std::wstring& text, const wchar_t* button) {
    if (!WaitAlert(text)) return false;
    gui::CView* view = AlertWindow(text)->GetRootView()->FindViewByName(button);
    if (view == nullptr) return false;
    view->PostClick();
    Pump();
    return true;
  }
  size_t Downloads() const { return server_.DownloadCount(); }
  size_t Uploads() const { return server_.Uploads().size(); }
  std::vector<std::string> UploadedNames() const {
    std::vector<std::string> names;
    for (const auto& upload : server_.Uploads()) names.push_back(upload.file_name);
    return names;
  }
  std::vector<CTFItemUI*> Rows() const {
    std::vector<CTFItemUI*> rows;
    for (gui::CItem* item : List().GetList()->GetListBody()->GetVisibleItems())
      rows.push_back(dynamic_cast<CTFItemUI*>(item));
    return rows;
  }
  CTFItemUI* RowOf(const ConvertTaskPtr& task) const {
    for (CTFItemUI* row : Rows())
      if (row != nullptr && row->GetUserData() == task.get()) return row;
    return nullptr;
  }
  // Nothing busy, nothing queued.
  bool Idle(const std::vector<std::wstring>& paths) const {
    for (const std::wstring& path : paths)
      if (const ConvertTaskPtr task = TaskOf(path); task && List().starter().IsBusy(task.get()))
        return false;
    return List().starter().GetQueuedTaskCount() == 0;
  }
  // The completed alert's time-out.
  void LetCompletedAlertTimeOut() { Advance(5000); }

  fakes::FakeConversionServer server_;
  fakes::FakePayService pay_;
  std::shared_ptr<CTFController> page_;

 private:
  EngineSettings saved_;
};

// ---- Guards ----

TEST_F(StartTest, EachGuardShowsItsTextAndSendsNothing) {
  Open();
  const std::vector<std::wstring> docs = AddDocs({"a.docx"});
  ASSERT_EQ(List().GetCheckedCount(), 1u);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> act;
    std::wstring text;  // empty: the sign-in road
    std::function<void()> restore;
  };
  const std::wstring folder = List().GetOutputPath();
  const ConvertTaskPtr task = TaskOf(docs[0]);
  const Case cases[] = {
      {"signed out", [&] { SignOut(); }, [&] { List().StartAll(); }, L"",
       [&] {
         SignIn();
         Pump();
         AddDocs({"a.docx"});
       }},
      {"empty folder", [&] { List().GetOutputField()->SetText(L""); }, [&] { List().StartAll(); },
       L"请选中文档的输出路径", [&] { List().GetOutputField()->SetText(folder); }},
      {"nothing ticked", [&] { List().OnCheckAll(nullptr); }, [&] { List().StartAll(); },
       L"请先选择要转换的文档!", [&] { AddDocs({"a.docx"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int roads = roads_.sign_in;
    c.arrange();
    Pump();
    Layout();
    c.act();
    Pump();
    if (c.text.empty()) {
      EXPECT_EQ(roads_.sign_in, roads + 1);
      EXPECT_TRUE(AlertTexts().empty());
    } else {
      EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{c.text});
      CloseAlerts();
    }
    EXPECT_TRUE(pay_.PayFlagQueries().empty());
    EXPECT_EQ(Uploads(), 0u);
    c.restore();
    Pump();
  }
}

// A PDF whose probe has not ended, and a row the server still converts, cannot start.
TEST_F(StartTest, UnprobedAndResumableRowsAreNotStarted) {
  server_.ScriptStatuses({1});
  server_.SetRecords({apptest::StillConvertingPdfRecord()});
  // The probe of this list's PDFs waits until the test lets it go.
  apptest::HeldPdfProbe probe(kPdfOpenOk);
  UseCode(kConvertPdfToWord);
  page_ = std::make_shared<CTFController>();
  page_->BindShell(Shell());
  page_->SetTypes(3, 1);
  page_->LoadInto(owner_->GetRootView());
  Layout();
  ASSERT_TRUE(PumpUntil([&] { return List().GetTaskList()->GetCount() == 1; }));
  const fs::path pdf = files_ / "slow.pdf";
  std::ofstream(pdf) << "%PDF-1.4";
  List().AddFiles({os::Utf8ToWide(pdf.string())});
  Pump();
  Layout();
  ASSERT_EQ(Rows().size(), 2u);
  const ConvertTaskPtr restored = List().GetTaskList()->GetAt(0);
  const ConvertTaskPtr slow = List().GetTaskList()->GetAt(1);
  ASSERT_TRUE(restored->IsResumable());
  ASSERT_FALSE(slow->IsProbeDone());

  List().OnClick(RowOf(slow)->GetStart());
  Pump();
  EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{L"正在解析: slow.pdf"});
  CloseAlerts();
  List().OnClick(RowOf(restored)->GetStart());
  Pump();
  EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{kTextKnottyConverting});
  Advance(3000);  // it closes itself
  EXPECT_TRUE(AlertTexts().empty());
  EXPECT_TRUE(pay_.PayFlagQueries().empty());
  EXPECT_EQ(Uploads(), 0u);
  EXPECT_FALSE(List().starter().IsBusy(slow.get()));
  probe.Release();
  ASSERT_TRUE(PumpUntil([&] { return slow->IsProbeDone(); }));
  Pump();
}

// ---- The cost question ----

TEST_F(StartTest, DecliningOrFailingLeavesNothingBusyAndAPaidTaskStartsWithoutAsking) {
  Open();
  const std::vector<std::wstring> docs = AddDocs({"a.docx", "b.docx"});
  struct Case {
    std::string reply;  // empty: HTTP 500
    std::wstring text;
    const wchar_t* button;
  };
  const Case cases[] = {
      {R"({"resultflag":0,"viptimes":3,"donationtimes":0,"principalcost":0,"donationcost":0})",
       L"本次转换将消费转换次数3次", L"cancel"},
      {R"({"resultflag":0,"viptimes":0,"donationtimes":0,"principalcost":2.5,"donationcost":0})",
       L"本次转换将消费￥2.50", L"close"},
      {R"({"resultflag":1,"viptimes":0,"donationtimes":0,"principalcost":0,"donationcost":0})",
       kTextBalanceShort, L"ok"},
      {"not json", kTextCostQueryFailed, L"ok"},
      {"", kTextCostQueryFailed, L"ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(os::WideToUtf8(c.text));
    pay_.SetPayFlagReply(c.reply.empty() ? fakes::FakeReply{500, "text/plain", "down", {}}
                                         : fakes::JsonReply(c.reply));
    List().StartAll();
    EXPECT_FALSE(Idle(docs));  // busy and queued while the question is open
    ASSERT_TRUE(AnswerAlert(c.text, c.button));
    EXPECT_TRUE(PumpUntil([&] { return Idle(docs); }));
    EXPECT_TRUE(AlertTexts().empty());
    EXPECT_EQ(Uploads(), 0u);
  }

  // A task that holds its pay order (its conversion request failed after paying) starts
  // from its row without a question.
  pay_.SetPayFlagReply(fakes::JsonReply(
      R"({"resultflag":0,"viptimes":1,"donationtimes":0,"principalcost":0,"donationcost":0})"));
  server_.QueueReply("/convert/word/to/pdf", fakes::FakeReply{500, "text/plain", "down", {}});
  const ConvertTaskPtr a = TaskOf(docs[0]);
  List().OnClick(RowOf(a)->GetStart());
  ASSERT_TRUE(AnswerAlert(L"本次转换将消费转换次数1次", L"ok"));
  ASSERT_TRUE(AnswerAlert(L"网络链接错误，请重试!", L"ok"));
  ASSERT_TRUE(a->HasPayResponse());
  const size_t asked = pay_.PayFlagQueries().size();
  List().OnClick(RowOf(a)->GetStart());
  ASSERT_TRUE(WaitAlert(L"转换成功"));
  EXPECT_EQ(pay_.PayFlagQueries().size(), asked);
  LetCompletedAlertTimeOut();
}

// ---- Running ----

TEST_F(StartTest, ConfirmedTasksRunOneAfterAnotherIntoUniqueNames) {
  Open();
  std::ofstream(OutputDir() / "report.pdf") << "older";
  const std::vector<std::wstring> docs = AddDocs({"report.docx", "b.docx", "c.docx"});
  List().StartAll();
  ASSERT_TRUE(AnswerAlert(kCostText, L"ok"));

  // The first runs alone; the next starts when the completed alert times out.
  ASSERT_TRUE(WaitAlert(L"转换成功"));
  EXPECT_EQ(Uploads(), 1u);
  EXPECT_EQ(Downloads(), 1u);
  const fs::path first = OutputDir() / "report(1).pdf";
  EXPECT_EQ(testenv::ReadFile(first), ServedPdf::Bytes());
  EXPECT_TRUE(pdfsamples::Inspect(first.string()).opened);
  EXPECT_EQ(testenv::ReadFile(OutputDir() / "report.pdf"), "older");
  EXPECT_EQ(TaskOf(docs[0]), nullptr);
  ASSERT_GE(page_->GetCompletedStore()->GetCount(), 1u);
  EXPECT_EQ(page_->GetCompletedStore()->GetAt(0)->file, os::Utf8ToWide(first.string()));
  LetCompletedAlertTimeOut();

  ASSERT_TRUE(WaitAlert(L"转换成功"));
  EXPECT_EQ(Uploads(), 2u);
  // Its open action shows the completed tab and starts the next as well.
  ASSERT_TRUE(AnswerAlert(L"转换成功", L"ok"));
  EXPECT_TRUE(page_->GetTabBar()->FindViewByName(L"nav1")->IsSelected());
  ASSERT_TRUE(PumpUntil([&] { return Downloads() == 3u && AlertOnScreen(L"转换成功"); }));
  EXPECT_EQ(UploadedNames(), (std::vector<std::string>{"report.docx", "b.docx", "c.docx"}));
  EXPECT_EQ(testenv::ReadFile(OutputDir() / "c.pdf"), ServedPdf::Bytes());
  EXPECT_EQ(page_->GetCompletedStore()->GetAt(0)->file,
            os::Utf8ToWide((OutputDir() / "c.pdf").string()));
  // The store's file lists the newest first.
  const fs::path ct = fs::path(os::WideToUtf8(app_->GetDataFolder())) / "ct" / "196609_CMP";
  const std::string saved = testenv::ReadFile(ct);
  EXPECT_LT(saved.find("c.pdf"), saved.find("report(1).pdf"));
  LetCompletedAlertTimeOut();
  EXPECT_TRUE(Idle(docs));
  EXPECT_EQ(GetReservedOutputCount(), 0u);
}

TEST_F(StartTest, ASecondConfirmationStartsOneMoreAtOnceWithADistinctName) {
  Open();
  // The first conversion keeps converting until the second has started.
  const std::vector<std::wstring> docs = AddDocs({"same.docx"});
  fs::create_directories(files_ / "other");
  const fs::path twin = files_ / "other" / "same.doc";
  std::ofstream(twin) << "twin";
  server_.ScriptStatuses({1});
  List().StartAll();
  ASSERT_TRUE(AnswerAlert(kCostText, L"ok"));
  ASSERT_TRUE(PumpUntil([&] { return Uploads() == 1u; }));
  List().AddFiles({os::Utf8ToWide(twin.string())});
  Pump();
  const ConvertTaskPtr second = TaskOf(os::Utf8ToWide(twin.string()));
  ASSERT_NE(second, nullptr);
  List().StartAll();  // only the new one is collected
  ASSERT_TRUE(AnswerAlert(kCostText, L"ok"));
  ASSERT_TRUE(PumpUntil([&] { return Uploads() == 2u; }));
  EXPECT_NE(TaskOf(docs[0])->GetOutputPath(), second->GetOutputPath());
  EXPECT_EQ(second->GetOutputPath(), os::Utf8ToWide((OutputDir() / "same(1).pdf").string()));

  // Both finish: the second's alert cannot show while the first's does, and it does not
  // hold anything up.
  server_.ScriptStatuses({3});
  ASSERT_TRUE(PumpTickingUntil([&] { return List().GetTaskList()->GetCount() == 0; }));
  EXPECT_LE(AlertTexts().size(), 1u);
  LetCompletedAlertTimeOut();
  EXPECT_TRUE(Idle(docs));
  EXPECT_TRUE(fs::exists(OutputDir() / "same.pdf"));
  EXPECT_TRUE(fs::exists(OutputDir() / "same(1).pdf"));
}

// ---- Outcomes ----

TEST_F(StartTest, AFailureShowsItsTextAndTheRowCanStartAgain) {
  Open();
  const std::vector<std::wstring> docs = AddDocs({"a.docx", "b.docx"});
  server_.QueueReply(kUploadPath, fakes::FakeReply{500, "text/plain", "down", {}});
  List().StartAll();
  ASSERT_TRUE(AnswerAlert(kCostText, L"ok"));
  ASSERT_TRUE(WaitAlert(L"网络链接错误，请重试!"));
  const ConvertTaskPtr a = TaskOf(docs[0]);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(List().starter().IsBusy(a.get()));
  EXPECT_TRUE(List().IsChecked(a.get()));
  // The next one ran meanwhile.
  ASSERT_TRUE(WaitAlert(L"转换成功"));
  CloseAlerts();
  LetCompletedAlertTimeOut();

  List().OnClick(RowOf(a)->GetStart());
  ASSERT_TRUE(AnswerAlert(kCostText, L"ok"));
  ASSERT_TRUE(WaitAlert(L"转换成功"));
  EXPECT_EQ(testenv::ReadFile(OutputDir() / "a.pdf"), ServedPdf::Bytes());
  LetCompletedAlertTimeOut();
}

// A failed conversion started again names its output from the output field as it is then:
// into a folder chosen in between, and beside a file that appeared there in between.
TEST_F(StartTest, ARestartWritesWhereTheFieldNowPointsAndNeverOverAFile) {
  Open();
  const fs::path moved = files_ / "moved";
  fs::create_directories(moved);
  const fs::path first = OutputDir();
  struct Case {
    const char* doc;
    std::function<void()> between;
    fs::path written;
    fs::path absent;
  };
  const Case cases[] = {
      {"a.docx", [&] { List().GetOutputField()->SetText(os::Utf8ToWide(moved.string())); },
       moved / "a.pdf", first / "a.pdf"},
      {"b.docx", [&] { std::ofstream(moved / "b.pdf") << "mine"; }, moved / "b(1).pdf", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    const ConvertTaskPtr task = TaskOf(AddDocs({c.doc})[0]);
    server_.QueueReply(kUploadPath, fakes::FakeReply{500, "text/plain", "down", {}});
    List().OnClick(RowOf(task)->GetStart());
    ASSERT_TRUE(AnswerAlert(kCostText, L"ok"));
    ASSERT_TRUE(AnswerAlert(L"网络链接错误，请重试!", L"ok"));
    ASSERT_TRUE(PumpUntil([&] { return !List().starter().IsBusy(task.get()); }));
    c.between();
    List().OnClick(RowOf(task)->GetStart());
    ASSERT_TRUE(AnswerAlert(kCostText, L"ok"));
    ASSERT_TRUE(WaitAlert(L"转换成功"));
    LetCompletedAlertTimeOut();
    EXPECT_EQ(testenv::ReadFile(c.written), ServedPdf::Bytes());
    if (!c.absent.empty()) EXPECT_FALSE(fs::exists(c.absent));
  }
  EXPECT_EQ(testenv::ReadFile(moved / "b.pdf"), "mine");
  EXPECT_EQ(GetReservedOutputCount(), 0u);
}

// The longest name a file may have (255 bytes): its output's plain name is taken, and the
// next, "(1)", is cut between two characters of the input's name to fit.
TEST_F(StartTest, AnOutputNameTooLongForAFileIsCutBetweenCharacters) {
  Open();
  std::string han;
  for (int i = 0; i < 83; ++i) han += "中";
  std::ofstream(OutputDir() / ("ab" + han + ".pdf")) << "older";
  AddDocs({"ab" + han + ".doc"});
  List().StartAll();
  ASSERT_TRUE(AnswerAlert(kCostText, L"ok"));
  ASSERT_TRUE(WaitAlert(L"转换成功"));
  LetCompletedAlertTimeOut();
  const fs::path cut = OutputDir() / ("ab" + han.substr(0, han.size() - 3) + "(1).pdf");
  EXPECT_EQ(cut.filename().string().size(), 255u);
  EXPECT_EQ(testenv::ReadFile(cut), ServedPdf::Bytes());
  EXPECT_EQ(testenv::ReadFile(OutputDir() / ("ab" + han + ".pdf")), "older");
}

TEST_F(StartTest, ADifficultDocumentWaitsUntickedAndAnUnconvertibleOneLeaves) {
  Open();
  const std::vector<std::wstring> docs = AddDocs({"hard.docx", "bad.docx", "c.docx"});
  const ConvertTaskPtr hard = TaskOf(docs[0]);
  // The first conversion request finds a difficult document, the second one it cannot
  // convert; the server keeps converting until the test says otherwise.
  auto convert_reply = [](int status) {
    return fakes::JsonReply(R"({"success":true,"timestamp":1,"data":{"convertStatus":)" +
                            std::to_string(status) + R"(,"convertDuration":"3"}})");
  };
  server_.QueueReply("/convert/word/to/pdf", convert_reply(2));
  server_.QueueReply("/convert/word/to/pdf", convert_reply(4));
  server_.ScriptStatuses({1});
  List().StartAll();
  ASSERT_TRUE(AnswerAlert(kCostText, L"ok"));
  ASSERT_TRUE(WaitAlert(kTextKnottyConverting));
  EXPECT_FALSE(List().IsChecked(hard.get()));
  EXPECT_FALSE(List().starter().IsBusy(hard.get()));
  EXPECT_EQ(TaskOf(docs[0]), hard);
  ASSERT_TRUE(WaitAlert(L"该文档无法转换,请选择其他文件"));
  EXPECT_EQ(TaskOf(docs[1]), nullptr);
  Advance(3000);  // both alerts close themselves
  EXPECT_TRUE(AlertTexts().empty());
  // The third one started after the unconvertible one; it and the difficult one deliver.
  ASSERT_TRUE(PumpUntil([&] { return server_.ConvertBodies().size() == 3u; }));
  server_.ScriptStatuses({3});
  ASSERT_TRUE(PumpTickingUntil([&] { return List().GetTaskList()->GetCount() == 0; }));
  EXPECT_EQ(Downloads(), 2u);
  LetCompletedAlertTimeOut();
  EXPECT_EQ(testenv::ReadFile(OutputDir() / "hard.pdf"), ServedPdf::Bytes());
  EXPECT_EQ(testenv::ReadFile(OutputDir() / "c.pdf"), ServedPdf::Bytes());
  EXPECT_FALSE(fs::exists(OutputDir() / "bad.pdf"));
  EXPECT_TRUE(Idle(docs));
}

// A row whose task paid its order (its conversion request failed afterwards) is deleted only
// after the question; one that paid nothing goes at once.
TEST_F(StartTest, DeletingAPaidRowAsksFirst) {
  Open();
  const std::vector<std::wstring> docs = AddDocs({"a.docx", "b.docx", "c.docx"});
  pay_.SetPayFlagReply(fakes::JsonReply(
      R"({"resultflag":0,"viptimes":1,"donationtimes":0,"principalcost":0,"donationcost":0})"));
  for (const std::wstring& doc : {docs[0], docs[1]}) {
    server_.QueueReply("/convert/word/to/pdf", fakes::FakeReply{500, "text/plain", "down", {}});
    List().OnClick(RowOf(TaskOf(doc))->GetStart());
    ASSERT_TRUE(AnswerAlert(L"本次转换将消费转换次数1次", L"ok"));
    ASSERT_TRUE(AnswerAlert(L"网络链接错误，请重试!", L"ok"));
    ASSERT_TRUE(PumpUntil([&] { return Idle(docs); }));
    ASSERT_TRUE(TaskOf(doc)->HasPayResponse());
  }
  const ConvertTaskPtr unpaid = TaskOf(docs[2]);
  ASSERT_FALSE(unpaid->HasPayResponse());
  List().OnClick(RowOf(unpaid)->GetDelete());
  Pump();
  EXPECT_EQ(TaskOf(docs[2]), nullptr);
  EXPECT_TRUE(AlertTexts().empty());

  constexpr const wchar_t* kQuestion = L"该文档已经付费，是否删除？";
  const ConvertTaskPtr paid = TaskOf(docs[0]);
  for (const wchar_t* button : {L"cancel", L"close", L"ok"}) {
    SCOPED_TRACE(os::WideToUtf8(button));
    List().OnClick(RowOf(paid)->GetDelete());
    ASSERT_TRUE(WaitAlert(kQuestion));
    EXPECT_EQ(TaskOf(docs[0]), paid);  // nothing goes before the answer
    ASSERT_TRUE(AnswerAlert(kQuestion, button));
    ASSERT_TRUE(PumpUntil([&] { return AlertTexts().empty(); }));
    EXPECT_EQ(TaskOf(docs[0]) == nullptr, std::wstring(button) == L"ok");
  }

  // The list lets the other paid task go while its question is open: the late answer
  // deletes nothing else.
  List().OnClick(RowOf(TaskOf(docs[1]))->GetDelete());
  ASSERT_TRUE(WaitAlert(kQuestion));
  List().ClearTasks(true);
  const std::vector<std::wstring> later = AddDocs({"d.docx"});
  ASSERT_TRUE(AnswerAlert(kQuestion, L"ok"));
  ASSERT_TRUE(PumpUntil([&] { return AlertTexts().empty(); }));
  EXPECT_NE(TaskOf(later[0]), nullptr);
  EXPECT_EQ(List().GetTaskList()->GetCount(), 1u);
  EXPECT_EQ(Uploads(), 2u);
}

// The server decides each file's fate on its own: one start meets every outcome at once.
TEST_F(StartTest, EachFileMeetsTheOutcomeTheServerHasForIt) {
  Open();
  using Script = fakes::FakeConversionServer::TaskScript;
  Script hard;
  hard.convert_status = 2;
  hard.statuses = {1};
  server_.ScriptTask("hard.docx", hard);
  Script bad;
  bad.convert_status = 4;
  server_.ScriptTask("bad.docx", bad);
  Script broken;
  broken.failure = "文档已损坏";
  broken.convert_status = 3;
  broken.result = "broken, mended";
  server_.ScriptTask("broken.docx", broken);
  Script good;
  good.convert_status = 3;
  good.result = "good result";
  server_.ScriptTask("good.docx", good);
  const std::vector<std::wstring> docs =
      AddDocs({"hard.docx", "bad.docx", "broken.docx", "good.docx"});
  const ConvertTaskPtr hard_task = TaskOf(docs[0]);
  const ConvertTaskPtr broken_task = TaskOf(docs[2]);
  List().StartAll();
  ASSERT_TRUE(AnswerAlert(kCostText, L"ok"));

  ASSERT_TRUE(WaitAlert(kTextKnottyConverting));
  ASSERT_TRUE(WaitAlert(L"该文档无法转换,请选择其他文件"));
  ASSERT_TRUE(AnswerAlert(L"文档已损坏", L"ok"));
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(OutputDir() / "good.pdf"); }));
  EXPECT_EQ(testenv::ReadFile(OutputDir() / "good.pdf"), "good result");
  LetCompletedAlertTimeOut();
  CloseAlerts();

  // The difficult one waits unticked and keeps asking; the unconvertible one left; the
  // failed one stays ticked for another try.
  EXPECT_EQ(TaskOf(docs[0]), hard_task);
  EXPECT_FALSE(List().IsChecked(hard_task.get()));
  const size_t asked = server_.StatusCountOf("hard.docx");
  ASSERT_TRUE(PumpTickingUntil([&] { return server_.StatusCountOf("hard.docx") > asked; }));
  EXPECT_EQ(TaskOf(docs[1]), nullptr);
  EXPECT_EQ(TaskOf(docs[2]), broken_task);
  EXPECT_TRUE(List().IsChecked(broken_task.get()));
  EXPECT_FALSE(List().starter().IsBusy(broken_task.get()));

  // The server finishes the difficult one; the failed one starts again from its row, paid
  // already, and converts this time.
  hard.statuses = {3};
  hard.result = "hard, at last";
  server_.ScriptTask("hard.docx", hard);
  ASSERT_TRUE(PumpTickingUntil([&] { return TaskOf(docs[0]) == nullptr; }));
  ASSERT_TRUE(WaitAlert(L"转换成功"));
  LetCompletedAlertTimeOut();
  EXPECT_EQ(testenv::ReadFile(OutputDir() / "hard.pdf"), "hard, at last");
  List().OnClick(RowOf(broken_task)->GetStart());
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(OutputDir() / "broken.pdf"); }));
  EXPECT_EQ(testenv::ReadFile(OutputDir() / "broken.pdf"), "broken, mended");
  EXPECT_EQ(server_.ConvertCountOf("broken.docx"), 2u);
  EXPECT_EQ(server_.ConvertCountOf("bad.docx"), 1u);
  LetCompletedAlertTimeOut();
  EXPECT_FALSE(fs::exists(OutputDir() / "bad.pdf"));
  EXPECT_TRUE(Idle(docs));
}

TEST_F(StartTest, DeletedRowsAreNeverUploadedAndDeletingTheRunningOneStartsTheNext) {
  Open();
  // The first conversion keeps converting until it is deleted.
  server_.SetConvertStatus(1);
  server_.ScriptStatuses({1});
  const std::vector<std::wstring> docs = AddDocs({"a.docx", "b.docx", "c.docx"});
  List().StartAll();
  ASSERT_TRUE(AnswerAlert(kCostText, L"ok"));
  ASSERT_TRUE(PumpUntil([&] { return Uploads() == 1u; }));
  ASSERT_TRUE(server_.WaitForStatusCount(1, std::chrono::seconds(20)));
  // b waits in the queue: deleting it takes it out.
  List().OnClick(RowOf(TaskOf(docs[1]))->GetDelete());
  EXPECT_EQ(List().starter().GetQueuedTaskCount(), 1u);
  // Deleting the running a starts c.
  server_.ScriptStatuses({3});
  List().OnClick(RowOf(TaskOf(docs[0]))->GetDelete());
  ASSERT_TRUE(AnswerAlert(L"该文档已经付费，是否删除？", L"ok"));  // it paid its order
  ASSERT_TRUE(PumpUntil([&] { return AlertOnScreen(L"转换成功"); }));
  EXPECT_EQ(UploadedNames(), (std::vector<std::string>{"a.docx", "c.docx"}));
  LetCompletedAlertTimeOut();
  EXPECT_TRUE(Idle(docs));
  EXPECT_FALSE(fs::exists(OutputDir() / "a.pdf"));
  EXPECT_FALSE(fs::exists(OutputDir() / "b.pdf"));
}

// ---- Progress ----

TEST_F(StartTest, RowsFollowTheirOwnTaskOnly) {
  Open();
  // The download stalls half way until the test lets it go.
  const std::string& bytes = ServedPdf::Bytes();
  fakes::FakeReply stalled;
  stalled.content_type = "application/pdf";
  stalled.body = bytes;
  stalled.stall_after = static_cast<int64_t>(bytes.size() / 2);
  server_.QueueReply(fakes::FakeConversionServer::ResultPath(), stalled);
  const std::vector<std::wstring> docs = AddDocs({"a.docx", "b.docx"});
  const ConvertTaskPtr a = TaskOf(docs[0]);
  List().OnClick(RowOf(a)->GetStart());
  ASSERT_TRUE(AnswerAlert(kCostText, L"ok"));
  ASSERT_TRUE(PumpUntil([&] {
    CTFItemUI* shown = RowOf(a);
    return shown != nullptr && shown->GetProgressView()->GetValue() >= 70;
  }));
  CTFItemUI* row = RowOf(a);
  EXPECT_LT(row->GetProgressView()->GetValue(), 100);

  // The row now shows the other task: a's progress does not reach it.
  row->SetUserData(TaskOf(docs[1]).get());
  row->SetProgress(0);
  List().OnTaskProgress(a.get(), 0.9f);
  EXPECT_EQ(row->GetProgressView()->GetValue(), 0);
  row->SetUserData(a.get());
  server_.http().ReleaseStalled();
  ASSERT_TRUE(WaitAlert(L"转换成功"));
  LetCompletedAlertTimeOut();
}

TEST_F(StartTest, APageGoingWhileItsTasksReportIsClean) {
  Open();
  server_.ScriptStatuses({1, 1, 1, 3});
  const std::vector<std::wstring> docs = AddDocs({"a.docx", "b.docx"});
  List().StartAll();
  ASSERT_TRUE(AnswerAlert(kCostText, L"ok"));
  ASSERT_TRUE(server_.WaitForStatusCount(1, std::chrono::seconds(20)));
  page_.reset();  // the lists go; the tasks go on and report to nobody
  for (int i = 0; i < 10; ++i) Pump();
  CloseAlerts();
}

}  // namespace
