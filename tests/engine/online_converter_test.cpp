/*
 * Runs COnlineConverter and CConvertHttpAPI against a fake conversion server and a fake pay
 * service, and checks both what a delegate hears and what the peers received. A test scripts the
 * peers' answers, starts a task, blocks until the worker's outcome arrives, and then reads the
 * counts, bodies and files. The fixture holds the scratch folder, the recording delegate and the
 * list of tasks that its teardown must detach and stop. Two parameterized suites share one test
 * body and differ in the scripted answers and the expected outcome. The pause and stop tests hold
 * an answer half sent, or count requests over several re-poll intervals, to show what is not
 * asked.
 */
#include "engine/online_converter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/http_client.h"
#include "core/text_util.h"
#include "engine/convert_http_api.h"
#include "engine/convert_session.h"
#include "engine/convert_task_list.h"
#include "engine/engine_settings.h"
#include "engine/pay_query.h"
#include "fake_peers_fixture.h"
#include "fakes/fake_conversion_server.h"
#include "fakes/fake_pay_service.h"
#include "fakes/test_ca.h"
#include "recording_delegate.h"
#include "support/small_disk.h"
#include "support/test_env.h"

namespace {

using fakes::FakeConversionServer;
using fakes::FakePayService;
using fakes::JsonReply;
using std::chrono::seconds;

// The upload path for Word to PDF, which NewTask uses by default. A PDF to Word task uploads
// elsewhere, so an answer queued here would not reach it.
constexpr const char* kUploadPath = "/convertors/convert/file/upload/v1";
constexpr const char* kStatusPath = "/convertors/convert/file/status";

// Both peers on loopback and the engine pointed at them, with a short re-poll interval.
class OnlineRoadTest : public FakePeersTest {
 protected:
  // The input is 300 KiB of 'w' and the result 200 KiB of 'r', so sizes and contents tell an
  // upload from a download in the checks.
  void SetUp() override {
    FakePeersTest::SetUp();
    // Later checks rely on these values: the id comes back as the order's userid and the upload's
    // memberId, the address as memberEmail.
    GetConvertSession().SetMemberInfo("1001", "小明", "2", "ming@example.com");
    dir_ = testenv::MakeDir("road");
    input_ = dir_ / "报告.docx";
    testenv::WriteFile(input_, std::string(300 * 1024, 'w'));
    server_.SetResult(std::string(200 * 1024, 'r'));
  }

  // Tasks end before the base fixture is torn down, because their workers may still be talking to
  // the peers. The delegate is detached before Stop, so that stopping adds nothing to the
  // recording.
  void TearDown() override {
    for (auto* task : tasks_) {
      task->SetDelegate(nullptr);
      task->Stop();
    }
    FakePeersTest::TearDown();
  }

  // Attaches the fixture's one delegate, so when a test makes several tasks their events add up in
  // the same recording. The converter comes from KeepForever and tasks_ keeps a plain pointer to
  // it; nothing here deletes it.
  COnlineConverter* NewTask(ConvertTypeCode code = kConvertWordToPdf) {
    tasks_.push_back(&KeepForever<COnlineConverter>(Utf8ToWide(input_.string()), code, 0));
    tasks_.back()->SetDelegate(&delegate_);
    return tasks_.back();
  }

  // The trailing slash matters: with it the path is a folder and the result takes its file name
  // from the download address, without it the path is the output file itself. The folder is not
  // created here.
  std::wstring OutputFolder() const { return Utf8ToWide((dir_ / "out").string()) + L"/"; }

  // Lets a few re-poll intervals pass, to show that nothing more is asked.
  static void LetPollsPass() {
    // The sleep proves nothing by itself, so callers compare a request count from before with one
    // from after.
    std::this_thread::sleep_for(std::chrono::milliseconds(kRepollMs * 8));
  }

