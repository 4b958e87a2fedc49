// The application context: the UI thread, the folders, the UI task queue and the pump order.
#include "gui/gui_app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gui/event_handler.h"
#include "gui/ui_event_queue.h"
#include "gui/view.h"
#include "platform/message_queue.h"
#include "platform/text_codec.h"
#include "platform/tick.h"
#include "support/test_env.h"

namespace {

// Logs each click as "click " plus the view's name into a vector that the test owns, so the vector
// must outlive the handler. `then` lets a test run one action from inside a delivery.
class Recorder : public gui::CGenericEventHandler {
 public:
  explicit Recorder(std::vector<std::string>* log) : log_(log) {}
  void OnClick(gui::CView* view) override {
    log_->push_back("click " + os::WideToUtf8(view->GetName()));
    if (then) {
      // Taken out of the member before the call, so the action may set a new `then` without
      // destroying the function that is running.
      auto next = std::move(then);
      next();
    }
  }
  std::function<void()> then;

 private:
  std::vector<std::string>* log_;
};

class GuiAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The context is built on the test's own thread, which is the one IsUiThread() then accepts.
    // The message queue comes first because a worker's post wakes this thread through it.
    os::EnsureMessageQueue();
    app_ = std::make_unique<GuiApp>(nullptr, L"Kelmoria");
  }
  void TearDown() override {
    // The view event queue is reached through static calls and is not owned by `app_`, so
    // leftovers are emptied here instead of reaching the next test.
    gui::UiEventQueue::Drain();
    app_.reset();
  }
  std::unique_ptr<GuiApp> app_;
  // A clock the tests move by hand, so delays need no sleeping. It is atomic so that a read on a
  // worker thread cannot race with the test's writes.
  std::atomic<DWORD> tick_{5000};
  // Declared after `tick_` because its lambda reads that member: destruction runs in reverse, so
  // the source goes first.
  os::ScopedTickSource tick_source_{[this] { return tick_.load(); }};
};

