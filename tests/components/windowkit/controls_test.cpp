// The kit's edit box, check box and option in a kit window: focus, Enter and selection
// notices reach the window in order after the message that caused them, options exclude each
// other, and a point finds the control under it.
#include "components/windowkit/controls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/windowkit/window_impl_base.h"
#include "gui/gui_app.h"
#include "platform/edit_control.h"
#include "platform/headless/headless.h"
#include "platform/window_backend.h"
#include "support/test_env.h"

namespace windowkit {
namespace {

// Margins count from the parent's top left corner, and the tests' points are worked out from them.
// In window coordinates "mail" covers x 20 to 220 and y 20 to 50, "agree" covers x 20 to 40 and y
// 120 to 140, and "two" starts at x 20 + 80 = 100. Moving a control here means moving the clicks
// and the hit table below.
constexpr char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window bkcolor="#FFFFFFFF">
  <KitEdit name="mail" width="200" height="30" margin-left="20" margin-top="20" font-size="14"/>
  <KitEdit name="pw" width="200" height="30" margin-left="20" margin-top="70" font-size="14"/>
  <KitCheckBox name="agree" width="20" height="20" margin-left="20" margin-top="120"/>
  <Frame name="group" width="200" height="30" margin-left="20" margin-top="160">
    <KitOption name="one" width="60" height="30"/>
    <KitOption name="two" width="60" height="30" margin-left="80"/>
  </Frame>
</Window>)";

// Stores each notice as type and sender name in order of arrival. The name is copied at once, so
// the list can be compared later without touching the sender.
class KitWindow : public WindowImplBase {
 public:
  std::vector<std::pair<std::wstring, std::wstring>> notices;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"KitTestWnd"; }
  std::wstring GetSkinFile() override { return L"kit.xml"; }
  void Notify(const TNotifyUI& msg) override {
    notices.emplace_back(msg.type, msg.sender->GetName());
  }
};

class KitControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetHeadlessScreen({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
    app_ = std::make_unique<GuiApp>(nullptr, L"kit-test");
    // Parks the pointer far off the screen, so that the window does not open under it.
    os::headless::MoveTo(-1000, -1000);
    const auto folder = testenv::MakeDir("kit");
    testenv::WriteFile(folder / "kit.xml", kLayout);
    SetResourcePath(folder.wstring());
    // The layout uses the kit's own tags, so the controls are registered, and the resource folder
    // is set, before Create loads the skin.
    RegisterControls();
    window_ = std::make_unique<KitWindow>();
    // The window's corner is at (100, 100) on the screen. Clicks take screen points, hence the 100
    // added to each layout coordinate in the tests.
    ASSERT_NE(window_->Create(0, L"kit", os::WS_POPUP | os::WS_VISIBLE, 0, 100, 100, 300, 240), 0u);
    os::SetActiveWindow(window_->GetHWND());
  }
  void TearDown() override {
    // The window goes first, then the messages left over from its end are pumped while the app
    // still exists.
    window_.reset();
    os::headless::PumpMessages();
    app_.reset();
  }
  // Handling a message can queue UI work, and that work can post further messages, so both queues
  // are drained in turn for a fixed three rounds.
  void Pump() {
    for (int i = 0; i < 3; ++i) {
      os::headless::PumpMessages();
      PumpUiQueue();
    }
  }
  // Null stands for an unknown name and also for a control of another type.
  template <typename T>
  T* Find(const wchar_t* name) {
    return dynamic_cast<T*>(window_->FindControl(name));
  }

  std::unique_ptr<GuiApp> app_;
  std::unique_ptr<KitWindow> window_;
};

using Notices = std::vector<std::pair<std::wstring, std::wstring>>;