  std::filesystem::path dir_;
  std::filesystem::path input_;
  // Initialised with each fixture object, and the test framework builds a new one for each test,
  // so WaitForEvents(1) means the first event of the current test.
  RecordingDelegate& delegate_ = KeepForever<RecordingDelegate>(L"");
  std::vector<COnlineConverter*> tasks_;
};

// Holds the worker in the task's first progress report until let go.
class HoldingDelegate : public RecordingDelegate {
 public:
  // The report is recorded first and blocks afterwards, so a held report already counts in
  // Progress(). held_ is never cleared, so later reports pass straight through. The base call is
  // made before mutex_ is taken.
  void OnTaskProgress(CKMConvertTask* task, float progress) override {
    RecordingDelegate::OnTaskProgress(task, progress);
    std::unique_lock lock(mutex_);
    if (held_) return;
    held_ = true;
    changed_.notify_all();
    // Waiting gives mutex_ up, which lets WaitHeld and Release in. The predicate reads released_,
    // so a Release that came first is not missed. Both flags share one condition variable, hence
    // notify_all.
    changed_.wait(lock, [this] { return released_; });
  }
  // Returns false after 20 seconds, so a task that never reports progress fails the test instead
  // of hanging it.
  bool WaitHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, seconds(20), [this] { return held_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

// Three owners are in play: the list, this test and the worker inside its report. Dropping the
// first two while the worker is held shows that the third alone keeps the task alive.
TEST_F(OnlineRoadTest, ARemovedTaskEndsWhenItsReportingWorkerLetsGoAndReportsNothingMore) {
  // Tasks of earlier tests may still be alive, so the end is judged against this baseline and not
  // against zero.
  const size_t before = CKMConvertTask::GetLiveCount();
  CConvertTaskList list(kConvertWordToPdf);
  ConvertTaskPtr task = list.GetOrCreateTask(Utf8ToWide(input_.string()));
  HoldingDelegate& holder = KeepForever<HoldingDelegate>();
  task->SetDelegate(&holder);
  task->Start(OutputFolder(), {});
  ASSERT_TRUE(holder.WaitHeld());

  const std::weak_ptr<CKMConvertTask> weak = task;
  // Taken while the worker is blocked inside its first report. After the release the sum must stay
  // the same, which rules out an error event as well as further progress.
  const size_t reported = holder.Events().size() + holder.Progress().size();
  list.RemoveTask(task);
  task.reset();
  EXPECT_FALSE(weak.expired());  // the worker inside the report still holds it
  holder.Release();
  // The pointer expires before the task's destructor has run, and so before it is uncounted.
  const auto deadline = std::chrono::steady_clock::now() + seconds(20);
  while ((!weak.expired() || CKMConvertTask::GetLiveCount() != before) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(CKMConvertTask::GetLiveCount(), before);
  EXPECT_EQ(holder.Events().size() + holder.Progress().size(), reported);
  EXPECT_EQ(server_.DownloadCount(), 0u);
}

TEST_F(OnlineRoadTest, WholeRoadUploadsPaysConvertsPollsAndDownloads) {
  std::filesystem::create_directories(dir_ / "out");
  // In these scripts 1 means still converting and 3 means done. The task therefore asks three
  // times, which is the count of status bodies checked below.
  server_.ScriptStatuses({1, 1, 3});
  COnlineConverter* task = NewTask();
  task->Start(OutputFolder(), {});
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  EXPECT_EQ(delegate_.Events(), std::vector<std::string>{"output"});
  // Checked with no further wait, so the task must have left its running state by the time the
  // delegate's event can be seen.
  EXPECT_FALSE(task->IsRunning());
  EXPECT_FALSE(task->IsFailed());

  const auto uploads = server_.Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(uploads[0].sign_ok);
  EXPECT_EQ(uploads[0].path, kUploadPath);
  EXPECT_EQ(uploads[0].file_name, "报告.docx");
  EXPECT_EQ(uploads[0].fields.at("memberEmail"), "ming@example.com");
  EXPECT_EQ(uploads[0].content.size(), 300u * 1024);

  const auto orders = pay_.Orders();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_TRUE(orders[0].flag_ok);
  EXPECT_EQ(orders[0].params.at("userid"), "1001");
  EXPECT_EQ(orders[0].params.at("converttype"), "0");
  // The size is sent in bytes: 300 * 1024 = 307200.
  EXPECT_EQ(orders[0].params.at("filesize"), std::to_string(300 * 1024));
  EXPECT_EQ(orders[0].params.at("fileflag"), "0");

  EXPECT_EQ(server_.ConvertPaths(), std::vector<std::string>{"/convert/word/to/pdf"});
  EXPECT_EQ(server_.StatusBodies().size(), 3u);
  // This 1001 is the file id the server gave out, not the member id of the same value. An id made
  // of digits goes into the array as a bare number; other text is quoted.
  EXPECT_EQ(server_.StatusBodies()[0], R"({"fileIds":[1001]})");

  const std::wstring output = task->GetOutputPath();
  EXPECT_EQ(delegate_.Output(), output);
  // The name is the last segment of the download address, which is why a Word to PDF task ends
  // with a .docx file here.
  EXPECT_EQ(output, OutputFolder() + L"result.docx");
  EXPECT_EQ(testenv::ReadFile(WideToUtf8(output)), std::string(200 * 1024, 'r'));

  // 0 to 0.5 while uploading, 0.5 to 1.0 while downloading, ending at exactly 1.0.
  const auto progress = delegate_.Progress();
  ASSERT_GE(progress.size(), 2u);
  EXPECT_FLOAT_EQ(progress.back(), 1.0f);
  bool downloading = false;
  float last = 0.0f;
  for (float value : progress) {
    // Values may repeat but may not go back, also across the step from upload to download.
    EXPECT_GE(value, last);
    if (value > 0.5f) downloading = true;
    if (!downloading) EXPECT_LE(value, 0.5f);
    last = value;
  }
  // Without this, a task that reported nothing during the upload and began at the download half
  // would pass the loop above.
  EXPECT_TRUE(
      std::any_of(progress.begin(), progress.end(), [](float v) { return v > 0 && v <= 0.5f; }));
  EXPECT_FLOAT_EQ(task->GetProgress(), 1.0f);
}

TEST_F(OnlineRoadTest, ADownloadIntoAFullDiskSaysTheDiskIsFull) {
  testenv::SmallDisk full(512, "full-download-disk");
  testenv::SmallDisk read_only(256, "read-only-download-disk");
  // A machine that cannot mount the first disk skips the test. Once that mount has worked, a
  // failure of the second counts as a real failure.
  if (!full.mounted()) GTEST_SKIP() << testenv::SmallDisk::Unavailable();
  ASSERT_TRUE(read_only.mounted());
  // Room for a part of the 200 KiB result, not for all of it.
  ASSERT_TRUE(full.Fill(64 * 1024));
  ASSERT_TRUE(read_only.MakeReadOnly());
  const struct {
    const char* name;
    std::wstring output;
    std::wstring text;
  } cases[] = {
      {"into a folder", Utf8ToWide(full.path().string()) + L"/", kTextDiskFull},
      {"to a name", Utf8ToWide((full.path() / "结果.pdf").string()), kTextDiskFull},
      {"read-only", Utf8ToWide(read_only.path().string()) + L"/",
       kTextOutputUnwritable + Utf8ToWide(read_only.path().string()) + L"/"},
  };
  // All three tasks report to the same delegate, so the first case waits for one event, the second
  // for two and the third for three, and back() is then the current case's event.
  size_t events = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    COnlineConverter* task = NewTask();
    task->Start(c.output, {});
    ASSERT_TRUE(delegate_.WaitForEvents(++events));
    EXPECT_EQ(delegate_.Events().back(), "error");
    // The two full-disk cases give the same text whether the target is a folder or a file name.
    // The read-only case appends the folder just as it was given, trailing slash included.
    EXPECT_EQ(delegate_.Error(), c.text);
    EXPECT_TRUE(task->IsFailed());
  }
  // Nothing but the filler is left on the full disk: no part file, no half result.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(full.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(OnlineRoadTest, ConvertDoneAtOnceSkipsPollingAndUsesTheDefaultEmail) {
  GetConvertSession().SetMemberInfo("1001", "小明", "2", "");
  // The convert answer itself says 3, so the task goes on to the download and no status request
  // may be sent.
  server_.SetConvertStatus(3);
  COnlineConverter* task = NewTask(kConvertPdfToExcel);
  task->Start(Utf8ToWide((dir_ / "named.xlsx").string()), {});
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  EXPECT_EQ(delegate_.Events(), std::vector<std::string>{"output"});
  EXPECT_TRUE(server_.StatusBodies().empty());
  EXPECT_EQ(server_.ConvertPaths(), std::vector<std::string>{"/convert/pdf/to/excel"});
  // The upload puts a default address where the member has none, and sign_ok shows that the
  // signature still matches with it. The convert request further down keeps the empty address, so
  // the two must not be merged.
  EXPECT_EQ(server_.Uploads()[0].fields.at("memberEmail"), "nobody@kelmoria.test");
  EXPECT_TRUE(server_.Uploads()[0].sign_ok);
  EXPECT_EQ(task->GetOutputPath(), Utf8ToWide((dir_ / "named.xlsx").string()));
  // The convert body: the pay answer's amounts, the member's empty address unchanged.
  const std::string body = server_.ConvertBodies().at(0);
  // The tab belongs to the match: the body's JSON is written with a tab between the colon and the
  // value.
  EXPECT_NE(body.find("\"email\":\t\"\""), std::string::npos) << body;
  EXPECT_NE(body.find("20.25"), std::string::npos) << body;
}

// One row of the suites below. The script sets up the peers before the task exists, so even the
// first request meets the scripted answers.
struct OutcomeCase {
  const char* name;
  std::function<void(FakeConversionServer&, FakePayService&)> script;
  // Compared with the first event alone; later events of the same task are not looked at.
  const char* event;
  // Null leaves the delegate's error text unchecked.
  const wchar_t* error;  // for "error"
};

class OnlineOutcomeTest : public OnlineRoadTest, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(OnlineOutcomeTest, DelegateSeesTheOutcome) {
  std::filesystem::create_directories(dir_ / "out");
  GetParam().script(server_, pay_);
  COnlineConverter* task = NewTask();
  task->Start(OutputFolder(), {});
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  // front() and not the whole list, because a "knotty" task polls on and can report "output"
  // later.
  EXPECT_EQ(delegate_.Events().front(), GetParam().event);
  if (GetParam().error) EXPECT_EQ(delegate_.Error(), GetParam().error);
  // "unconvertible" and "knotty" count as failed just as "error" does.
  if (std::string(GetParam().event) != "output") {
    EXPECT_TRUE(task->IsFailed());
    EXPECT_FALSE(task->IsRunning());
  }
}

// The message is pasted in as it is, so it must not contain quotes, backslashes or control
// characters, or the answer is no longer valid JSON.
std::string ServerFailure(const char* message) {
  return std::string(R"({"success":false,"errorMsg":")") + message + "\"}";
}

// An upload or convert answer carrying an errorMsg shows that text; a failed status, an unparsable
// body or a cut transfer shows the general network text. The pay service's body "2" means too
// little balance and wins over the status 500 it comes with. A queued answer replaces one step's
// usual answer, so the steps before it run normally.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, OnlineOutcomeTest,
    testing::Values(
        OutcomeCase{
            "UploadRefused",
            [](auto& s, auto&) { s.QueueReply(kUploadPath, JsonReply(ServerFailure("文件损坏"))); },
            "error", L"文件损坏"},
        OutcomeCase{"UploadHttp500",
                    [](auto& s, auto&) { s.QueueReply(kUploadPath, JsonReply("{}", 500)); },
                    "error", L"网络链接错误，请重试!"},
        OutcomeCase{
            "UploadNotJson",
            [](auto& s, auto&) { s.QueueReply(kUploadPath, JsonReply("<html>busy</html>")); },
            "error", L"网络链接错误，请重试!"},
        OutcomeCase{"NoBalanceEvenWith500",
                    [](auto&, auto& p) { p.QueueOrderReply(JsonReply("2", 500)); }, "error",
                    L"用户余额不足,请及时充值!"},
        OutcomeCase{"PayOrderHttp502",
                    [](auto&, auto& p) { p.QueueOrderReply(JsonReply("{}", 502)); }, "error",
                    L"网络链接错误，请重试!"},
        OutcomeCase{"ConvertRefused",
                    [](auto& s, auto&) {
                      s.QueueReply("/convert/word/to/pdf", JsonReply(ServerFailure("格式不支持")));
                    },
                    "error", L"格式不支持"},
        OutcomeCase{"ConvertUnconvertible", [](auto& s, auto&) { s.SetConvertStatus(4); },
                    "unconvertible", nullptr},
        OutcomeCase{"PollUnconvertible",
                    [](auto& s, auto&) {
                      // The first poll says still converting and the second unconvertible, so this
                      // outcome comes from the polling and not from the convert answer.
                      s.ScriptStatuses({1, 4});
                    },
                    "unconvertible", nullptr},
        OutcomeCase{"DifficultDocument",
                    [](auto& s, auto&) {
                      // The 2 in the convert answer raises "knotty" at once. The polls then run to
                      // 3, so the document is still finished afterwards.
                      s.SetConvertStatus(2);
                      s.ScriptStatuses({1, 3});
                    },
                    "knotty", nullptr},
        OutcomeCase{"DownloadCut",
                    [](auto& s, auto&) {
                      fakes::FakeReply cut;
                      // The type is that of an ordinary file, so the cut is the one thing wrong
                      // with this answer.
                      cut.content_type = "application/octet-stream";
                      cut.body = std::string(100000, 'c');
                      // The connection ends after 1000 of the 100000 bytes, which must not pass
                      // for a complete file.
                      cut.cut_after = 1000;
                      s.QueueReply(FakeConversionServer::ResultPath(), cut);
                    },
                    "error", L"网络链接错误，请重试!"},
        OutcomeCase{"DownloadAnswersJson",
                    [](auto& s, auto&) {
                      // The errorMsg is not shown here, unlike for an upload or convert answer: a
                      // download that answers with JSON is treated as a failed transfer.
                      s.QueueReply(FakeConversionServer::ResultPath(),
                                   JsonReply(ServerFailure("文件已过期")));
                    },
                    "error", L"网络链接错误，请重试!"},
        OutcomeCase{"Download206IsSuccess",
                    [](auto& s, auto&) {
                      fakes::FakeReply partial;
                      // Any body will do for this case: the four bytes are taken as the result
                      // although the status is 206 and not 200.
                      partial.status = 206;
                      partial.content_type = "application/octet-stream";
                      partial.body = "part";
                      s.QueueReply(FakeConversionServer::ResultPath(), partial);
                    },
                    "output", nullptr},
        OutcomeCase{"StatusFailuresArePolledAgain",
                    [](auto& s, auto&) {
                      // Three unusable answers in a row: no JSON, a failed status, and valid JSON
                      // without a record. None may end the task; the next poll gets the server's
                      // usual answer and leads to the output.
                      s.QueueReply(kStatusPath, JsonReply("not json"));
                      s.QueueReply(kStatusPath, JsonReply("{}", 503));
                      s.QueueReply(kStatusPath,
                                   JsonReply(R"({"success":true,"data":{"records":[]}})"));
                    },
                    "output", nullptr}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// Upload, convert and status answers share this envelope, so it serves all three. The data is raw
// JSON text, which lets a case pass an array or members of the wrong type.
std::string ConvertAnswer(const std::string& data) {
  return R"({"success":true,"data":)" + data + "}";
}

// A script that answers the next convert request with this "data".
std::function<void(FakeConversionServer&, FakePayService&)> ConvertAnswers(std::string data) {
  // The data is captured by value because the script runs in the test body, long after
  // ConvertAnswers has returned.
  return [data](FakeConversionServer& s, FakePayService&) {
    s.QueueReply("/convert/word/to/pdf", JsonReply(ConvertAnswer(data)));
  };
}

fakes::FakeReply Redirect(const std::string& location) {
  fakes::FakeReply reply = JsonReply("", 302);
  reply.headers.emplace_back("Location", location);
  return reply;
}

// Hostile answers of both peers: members of the wrong type, missing members, numbers far out
// of range and addresses that lead elsewhere. Each ends the task with an event, never a crash
// nor a task left running: status answers it cannot use are asked again until a usable one
// comes, and only a redirect to another https host still brings the result.
INSTANTIATE_TEST_SUITE_P(
    HostileAnswers, OnlineOutcomeTest,
    testing::Values(
        OutcomeCase{"UploadDataOfWrongTypes",
                    [](auto& s, auto&) {
                      // An object as the file id and an array as the host: neither can be used, so
                      // the task ends before the convert step.
                      s.QueueReply(kUploadPath,
                                   JsonReply(ConvertAnswer(R"({"fileId":{"a":1},"host":[1]})")));
                    },
                    "error", L"网络链接错误，请重试!"},
        OutcomeCase{
            "UploadWithoutData",
            [](auto& s, auto&) { s.QueueReply(kUploadPath, JsonReply(R"({"success":true})")); },
            "error", L"网络链接错误，请重试!"},
        OutcomeCase{
            "UploadDataIsAnArray",
            [](auto& s, auto&) { s.QueueReply(kUploadPath, JsonReply(ConvertAnswer("[]"))); },
            "error", L"网络链接错误，请重试!"},
        OutcomeCase{"UploadSuccessAsTextAndNoMessage",
                    [](auto& s, auto&) {
                      // errorMsg is a number, so there is no text to show and the general one is
                      // used. The data member is missing as well.
                      s.QueueReply(kUploadPath, JsonReply(R"({"success":"true","errorMsg":7})"));
                    },
                    "error", L"网络链接错误，请重试!"},
        OutcomeCase{"PayAmountsOfWrongTypesAndHuge",
                    [](auto&, auto& p) {
                      // The amounts do not decide whether the conversion goes on. With text, an
                      // array and values near the limit of a double the order still counts as
                      // made, and the task runs through to its output.
                      p.QueueOrderReply(
                          JsonReply(R"({"convertprice":"x","balance":1e308,"bonus":-1e308,)"
                                    R"("extraPoint":1e300,"packgePoint":[1]})"));
                    },
                    "output", nullptr},
        OutcomeCase{"ConvertStatusHuge", ConvertAnswers(R"({"convertStatus":1e300})"), "error",
                    L"网络链接错误，请重试!"},
        OutcomeCase{"ConvertStatusAsText", ConvertAnswers(R"({"convertStatus":"3"})"), "error",
                    L"网络链接错误，请重试!"},
        OutcomeCase{"ConvertDoneWithoutAddress", ConvertAnswers(R"({"convertStatus":3})"), "error",
                    L"网络链接错误，请重试!"},
        OutcomeCase{"DownloadAddressIsALocalFile",
                    ConvertAnswers(R"({"convertStatus":3,"downloadUrl":"file:///etc/passwd"})"),
                    "error", L"网络链接错误，请重试!"},
        OutcomeCase{"DownloadRedirectsToALocalFile",
                    [](auto& s, auto&) {
                      s.QueueReply(FakeConversionServer::ResultPath(),
                                   Redirect("file:///etc/passwd"));
                    },
                    "error", L"网络链接错误，请重试!"},
        OutcomeCase{"DownloadRedirectsToPlainHttp",
                    [](auto& s, auto&) {
                      // Keeps the server's own port and result path and changes the scheme to
                      // http, which is enough to end the task with an error.
                      s.QueueReply(FakeConversionServer::ResultPath(),
                                   Redirect("http://127.0.0.1:" + std::to_string(s.http().port()) +
                                            FakeConversionServer::ResultPath()));
                    },
                    "error", L"网络链接错误，请重试!"},
        OutcomeCase{"DownloadRedirectsToAnotherHttpsHost",
                    [](auto& s, auto&) {
                      // Leads back to the same fake server under the name localhost. The queued
                      // redirect is used up by the first request, so the second one gets the real
                      // result instead of another redirect.
                      s.QueueReply(FakeConversionServer::ResultPath(),
                                   Redirect("https://localhost:" + std::to_string(s.http().port()) +
                                            FakeConversionServer::ResultPath()));
                    },
                    "output", nullptr},
        OutcomeCase{"StatusRecordsOfWrongTypes",
                    [](auto& s, auto&) {
                      // The convert answer has to say still converting, or the status answers
                      // below would never be asked for.
                      s.SetConvertStatus(1);
                      s.QueueReply(kStatusPath, JsonReply(ConvertAnswer(R"({"records":"x"})")));
                      s.QueueReply(kStatusPath, JsonReply(ConvertAnswer(R"({"records":[7]})")));
                      // 1e300 fits no integer type, and converting such a double to one is
                      // undefined in C++, so the range has to be checked before the conversion.
                      // The answer counts as unusable and the status is asked again.
                      s.QueueReply(kStatusPath,
                                   JsonReply(ConvertAnswer(R"({"records":[{"status":1e300}]})")));
                    },
                    "output", nullptr}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// Download addresses whose last segment tries to climb out of the output folder: whatever
// the outcome, no file lands outside it.
TEST_F(OnlineRoadTest, DownloadAddressesNeverLeaveTheOutputFolder) {
  // The address is percent-encoded and the served name is its decoded form: %2F is a slash, %5C a
  // backslash and %2E a dot. After /files/, ..%2F..%2Fescape1.docx thus becomes
  // ../../escape1.docx, which would land two levels above the output folder if used as a path.
  const std::pair<const char*, const char*> cases[] = {
      // (the address's path, the name the server serves it under)
      {"/files/..%2F..%2Fescape1.docx", "../../escape1.docx"},
      {"/files/..%5C..%5Cescape2.docx", "..\\..\\escape2.docx"},
      {"/files/sub/../../../escape3.docx", "sub/../../../escape3.docx"},
      {"/files/result.docx/..", ".."},
      {"/files/%2E%2E", ".."},
  };
  const std::filesystem::path out = dir_ / "out";
  for (const auto& [path, served] : cases) {
    SCOPED_TRACE(path);
    std::filesystem::create_directories(out);
    server_.SetNamedResult(served, "%PDF-1.4 result");
    // Status 3 with an address makes the task download straight away, so each case depends on the
    // address alone.
    server_.QueueReply("/convert/word/to/pdf",
                       JsonReply(ConvertAnswer(R"({"convertStatus":3,"downloadUrl":")" +
                                               server_.BaseUrl() + path + "\"}")));
    // A fresh delegate for each address lets WaitForEvents(1) wait for this task. Which event
    // arrives is left open, since a refusal and a harmless file name are both acceptable.
    RecordingDelegate& delegate = KeepForever<RecordingDelegate>(L"");
    tasks_.push_back(
        &KeepForever<COnlineConverter>(Utf8ToWide(input_.string()), kConvertWordToPdf, 0));
    tasks_.back()->SetDelegate(&delegate);
    tasks_.back()->Start(OutputFolder(), {});
    ASSERT_TRUE(delegate.WaitForEvents(1));
    // The walk starts at the root of the test folders, so it also finds a file that climbed
    // several levels. A file with "escape" in its name must lie directly in the output folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testenv::Root())) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().filename().string();
      if (name.find("escape") != std::string::npos) EXPECT_EQ(entry.path().parent_path(), out);
    }
    // Catches a stray file under another name, such as one made from "..": beside the input and
    // the output folder nothing may appear here.
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      EXPECT_TRUE(entry.path() == input_ || entry.path() == out) << entry.path();
    }
    // Removes this case's files, so that they are not counted against the next address.
    std::filesystem::remove_all(out);
  }
}

TEST_F(OnlineRoadTest, DifficultDocumentIsPolledToTheEnd) {
  std::filesystem::create_directories(dir_ / "out");
  server_.SetConvertStatus(2);
  // The convert answer raises "knotty" once. The two polls that say 2 again must not repeat it, so
  // exactly two events are expected.
  server_.ScriptStatuses({2, 2, 3});
  COnlineConverter* task = NewTask();
  task->Start(OutputFolder(), {});
  ASSERT_TRUE(delegate_.WaitForEvents(2));
  EXPECT_EQ(delegate_.Events(), (std::vector<std::string>{"knotty", "output"}));
  EXPECT_EQ(server_.StatusBodies().size(), 3u);
  EXPECT_FALSE(task->IsFailed());  // the finish clears it
}

TEST_F(OnlineRoadTest, PauseWhilePollingThenStartAgainResumesWithoutNewUploadOrOrder) {
  std::filesystem::create_directories(dir_ / "out");
  // The long run of 1s keeps the task converting well past the second poll, so that Pause meets it
  // between polls and not at its end.
  server_.ScriptStatuses({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3});
  COnlineConverter* task = NewTask();
  task->Start(OutputFolder(), {});
  ASSERT_TRUE(server_.WaitForStatusCount(2, seconds(20)));
  EXPECT_TRUE(task->Pause());
  EXPECT_FALSE(task->IsRunning());
  EXPECT_FALSE(task->GetApi()->IsPolling());
  const size_t polls = server_.StatusBodies().size();
  LetPollsPass();
  EXPECT_LE(server_.StatusBodies().size(), polls + 1);  // at most the one already in flight
  EXPECT_EQ(server_.DownloadCount(), 0u);
  EXPECT_TRUE(delegate_.Events().empty());

  // The new start goes on from the held upload, order and convert answers and only polls, so each
  // of those counts stays at one.
  task->Start(L"/elsewhere/", {});
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  EXPECT_EQ(delegate_.Events(), std::vector<std::string>{"output"});
  EXPECT_EQ(server_.Uploads().size(), 1u);
  EXPECT_EQ(pay_.Orders().size(), 1u);
  EXPECT_EQ(server_.ConvertBodies().size(), 1u);
  EXPECT_EQ(server_.DownloadCount(), 1u);
  // A task started again keeps its first output path.
  EXPECT_EQ(task->GetOutputPath(), OutputFolder() + L"result.docx");
}

TEST_F(OnlineRoadTest, PausedTaskDoesNotDownloadWhenAHeldPollAnswers) {
  server_.ScriptStatuses({1, 3});
  // This answer says done and names a valid address, so a paused task that still took it would
  // begin a download.
  fakes::FakeReply stalled =
      JsonReply(R"({"success":true,"data":{"records":[{"status":3,"targetFileUrl":")" +
                server_.BaseUrl() + FakeConversionServer::ResultPath() + "\"}]}}");
  stalled.stall_after = 5;
  server_.QueueReply(kStatusPath, stalled);
  COnlineConverter* task = NewTask();
  task->Start(OutputFolder(), {});
  ASSERT_TRUE(server_.http().WaitForStall(seconds(20)));
  // The order is what is tested: the poll is already half answered when the task pauses, and the
  // rest arrives afterwards.
  task->Pause();
  server_.http().ReleaseStalled();
  LetPollsPass();
  EXPECT_EQ(server_.DownloadCount(), 0u);
  EXPECT_TRUE(delegate_.Events().empty());
  // The held poll is the only one. The paused task neither uses its answer nor asks again.
  EXPECT_EQ(server_.StatusBodies().size(), 1u);
}

TEST_F(OnlineRoadTest, StoppedTaskStopsPollingAndCanStartAgain) {
  server_.ScriptStatuses({1});  // converting for ever
  COnlineConverter* task = NewTask();
  task->Start(OutputFolder(), {});
  ASSERT_TRUE(server_.WaitForStatusCount(3, seconds(20)));
  task->SetDelegate(nullptr);  // as a task list removes a task
  task->Stop();
  const size_t polls = server_.StatusBodies().size();
  LetPollsPass();
  EXPECT_LE(server_.StatusBodies().size(), polls + 1);
  // The first wait allows for one request that was already on its way. The second starts from the
  // settled count and must add nothing.
  const size_t settled = server_.StatusBodies().size();
  LetPollsPass();
  EXPECT_EQ(server_.StatusBodies().size(), settled);
  EXPECT_EQ(server_.DownloadCount(), 0u);

  // Started again, the stopped task polls on from its held answers and finishes.
  std::filesystem::create_directories(dir_ / "out");
  // A single 3 is enough, because Stop keeps the upload and order answers and the restart goes
  // straight to polling.
  server_.ScriptStatuses({3});
  task->SetDelegate(&delegate_);
  task->Start(OutputFolder(), {});
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  EXPECT_EQ(delegate_.Events(), std::vector<std::string>{"output"});
  EXPECT_EQ(server_.Uploads().size(), 1u);
  EXPECT_EQ(pay_.Orders().size(), 1u);
}

// Three starts, each one step further: the first fails at the upload, the second uploads and
// orders but fails at the convert, the third needs the convert alone. That makes two uploads, one
// order and two convert requests.
TEST_F(OnlineRoadTest, FailedUploadIsRepeatedButADoneOrderIsNot) {
  std::filesystem::create_directories(dir_ / "out");
  server_.SetConvertStatus(3);
  server_.QueueReply(kUploadPath, JsonReply("{}", 500));
  server_.QueueReply("/convert/word/to/pdf", JsonReply("{}", 500));
  COnlineConverter* task = NewTask();
  task->Start(OutputFolder(), {});
  ASSERT_TRUE(delegate_.WaitForEvents(1));  // the upload failed
  // No order may exist yet: the pay service is asked after the upload has succeeded, so a failed
  // upload orders nothing.
  EXPECT_FALSE(task->HasPayResponse());
  task->Start(OutputFolder(), {});
  ASSERT_TRUE(delegate_.WaitForEvents(2));  // the convert failed
  EXPECT_TRUE(task->HasPayResponse());
  task->Start(OutputFolder(), {});
  ASSERT_TRUE(delegate_.WaitForEvents(3));
  EXPECT_EQ(delegate_.Events(), (std::vector<std::string>{"error", "error", "output"}));
  EXPECT_EQ(server_.Uploads().size(), 2u);
  EXPECT_EQ(pay_.Orders().size(), 1u);
  EXPECT_EQ(server_.ConvertBodies().size(), 2u);
}

TEST_F(OnlineRoadTest, StartOnARunningTaskChangesNothing) {
  server_.ScriptStatuses({1, 1, 3});
  std::filesystem::create_directories(dir_ / "out");
  COnlineConverter* task = NewTask();
  task->Start(OutputFolder(), {});
  // Arrives while the first run is still going. If it took effect, at least one of the counts
  // below would go up.
  task->Start(L"/other/", {});
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  EXPECT_EQ(server_.Uploads().size(), 1u);
  EXPECT_EQ(pay_.Orders().size(), 1u);
  EXPECT_EQ(server_.DownloadCount(), 1u);
}

TEST_F(OnlineRoadTest, ServerTextIsEscapedInTheStatusBody) {
  std::filesystem::create_directories(dir_ / "out");
  // Pasted in raw, this id would close the array and add a member: {"fileIds":["7"],"x":[""]}.
  // Escaped, it stays one string in one array.
  server_.SetNextFileId("7\"],\"x\":[\"");
  server_.ScriptStatuses({3});
  COnlineConverter* task = NewTask();
  task->Start(OutputFolder(), {});
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  EXPECT_EQ(delegate_.Events(), std::vector<std::string>{"output"});
  EXPECT_EQ(server_.StatusBodies().at(0), R"({"fileIds":["7\"],\"x\":[\""]})");
}

TEST_F(OnlineRoadTest, ResumeFromRecordPollsAndDownloadsIntoTheDelegateFolder) {
  std::filesystem::create_directories(dir_ / "out");
  // A resumed task gets no Start call and so no output path, so the folder has to come from the
  // delegate.
  RecordingDelegate& delegate = KeepForever<RecordingDelegate>(OutputFolder());
  server_.SetRecords({{"555", "old.docx", "", 7, 1, 10, ""}});
  server_.ScriptStatuses({1, 3});
  CConvertRecord record;
  record.id = "555";
  record.fileName = L"old.docx";
  record.convertStatus = 1;
  tasks_.push_back(&KeepForever<COnlineConverter>(record.fileName, kConvertWordToPdf, 10));
  COnlineConverter* task = tasks_.back();
  task->SetDelegate(&delegate);
  // Polling begins with this call. The record's id takes the place of an upload, so the input file
  // named in it need not exist.
  task->ResumeFromRecord(record);
  // The upload half counts as done from the beginning, hence 0.5. Polling in the background does
  // not count as running; the task is reported as resumable instead.
  EXPECT_FLOAT_EQ(task->GetProgress(), 0.5f);
  EXPECT_TRUE(task->IsResumable());
  EXPECT_FALSE(task->IsRunning());
  ASSERT_TRUE(delegate.WaitForEvents(1));
  EXPECT_EQ(delegate.Events(), std::vector<std::string>{"output"});
  EXPECT_EQ(delegate.Output(), OutputFolder() + L"result.docx");
  EXPECT_TRUE(server_.Uploads().empty());
  EXPECT_TRUE(pay_.Orders().empty());
  EXPECT_EQ(server_.StatusBodies().at(0), R"({"fileIds":[555]})");
  // Progress starts at 0.5: only the download reports, from there to 1.0.
  const auto progress = delegate.Progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_GE(*std::min_element(progress.begin(), progress.end()), 0.5f);
  EXPECT_FLOAT_EQ(progress.back(), 1.0f);
}

TEST_F(OnlineRoadTest, ResumedRecordStartedAgainOnlyPolls) {
  std::filesystem::create_directories(dir_ / "out");
  server_.SetRecords({{"556", "again.docx", "", 7, 1, 10, ""}});
  server_.ScriptStatuses({1});
  CConvertRecord record;
  record.id = "556";
  record.fileName = L"again.docx";
  tasks_.push_back(&KeepForever<COnlineConverter>(record.fileName, kConvertWordToPdf, 10));
  COnlineConverter* task = tasks_.back();
  task->SetDelegate(&delegate_);
  task->ResumeFromRecord(record);
  ASSERT_TRUE(server_.WaitForStatusCount(1, seconds(20)));
  task->Pause();
  // Set after the pause, so the polls of the restarted task see 3 and it can finish.
  server_.ScriptStatuses({3});
  task->Start(OutputFolder(), {});
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  EXPECT_EQ(delegate_.Events(), std::vector<std::string>{"output"});
  EXPECT_TRUE(server_.Uploads().empty());
  EXPECT_TRUE(pay_.Orders().empty());
}

TEST_F(OnlineRoadTest, UploadSendsTheGradeFromTheUserInformation) {
  server_.SetConvertStatus(3);
  // 42 differs from every value SetUp passes, so the upload field can only have come from this
  // call.
  GetConvertSession().SetMemberGrade("42");
  NewTask()->Start(Utf8ToWide((dir_ / "graded.pdf").string()), {});
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  const auto uploads = server_.Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].fields.at("memberGrade"), "42");
  EXPECT_EQ(uploads[0].fields.at("memberId"), "1001");
  EXPECT_EQ(uploads[0].fields.at("memberName"), "小明");
}

