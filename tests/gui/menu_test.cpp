// Context menus over the headless window model: picking an entry closes the menu and delivers
// the entry's click afterwards, a right click queues a right click, a click outside closes
// the menu without a click, a disabled entry is never hit, and hover shows on the labels.
#include "gui/menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/gui_app.h"
#include "gui/ui_event_queue.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/headless/headless.h"
#include "platform/window_backend.h"
#include "tests/gui/view_test_util.h"

namespace gui {
namespace {

constexpr char kMenu[] = R"(<Window bkcolor="#FFFFFFFF">
  <MenuView name="menu">
    <MenuLabelItem name="open" height="24" hover-color="#FFDDEEFF"/>
    <MenuLabelItem name="delete" height="24" enable="false"/>
    <MenuLabelItem name="rename" height="24"/>
  </MenuView></Window>)";

// Remembers each delivered event's view name (the view may be gone later).
class NamingHandler : public CGenericEventHandler {
 public:
  void OnClick(CView* view) override { events.push_back(L"click:" + view->GetName()); }
  void OnRightClick(CView* view) override { events.push_back(L"right:" + view->GetName()); }
  std::vector<std::wstring> events;
};

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetHeadlessScreen({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
    app_ = std::make_unique<GuiApp>(nullptr, L"test");
    app_->SetResourceFolder(L"/nonexistent/skin", L"KelmMenuWindow");
    os::headless::MoveTo(-1000, -1000);
    owner_ = std::make_shared<CWindow>();
    ASSERT_NE(owner_->Create(0, 100, 100, 500, 400, L"owner", os::WS_POPUP | os::WS_VISIBLE), 0u);
    CXMLLoad loader;
    ASSERT_TRUE(loader.LoadWindowFromText(owner_.get(), "<Window/>"));
    os::SetActiveWindow(owner_->GetHWND());
  }
  void TearDown() override {
    owner_.reset();
    Pump();
    os::ReleaseCapture();
    app_.reset();
  }
  static void Pump() {
    for (int i = 0; i < 3; ++i) {
      os::headless::PumpMessages();
      PumpUiQueue();
    }
  }
  // Opens the menu at (200, 200), 120 x 72, and gives up the caller's reference: the menu
  // must look after itself.
  std::weak_ptr<CMenuWnd> Open() {
    std::shared_ptr<CMenuWnd> menu =
        CMenuWnd::PopupFromText(owner_.get(), kMenu, &handler_, 200, 200, 120, 72);
    EXPECT_TRUE(menu);
    if (menu) hwnd_ = menu->GetHWND();
    Pump();
    return menu;
  }

  std::unique_ptr<GuiApp> app_;
  std::shared_ptr<CWindow> owner_;
  NamingHandler handler_;
  os::HWND hwnd_ = 0;
};

TEST_F(MenuTest, PickingAnEntryClosesTheMenuAndDeliversItsClickAfterwards) {
  std::weak_ptr<CMenuWnd> menu = Open();
  EXPECT_FALSE(menu.expired());  // kept alive while open
  EXPECT_EQ(os::GetFocus(), hwnd_);
  os::headless::MoveTo(210, 212);
  os::headless::PumpMessages();
  auto* open = dynamic_cast<CMenuLabelItem*>(menu.lock()->GetRootView()->FindViewByName(L"open"));
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->IsHover());
  EXPECT_TRUE(open->GetLabel()->IsHover());
  os::headless::Press();
  os::headless::Release();
  Pump();
  EXPECT_FALSE(os::IsWindow(hwnd_));
  EXPECT_EQ(handler_.events, std::vector<std::wstring>{L"click:open"});
  EXPECT_TRUE(menu.expired());  // released once its click was delivered
}

TEST_F(MenuTest, RightClickQueuesARightClickAndCloses) {
  Open();
  os::headless::Click(210, 260, os::input::Button::kRight);
  Pump();
  EXPECT_FALSE(os::IsWindow(hwnd_));
  EXPECT_EQ(handler_.events, std::vector<std::wstring>{L"right:rename"});
}

TEST_F(MenuTest, ClickOutsideClosesWithoutAClick) {
  std::weak_ptr<CMenuWnd> menu = Open();
  os::headless::Click(450, 450);  // on the owner window
  Pump();
  EXPECT_FALSE(os::IsWindow(hwnd_));
  EXPECT_TRUE(handler_.events.empty());
  EXPECT_TRUE(menu.expired());
}

TEST_F(MenuTest, DisabledEntryIsNeverHit) {
  Open();
  os::headless::Click(210, 236);
  Pump();
  EXPECT_FALSE(os::IsWindow(hwnd_));
  // The menu window's root, which carries no entry name, gets the click.
  EXPECT_EQ(handler_.events, std::vector<std::wstring>{L"click:"});
}

}  // namespace
}  // namespace gui
