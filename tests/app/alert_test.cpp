// Alerts over a headless owner window, with the tick injected: how they close, which callback
// runs (once), when they are released, and how they look over their owner.
#include "app/common/alert_controllers.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/common/my_base_controllers.h"
#include "gui/gui_app.h"
#include "gui/label.h"
#include "gui/ui_event_queue.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/headless/headless.h"
#include "platform/text_codec.h"
#include "platform/tick.h"
#include "platform/window.h"
#include "platform/window_backend.h"
#include "support/headless_pump.h"

namespace {

constexpr char kOwnerLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window bkcolor="#FF4080C0"/>
)";
constexpr os::RECT kOwnerRect{100, 100, 900, 700};
// The test layouts put a 360x180 box in the middle of the owner.
constexpr os::POINT kCloseButton{100 + 220 + 345, 100 + 210 + 15};
constexpr os::POINT kOkButton{100 + 220 + 360 - 20 - 40, 100 + 210 + 180 - 16 - 16};

class Tracker {
 public:
  std::function<void()> Ok() {
    return [this] { ++ok; };
  }
  std::function<void()> Cancel() {
    return [this] { ++cancel; };
  }
  int ok = 0;
  int cancel = 0;
};

class AlertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetHeadlessScreen({0, 0, 1280, 1024}, {0, 0, 1280, 1000});
    app_ = std::make_unique<GuiApp>(nullptr, L"Kelmoria");
    app_->SetResourceFolder(GetExeFolder() + L"skin/", L"KelmoriaWindow");
    owner_ = std::make_shared<gui::CWindow>();
    ASSERT_NE(
        owner_->Create(0, kOwnerRect.left, kOwnerRect.top, kOwnerRect.right - kOwnerRect.left,
                       kOwnerRect.bottom - kOwnerRect.top, L"owner", os::WS_POPUP | os::WS_VISIBLE),
        0u);
    gui::CXMLLoad loader;
    ASSERT_TRUE(loader.LoadWindowFromText(owner_.get(), kOwnerLayout));
    os::SetActiveWindow(owner_->GetHWND());
    os::headless::MoveTo(-1000, -1000);
  }

  void TearDown() override {
    Advance(CPopupController::kReleaseDelayMs + 1);  // let closed alerts go
    owner_.reset();
    os::headless::PumpMessages();
    gui::UiEventQueue::Drain();
    app_.reset();
  }

  // Runs the window messages and the UI queue as the main window's pump would.
  void Pump() { uitest::PumpHeadless(); }

  void Advance(DWORD ms) {
    tick_ += ms;
    Pump();
  }

  os::HWND Owner() const { return owner_->GetHWND(); }

  static bool Showing(const CPopupController& popup) {
    return popup.IsWindowAlive() && os::IsWindowVisible(popup.GetHWND());
  }

  std::atomic<DWORD> tick_{100000};
  os::ScopedTickSource tick_source_{[this] { return tick_.load(); }};
  std::unique_ptr<GuiApp> app_;
  std::shared_ptr<gui::CWindow> owner_;
};

std::wstring MessageOf(const CPopupController& popup) {
  auto* label = dynamic_cast<gui::CLabel*>(popup.FindView(L"message"));
  return label != nullptr ? label->GetText() : L"<no label>";
}

TEST_F(AlertTest, OkAlertClosesItselfWithOkOnlyWhenGivenATime) {
  Tracker timed;
  Tracker staying;
  auto closing = ShowOKAlert(Owner(), L"三秒后关闭", 3000, timed.Ok());
  auto stays = ShowOKAlert(Owner(), L"一直显示", 0, staying.Ok());
  Pump();  // painted: on the screen from now
  EXPECT_EQ(MessageOf(*closing), L"三秒后关闭");
  EXPECT_TRUE(Showing(*closing));
  EXPECT_TRUE(stays->GetTimerIds().empty());

  Advance(2999);
  EXPECT_EQ(timed.ok, 0);
  Advance(1);
  EXPECT_EQ(timed.ok, 1);
  EXPECT_FALSE(Showing(*closing));

  Advance(60000);
  EXPECT_EQ(staying.ok, 0);
  EXPECT_TRUE(Showing(*stays));
  stays->OnClick(stays->FindView(L"close"));
  EXPECT_EQ(staying.ok, 0);  // an OK alert's "close" has no Cancel to run
  EXPECT_FALSE(Showing(*stays));
}