// The conversion type decides more than the convert path: it also selects the upload path and the
// type number in the order, 6 here against 0 for Word to PDF.
TEST_F(OnlineRoadTest, PdfToWordUploadsToTheOcrPath) {
  server_.SetConvertStatus(3);
  NewTask(kConvertPdfToWord)->Start(Utf8ToWide((dir_ / "ocr.docx").string()), {});
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  EXPECT_EQ(server_.Uploads().at(0).path, "/ocrs/ocr/file/upload/v1");
  EXPECT_EQ(server_.ConvertPaths(), std::vector<std::string>{"/convert/pdf/to/word"});
  EXPECT_EQ(pay_.Orders().at(0).params.at("converttype"), "6");
}

TEST_F(OnlineRoadTest, PollWithoutAnyIdSendsNothing) {
  auto api = CConvertHttpAPI::Create(kConvertWordToPdf, L"/none.docx", 1);
  // Nothing was uploaded and no record was resumed, so there is no file id to ask about. The call
  // must return without entering the polling state, or it would repeat an empty request.
  api->PollStatus();
  EXPECT_FALSE(api->IsPolling());
  LetPollsPass();
  EXPECT_TRUE(server_.StatusBodies().empty());
}

TEST_F(OnlineRoadTest, ConvertsOnTheHostTheUploadNames) {
  FakeConversionServer converter;
  // The upload goes to the other server, so this one has to be told the id in advance. 1001 is the
  // id that server_ gives its first upload.
  converter.RegisterFileId("1001");
  converter.SetConvertStatus(3);
  server_.SetConversionHost(converter.BaseUrl());
  NewTask(kConvertPptToPdf)->Start(Utf8ToWide((dir_ / "slides.pdf").string()), {});
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  EXPECT_EQ(delegate_.Events(), std::vector<std::string>{"output"});
  // The convert request and the download both follow the host named in the upload answer; the
  // upload server sees neither.
  EXPECT_TRUE(server_.ConvertBodies().empty());
  EXPECT_EQ(converter.ConvertPaths(), std::vector<std::string>{"/convert/ppt/to/pdf"});
  EXPECT_EQ(converter.DownloadCount(), 1u);
}

