// Task lists and the task manager: the task factory, finding tasks by path and by record
// id, observers, and restoring the member's unfinished online conversions from the fake
// conversion server.
#include "engine/convert_task_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/http_client.h"
#include "core/text_util.h"
#include "engine/convert_session.h"
#include "engine/convert_task_manager.h"
#include "engine/engine_settings.h"
#include "engine/local_task.h"
#include "engine/online_converter.h"
#include "engine/pdf2word_task.h"
#include "fake_peers_fixture.h"
#include "fakes/fake_conversion_server.h"
#include "fakes/fake_pay_service.h"
#include "fakes/test_ca.h"
#include "local_samples.h"
#include "localconvert/pdf_samples.h"
#include "recording_delegate.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using fakes::FakeConversionServer;
using localsamples::W;

// Replies queued under this path answer the next record queries of RestoreOnlineRecords.
constexpr const char* kRecordsPath = "/convertors/convert/records";

// Counts the change notices of a list. The count is atomic, so a notice from another thread can be
// read by the test.
class CountingObserver : public utils::SafeArrayObserver {
 public:
  void OnArrayChanged(utils::SafeArrayBase* /*array*/) override { ++count; }
  std::atomic<int> count{0};
};

// Counts the restore-done calls and lets a test wait for them.
class RestoreWaiter {
 public:
  // The returned function holds a bare pointer to this waiter, so the waiter must outlive the list
  // that stores it; the tests get that from KeepForever.
  std::function<void()> Callback() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++calls_;
      changed_.notify_all();
    };
  }
  // `calls` is a total since construction, not a number of further calls: after WaitFor(1),
  // WaitFor(2) waits for one more. A call made before the wait is not missed, because the count is
  // tested first. Returns false after 20 seconds.
  bool WaitFor(int calls) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return calls_ >= calls; });
  }
  int Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int calls_ = 0;
};