TEST_F(AlertTest, CompletedAlertCancelsItselfAfterFiveSeconds) {
  Tracker t;
  auto alert = ShowCompletedAlert(Owner(), L"转换成功", t.Ok(), t.Cancel());
  Pump();
  Advance(4999);
  EXPECT_EQ(t.cancel, 0);
  Advance(1);
  EXPECT_EQ(t.cancel, 1);
  EXPECT_EQ(t.ok, 0);
  EXPECT_FALSE(Showing(*alert));
}

// A display that puts a window on the screen only when the test says it drew it.
class LateDisplay {
 public:
  LateDisplay() { os::SetWindowBackend(std::make_unique<os::WindowBackend>()); }
  ~LateDisplay() { os::SetWindowBackend(nullptr); }
  LateDisplay(const LateDisplay&) = delete;
  LateDisplay& operator=(const LateDisplay&) = delete;
};

// A busy program paints late, and a display may draw later still: an alert that closes itself
// stays its whole time counted from when it reached the screen, never from its request, so a
// slow machine cannot take the message away before (or just after) it shows.
TEST_F(AlertTest, AnAlertThatReachesTheScreenLateStaysItsWholeTime) {
  for (const bool display : {false, true}) {
    SCOPED_TRACE(display ? "drawn by a display after the paint" : "painted late");
    std::unique_ptr<LateDisplay> late = display ? std::make_unique<LateDisplay>() : nullptr;
    Tracker t;
    Tracker c;
    auto alert = ShowOKAlert(Owner(), L"疑难件正在转换中", 3000, t.Ok());
    auto completed = ShowCompletedAlert(Owner(), L"转换成功", c.Ok(), c.Cancel());
    tick_ += 2500;  // the program was busy: nothing painted yet
    Pump();
    if (display) {
      tick_ += 2500;  // painted, but the display has not drawn it yet
      Pump();
      EXPECT_TRUE(Showing(*alert));
      os::ReportDrawnOnScreen(alert->GetHWND());
      os::ReportDrawnOnScreen(completed->GetHWND());
    }
    Advance(2999);
    EXPECT_EQ(t.ok, 0);
    EXPECT_TRUE(Showing(*alert));
    Advance(1);
    EXPECT_EQ(t.ok, 1);
    EXPECT_FALSE(Showing(*alert));
    Advance(1999);
    EXPECT_EQ(c.cancel, 0);
    Advance(1);
    EXPECT_EQ(c.cancel, 1);
    // Later draws (the owner repainting, a move) start nothing again.
    if (display) os::ReportDrawnOnScreen(alert->GetHWND());
    Advance(60000);
    EXPECT_EQ(t.ok, 1);
  }
}

// Closed before anything showed it: its timer never starts, and a late draw starts none.
TEST_F(AlertTest, AnAlertClosedBeforeItShowedStartsNoTimer) {
  const LateDisplay late;
  Tracker t;
  auto alert = ShowOKAlert(Owner(), L"完成", 3000, t.Ok());
  Pump();
  alert->OnClick(alert->FindView(L"close"));
  EXPECT_TRUE(alert->GetTimerIds().empty());
  if (alert->IsWindowAlive()) os::ReportDrawnOnScreen(alert->GetHWND());
  Advance(60000);
  EXPECT_EQ(t.ok, 0);
  EXPECT_TRUE(alert->GetTimerIds().empty());
}