TEST_F(OnlineRoadTest, ConversionHostMustBeAWebAddress) {
  server_.SetConversionHost("file:///etc");
  COnlineConverter* task = NewTask();
  task->Start(OutputFolder(), {});
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  EXPECT_EQ(delegate_.Events(), std::vector<std::string>{"error"});
  // A host that is no web address ends the task before the convert step, and the request does not
  // fall back to the upload server.
  EXPECT_TRUE(server_.ConvertBodies().empty());
}

TEST_F(OnlineRoadTest, CheckBalanceForTasksAsksOncePerBatch) {
  std::mutex mutex;
  std::condition_variable done;
  int answers = 0;
  // The answer arrives on another thread, so the counter is changed under the mutex that the wait
  // below uses.
  auto success = [&](CPayEnoughResponse) {
    std::lock_guard<std::mutex> lock(mutex);
    ++answers;
    done.notify_all();
  };
  // An empty batch sends no query and calls nothing back; the wait for exactly one answer depends
  // on that.
  CheckBalanceForTasks(this, {}, success, [] {});
  COnlineConverter* first = NewTask();
  COnlineConverter* second = NewTask(kConvertPdfToExcel);
  CheckBalanceForTasks(this, {first, second}, success, [] {});
  std::unique_lock<std::mutex> lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, seconds(20), [&] { return answers == 1; }));
  const auto queries = pay_.PayFlagQueries();
  ASSERT_EQ(queries.size(), 1u);  // the empty batch asked nothing
  EXPECT_EQ(queries[0].params.at("filenum"), "2");
  // Both tasks use the same input, so the second entry is its size in bytes, an underscore and a
  // flag: 307200_0.
  EXPECT_EQ(queries[0].params.at("file2"), std::to_string(300 * 1024) + "_0");
}

