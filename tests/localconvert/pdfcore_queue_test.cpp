/*
 * Exercises the request queue through its public calls: the order requests run in, which adds it
 * refuses, what closing it drops, and which caller data it copies. A test builds a CPdfcoreQueue
 * with a performer lambda that stands in for the PDF work, adds requests from the test thread, and
 * waits for an end event in the shared EventRecorder. Events are told apart by user pointer. Data
 * collected by a performer is read without a lock after Stop(), so the tests rely on the worker
 * having finished by then.
 */
#include "localconvert/pdfcore_queue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "event_recorder.h"
#include "localconvert/pdf_samples.h"
#include "platform/text_codec.h"
#include "support/test_env.h"

namespace travinex {
namespace {

namespace fs = std::filesystem;

// Holds a performer until the test opens it.
class Gate {
 public:
  // The flag changes under the mutex, so a thread in Pass() cannot miss the wake-up between
  // testing the flag and going to sleep.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  // Waits on the flag and not on the notification alone, so an Open() that came first lets the
  // caller straight through and a spurious wake-up does not.
  void Pass() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  // Nothing sets this back to false: once opened, the gate lets later requests pass without
  // waiting.
  bool open_ = false;
};

// Only the addresses matter, as distinct user pointers; the values are not read. Indexes must stay
// within 0 to 15.
int g_users[16];
void* User(int i) { return &g_users[i]; }

class PdfcoreQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EventRecorder::Instance().Clear();
    dir_ = testenv::MakeDir("queue");
    source_ = os::Utf8ToWide((dir_ / "a.pdf").string());
    ASSERT_TRUE(pdfsamples::MakeTextPdf((dir_ / "a.pdf").string(), 2, 1));
  }
  void TearDown() override { EventRecorder::Instance().Clear(); }

  // Returns the queue's own answer, true for queued and false for refused. The source is the real
  // file made in SetUp(), so a refusal comes from the user pointer or the queue's state.
  bool AddDecrypt(CPdfcoreQueue& queue, void* user) {
    return queue.AddRequest(kRequestDecrypt, nullptr, user, source_.c_str(), L"", L"/t.pdf",
                            nullptr, 0.01);
  }

  // The events of `user` as (event, code) pairs.
  static std::vector<std::pair<int, int>> Pairs(void* user) {
    std::vector<std::pair<int, int>> out;
    for (const auto& e : EventRecorder::Instance().EventsOf(user))
      out.emplace_back(e.event, e.code);
    return out;
  }

  fs::path dir_;
  std::wstring source_;
};

TEST_F(PdfcoreQueueTest, RunsRequestsInArrivalOrderWithStartAndEndEvents) {
  std::vector<void*> order;
  CPdfcoreQueue queue(&EventRecorder::Callback, [&](const PdfcoreRequest& r) {
    // Runs on the queue's side while the test thread goes on, so the vector may be read only after
    // Stop().
    order.push_back(r.user);
    return static_cast<PDFConvertErrorCode>(r.user == User(1) ? PDF_CONVERT_DAMAGED
                                                              : PDF_CONVERT_OK);
  });
  ASSERT_TRUE(AddDecrypt(queue, User(0)));
  ASSERT_TRUE(
      queue.AddRequest(kRequestEncrypt, nullptr, User(1), source_.c_str(), L"", L"/t", nullptr, 0));
  ASSERT_TRUE(
      queue.AddRequest(kRequestCombine, nullptr, User(2), nullptr, nullptr, L"/t", L"x", 0));
  // Requests run one after another, so the end of the last one added means the two before it have
  // ended as well.
  ASSERT_TRUE(EventRecorder::Instance().WaitFor(TRAVINEX_EVENT_COMBINE_END, User(2)));
  queue.Stop();
  EXPECT_EQ(order, (std::vector<void*>{User(0), User(1), User(2)}));
  using P = std::vector<std::pair<int, int>>;
  // A start event carries code -1 and the matching end event, numbered one higher, carries the
  // performer's result: 4 and 5 for decrypt, 6 and 7 for encrypt, 8 and 9 for combine.
  EXPECT_EQ(Pairs(User(0)), (P{{4, -1}, {5, 0}}));
  EXPECT_EQ(Pairs(User(1)), (P{{6, -1}, {7, PDF_CONVERT_DAMAGED}}));
  EXPECT_EQ(Pairs(User(2)), (P{{8, -1}, {9, 0}}));
}