TEST(ConvertTaskFactoryTest, TheCodeChoosesTheClassAndWhereTheSizeComesFrom) {
  const fs::path file = testenv::MakeDir("factory") / "in.pdf";
  // The file has 1234 bytes while the tests pass 99, so the size a task reports tells where it was
  // taken from.
  testenv::WriteFile(file, std::string(1234, 'x'));
  struct Case {
    ConvertTypeCode code;
    bool (*is)(CKMConvertTask*);
    uint64_t size;  // with a given size of 99
  } cases[] = {
      {kConvertPdfToWord, [](CKMConvertTask* t) { return !!dynamic_cast<CPDF2Word*>(t); }, 99},
      {kConvertJpgToPdf, [](CKMConvertTask* t) { return !!dynamic_cast<CImage2PDF*>(t); }, 99},
      {kConvertPdfDecrypt, [](CKMConvertTask* t) { return !!dynamic_cast<CPDFDecrypt*>(t); }, 1234},
      {kConvertPdfMerge, [](CKMConvertTask* t) { return !!dynamic_cast<CPDFCombin*>(t); }, 99},
      {kConvertPdfEncrypt, [](CKMConvertTask* t) { return !!dynamic_cast<CPDFEncrypt*>(t); }, 1234},
      {kConvertPdfSplit, [](CKMConvertTask* t) { return !!dynamic_cast<CPDFSplit*>(t); }, 1234},
      {kConvertWordToPdf,
       [](CKMConvertTask* t) {
         // The second cast rules out the image class, which the first alone might let through; the
         // plain online converter is wanted here.
         return dynamic_cast<COnlineConverter*>(t) && !dynamic_cast<CImage2PDF*>(t);
       },
       99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const ConvertTaskPtr task = CreateConvertTask(W(file), c.code, 99);
    EXPECT_TRUE(c.is(task.get()));
    EXPECT_EQ(task->GetCode(), c.code);
    // Decrypt, encrypt and split read the size from the disk (1234); the others, merge included,
    // keep the given 99.
    EXPECT_EQ(task->GetFileSize(), c.size);
    EXPECT_EQ(task->IsOnline(), c.code == kConvertJpgToPdf || c.code == kConvertWordToPdf);
  }
}

TEST(ConvertTaskManagerTest, OneListPerCodeAndListKind) {
  CConvertTaskManager* manager = GetConvertTaskManager();
  EXPECT_EQ(manager, GetConvertTaskManager());
  CConvertTaskList* normal = manager->GetTaskList(kConvertPdfToExcel, ListKind::kNormal);
  EXPECT_EQ(normal, manager->GetTaskList(kConvertPdfToExcel, ListKind::kNormal));
  CConvertTaskList* big = manager->GetTaskList(kConvertPdfToExcel, ListKind::kBigFiles);
  EXPECT_NE(big, normal);
  EXPECT_EQ(big->GetCode(), kConvertPdfToExcel);
  // The code is part of the key as well: the same kind under another code is another list.
  EXPECT_NE(manager->GetTaskList(kConvertPdfToPpt, ListKind::kNormal), normal);
}

TEST(ConvertTaskManagerTest, InitStartsTheEngineForTheListsTasks) {
  // The engine has to run before Start, or no event would come for the task.
  GetConvertTaskManager()->Init();
  const fs::path dir = testenv::MakeDir("manager");
  ASSERT_TRUE(pdfsamples::MakeTextPdf((dir / "plain.pdf").string(), 2, 1));
  ASSERT_TRUE(pdfsamples::EncryptPdf((dir / "plain.pdf").string(), (dir / "locked.pdf").string(),
                                     "pw", "owner", true, true));
  CConvertTaskList* list =
      GetConvertTaskManager()->GetTaskList(kConvertPdfDecrypt, ListKind::kNormal);
  ConvertTaskPtr task = list->GetOrCreateTask(W(dir / "locked.pdf"));
  // The task gets the delegate as a plain pointer, so it is kept beyond the end of the test, where
  // a late call would still find it.
  RecordingDelegate& delegate = KeepForever<RecordingDelegate>();
  task->SetDelegate(&delegate);
  const PDFDecryptOptions password{L"pw"};
  task->Start(W(dir / "open.pdf"), password);
  ASSERT_TRUE(delegate.WaitForEvents(1));
  // Comparing the whole list also shows that no error or second event had come by then.
  EXPECT_EQ(delegate.Events(), std::vector<std::string>{"output"});
  EXPECT_FALSE(pdfsamples::Inspect((dir / "open.pdf").string()).encrypted);
  // The manager and its lists outlive this test; without this the task would still be there for
  // the next user of the list.
  list->Clear();
}

TEST(ConvertTaskManagerTest, MemberInfoReachesTheSessionRecord) {
  // The manager takes wide strings; the session record hands them out as UTF-8.
  GetConvertTaskManager()->SetMemberInfo(L"2002", L"小红", L"2", L"hong@example.com");
  CConvertSession::Member member = GetConvertSession().Get();
  EXPECT_EQ(member.memberId, "2002");
  EXPECT_EQ(member.memberName, "小红");
  EXPECT_EQ(member.memberGrade, "2");
  EXPECT_EQ(member.memberEmail, "hong@example.com");
  GetConvertTaskManager()->SetMemberGrade(L"7");
  // Setting the grade replaces that field alone: the id given before is still there.
  EXPECT_EQ(GetConvertSession().Get().memberGrade, "7");
  EXPECT_EQ(GetConvertSession().Get().memberId, "2002");
}

TEST(ConvertTaskListTest, OneTaskPerPathFoundByPathAndForgottenOnRemoval) {
  auto& list = KeepForever<CConvertTaskList>(kConvertWordToPdf);
  CountingObserver& observer = KeepForever<CountingObserver>();
  list.AddObserver(&observer);
  RecordingDelegate& delegate = KeepForever<RecordingDelegate>();

  ConvertTaskPtr a = list.GetOrCreateTask(L"/docs/a.docx");
  EXPECT_EQ(list.GetOrCreateTask(L"/docs/a.docx"), a);
  // The second request for the path found the task and added nothing, so observers heard of one
  // change, not two.
  EXPECT_EQ(observer.count, 1);
  ConvertTaskPtr b = list.GetOrCreateTask(L"/docs/b.docx");
  EXPECT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.GetAt(0), a);
  EXPECT_EQ(list.GetAt(1), b);
  // An index outside the list gives null at either end; callers can probe without asking for the
  // count.
  EXPECT_EQ(list.GetAt(2), nullptr);
  EXPECT_EQ(list.GetAt(-1), nullptr);
  EXPECT_EQ(list.FindTaskByPath(L"/docs/b.docx"), b);
  EXPECT_EQ(list.FindTaskByPath(L"/docs/c.docx"), nullptr);

  a->SetDelegate(&delegate);
  list.RemoveTask(a);
  // Removal also detaches the delegate, so a removed task that someone still holds no longer
  // reports to it.
  EXPECT_EQ(a->GetDelegate(), nullptr);
  // Two additions and one removal.
  EXPECT_EQ(observer.count, 3);
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.FindTaskByPath(L"/docs/a.docx"), nullptr);
  ConvertTaskPtr again = list.GetOrCreateTask(L"/docs/a.docx");
  // The comparison means something because `a` still holds the old task: its address cannot have
  // been reused for the new one.
  EXPECT_NE(again, a);
  EXPECT_EQ(a->GetFilePath(), L"/docs/a.docx");  // still allocated

  // AddTask keeps a task once; a task made by CreateTask is not in the list until added.
  ConvertTaskPtr loose = list.CreateTask(L"/docs/d.docx");
  // The list holds `b` and `again`; `loose` brings it to three below, although it is added twice.
  EXPECT_EQ(list.GetCount(), 2u);
  list.AddTask(loose);
  list.AddTask(loose);
  EXPECT_EQ(list.GetCount(), 3u);
  EXPECT_TRUE(list.SaveTasks());
}