TEST_F(OnlineRoadTest, PausedDuringUploadUploadsAgain) {
  std::filesystem::create_directories(dir_ / "out");
  server_.SetConvertStatus(3);
  // Stalled after three bytes and then cut, so the task never learns a file id and has to upload
  // again. The peer counts both requests, which gives two uploads, while the order is made once,
  // after the second.
  fakes::FakeReply stalled = JsonReply(R"({"success":true,"data":{"fileId":"1","host":"x"}})");
  stalled.stall_after = 3;
  server_.QueueReply(kUploadPath, stalled);
  COnlineConverter* task = NewTask();
  task->Start(OutputFolder(), {});
  ASSERT_TRUE(server_.http().WaitForStall(seconds(20)));
  EXPECT_TRUE(task->Pause());
  server_.http().CutStalled();
  task->Start(OutputFolder(), {});
  ASSERT_TRUE(delegate_.WaitForEvents(1));
  EXPECT_EQ(delegate_.Events(), std::vector<std::string>{"output"});
  EXPECT_EQ(server_.Uploads().size(), 2u);
  EXPECT_EQ(pay_.Orders().size(), 1u);
}

TEST_F(OnlineRoadTest, AStepAskedTwiceWhileInFlightIsSentOnce) {
  fakes::FakeReply stalled =
      JsonReply(R"({"convertprice":1,"balance":2,"bonus":3,"extraPoint":4,"packgePoint":5})");
  stalled.stall_after = 2;
  pay_.QueueOrderReply(stalled);
  auto api = CConvertHttpAPI::Create(kConvertWordToPdf, Utf8ToWide(input_.string()), 10);
  std::mutex mutex;
  std::condition_variable done;
  std::vector<int> calls;
  // Makes a callback that notes its own number, so the list shows which callers were answered and
  // in what order.
  auto record = [&](int which) {
    return [&, which] {
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back(which);
      done.notify_all();
    };
  };
  api->QueryPayOrder(0, record(1), nullptr);
  // The first request must be on its way before the second call, or the test would not show two
  // calls sharing one request.
  ASSERT_TRUE(pay_.http().WaitForStall(seconds(20)));
  api->QueryPayOrder(0, record(2), nullptr);  // the latest caller takes over the answer
  pay_.http().ReleaseStalled();
  {
    // The inner block gives the mutex back before the third call. That call runs its callback on
    // this same thread, and a std::mutex locked twice by one thread would block it.
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, seconds(20), [&] { return !calls.empty(); }));
  }
  EXPECT_TRUE(api->HasPayResponse());
  api->QueryPayOrder(0, record(3), nullptr);  // held now: answered at once
  // Read without waiting, which holds because the third callback has run by the time its call
  // returns. The first caller is never answered, hence 2 and 3.
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(calls, (std::vector<int>{2, 3}));
  EXPECT_EQ(pay_.Orders().size(), 1u);
}

