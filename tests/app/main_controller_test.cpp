// The main window's controller over a headless window: its answer to instance searches, its
// icons, the UI pump, the window buttons, the command channel and what closing saves.
#include "app/shell/main_controller.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/pages/tf_table_controller.h"
#include "app/user/account_api_wrapper.h"
#include "core/cipher.h"
#include "core/settings.h"
#include "gui/gui_app.h"
#include "gui/label.h"
#include "gui/shadow_window.h"
#include "gui/ui_event_queue.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/headless/headless.h"
#include "platform/text_codec.h"
#include "platform/tick.h"
#include "platform/window.h"
#include "platform/window_backend.h"

namespace {

namespace fs = std::filesystem;

// Gives the tests the views they look up by name. max and restore share the same alignment and
// margin, so they occupy one spot and only one of them may be visible; restore starts hidden to
// match a window that is not maximised.
constexpr char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window bkcolor="#FFF4F6FA">
  <Frame name="caption" height="72" align="hstretch-top" bkcolor="#FF2B6DF8">
    <TabItem name="main-hottab" width="80" height="40" align="left-bottom"/>
    <TabItem name="main-pdftab" width="80" height="40" align="left-bottom" margin-left="90"/>
    <Button name="min" width="30" height="30" align="right-top" margin-right="64"/>
    <Button name="max" width="30" height="30" align="right-top" margin-right="32"/>
    <Button name="restore" width="30" height="30" align="right-top" margin-right="32"
            visible="false"/>
    <Button name="close" width="30" height="30" align="right-top"/>
  </Frame>
</Window>
)";

// Builds the encrypted JSON that the command channel receives. The path goes in as Base64, so
// quotes, backslashes or non-ASCII characters in it cannot break the JSON; type is inserted as it
// is and must need no escaping.
std::string Command(const std::string& type, const std::string& pdf) {
  return DesEncrypt(GetCommandKey(), R"({"type":")" + type + R"(","pdf":")" + Base64Encode(pdf) +
                                         R"(","password":""})");
}

// Writes a square, fully transparent image, since a new cairo image surface starts cleared. The
// target folder must exist beforehand because cairo does not create it.
void WritePng(const fs::path& path, int size) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

class MainControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetHeadlessScreen({0, 0, 1280, 1024}, {0, 0, 1280, 1000});
    skin_ = fs::path(::testing::TempDir()) / "main-controller-skin";
    fs::create_directories(skin_ / "icon");
    for (int size : {16, 32, 48}) {
      WritePng(skin_ / "icon" / ("kelmoria_" + std::to_string(size) + ".png"), size);
    }
    app_ = std::make_unique<GuiApp>(nullptr, L"Kelmoria");
    app_->SetDataFolderName(L"Kelmoria");
    app_->SetResourceFolder(os::Utf8ToWide(skin_.string()) + L"/", L"KelmoriaWindow");
    // This is the baseline that the maximised-close test expects to find again. It differs from
    // the 100, 100 where the window is created, so a rectangle written by closing can be told from
    // one left alone.
    GetSettings().SavePosition(10, 20, 1055, 640);

    window_ = std::make_shared<gui::CWindow>();
    window_->SetMinSize(1045, 620);
    window_->Create(0, 100, 100, 1045, 620, L"Quenvar2018", 0x86070000u);
    gui::CXMLLoad loader;
    ASSERT_TRUE(loader.LoadWindowFromText(window_.get(), kLayout));
    window_->CreateShadow();
    controller_ = std::make_unique<CMainController>(account_, [this] { ++quits_; });
    controller_->SetWindow(window_);
    os::ShowWindow(window_->GetHWND(), os::SW_SHOWNORMAL);
    os::SetActiveWindow(window_->GetHWND());
    os::headless::MoveTo(-1000, -1000);
  }

  // Takes things down in reverse order of building: controller, window, then the application
  // object. The messages and queued UI events are run out in between, while the application still
  // exists, and the icon folder goes last.
  void TearDown() override {
    // The closing tests have already destroyed the window, so WM_CLOSE goes only to one that is
    // still there.
    if (os::IsWindow(Hwnd())) {
      os::SendMessage(Hwnd(), os::WM_CLOSE, 0, 0);
    }
    Advance(5000);  // closed alerts let go
    controller_.reset();
    window_.reset();
    os::headless::PumpMessages();
    gui::UiEventQueue::Drain();
    app_.reset();
    fs::remove_all(skin_);
  }

  // Only window messages: the UI queue runs when the controller's window is woken for it.
  void Advance(DWORD ms) {
    // The clock jumps in one step before any message is handled. The pump then runs three times,
    // so that work posted while handling one round still gets its turn; Advance(0) does this
    // without moving time.
    tick_ += ms;
    for (int i = 0; i < 3; ++i) os::headless::PumpMessages();
  }

  os::HWND Hwnd() const { return window_->GetHWND(); }

  // Calls the controller's handler directly, without mouse input or the UI queue, so its immediate
  // effects can be checked on the next line.
  void Click(const wchar_t* name) { controller_->OnClick(controller_->FindView(name)); }

  // Text of the visible alerts the main window owns.
  std::vector<std::wstring> ShownTips() const {
    std::vector<std::wstring> texts;
    // Only the starting window is looked up by class; the walk then follows its neighbours, so the
    // owner and visibility checks decide what counts.
    for (os::HWND h = os::FindWindow(L"KelmoriaWindow", nullptr); h != 0;
         h = os::GetWindow(h, os::GW_HWNDNEXT)) {
      if (os::GetWindow(h, os::GW_OWNER) != Hwnd() || !os::IsWindowVisible(h)) continue;
      auto* w = reinterpret_cast<gui::CWindow*>(os::GetWindowLongPtr(h, os::GWLP_USERDATA));
      // The window's user data holds its CWindow pointer, null if none is attached. Shadows are
      // passed over because they are not alerts.
      if (w == nullptr || w->IsShadowWindow()) continue;
      if (auto* label = dynamic_cast<gui::CLabel*>(w->GetRootView()->FindViewByName(L"message")))
        texts.push_back(label->GetText());
    }
    return texts;
  }

  // Answers the visible alerts of the main window with OK.
  void CloseTips() {
    for (os::HWND h = os::FindWindow(L"KelmoriaWindow", nullptr); h != 0;
         h = os::GetWindow(h, os::GW_HWNDNEXT)) {
      if (os::GetWindow(h, os::GW_OWNER) != Hwnd() || !os::IsWindowVisible(h)) continue;
      auto* w = reinterpret_cast<gui::CWindow*>(os::GetWindowLongPtr(h, os::GWLP_USERDATA));
      gui::CView* ok = w != nullptr ? w->GetRootView()->FindViewByName(L"ok") : nullptr;
      if (ok != nullptr && ok->GetEventHandler() != nullptr) ok->GetEventHandler()->OnClick(ok);
    }
    // Lets messages posted by the OK clicks run before the caller looks at the alerts again.
    Advance(1);
  }

  // Atomic because tests post tasks from worker threads, which may read the clock too. It is
  // declared before tick_source_, whose lambda reads it, and so also outlives it.
  std::atomic<DWORD> tick_{200000};
  os::ScopedTickSource tick_source_{[this] { return tick_.load(); }};
  fs::path skin_;
  std::unique_ptr<GuiApp> app_;
  std::shared_ptr<gui::CWindow> window_;
  CAccountApiWrapper account_;
  std::unique_ptr<CMainController> controller_;
  int quits_ = 0;
};

TEST_F(MainControllerTest, AnswersTheInstanceSearchAndCarriesTheSmallAndBigIcons) {
  EXPECT_EQ(os::SendMessage(Hwnd(), gui::kMsgQueryMainWindow, 0, 0), 1);
  EXPECT_EQ(gui::FindInstanceWindow(L"KelmoriaWindow"), Hwnd());
  const std::vector<std::wstring> icons = os::GetWindowIcons(Hwnd());
  // Stops the test here if the count is wrong, since the next lines index the list. The 48 pixel
  // file is also in the folder, yet only the 16 and 32 ones are expected.
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_NE(icons[0].find(L"icon/kelmoria_16.png"), std::wstring::npos);
  EXPECT_NE(icons[1].find(L"icon/kelmoria_32.png"), std::wstring::npos);
}