TEST(ConvertTaskListTest, ClearTellsObserversOnceAndOnlyWhenThereWasSomething) {
  auto& list = KeepForever<CConvertTaskList>(kConvertWordToPdf);
  CountingObserver& observer = KeepForever<CountingObserver>();
  list.AddObserver(&observer);
  list.Clear();
  EXPECT_EQ(observer.count, 0);
  list.GetOrCreateTask(L"/docs/a.docx");
  list.GetOrCreateTask(L"/docs/b.docx");
  // Drops the two notices of the additions, so that what follows counts Clear alone.
  observer.count = 0;
  list.Clear();
  // One notice for the whole list, not one for each of the two tasks.
  EXPECT_EQ(observer.count, 1);
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.FindTaskByPath(L"/docs/a.docx"), nullptr);
}

TEST(ConvertTaskListTest, MoveTaskReordersAndNeverLosesATask) {
  struct Case {
    long from, to;
    // order[i] is the starting index of the task expected at place i. The target index counts
    // after the task was taken out: for 0->2, {0,1,2} becomes {1,2}, and 0 goes in at 2, giving
    // {1,2,0}.
    std::vector<int> order;
  } cases[] = {
      {0, 2, {1, 2, 0}}, {2, 0, {2, 0, 1}},
      {1, 1, {0, 1, 2}}, {3, 0, {0, 1, 2}},  // nothing at the from index
      {0, 9, {1, 2, 0}},                     // past the end: to the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
    auto& list = KeepForever<CConvertTaskList>(kConvertJpgToPdf);
    ConvertTaskPtr tasks[3];
    for (int i = 0; i < 3; ++i) tasks[i] = list.GetOrCreateTask(L"/img/" + std::to_wstring(i));
    list.MoveTask(c.from, c.to);
    ASSERT_EQ(list.GetCount(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(list.GetAt(static_cast<long>(i)), tasks[c.order[i]]);
  }
}

// Waits, with a generous bound, until no more tasks live than `count`.
bool WaitForLiveTasks(size_t count) {
  // A task can live a little past its last event, while the engine still holds it, so the count is
  // polled every 2 ms until it falls or 30 seconds are over.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (CKMConvertTask::GetLiveCount() > count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(ConvertTaskListTest, ALongSessionKeepsNoRemovedTaskAlive) {
  GetConvertTaskManager()->Init();
  const fs::path dir = testenv::MakeDir("session");
  ASSERT_TRUE(pdfsamples::MakeTextPdf((dir / "plain.pdf").string(), 1, 1));
  ASSERT_TRUE(pdfsamples::EncryptPdf((dir / "plain.pdf").string(), (dir / "locked.pdf").string(),
                                     "pw", "owner", true, true));
  // Earlier tests may have left tasks in lists that are kept forever, so the count is compared
  // with this start value and not with 0.
  const size_t before = CKMConvertTask::GetLiveCount();
  CConvertTaskList online(kConvertWordToPdf);
  for (int i = 0; i < 1000; ++i) {
    const ConvertTaskPtr task = online.GetOrCreateTask(L"/docs/" + std::to_wstring(i) + L".docx");
    online.RemoveTask(task);
  }
  // No wait is needed here: these tasks were never started, so only the list and the loop's own
  // pointer held them.
  EXPECT_EQ(CKMConvertTask::GetLiveCount(), before);

  // Tasks the local library converted end once it has let them go.
  CConvertTaskList local(kConvertPdfDecrypt);
  RecordingDelegate delegate;
  const PDFDecryptOptions password{L"pw"};
  for (int i = 0; i < 20; ++i) {
    // The input is the same in each round; a new task comes only because RemoveTask made the list
    // forget the path.
    const ConvertTaskPtr task = local.GetOrCreateTask(W(dir / "locked.pdf"));
    task->SetDelegate(&delegate);
    task->Start(W(dir / ("open" + std::to_string(i) + ".pdf")), password);
    // One delegate collects the events of all rounds, so round i waits for i + 1 of them: 1 at
    // first, 20 at the end.
    ASSERT_TRUE(delegate.WaitForEvents(static_cast<size_t>(i) + 1));
    local.RemoveTask(task);
  }
  EXPECT_EQ(delegate.Events(), std::vector<std::string>(20, "output"));
  EXPECT_TRUE(WaitForLiveTasks(before));
}

// Restoring online conversions against the fake conversion server.
class RestoreRecordsTest : public FakePeersTest {
 protected:
  void SetUp() override {
    FakePeersTest::SetUp();
    // Needed by each test that restores: without a member id no records are asked for.
    GetConvertTaskManager()->SetMemberInfo(L"1001", L"小明", L"2", L"ming@example.com");
    server_.SetResult("restored result");
  }
  void TearDown() override {
    for (CConvertTaskList* list : lists_) {
      // The lists outlive the test, while a callback may refer to its local variables. It is taken
      // away first, then the tasks, and only then do the fake servers stop.
      list->SetRestoreDoneCallback(nullptr);
      list->Clear();
    }
    FakePeersTest::TearDown();
  }
  CConvertTaskList& NewList(ConvertTypeCode code) {
    auto& list = KeepForever<CConvertTaskList>(code);
    // Remembered so that TearDown can detach and empty the list.
    lists_.push_back(&list);
    return list;
  }
  static FakeConversionServer::Record MakeRecord(const std::string& id, int status) {
    FakeConversionServer::Record record;
    record.id = id;
    record.fileName = "文档" + id + ".docx";
    record.convertType = GetRecordConvertType(kConvertWordToPdf);
    record.convertStatus = status;
    record.fileSize = 4096;
    return record;
  }

  std::vector<CConvertTaskList*> lists_;
};

TEST_F(RestoreRecordsTest, UnfinishedConversionsComeBackOnceAndFinish) {
  // Of the three only 501, with status 1, is to come back; 3 and 4 count as ended. The script then
  // lets the polls see three unfinished states before the finished one.
  server_.SetRecords({MakeRecord("501", 1), MakeRecord("502", 3), MakeRecord("503", 4)});
  server_.ScriptStatuses({1, 1, 1, 3});
  const fs::path folder = testenv::MakeDir("restored");
  RecordingDelegate& delegate = KeepForever<RecordingDelegate>(W(folder) + L"/");
  CConvertTaskList& list = NewList(kConvertWordToPdf);
  CountingObserver& observer = KeepForever<CountingObserver>();
  list.AddObserver(&observer);
  RestoreWaiter& waiter = KeepForever<RestoreWaiter>();
  // Written in the callback and read by the test, which may be on different threads.
  std::atomic<CKMConvertTask*> restored{nullptr};
  // The lambda refers to this test's locals, which is why TearDown must remove it. `done` is
  // copied in, so the waiter is told through the lambda itself.
  list.SetRestoreDoneCallback([&, done = waiter.Callback()] {
    // As a page does: attach the new rows' delegate.
    if (ConvertTaskPtr task = list.GetAt(0)) {
      task->SetDelegate(&delegate);
      restored = task.get();
    }
    // Comes last: once the count rises the test goes on and expects the delegate and `restored` to
    // be set.
    done();
  });
  list.RestoreOnlineRecords();
  ASSERT_TRUE(waiter.WaitFor(1));
  ASSERT_EQ(list.GetCount(), 1u);
  CKMConvertTask* task = restored;
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->GetFilePath(), L"文档501.docx");
  // The size comes from the record; there is no local file of that name to measure.
  EXPECT_EQ(task->GetFileSize(), 4096u);
  // The record id is the way to find a restored task; 502 was finished and so was never made into
  // one.
  EXPECT_EQ(list.FindTaskByRecordId("501").get(), task);
  EXPECT_EQ(list.FindTaskByRecordId("502"), nullptr);
  EXPECT_EQ(list.GetRecordId(task), "501");
  EXPECT_EQ(list.FindTaskByPath(L"文档501.docx"), nullptr);  // the path map is not changed
  // One task came back and one notice was sent.
  EXPECT_EQ(observer.count, 1);

  const std::string query = server_.RecordQueries().at(0);
  // The quotes belong to the search: the member id goes out as a JSON string, not as a number.
  EXPECT_NE(query.find("\"1001\""), std::string::npos) << query;
  EXPECT_NE(query.find("\"convertType\""), std::string::npos) << query;

  // The same answer again adds nothing.
  list.RestoreOnlineRecords();
  ASSERT_TRUE(waiter.WaitFor(2));
  // Record 501 already has its task, so a repeated restore must not add a second row for it.
  EXPECT_EQ(list.GetCount(), 1u);

  // The restored conversion is followed to its end and lands in the delegate's folder.
  ASSERT_TRUE(delegate.WaitForEvents(1));
  EXPECT_EQ(delegate.Events(), std::vector<std::string>{"output"});
  // Only the folder is compared, which leaves the name of the output open.
  EXPECT_EQ(fs::path(WideToUtf8(delegate.Output())).parent_path(), folder);
  EXPECT_EQ(testenv::ReadFile(WideToUtf8(delegate.Output())), "restored result");
  EXPECT_FALSE(task->IsRunning());
}

TEST_F(RestoreRecordsTest, ResumedTasksStartAtHalfWay) {
  server_.SetRecords({MakeRecord("601", 1)});
  // Status 1 keeps the conversion unfinished while its progress is read.
  server_.ScriptStatuses({1});
  CConvertTaskList& list = NewList(kConvertWordToPdf);
  RestoreWaiter& waiter = KeepForever<RestoreWaiter>();
  list.SetRestoreDoneCallback(waiter.Callback());
  list.RestoreOnlineRecords();
  ASSERT_TRUE(waiter.WaitFor(1));
  ASSERT_EQ(list.GetCount(), 1u);
  // A resumed task does not begin at 0: the bar shows 0.5 as soon as the callback has come.
  EXPECT_FLOAT_EQ(list.GetAt(0)->GetProgress(), 0.5f);
}

TEST_F(RestoreRecordsTest, NothingIsAskedForThePdfToolsOrWithoutAMember) {
  // A record lies ready, so an empty result cannot come from a server that had nothing to give.
  server_.SetRecords({MakeRecord("701", 1)});
  RestoreWaiter& waiter = KeepForever<RestoreWaiter>();
  for (ConvertTypeCode code :
       {kConvertPdfEncrypt, kConvertPdfDecrypt, kConvertPdfMerge, kConvertPdfSplit}) {
    CConvertTaskList& list = NewList(code);
    list.SetRestoreDoneCallback(waiter.Callback());
    list.RestoreOnlineRecords();
  }
  // Takes away the member that SetUp entered. The list below has a code that is otherwise asked
  // for, so the missing member alone is what stops the query.
  GetConvertSession().SetMemberInfo("", "", "", "");
  CConvertTaskList& list = NewList(kConvertWordToPdf);
  list.SetRestoreDoneCallback(waiter.Callback());
  list.RestoreOnlineRecords();
  // Nothing signals that no query was sent, so a stray one gets 200 ms to arrive before the
  // checks.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(server_.RecordQueries().empty());
  // Skipping the query skips the callback too; a caller must not wait for it in these cases.
  EXPECT_EQ(waiter.Calls(), 0);
}

TEST_F(RestoreRecordsTest, AnswersThatAreNotRecords) {
  // Not JSON: nothing restored, the callback still called.
  CConvertTaskList& list = NewList(kConvertWordToPdf);
  RestoreWaiter& waiter = KeepForever<RestoreWaiter>();
  list.SetRestoreDoneCallback(waiter.Callback());
  // Stands in for one answer only; the next query is served the usual way.
  server_.QueueReply(kRecordsPath, fakes::FakeReply{200, "text/html", "<html>busy</html>"});
  list.RestoreOnlineRecords();
  ASSERT_TRUE(waiter.WaitFor(1));
  EXPECT_EQ(list.GetCount(), 0u);

  // Another status: no callback at all. A later query shows the first one was answered.
  server_.SetRecords({MakeRecord("801", 1)});
  // The first of the two queries below takes this 500; the second gets record 801.
  server_.QueueReply(kRecordsPath, fakes::JsonReply("{}", 500));
  list.RestoreOnlineRecords();
  list.RestoreOnlineRecords();
  ASSERT_TRUE(waiter.WaitFor(2));
  // One call for the HTML answer, none for the 500 and one for the records; all three queries
  // reached the server.
  EXPECT_EQ(waiter.Calls(), 2);
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(server_.RecordQueries().size(), 3u);
}

}  // namespace