TEST_F(OnlineRoadTest, PayFlagQuery) {
  std::mutex mutex;
  std::condition_variable done;
  int calls = 0;
  CPayEnoughResponse answer;
  CONVERT_ERROR error = 0;
  // Used for both rounds. The two callbacks raise the same counter, so wait(2) returns whether the
  // second query succeeds or fails.
  auto query = [&] {
    CConvertHttpAPI::QueryPayFlag(
        this, {{5, true}, {7, false}},
        [&](CPayEnoughResponse flags) {
          std::lock_guard<std::mutex> lock(mutex);
          answer = flags;
          ++calls;
          done.notify_all();
        },
        [&](CONVERT_ERROR code, const std::wstring&) {
          std::lock_guard<std::mutex> lock(mutex);
          error = code;
          ++calls;
          done.notify_all();
        });
  };
  auto wait = [&](int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return done.wait_for(lock, seconds(20), [&] { return calls >= count; });
  };
  query();
  ASSERT_TRUE(wait(1));
  EXPECT_EQ(answer.GetTotalTimes(), 3);
  EXPECT_DOUBLE_EQ(answer.GetTotalCost(), 2.0);
  const auto flags = pay_.PayFlagQueries();
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_TRUE(flags[0].flag_ok);
  // The file flag is written inverted: {5, true} becomes 5_0 and {7, false} becomes 7_1. Files are
  // numbered from 1, and the flag follows them at the end.
  EXPECT_NE(flags[0].plain_text.find("filenum=2&file1=5_0&file2=7_1&flag="), std::string::npos);

  // donationcost is missing. One absent member fails the whole query instead of counting as zero.
  pay_.SetPayFlagReply(
      JsonReply(R"({"resultflag":0,"viptimes":1,"donationtimes":2,"principalcost":1})"));
  query();
  ASSERT_TRUE(wait(2));
  EXPECT_EQ(error, CONVERT_ERROR_HTTP);
}

