/*
 * Checks the life of the shared manager behind the exported functions and how its queues behave
 * together. The tests call the exports as a host would, then look at the manager through
 * HasSDKInstance() and GetSDKInstance() or at the events in the shared EventRecorder. Because the
 * manager outlives a single call, TearDown() cleans it up before the next test.
 */
#include "localconvert/travinex_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "event_recorder.h"
#include "localconvert/pdf_samples.h"
#include "localconvert/travinex.h"
#include "platform/text_codec.h"
#include "support/test_env.h"

namespace travinex {
namespace {

namespace fs = std::filesystem;

int g_manager_users[32];

class TravinexManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EventRecorder::Instance().Clear();
    dir_ = testenv::MakeDir("manager");
    ASSERT_TRUE(pdfsamples::MakeTextPdf((dir_ / "a.pdf").string(), 2, 1));
    source_ = os::Utf8ToWide((dir_ / "a.pdf").string());
  }
  void TearDown() override {
    Travinex_CleanUp();
    EventRecorder::Instance().Clear();
  }
  std::wstring Target(int i) {
    return os::Utf8ToWide((dir_ / ("out" + std::to_string(i) + ".pdf")).string());
  }

  fs::path dir_;
  std::wstring source_;
};

TEST_F(TravinexManagerTest, ProbingModifyNeedsNoManagerAndCleanUpWorksWithoutInit) {
  Travinex_CleanUp();
  EXPECT_FALSE(HasSDKInstance());
  EXPECT_TRUE(Travinex_IsEnableModify(source_.c_str(), L""));
  EXPECT_FALSE(HasSDKInstance());
  // Unlike the modify probe above, counting pages creates the manager as a side effect.
  EXPECT_EQ(Travinex_GetPagesNums(source_.c_str(), L""), 2);
  EXPECT_TRUE(HasSDKInstance());
  Travinex_CleanUp();
  EXPECT_FALSE(HasSDKInstance());
  Travinex_CleanUp();  // creates one and destroys it again
  EXPECT_FALSE(HasSDKInstance());
  // Exports work before Init; their events are dropped while no callback is stored.
  EXPECT_EQ(Travinex_OpenFile(source_.c_str(), nullptr), PDF_CONVERT_OK);
}

TEST_F(TravinexManagerTest, FirstRequestsOfOneKindOnManyThreadsShareOneQueue) {
  ASSERT_TRUE(Travinex_Init(&EventRecorder::Callback, nullptr));
  const std::wstring list = source_ + L"####2,1,##;";
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  std::vector<std::wstring> targets;
  // Filled completely before the first thread starts, because the threads read this vector without
  // a lock and a growing vector could move its strings.
  for (int i = 0; i < 8; ++i) targets.push_back(Target(i));
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      Travinex_CombinFile(list.c_str(), targets[i].c_str(), 0.01, &g_manager_users[i]);
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(EventRecorder::Instance().WaitFor(TRAVINEX_EVENT_COMBINE_END, &g_manager_users[i]))
        << i;
    EXPECT_EQ(EventRecorder::Instance().EventsOf(&g_manager_users[i]).back().code, PDF_CONVERT_OK);
  }
  EXPECT_NE(GetSDKInstance()->FindQueue(QueueKind::kCombine), nullptr);
  // Merge and split have separate queues, created on demand: merges alone must not bring the split
  // queue into being.
  EXPECT_EQ(GetSDKInstance()->FindQueue(QueueKind::kSplit), nullptr);
}

TEST_F(TravinexManagerTest, EventsOfAllQueuesReachTheHostOneAtATime) {
  ASSERT_TRUE(Travinex_Init(&EventRecorder::Callback, nullptr));
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  EventRecorder::Instance().SetHook([&](const RecordedEvent&) {
    // Any value other than 1 means that another callback is still inside. The yield that follows
    // gives a second queue's thread a chance to enter and be caught.
    if (++inside != 1) ++overlaps;
    std::this_thread::yield();
    --inside;
  });
  const std::wstring list = source_ + L"####1,##;";
  _PDF_ENCRYPTED_DATA_INFO__ options{"pw", "", 0, 0, 2, 0, 0};
  // Users go in blocks of four: 0 to 3 merge, 4 to 7 split, 8 to 11 decrypt, 12 to 15 encrypt.
  for (int i = 0; i < 4; ++i) {
    Travinex_CombinFile(list.c_str(), Target(i).c_str(), 0.01, &g_manager_users[i]);
    Travinex_SplitFile(list.c_str(), Target(4 + i).c_str(), 0.01, &g_manager_users[4 + i]);
    Travinex_DecryptFile(source_.c_str(), L"", Target(8 + i).c_str(), 0.01,
                         &g_manager_users[8 + i]);
    Travinex_Encrypt_PermissionFile(source_.c_str(), L"", options, Target(12 + i).c_str(), 0.01,
                                    &g_manager_users[12 + i]);
  }
  // Indexed by user number divided by 4. User 5 gives index 1, a split, which ends with the
  // combine event.
  const int ends[] = {TRAVINEX_EVENT_COMBINE_END, TRAVINEX_EVENT_COMBINE_END,
                      TRAVINEX_EVENT_DECRYPT_END, TRAVINEX_EVENT_ENCRYPT_END};
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(EventRecorder::Instance().WaitFor(ends[i / 4], &g_manager_users[i])) << i;
  }
  EXPECT_EQ(overlaps, 0);
  // Sixteen requests with a start and an end each.
  EXPECT_EQ(EventRecorder::Instance().All().size(), 32U);
}

}  // namespace
}  // namespace travinex