TEST_F(MainControllerTest, UiQueuesRunWhenWorkArrivesAndNoTimerWakesAnIdleWindow) {
  // KillTimer answers whether the pump timer was armed.
  auto pump_timer_armed = [this] {
    // Asking also disarms the timer, so this must not be called while a delayed task is still
    // waiting for it.
    return os::KillTimer(Hwnd(), CMainController::kPumpTimerId) != FALSE;
  };
  Advance(1);
  EXPECT_FALSE(pump_timer_armed());

  // A worker's task runs at the loop's next turn, a view's click too: no period to wait for.
  std::atomic<int> ran{0};
  // The join guarantees that the task is queued before the pump runs, and the counter can be
  // captured by reference because it outlives the task.
  std::thread([&] { PostToUiThread([&] { ++ran; }); }).join();
  Advance(0);
  EXPECT_EQ(ran.load(), 1);
  gui::UiEventQueue::Post(gui::kUiEventClick, controller_->FindView(L"min"), controller_.get());
  Advance(0);
  EXPECT_TRUE(os::IsIconic(Hwnd()));
  os::ShowWindow(Hwnd(), os::SW_RESTORE);

  // A delayed task arms the timer for its due time only, and runs then, not before.
  std::thread([&] { PostToUiThreadDelayed([&] { ++ran; }, 200); }).join();
  // The clock stands at 200001 when the task is posted, so it is due at 200201. This step reaches
  // 200200, one short, and the next one lands exactly on it.
  Advance(199);
  EXPECT_EQ(ran.load(), 1);
  Advance(1);
  EXPECT_EQ(ran.load(), 2);
  EXPECT_FALSE(pump_timer_armed());
}

TEST_F(MainControllerTest, MaxAndRestoreSwapWithTheShadow) {
  auto shadow_shown = [this] {
    const auto& shadow = window_->GetShadow();
    return shadow && os::IsWindowVisible(shadow->GetHWND()) != FALSE;
  };
  Advance(500);  // the shadow's first showing waits a moment
  ASSERT_TRUE(shadow_shown());

  Click(L"max");
  EXPECT_TRUE(os::IsZoomed(Hwnd()));
  EXPECT_FALSE(controller_->FindView(L"max")->IsVisible());
  EXPECT_TRUE(controller_->FindView(L"restore")->IsVisible());
  EXPECT_FALSE(shadow_shown());

  Click(L"restore");
  EXPECT_FALSE(os::IsZoomed(Hwnd()));
  EXPECT_TRUE(controller_->FindView(L"max")->IsVisible());
  EXPECT_FALSE(controller_->FindView(L"restore")->IsVisible());
  EXPECT_TRUE(shadow_shown());

  Click(L"min");
  EXPECT_TRUE(os::IsIconic(Hwnd()));
}

TEST_F(MainControllerTest, TooBigTipStartsAtNinetyMebibytes) {
  const fs::path big = fs::path(::testing::TempDir()) / "大文件.pdf";
  // Creates the file, because resize_file needs an existing one; the temporary stream closes at
  // the end of the statement, before the size changes.
  std::ofstream(big).put('x');
  struct Case {
    uintmax_t size;
    bool tip;
  };
  // The two sizes sit on either side of the limit: exactly the limit brings the tip, one byte less
  // does not.
  for (const Case& c : {Case{CMainController::kTooBigFileBytes, true},
                        Case{CMainController::kTooBigFileBytes - 1, false}}) {
    SCOPED_TRACE(c.size);
    fs::resize_file(big, c.size);
    controller_->AddFileFromCommand(os::Utf8ToWide(big.string()), L"");
    EXPECT_TRUE(controller_->FindView(L"main-hottab")->IsSelected());
    const auto tips = ShownTips();
    if (c.tip) {
      ASSERT_EQ(tips.size(), 1u);
      EXPECT_EQ(tips[0], L"您选择的文档太大，请联系我们客服处理，谢谢！");
      // The alert has to go before the next round, which expects none and would otherwise count
      // this one.
      CloseTips();
      EXPECT_TRUE(ShownTips().empty());
    } else {
      EXPECT_TRUE(tips.empty());
    }
  }
  fs::remove(big);
}