TEST_F(PdfcoreQueueTest, RefusesAUserPointerThatWaitsRunsOrIsEndingWithoutEvents) {
  Gate gate;
  CPdfcoreQueue queue(&EventRecorder::Callback, [&](const PdfcoreRequest& r) {
    // Only the first user is held; the second request runs straight through once the first is
    // done.
    if (r.user == User(0)) gate.Pass();
    return PDF_CONVERT_OK;
  });
  // Starts at -1 so that the final 0 proves two things: the hook ran, and the add made inside it
  // was refused.
  std::atomic<int> added_inside_end{-1};
  EventRecorder::Instance().SetHook([&](const RecordedEvent& e) {
    if (e.event == TRAVINEX_EVENT_DECRYPT_END && e.user == User(0)) {
      added_inside_end = AddDecrypt(queue, User(0)) ? 1 : 0;
    }
  });
  ASSERT_TRUE(AddDecrypt(queue, User(0)));
  // Without this wait the first request might still be waiting, and the next check would not cover
  // the running state.
  ASSERT_TRUE(EventRecorder::Instance().WaitFor(TRAVINEX_EVENT_DECRYPT_START, User(0)));
  EXPECT_FALSE(AddDecrypt(queue, User(0)));  // running
  ASSERT_TRUE(AddDecrypt(queue, User(1)));
  EXPECT_FALSE(AddDecrypt(queue, User(1)));  // waiting
  // The running request counts as pending too: one running and one waiting make 2.
  EXPECT_EQ(queue.PendingCount(), 2U);
  gate.Open();
  ASSERT_TRUE(EventRecorder::Instance().WaitFor(TRAVINEX_EVENT_DECRYPT_END, User(1)));
  EXPECT_EQ(added_inside_end, 0);  // the ended request leaves only after its end event
  // One start and one end: the refused adds left no events of their own.
  EXPECT_EQ(Pairs(User(0)).size(), 2U);
  EXPECT_EQ(Pairs(User(1)).size(), 2U);
  queue.Stop();
}