TEST_F(AlertTest, ASecondCompletedAlertReturnsTheOpenOneAndCancelsItself) {
  Tracker first;
  Tracker second;
  auto open = ShowCompletedAlert(Owner(), L"第一个", first.Ok(), first.Cancel());
  auto again = ShowCompletedAlert(Owner(), L"第二个", second.Ok(), second.Cancel());
  EXPECT_EQ(again, open);
  EXPECT_EQ(MessageOf(*open), L"第一个");
  EXPECT_EQ(second.cancel, 1);  // its waiter goes on at once
  EXPECT_EQ(second.ok, 0);

  open->OnClick(open->FindView(L"ok"));
  EXPECT_EQ(first.ok, 1);
  EXPECT_EQ(first.cancel, 0);
  // Once the first one closed, a new request gets an alert of its own.
  Tracker third;
  auto fresh = ShowCompletedAlert(Owner(), L"第三个", third.Ok(), third.Cancel());
  EXPECT_NE(fresh, open);
  EXPECT_EQ(MessageOf(*fresh), L"第三个");
  EXPECT_EQ(third.cancel, 0);
}

TEST_F(AlertTest, EachButtonRunsItsCallback) {
  struct Case {
    const wchar_t* button;
    int ok;
    int cancel;
  };
  const Case cases[] = {{L"ok", 1, 0}, {L"cancel", 0, 1}, {L"close", 0, 1}, {L"message", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(os::WideToUtf8(c.button));
    Tracker t;
    auto alert = ShowAlert(Owner(), L"确定删除吗？", t.Ok(), t.Cancel());
    alert->OnClick(alert->FindView(c.button));
    EXPECT_EQ(t.ok, c.ok);
    EXPECT_EQ(t.cancel, c.cancel);
    if (c.ok + c.cancel == 0) alert->OnCancel();
  }
}

TEST_F(AlertTest, DoubleClicksAndARacingTimerGiveOneCallback) {
  Tracker t;
  auto alert = ShowOKAlert(Owner(), L"完成", 3000, t.Ok());
  Pump();
  os::headless::Click(kOkButton.x, kOkButton.y);
  os::headless::Click(kOkButton.x, kOkButton.y);
  alert->OnClick(alert->FindView(L"ok"));  // a click already queued before the hide
  Advance(3000);                           // and the timer due meanwhile
  EXPECT_EQ(t.ok, 1);

  Tracker c;
  auto completed = ShowCompletedAlert(Owner(), L"转换成功", c.Ok(), c.Cancel());
  Pump();
  os::headless::Click(kCloseButton.x, kCloseButton.y);
  Pump();
  completed->OnClick(completed->FindView(L"ok"));
  Advance(5000);
  EXPECT_EQ(c.cancel, 1);
  EXPECT_EQ(c.ok, 0);
}

TEST_F(AlertTest, ClosedAlertIsReleasedLaterAndTheOwnerIsActiveAgain) {
  Tracker t;
  std::weak_ptr<CAlertController> weak = ShowAlert(Owner(), L"删除？", t.Ok(), t.Cancel());
  Pump();
  ASSERT_FALSE(weak.expired());  // kept alive by itself after its creator let go
  os::SetActiveWindow(weak.lock()->GetHWND());
  os::EnableWindow(Owner(), FALSE);

  weak.lock()->OnClick(weak.lock()->FindView(L"ok"));
  EXPECT_EQ(os::GetActiveWindow(), Owner());
  EXPECT_TRUE(os::IsWindowEnabled(Owner()));
  Advance(CPopupController::kReleaseDelayMs - 1);
  EXPECT_FALSE(weak.expired());
  Advance(1);
  EXPECT_TRUE(weak.expired());
}

TEST_F(AlertTest, WorkerRequestShowsAtTheNextPumpWithItsText) {
  class Screen : public CMyBaseViewController {};
  Screen screen;
  screen.SetView(owner_->GetRootView());
  std::wstring text = L"第一次的文字";
  std::thread([&] { screen.ShowOKAlert(text, 3000); }).join();
  text = L"之后改了";
  PumpUiQueue();
  // The alert is the owner's only owned popup.
  os::HWND popup = 0;
  for (os::HWND h = os::FindWindow(L"KelmoriaWindow", nullptr); h != 0;
       h = os::GetWindow(h, os::GW_HWNDNEXT)) {
    if (os::GetWindow(h, os::GW_OWNER) == Owner() && os::IsWindowVisible(h)) popup = h;
  }
  ASSERT_NE(popup, 0u);
  auto* window = reinterpret_cast<gui::CWindow*>(os::GetWindowLongPtr(popup, os::GWLP_USERDATA));
  ASSERT_NE(window, nullptr);
  auto* label = dynamic_cast<gui::CLabel*>(window->GetRootView()->FindViewByName(L"message"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetText(), L"第一次的文字");
  Pump();  // painted: on the screen from now
  Advance(3000);
  EXPECT_FALSE(os::IsWindowVisible(popup));
}

TEST_F(AlertTest, RequestOfAControllerGoneBeforeThePumpIsDropped) {
  auto screen = std::make_unique<CMyBaseViewController>();
  screen->SetView(owner_->GetRootView());
  std::thread([&] { screen->ShowOKAlert(L"迟到", 0); }).join();
  screen.reset();
  PumpUiQueue();
  for (os::HWND h = os::FindWindow(L"KelmoriaWindow", nullptr); h != 0;
       h = os::GetWindow(h, os::GW_HWNDNEXT)) {
    EXPECT_NE(os::GetWindow(h, os::GW_OWNER), Owner());
  }
}

TEST_F(AlertTest, MissingLayoutGivesAnEmptyPopupThatStillShows) {
  auto popup = std::make_shared<CPopupController>();
  popup->CenterOver(Owner());
  EXPECT_FALSE(popup->LoadLayout(L"no-such-layout.xml"));
  popup->KeepAlive();
  popup->Show();
  EXPECT_TRUE(Showing(*popup));
  EXPECT_EQ(popup->FindView(L"message"), nullptr);
  popup->OnCancel();
  EXPECT_FALSE(Showing(*popup));
}

// Channel values of a pixel of an RGB24 or ARGB32 surface.
struct Rgb {
  int r, g, b;
};
Rgb PixelAt(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* row =
      cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  uint32_t px = 0;
  std::memcpy(&px, row + x * 4, 4);
  return {static_cast<int>((px >> 16) & 0xFF), static_cast<int>((px >> 8) & 0xFF),
          static_cast<int>(px & 0xFF)};
}

TEST_F(AlertTest, OutsideTheBoxTheOwnerShowsDimmed) {
  os::InvalidateRect(Owner(), nullptr, FALSE);
  os::UpdateWindow(Owner());
  auto alert = ShowAlert(Owner(), L"看得见主窗口", {}, {});
  os::InvalidateRect(alert->GetHWND(), nullptr, FALSE);
  os::UpdateWindow(alert->GetHWND());
  const Rgb owner = PixelAt(os::GetWindowSurface(Owner()), 20, 20);
  const Rgb dimmed = PixelAt(os::GetWindowSurface(alert->GetHWND()), 20, 20);
  EXPECT_EQ(owner.r, 0x40);
  EXPECT_NEAR(dimmed.r, owner.r * 0.6, 8);
  EXPECT_NEAR(dimmed.g, owner.g * 0.6, 8);
  EXPECT_NEAR(dimmed.b, owner.b * 0.6, 8);
  const Rgb box = PixelAt(os::GetWindowSurface(alert->GetHWND()), 400, 230);
  EXPECT_EQ(box.r, 0xFF);
  EXPECT_EQ(box.b, 0xFF);
  alert->OnCancel();
}

}  // namespace