// Hostile pay-flag answers: counts far out of range add up to the largest count, not past
// it; members of the wrong type or a redirect to a local file are a failed query.
TEST_F(OnlineRoadTest, PayFlagAnswersOfHostileValues) {
  // times is compared only when an answer is expected, so the 0 in the failing rows has no
  // meaning.
  struct Case {
    fakes::FakeReply reply;
    bool answered;
    int32_t times;
  };
  fakes::FakeReply to_file = JsonReply("", 302);
  to_file.headers.emplace_back("Location", "file:///etc/passwd");
  // In the first row both counts are far above the range and their sum stays at 2147483647. In the
  // second, -1e300 is held at -2147483648 and adding -5 must not wrap round to a large positive
  // count.
  const Case cases[] = {
      {JsonReply(R"({"resultflag":0,"viptimes":1e300,"donationtimes":1e300,)"
                 R"("principalcost":1e308,"donationcost":1e308})"),
       true, INT32_MAX},
      {JsonReply(R"({"resultflag":0,"viptimes":-1e300,"donationtimes":-5,)"
                 R"("principalcost":0,"donationcost":0})"),
       true, INT32_MIN},
      {JsonReply(R"({"resultflag":"0","viptimes":"1","donationtimes":[],)"
                 R"("principalcost":{},"donationcost":null})"),
       false, 0},
      {to_file, false, 0},
  };
  for (const Case& c : cases) {
    pay_.SetPayFlagReply(c.reply);
    std::mutex mutex;
    std::condition_variable done;
    std::optional<CPayEnoughResponse> answer;
    bool failed = false;
    CConvertHttpAPI::QueryPayFlag(
        this, {{5, true}},
        [&](CPayEnoughResponse flags) {
          std::lock_guard<std::mutex> lock(mutex);
          answer = flags;
          done.notify_all();
        },
        [&](CONVERT_ERROR, const std::wstring&) {
          std::lock_guard<std::mutex> lock(mutex);
          failed = true;
          done.notify_all();
        });
    std::unique_lock<std::mutex> lock(mutex);
    // Either callback ends the wait. An unusable answer must therefore reach the error callback,
    // or this case runs into the 20 second limit.
    ASSERT_TRUE(done.wait_for(lock, seconds(20), [&] { return answer || failed; }));
    EXPECT_EQ(answer.has_value(), c.answered);
    if (answer) EXPECT_EQ(answer->GetTotalTimes(), c.times);
  }
}

}  // namespace