TEST_F(MainControllerTest, CommandChannelActsOnGoodCommandsOnly) {
  const fs::path big = fs::path(::testing::TempDir()) / "big.pdf";
  std::ofstream(big).put('x');
  fs::resize_file(big, CMainController::kTooBigFileBytes);
  // The data points into the caller's string, which is enough because SendMessage returns only
  // after the window has handled it. The tag travels in wParam.
  auto send = [this](WPARAM tag, const std::string& bytes) {
    os::COPYDATASTRUCT data;
    data.cbData = static_cast<DWORD>(bytes.size());
    data.lpData = bytes.data();
    return os::SendMessage(Hwnd(), os::WM_COPYDATA, tag, reinterpret_cast<LPARAM>(&data));
  };

  // Starts minimised because the answer is 0 for refused and accepted commands alike; coming back
  // from the icon is what shows that a command was acted on.
  os::ShowWindow(Hwnd(), os::SW_MINIMIZE);
  // Eight bytes make one whole DES block, so the length alone does not give this away as garbage.
  // The explicit length keeps the string independent of a terminator.
  EXPECT_EQ(send(0x100, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)), 0);
  EXPECT_EQ(send(1, Command("addpdf2word", "")), 0);  // a command line: not a command
  EXPECT_TRUE(os::IsIconic(Hwnd()));

  // With an empty path there is no file to add, so the visible effect is the window being restored
  // and activated.
  EXPECT_EQ(send(0x100, Command("addpdf2word", "")), 0);
  EXPECT_FALSE(os::IsIconic(Hwnd()));
  EXPECT_EQ(os::GetActiveWindow(), Hwnd());

  // The file is exactly at the size limit, so its alert serves as the sign that the path was
  // decoded and the file handled.
  send(0x100, Command("addpdf2word", big.string()));
  EXPECT_TRUE(ShownTips().empty());  // added at the next pump, after the sender's answer
  Advance(1);
  EXPECT_EQ(ShownTips().size(), 1u);
  fs::remove(big);
}

TEST_F(MainControllerTest, ClosingSavesTheRectangleUnlessMaximised) {
  // Moves the window away from the saved baseline first, so the test would notice if closing
  // stored either this rectangle or the maximised one.
  os::SetWindowPos(Hwnd(), 0, 40, 50, 1100, 700, os::SWP_NOZORDER);
  Click(L"max");
  Click(L"close");
  Advance(1);
  EXPECT_FALSE(os::IsWindow(Hwnd()));
  EXPECT_EQ(quits_, 1);
  // A fresh object loaded from storage shows what was really written, not what the shared settings
  // hold in memory.
  CSettings saved;
  saved.Load();
  EXPECT_EQ(saved.left, 10);  // kept from before
  EXPECT_EQ(saved.right, 1055);
}

TEST_F(MainControllerTest, ClosingANormalWindowSavesWhereItIs) {
  os::SetWindowPos(Hwnd(), 0, 40, 50, 1100, 700, os::SWP_NOZORDER);
  Click(L"close");
  Advance(1);
  EXPECT_EQ(quits_, 1);
  CSettings saved;
  saved.Load();
  EXPECT_EQ(saved.left, 40);
  EXPECT_EQ(saved.top, 50);
  // The settings keep edges, not sizes: 40 + 1100 gives 1140 and 50 + 700 gives 750.
  EXPECT_EQ(saved.right, 1140);
  EXPECT_EQ(saved.bottom, 750);
}

}  // namespace