TEST_F(GuiAppTest, RecordsTheUiThreadAndFolders) {
  EXPECT_EQ(GuiApp::Get(), app_.get());
  EXPECT_TRUE(IsUiThread());
  // Starts as true so that the check fails if the worker did not write its answer.
  bool on_worker = true;
  std::thread([&] { on_worker = IsUiThread(); }).join();
  EXPECT_FALSE(on_worker);

  app_->SetResourceFolder(L"/opt/skin", L"KelmoriaWindow");
  EXPECT_EQ(app_->GetResourceFolder(), L"/opt/skin/");
  EXPECT_EQ(gui::GetWindowClassName(), L"KelmoriaWindow");
  // A trailing backslash already counts as a separator, so no slash is added behind it.
  app_->SetResourceFolder(L"/opt/skin\\", L"KelmoriaWindow");
  EXPECT_EQ(app_->GetResourceFolder(), L"/opt/skin\\");

  app_->SetDataFolderName(L"Kelmoria");
  const std::wstring data = app_->GetDataFolder();
  ASSERT_FALSE(data.empty());
  EXPECT_EQ(data.back(), L'/');
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(data)));
  EXPECT_NE(data.find(L"/Kelmoria/"), std::wstring::npos);
  // The user's cache and downloads: for the user alone, also when the folder was there.
  const std::string data_utf8 = os::WideToUtf8(data);
  struct stat st {};
  ASSERT_EQ(stat(data_utf8.c_str(), &st), 0);
  // The mask cuts off the file type but keeps the setuid, setgid and sticky bits, so one of those
  // would fail the check too.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Widened by hand: naming the folder again has to tighten it, which a mode applied at creation
  // alone would not do.
  chmod(data_utf8.c_str(), 0755);
  app_->SetDataFolderName(L"Kelmoria");
  ASSERT_EQ(stat(data_utf8.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // An empty name gives an empty path, not the parent folder.
  EXPECT_TRUE(MakeDataFolderPath(L"").empty());
  EXPECT_EQ(GetExeFolder().back(), L'/');

  const gui::ClipboardFormats& formats = gui::GetClipboardFormats();
  EXPECT_NE(formats.drag_image_bits, formats.drag_context);
  // Registering a known name again returns the same id.
  EXPECT_EQ(gui::RegisterClipboardFormat(L"DragContext"), formats.drag_context);
}

TEST_F(GuiAppTest, WorkerTaskRunsAtTheNextPumpAfterTheQueuedViewEvents) {
  std::vector<std::string> log;
  Recorder handler(&log);
  auto view = std::make_shared<gui::CView>();
  view->SetName(L"ok");
  view->SetEventHandler(&handler);
  view->PostClick();
  std::thread([&] { PostToUiThread([&] { log.push_back("task"); }); }).join();
  // The post woke the UI thread's loop.
  os::MSG msg;
  // All waiting messages are taken, and `|=` keeps the finding if others follow the wake-up.
  bool woken = false;
  while (os::PeekMessage(&msg, os::PM_REMOVE)) woken |= msg.message == WM_USER + 1;
  EXPECT_TRUE(woken);
  EXPECT_TRUE(log.empty());                   // nothing runs before the pump
  std::thread([] { PumpUiQueue(); }).join();  // only the UI thread pumps
  EXPECT_TRUE(log.empty());
  // The worker's call left both entries queued, so this pump still finds them.
  PumpUiQueue();
  EXPECT_EQ(log, (std::vector<std::string>{"click ok", "task"}));
}

TEST_F(GuiAppTest, ClickPostedDuringTheDrainIsDeliveredInTheSamePump) {
  std::vector<std::string> log;
  Recorder handler(&log);
  auto first = std::make_shared<gui::CView>();
  auto second = std::make_shared<gui::CView>();
  first->SetName(L"first");
  second->SetName(L"second");
  first->SetEventHandler(&handler);
  second->SetEventHandler(&handler);
  // Runs while the first click is being delivered. A drain that worked on a snapshot of the queue
  // would leave the second click for the next pump.
  handler.then = [&] { second->PostClick(); };
  first->PostClick();
  PumpUiQueue();
  EXPECT_EQ(log, (std::vector<std::string>{"click first", "click second"}));
}

TEST_F(GuiAppTest, EventsOfDestroyedViewsOrHandlersAreDropped) {
  std::vector<std::string> log;
  auto handler = std::make_unique<Recorder>(&log);
  auto view = std::make_shared<gui::CView>();
  view->SetEventHandler(handler.get());
  view->PostClick();
  // The queued click does not keep the view alive; it has to notice that the view is gone.
  view.reset();
  PumpUiQueue();
  EXPECT_TRUE(log.empty());

  auto other = std::make_shared<gui::CView>();
  other->SetEventHandler(handler.get());
  other->PostClick();
  // Here the view lives on and it is the handler that is gone, so checking the view alone would
  // not be enough.
  handler.reset();
  PumpUiQueue();  // must not reach the destroyed handler (ASan would tell)
  EXPECT_TRUE(log.empty());
}

TEST_F(GuiAppTest, DelayedTaskWaitsForItsTime) {
  int runs = 0;
  // Due at 5000 + 3000 = 8000. The pump at 7999 must leave it waiting, the one at exactly 8000
  // runs it, and a further pump must not repeat it.
  PostToUiThreadDelayed([&] { ++runs; }, 3000);
  PumpUiQueue();
  tick_ += 2999;
  PumpUiQueue();
  EXPECT_EQ(runs, 0);
  tick_ += 1;
  PumpUiQueue();
  EXPECT_EQ(runs, 1);
  PumpUiQueue();
  EXPECT_EQ(runs, 1);
}

TEST_F(GuiAppTest, ShutdownDropsPendingTasksAndNoContextDropsPosts) {
  int runs = 0;
  PostToUiThread([&] { ++runs; });
  app_->Shutdown();
  PumpUiQueue();
  EXPECT_EQ(runs, 0);
  // From here on there is no context: posting and pumping must both still be callable, and the
  // post is dropped.
  app_.reset();
  EXPECT_EQ(GuiApp::Get(), nullptr);
  EXPECT_FALSE(IsUiThread());
  PostToUiThread([&] { ++runs; });
  PumpUiQueue();
  EXPECT_EQ(runs, 0);
}

}  // namespace