// A host that starts its task again from the end event hands the new request to another
// thread: that one is queued, however long the end event's handling then takes.
TEST_F(PdfcoreQueueTest, ARequestOfAnotherThreadDuringTheEndEventIsQueued) {
  std::atomic<int> performed{0};
  CPdfcoreQueue queue(&EventRecorder::Callback, [&](const PdfcoreRequest& /*r*/) {
    ++performed;
    return PDF_CONVERT_OK;
  });
  std::atomic<int> nested{-1};
  std::atomic<int> other{-1};
  EventRecorder::Instance().SetHook([&](const RecordedEvent& e) {
    // The second request ends with the same event and user, so without the test of `other` each
    // end would queue a further request.
    if (e.event != TRAVINEX_EVENT_DECRYPT_END || e.user != User(0) || other != -1) return;
    nested = AddDecrypt(queue, User(0)) ? 1 : 0;
    // Joined inside the hook, so the add must return while the end event is still being handled. A
    // queue that made the other thread wait for the handler would deadlock here.
    std::thread([&] { other = AddDecrypt(queue, User(0)) ? 1 : 0; }).join();
  });
  ASSERT_TRUE(AddDecrypt(queue, User(0)));
  // Satisfied by the first end event already, hence the polling below for four events, two per
  // request. It gives up after 6000 rounds of 10 ms, about 60 seconds.
  ASSERT_TRUE(EventRecorder::Instance().WaitFor(TRAVINEX_EVENT_DECRYPT_END, User(0)));
  // The second request ends too.
  for (int i = 0; i < 6000 && Pairs(User(0)).size() < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  queue.Stop();
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(other, 1);
  EXPECT_EQ(performed, 2);
  EXPECT_EQ(Pairs(User(0)).size(), 4U);
}

TEST_F(PdfcoreQueueTest, SourcesThatAreNoRegularFileEndWithAFailureCode) {
  std::atomic<int> performed{0};
  CPdfcoreQueue queue(&EventRecorder::Callback, [&](const PdfcoreRequest& r) {
    ++performed;
    return CPdfcoreQueue::RunPdfcore(r);
  });
  const fs::path fifo = dir_ / "fifo.pdf";
  // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would hang the
  // queue.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = dir_ / "folder.pdf";
  fs::create_directory(folder);
  const std::wstring sources[] = {os::Utf8ToWide((dir_ / "missing.pdf").string()),
                                  os::Utf8ToWide(fifo.string()), os::Utf8ToWide(folder.string()),
                                  L""};
  _PDF_ENCRYPTED_DATA_INFO__ options{"u", "", 0, 0, 0, 0, 0};
  int user = 0;
  for (const std::wstring& source : sources) {
    // The empty entry stands for a null source pointer, which must fail like the other three.
    const wchar_t* text = source.empty() ? nullptr : source.c_str();
    ASSERT_TRUE(
        queue.AddRequest(kRequestDecrypt, nullptr, User(user++), text, L"", L"/t", nullptr, 0));
    ASSERT_TRUE(
        queue.AddRequest(kRequestEncrypt, &options, User(user++), text, L"", L"/t", nullptr, 0));
  }
  // A combine naming a missing file is queued, and the PDF library reports the failure.
  const std::wstring list = sources[0] + L"####1,##;";
  const std::wstring target = os::Utf8ToWide((dir_ / "out.pdf").string());
  ASSERT_TRUE(queue.AddRequest(kRequestCombine, nullptr, User(user), nullptr, nullptr,
                               target.c_str(), list.c_str(), 0));
  ASSERT_TRUE(EventRecorder::Instance().WaitFor(TRAVINEX_EVENT_COMBINE_END, User(user)));
  queue.Stop();
  using P = std::vector<std::pair<int, int>>;
  for (int i = 0; i < user; ++i) {
    // Each source took two users, decrypt on the even index and encrypt on the odd one. User 3 is
    // thus the encrypt of the second source and expects 6 with -1, then 7 with the failure code.
    const int start = i % 2 == 0 ? TRAVINEX_EVENT_DECRYPT_START : TRAVINEX_EVENT_ENCRYPT_START;
    EXPECT_EQ(Pairs(User(i)), (P{{start, -1}, {start + 1, PDF_CONVERT_FILE_NOT_FOUND}})) << i;
  }
  EXPECT_EQ(performed, 1);  // only the combine reached the PDF library
  EXPECT_EQ(Pairs(User(user)).back(),
            std::make_pair(9, static_cast<int>(PDF_CONVERT_FILE_NOT_FOUND)));
}

TEST_F(PdfcoreQueueTest, CloseDropsWaitingRequestsButTheRunningOneEndsAndReports) {
  Gate gate;
  CPdfcoreQueue queue(&EventRecorder::Callback, [&](const PdfcoreRequest&) {
    gate.Pass();
    return PDF_CONVERT_OK;
  });
  ASSERT_TRUE(AddDecrypt(queue, User(0)));
  // The first request must be running before Close(), or it could be dropped along with the
  // waiting ones.
  ASSERT_TRUE(EventRecorder::Instance().WaitFor(TRAVINEX_EVENT_DECRYPT_START, User(0)));
  ASSERT_TRUE(AddDecrypt(queue, User(1)));
  ASSERT_TRUE(AddDecrypt(queue, User(2)));
  // The gate is still shut here, so Close() has to return without waiting for the running request.
  queue.Close();
  EXPECT_FALSE(AddDecrypt(queue, User(3)));
  gate.Open();
  queue.Stop();
  EXPECT_EQ(Pairs(User(0)), (std::vector<std::pair<int, int>>{{4, -1}, {5, 0}}));
  // Users 1 and 2 were dropped while waiting and user 3 was refused after the close; none of them
  // gets even a start event.
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(Pairs(User(i)).empty()) << i;
  EXPECT_EQ(queue.PendingCount(), 0U);
}

TEST_F(PdfcoreQueueTest, CopiesEveryTextIncludingTheEncryptionPasswords) {
  Gate gate;
  std::vector<PdfcoreRequest> seen;
  CPdfcoreQueue queue(&EventRecorder::Callback, [&](const PdfcoreRequest& r) {
    gate.Pass();
    seen.push_back(r);
    return PDF_CONVERT_OK;
  });
  ASSERT_TRUE(AddDecrypt(queue, User(0)));  // holds the worker
  std::string user_pw = "用户密码";
  std::string owner_pw = "owner";
  std::wstring password = L"源密码";
  std::wstring target = L"/out/目标.pdf";
  _PDF_ENCRYPTED_DATA_INFO__ options{user_pw.c_str(), owner_pw.c_str(), 1, 2, 2, 4, 3};
  ASSERT_TRUE(queue.AddRequest(kRequestEncrypt, &options, User(1), source_.c_str(),
                               password.c_str(), target.c_str(), nullptr, 0.01));
  // Replacing the text with the same length overwrites it while the request still waits behind the
  // gate, so a queue that had kept the caller's pointers would deliver x's.
  user_pw.assign(user_pw.size(), 'x');
  owner_pw.assign(owner_pw.size(), 'x');
  password.assign(password.size(), L'x');
  target.assign(target.size(), L'x');
  gate.Open();
  ASSERT_TRUE(EventRecorder::Instance().WaitFor(TRAVINEX_EVENT_ENCRYPT_END, User(1)));
  queue.Stop();
  ASSERT_EQ(seen.size(), 2U);
  // Index 0 is the decrypt that held the worker.
  const PdfcoreRequest& r = seen[1];
  EXPECT_EQ(r.type, kRequestEncrypt);
  EXPECT_EQ(r.password, L"源密码");
  EXPECT_EQ(r.target, L"/out/目标.pdf");
  EXPECT_EQ(r.options.user_password, "用户密码");
  EXPECT_EQ(r.options.owner_password, "owner");
  EXPECT_EQ(r.options.print_permission, 2);
  EXPECT_EQ(r.options.modify_permission, 4);
  EXPECT_EQ(r.options.reserved_1, 1);
  EXPECT_EQ(r.options.reserved_3, 3);
}

TEST_F(PdfcoreQueueTest, ConcurrentAddsOfOneUserPointerQueueItOnce) {
  Gate gate;
  CPdfcoreQueue queue(&EventRecorder::Callback, [&](const PdfcoreRequest&) {
    gate.Pass();
    return PDF_CONVERT_OK;
  });
  // Keeps the worker busy so that the contested request stays waiting. Otherwise an early winner
  // could finish and a later add of the same pointer would rightly be accepted.
  ASSERT_TRUE(AddDecrypt(queue, User(0)));
  ASSERT_TRUE(EventRecorder::Instance().WaitFor(TRAVINEX_EVENT_DECRYPT_START, User(0)));
  std::atomic<int> accepted{0};
  // Threads spin on this flag so that their adds start close together instead of in creation
  // order.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      if (AddDecrypt(queue, User(1))) ++accepted;
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(accepted, 1);
  gate.Open();
  ASSERT_TRUE(EventRecorder::Instance().WaitFor(TRAVINEX_EVENT_DECRYPT_END, User(1)));
  queue.Stop();
  EXPECT_EQ(Pairs(User(1)).size(), 2U);
}

}  // namespace
}  // namespace travinex