TEST_F(KitControlsTest, EditReportsFocusReturnAndFocusLeavingInOrder) {
  auto* mail = Find<CEditUI>(L"mail");
  ASSERT_NE(mail, nullptr);
  os::headless::Click(100 + 60, 100 + 35);
  Pump();
  os::input::Text(L"a@b.c");
  os::headless::Type(os::VK_RETURN);
  Pump();
  EXPECT_EQ(mail->GetText(), L"a@b.c");
  // Moving from one box to the other: the first one's focus ends before the second's starts.
  Find<CEditUI>(L"pw")->SetFocus();
  Pump();
  // Window point (250, 220) is right of the boxes and below the group, on bare background, so the
  // click only takes the focus away from "pw".
  os::headless::Click(100 + 250, 100 + 220);
  Pump();
  EXPECT_EQ(window_->notices, (Notices{{L"setfocus", L"mail"},
                                       {L"return", L"mail"},
                                       {L"killfocus", L"mail"},
                                       {L"setfocus", L"pw"},
                                       {L"killfocus", L"pw"}}));
}

TEST_F(KitControlsTest, CheckBoxAndOptionsReportEachChangeOnce) {
  auto* agree = Find<CCheckBoxUI>(L"agree");
  ASSERT_NE(agree, nullptr);
  // Each press at another place, so that two presses never make a double click.
  os::headless::Click(100 + 24, 100 + 124);
  Pump();
  EXPECT_TRUE(agree->IsSelected());
  agree->SetSelected(true);  // no change, no notice
  // Window point (34, 134) is still inside the 20 by 20 box, so this press turns it off again.
  os::headless::Click(100 + 34, 100 + 134);
  Pump();
  EXPECT_FALSE(agree->IsSelected());

  auto* one = Find<COptionUI>(L"one");
  auto* two = Find<COptionUI>(L"two");
  one->SetSelected(true);
  Pump();
  // Window point (110, 170) lies in "two", which spans x 100 to 160.
  os::headless::Click(100 + 20 + 90, 100 + 170);
  Pump();
  os::headless::Click(100 + 20 + 120, 100 + 180);  // a selected option stays selected
  Pump();
  EXPECT_FALSE(one->IsSelected());
  EXPECT_TRUE(two->IsSelected());
  // The box reports on and off. Then "one" reports being set from code, and the click on "two"
  // gives two notices: the option that became selected first, then the one it switched off.
  EXPECT_EQ(window_->notices, (Notices{{L"selectchanged", L"agree"},
                                       {L"selectchanged", L"agree"},
                                       {L"selectchanged", L"one"},
                                       {L"selectchanged", L"two"},
                                       {L"selectchanged", L"one"}}));
}

TEST_F(KitControlsTest, FindControlByPointGivesTheInnermostControlOrNull) {
  struct Case {
    os::POINT point;
    const wchar_t* name;
  };
  // These are window points, without the 100 of the screen position. The last two are bare
  // background and a place outside the 300 by 240 window.
  const Case cases[] = {{{30, 25}, L"mail"},
                        {{30, 125}, L"agree"},
                        {{120, 170}, L"two"},
                        {{250, 225}, nullptr},
                        {{500, 500}, nullptr}};
  for (const Case& c : cases) {
    gui::CView* hit = window_->FindControl(c.point);
    if (c.name == nullptr) {
      // The background may answer with an unnamed container, which counts as no control here.
      EXPECT_TRUE(hit == nullptr || hit->GetName().empty()) << c.point.x << "," << c.point.y;
    } else {
      ASSERT_NE(hit, nullptr) << c.point.x << "," << c.point.y;
      EXPECT_EQ(hit->GetName(), c.name);
    }
  }
}

TEST_F(KitControlsTest, ANoticeForAGoneWindowIsDropped) {
  // The focus notice is not pumped yet, so it is still waiting when the window is destroyed on the
  // next line.
  Find<CEditUI>(L"mail")->SetFocus();
  window_.reset();
  Pump();  // nothing reaches the destroyed window
  SUCCEED();
}

}  // namespace
}  // namespace windowkit
