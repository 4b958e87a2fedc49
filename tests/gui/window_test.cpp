// Framework windows over the headless window model: a window built from a layout, resizing by
// the border zones, moving by drags on empty areas, the paint thread, controllers, sub-windows
// and finding the main window of an instance.
#include "gui/window.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/child_layout_container.h"
#include "gui/gui_app.h"
#include "gui/resize_zone.h"
#include "gui/root_view.h"
#include "gui/shadow_window.h"
#include "gui/window_container_view.h"
#include "gui/window_controller.h"
#include "gui/xml_load.h"
#include "platform/headless/headless.h"
#include "platform/tick.h"
#include "platform/window_backend.h"

namespace gui {
namespace {

using os::headless::PumpUntil;

// One pixel of a window's surface, as ARGB.
std::uint32_t PixelOf(os::HWND hwnd, int x, int y) {
  cairo_surface_t* surface = os::GetWindowSurface(hwnd);
  if (surface == nullptr) return 0;
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) | 0xFF000000u;
}

// Sees every message first; counts paints and can swallow one kind of message.
class TestController : public CWindowController {
 public:
  BOOL ProcessWindowMessage(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD map_id) override {
    if (msg == os::WM_PAINT) ++paints;
    if (msg == swallow) {
      ++swallowed;
      result = 0;
      return TRUE;
    }
    return CWindowController::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, map_id);
  }
  void OnWindowCreated(CWindow*) override { ++created; }
  void OnClick(CView* view) override { clicks.push_back(view); }

  LRESULT OnQueryMainWindow(UINT, WPARAM, LPARAM, bool&) override { return main ? 1 : 0; }
  LRESULT OnSysCommand(UINT, WPARAM, LPARAM, bool& handled) override {
    handled = keep_syscommand;
    return 0;
  }

  std::atomic<int> paints{0};
  UINT swallow = 0;
  int swallowed = 0;
  int created = 0;
  bool main = false;
  bool keep_syscommand = false;
  std::vector<CView*> clicks;
};

constexpr char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window border="6" min="300,200" bkcolor="#FFFFFFFF">
  <AttributeTemplate>
    <bar height="40" align="hstretch-top" bkcolor="#FF202020"/>
    <cell width="20" height="30"/>
  </AttributeTemplate>
  <Vertical name="body" align="stretch" margin-top="10" item-space="5">
    <Frame name="top" attributeT="bar"/>
    <Horizontal name="row" height="30" align="hstretch-top" item-space="8">
      <View name="a" attributeT="cell" margin-left="4"/>
      <View name="b" attributeT="cell" width="40"/>
      <View name="c" attributeT="cell" width="50"/>
    </Horizontal>
    <Misspelt name="lost"><View name="lost-child"/></Misspelt>
  </Vertical>
  <View name="button" width="50" height="20" align="right-bottom" margin-right="10"
        margin-bottom="10"/>
</Window>
)";

class GuiWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetHeadlessScreen({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
    app_ = std::make_unique<GuiApp>(nullptr, L"test");
    app_->SetResourceFolder(L"/nonexistent/skin", L"KelmTestWindow");
    os::headless::MoveTo(-1000, -1000);
  }
  void TearDown() override {
    windows_.clear();
    os::headless::PumpMessages();
    os::ReleaseCapture();
    app_.reset();
  }

  // A visible top-level window at (100, 100), 400 x 300, built from `layout`.
  std::shared_ptr<CWindow> MakeWindow(const char* layout, TestController* controller) {
    auto window = std::make_shared<CWindow>();
    if (controller != nullptr) controller->SetWindow(window);
    EXPECT_NE(window->Create(0, 100, 100, 400, 300, L"test", os::WS_POPUP | os::WS_VISIBLE), 0u);
    CXMLLoad loader;
    EXPECT_TRUE(loader.LoadWindowFromText(window.get(), layout));
    windows_.push_back(window);
    return window;
  }

  os::RECT Rect(const CWindow& window) {
    os::RECT rc;
    os::GetWindowRect(window.GetHWND(), &rc);
    return rc;
  }

  std::unique_ptr<GuiApp> app_;
  std::vector<std::shared_ptr<CWindow>> windows_;
};

TEST_F(GuiWindowTest, LayoutBuildsTheTreeWithTemplatesAndGeometry) {
  TestController controller;
  auto window = MakeWindow(kLayout, &controller);
  CRootView* root = window->GetRootView();
  EXPECT_EQ(controller.created, 1);
  EXPECT_EQ(window->GetBorder(), 6);
  EXPECT_EQ(window->GetMinSize(), (Size{300, 200}));
  EXPECT_EQ(root->GetBackgroundColor(), 0xFFFFFFFFu);
  EXPECT_EQ(root->GetFrame(), (gui::Rect{0, 0, 400, 300}));
  ASSERT_EQ(root->GetChildCount(), 2);  // the template element makes no view

  CView* body = root->FindViewByName(L"body");
  ASSERT_NE(body, nullptr);
  EXPECT_STREQ(body->GetClassName(), L"Vertical");
  EXPECT_EQ(body->GetFrame(), (gui::Rect{0, 10, 400, 290}));
  EXPECT_EQ(body->GetChildCount(), 2);  // the misspelt element and its child are lost
  EXPECT_EQ(root->FindViewByName(L"lost-child"), nullptr);

  CView* top = root->FindViewByName(L"top");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->GetFrame(), (gui::Rect{0, 0, 400, 40}));
  EXPECT_EQ(top->GetBackgroundColor(), 0xFF202020u);
  EXPECT_EQ(root->FindViewByName(L"row")->GetFrame(), (gui::Rect{0, 45, 400, 30}));
  // Template width 20, own widths override it; a row with item space 8.
  EXPECT_EQ(root->FindViewByName(L"a")->GetFrame(), (gui::Rect{4, 0, 20, 30}));
  EXPECT_EQ(root->FindViewByName(L"b")->GetFrame(), (gui::Rect{32, 0, 40, 30}));
  EXPECT_EQ(root->FindViewByName(L"c")->GetFrame(), (gui::Rect{80, 0, 50, 30}));
  EXPECT_EQ(root->FindViewByName(L"button")->GetFrame(), (gui::Rect{340, 270, 50, 20}));
  EXPECT_TRUE(window->IsPaintThreadRunning());

  // Resizing the window lays the tree out again.
  window->MoveTo(100, 100, 500, 400);
  os::headless::PumpMessages();
  EXPECT_EQ(root->FindViewByName(L"button")->GetFrame(), (gui::Rect{440, 370, 50, 20}));
}

TEST_F(GuiWindowTest, PaintThreadRepaintsADirtyWindowAndStaysIdleOtherwise) {
  TestController controller;
  auto window = MakeWindow(kLayout, &controller);
  ASSERT_TRUE(PumpUntil([&] {
    return controller.paints > 0 && !window->GetRootView()->IsDirty() &&
           window->GetPaintWakeups() > 0;
  }));
  ASSERT_NE(window->GetRootView()->GetRender(), nullptr);

  // Nothing changes: 60 ms bring no repaint, and the paint thread does not even wake.
  const int settled = controller.paints;
  const int wakeups = window->GetPaintWakeups();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
  while (std::chrono::steady_clock::now() < end) {
    os::WaitMessage(5);
    os::headless::PumpMessages();
  }
  EXPECT_EQ(controller.paints, settled);
  EXPECT_EQ(window->GetPaintWakeups(), wakeups);

  // A view that changes marks the root dirty; the paint thread asks for a repaint.
  window->GetRootView()->FindViewByName(L"a")->SetBackgroundColor(0xFFFF0000u);
  window->GetRootView()->FindViewByName(L"a")->Invalidate();
  EXPECT_TRUE(window->GetRootView()->IsDirty());
  ASSERT_TRUE(PumpUntil([&] { return controller.paints > settled; }));
  EXPECT_FALSE(window->GetRootView()->IsDirty());
  // The window shows the tree: view "a" lies at (4, 55) of the client area.
  EXPECT_EQ(PixelOf(window->GetHWND(), 10, 60), 0xFFFF0000u);
  EXPECT_EQ(PixelOf(window->GetHWND(), 10, 20), 0xFF202020u);  // the "top" bar
}

TEST_F(GuiWindowTest, ARootInvalidatedWhileHiddenIsPaintedWhenShown) {
  TestController controller;
  auto window = MakeWindow(kLayout, &controller);
  // The first paint may come from the window's first show before the paint thread has taken
  // its first request: until it has, later marks join that request and wake nothing more.
  ASSERT_TRUE(PumpUntil([&] {
    return controller.paints > 0 && !window->GetRootView()->IsDirty() &&
           window->GetPaintWakeups() > 0;
  }));
  window->Show(false);
  os::headless::PumpMessages();
  const int before = controller.paints;
  const int wakeups = window->GetPaintWakeups();

  // Many marks while hidden: the paint thread wakes for them, but nothing is painted yet.
  CView* a = window->GetRootView()->FindViewByName(L"a");
  a->SetBackgroundColor(0xFF00FF00u);
  for (int i = 0; i < 50; ++i) a->Invalidate();
  ASSERT_TRUE(PumpUntil([&] { return window->GetPaintWakeups() > wakeups; }));
  os::headless::PumpMessages();
  EXPECT_EQ(controller.paints, before);
  EXPECT_TRUE(window->GetRootView()->IsDirty());

  window->Show(true);
  ASSERT_TRUE(PumpUntil([&] { return controller.paints > before; }));
  EXPECT_FALSE(window->GetRootView()->IsDirty());
  EXPECT_EQ(PixelOf(window->GetHWND(), 10, 60), 0xFF00FF00u);
}

TEST_F(GuiWindowTest, APopupOverItsOwnerShowsTheOwnerAsItIsNow) {
  TestController controller;
  auto owner = MakeWindow(kLayout, &controller);
  ASSERT_TRUE(PumpUntil([&] { return controller.paints > 0 && !owner->GetRootView()->IsDirty(); }));

  // A popup over the whole owner that lays the owner's picture under a see-through layout.
  TestController popup_controller;
  auto popup = std::make_shared<CWindow>();
  popup_controller.SetWindow(popup);
  ASSERT_NE(
      popup->Create(owner->GetHWND(), 100, 100, 400, 300, L"popup", os::WS_POPUP | os::WS_VISIBLE),
      0u);
  windows_.push_back(popup);
  CXMLLoad loader;
  ASSERT_TRUE(loader.LoadWindowFromText(
      popup.get(),
      R"(<Window bkcolor="#00000000"><View name="x" width="1" height="1"/></Window>)"));
  popup->GetRootView()->SetBackdrop(OwnerPictureBackdrop(popup->GetHWND(), owner->GetHWND()));
  ASSERT_TRUE(PumpUntil([&] { return popup_controller.paints > 0; }));
  EXPECT_EQ(PixelOf(popup->GetHWND(), 10, 60), 0xFFFFFFFFu);  // view "a" has no colour yet

  // The owner changes after the popup opened: the popup's picture follows once the owner
  // has painted the change.
  CView* a = owner->GetRootView()->FindViewByName(L"a");
  a->SetBackgroundColor(0xFFFF0000u);
  a->Invalidate();
  EXPECT_TRUE(PumpUntil([&] { return PixelOf(popup->GetHWND(), 10, 60) == 0xFFFF0000u; }));
}

TEST_F(GuiWindowTest, ZeroSizedRootPaintsNothingAndStaysDirty) {
  CRootView root(nullptr);
  root.Invalidate();
  root.Repaint();
  EXPECT_TRUE(root.IsDirty());
  EXPECT_EQ(root.GetRender(), nullptr);
}

TEST_F(GuiWindowTest, BorderZonesResizeAMovableWindow) {
  TestController controller;
  auto window = MakeWindow(kLayout, &controller);
  window->SetMovable(true);
  os::headless::MoveTo(102, 200);  // 2 pixels inside the left edge
  os::headless::PumpMessages();
  os::headless::Press();
  os::headless::PumpMessages();
  os::headless::MoveTo(52, 210);
  os::headless::PumpMessages();
  os::headless::Release();
  os::headless::PumpMessages();
  os::RECT rc = Rect(*window);
  EXPECT_EQ(rc.left, 50);
  EXPECT_EQ(rc.right, 500);
  EXPECT_EQ(rc.top, 100);
  EXPECT_EQ(window->GetRootView()->GetFrame().width, 450);

  // Bottom-right corner, down to the minimum size of the layout.
  os::headless::MoveTo(498, 398);
  os::headless::PumpMessages();
  os::headless::Press();
  os::headless::PumpMessages();
  os::headless::MoveTo(100, 100);
  os::headless::PumpMessages();
  os::headless::Release();
  os::headless::PumpMessages();
  rc = Rect(*window);
  EXPECT_EQ(rc.right - rc.left, 300);
  EXPECT_EQ(rc.bottom - rc.top, 200);
}

TEST_F(GuiWindowTest, MaximisedOrFixedWindowsHaveNoZones) {
  TestController controller;
  auto window = MakeWindow(kLayout, &controller);
  EXPECT_EQ(window->HitTestResizeBorder(2, 100), kZoneNone);  // not movable
  window->SetMovable(true);
  EXPECT_EQ(window->HitTestResizeBorder(2, 100), kZoneLeft);
  EXPECT_EQ(window->HitTestResizeBorder(397, 297), kZoneBottomRight);
  EXPECT_EQ(os::SendMessage(window->GetHWND(), os::WM_NCHITTEST, 0, os::MAKELPARAM(102, 200)),
            os::HTLEFT);
  window->Maximize();
  os::headless::PumpMessages();
  EXPECT_EQ(window->HitTestResizeBorder(2, 100), kZoneNone);
  // On a maximised window the edge is client area: a press there is an ordinary click.
  os::RECT rc = Rect(*window);
  EXPECT_EQ(os::SendMessage(window->GetHWND(), os::WM_NCHITTEST, 0,
                            os::MAKELPARAM(rc.left + 2, rc.top + 100)),
            os::HTCLIENT);
}

TEST_F(GuiWindowTest, CaptionViewsAnswerAsCaption) {
  RegisterViewTag(L"Caption", [] {
    struct Caption : CFrame {
      const wchar_t* GetClassName() const override { return L"Caption"; }
    };
    auto caption = std::make_shared<Caption>();
    caption->SetMouseEnabled(true);
    return caption;
  });
  TestController controller;
  auto window = MakeWindow(R"(<Window><Caption width="400" height="30"/></Window>)", &controller);
  RegisterViewTag(L"Caption", nullptr);
  EXPECT_EQ(os::SendMessage(window->GetHWND(), os::WM_NCHITTEST, 0, os::MAKELPARAM(200, 110)),
            os::HTCAPTION);
  EXPECT_EQ(os::SendMessage(window->GetHWND(), os::WM_NCHITTEST, 0, os::MAKELPARAM(200, 200)),
            os::HTCLIENT);
}

TEST_F(GuiWindowTest, SameClassAncestorIsTheHighestWindowOfTheClass) {
  auto top = std::make_shared<CWindow>();
  ASSERT_NE(top->Create(0, 0, 0, 300, 300, L"", os::WS_POPUP), 0u);
  auto child = std::make_shared<CWindow>();
  ASSERT_NE(child->Create(top->GetHWND(), 0, 0, 100, 100, L""), 0u);
  auto grandchild = std::make_shared<CWindow>();
  ASSERT_NE(grandchild->Create(child->GetHWND(), 0, 0, 10, 10, L""), 0u);
  windows_ = {grandchild, child, top};
  const std::wstring cls = GetWindowClassName();
  EXPECT_EQ(FindTopSameClassAncestor(cls.c_str(), grandchild->GetHWND()), top->GetHWND());
  EXPECT_EQ(FindTopSameClassAncestor(L"Other", grandchild->GetHWND()), grandchild->GetHWND());
}

TEST_F(GuiWindowTest, ViewControllersHandleTheirPage) {
  struct PageController : CViewController {
    void OnViewVisibilityChanged(CView* view) override { ++visibility_changes; }
    void OnClick(CView* view) override { clicked = view; }
    int visibility_changes = 0;
    CView* clicked = nullptr;
  } page_controller;
  TestController controller;
  auto window = MakeWindow(kLayout, &controller);
  CView* row = window->GetRootView()->FindViewByName(L"row");
  EXPECT_EQ(page_controller.SetView(row), row);
  EXPECT_EQ(page_controller.GetHWND(), window->GetHWND());
  EXPECT_EQ(page_controller.FindView(L"b"), window->GetRootView()->FindViewByName(L"b"));
  page_controller.SetViewVisible(L"b", false);
  EXPECT_FALSE(page_controller.FindView(L"b")->IsVisible());
  row->SetVisible(false);
  row->SetVisible(true);
  EXPECT_EQ(page_controller.visibility_changes, 2);

  // A click inside the page reaches the page controller; elsewhere the window controller.
  os::headless::Click(100 + 10, 100 + 10 + 45 + 5);  // view "a"
  os::headless::PumpMessages();
  os::headless::Click(100 + 360, 100 + 280);  // "button"
  os::headless::PumpMessages();
  PumpUiQueue();
  EXPECT_EQ(page_controller.clicked, window->GetRootView()->FindViewByName(L"a"));
  ASSERT_EQ(controller.clicks.size(), 1u);
  EXPECT_EQ(controller.clicks[0], window->GetRootView()->FindViewByName(L"button"));
}

TEST_F(GuiWindowTest, DragOnEmptyAreaMovesTheWindowButNotOnAView) {
  TestController controller;
  auto window = MakeWindow(kLayout, &controller);
  window->SetMovable(true);
  CView* button = window->GetRootView()->FindViewByName(L"button");
  // Everything but the button is an empty area: frames and views of this layout are hit
  // only where a mouse-enabled view lies. Press on the button first: no move.
  os::headless::MoveTo(100 + 360, 100 + 280);
  os::headless::PumpMessages();
  os::headless::Press();
  os::headless::PumpMessages();
  os::headless::MoveTo(100 + 365, 100 + 282);
  os::headless::PumpMessages();
  os::headless::Release();
  os::headless::PumpMessages();
  EXPECT_EQ(Rect(*window).left, 100);
  PumpUiQueue();
  ASSERT_EQ(controller.clicks.size(), 1u);
  EXPECT_EQ(controller.clicks[0], button);

  // A drag on an empty area moves the window.
  os::headless::MoveTo(300, 300);
  os::headless::PumpMessages();
  os::headless::Press();
  os::headless::PumpMessages();
  os::headless::MoveTo(310, 305);  // the move starts here
  os::headless::PumpMessages();
  os::headless::MoveTo(330, 320);
  os::headless::PumpMessages();
  os::headless::Release();
  os::headless::PumpMessages();
  os::RECT rc = Rect(*window);
  EXPECT_EQ(rc.left, 120);
  EXPECT_EQ(rc.top, 115);
  EXPECT_EQ(rc.right - rc.left, 400);
}

TEST_F(GuiWindowTest, DragMovesWindowViewMovesTheTopOwner) {
  TestController controller;
  auto window = MakeWindow(kLayout, &controller);
  window->SetMovable(true);
  window->GetRootView()->FindViewByName(L"button")->SetDragMovesWindow(true);
  os::headless::MoveTo(100 + 360, 100 + 280);
  os::headless::PumpMessages();
  os::headless::Press();
  os::headless::PumpMessages();
  os::headless::MoveTo(100 + 370, 100 + 290);
  os::headless::PumpMessages();
  os::headless::MoveTo(100 + 380, 100 + 300);
  os::headless::PumpMessages();
  os::headless::Release();
  os::headless::PumpMessages();
  EXPECT_EQ(Rect(*window).left, 110);
  EXPECT_EQ(Rect(*window).top, 110);
}

TEST_F(GuiWindowTest, ControllersSeeMessagesFirstAndCanStopThem) {
  TestController controller;
  auto window = MakeWindow(kLayout, &controller);
  controller.swallow = os::WM_LBUTTONUP;
  os::headless::Click(100 + 360, 100 + 280);
  os::headless::PumpMessages();
  PumpUiQueue();
  EXPECT_EQ(controller.swallowed, 1);
  EXPECT_TRUE(controller.clicks.empty());  // the release never reached the views

  // WM_SYSCOMMAND goes on to the window's default processing unless the controller keeps it.
  controller.keep_syscommand = true;
  window->Minimize();
  EXPECT_FALSE(os::IsIconic(window->GetHWND()));
  controller.keep_syscommand = false;
  window->Minimize();
  EXPECT_TRUE(os::IsIconic(window->GetHWND()));

  // The default controller answers 0x2403 with 0.
  EXPECT_EQ(os::SendMessage(window->GetHWND(), kMsgQueryMainWindow, 0, 0), 0);
}

TEST_F(GuiWindowTest, ControllerTimersNeedAWindow) {
  TestController no_window;
  no_window.SetTimer(7, 50);
  EXPECT_TRUE(no_window.GetTimerIds().empty());

  TestController controller;
  auto window = std::make_shared<CWindow>();
  controller.SetWindow(window);
  controller.SetTimer(7, 50);  // recorded, nothing started: no native window yet
  EXPECT_EQ(controller.GetTimerIds().count(7), 1u);
  EXPECT_FALSE(controller.IsWindowAlive());
  controller.KillTimer(7);
  EXPECT_TRUE(controller.GetTimerIds().empty());
}

TEST_F(GuiWindowTest, SetWindowTellsACreatedWindowOnce) {
  auto window = std::make_shared<CWindow>();
  ASSERT_NE(window->Create(0, 0, 0, 100, 100, L"", os::WS_POPUP), 0u);
  windows_.push_back(window);
  TestController controller;
  controller.SetWindow(window);
  controller.SetWindow(window);
  EXPECT_EQ(controller.created, 1);
  EXPECT_EQ(window->GetRootView()->GetOwnEventHandler(), &controller);
  EXPECT_EQ(controller.FindView(L"missing"), nullptr);
}

TEST_F(GuiWindowTest, FindInstanceWindowPicksTheWindowThatAnswers) {
  TestController first;
  TestController second;
  second.main = true;
  auto a = MakeWindow(kLayout, &first);
  auto b = MakeWindow(kLayout, &second);
  const std::wstring cls = GetWindowClassName();
  EXPECT_EQ(FindInstanceWindow(cls.c_str()), b->GetHWND());
  // The class of an answering window compares case-sensitively: with another case none
  // answers, and the first window the system finds for the class is taken.
  EXPECT_EQ(FindInstanceWindow(L"kelmtestwindow"), a->GetHWND());
  second.main = false;
  // None answers: the first window of the class.
  EXPECT_EQ(FindInstanceWindow(cls.c_str()), a->GetHWND());
}

TEST_F(GuiWindowTest, CloseReleasesTheTreeAndStopsPainting) {
  struct Closing : TestController {
    void OnWindowClosed(CWindow*, WPARAM wParam) override { closed_with = wParam; }
    WPARAM closed_with = 0;
  } controller;
  auto window = MakeWindow(kLayout, &controller);
  const os::HWND hwnd = window->GetHWND();
  controller.Close(3);
  EXPECT_FALSE(os::IsWindowVisible(hwnd));
  os::headless::PumpMessages();
  EXPECT_EQ(controller.closed_with, 3u);
  EXPECT_FALSE(os::IsWindow(hwnd));
  EXPECT_TRUE(window->IsClosing());
  EXPECT_FALSE(window->IsPaintThreadRunning());
}

constexpr char kSubWindowLayout[] = R"(<Window>
  <Frame name="panel" width="200" height="100" margin-left="20" margin-top="30">
    <Window name="host" popup="true" width="120" height="60" margin-left="10" margin-top="5"
            bkcolor="#FF00FF00">
      <View name="inside" width="10" height="10"/>
    </Window>
  </Frame>
  <Window name="child-host" width="50" height="40" align="right-bottom">
    <View name="in-child" width="5" height="5"/>
  </Window>
</Window>)";

TEST_F(GuiWindowTest, SubWindowsAreBuiltInsideTheirHostsAndFollowThem) {
  TestController controller;
  auto window = MakeWindow(kSubWindowLayout, &controller);
  CRootView* root = window->GetRootView();
  auto* host =
      dynamic_cast<CWindowContainerView*>(root->FindChildByName(L"panel")->GetChildAt(0).get());
  ASSERT_NE(host, nullptr);
  CWindow* popup = host->GetHostedWindow().get();
  ASSERT_NE(popup->GetHWND(), 0u);
  EXPECT_EQ(popup->GetOwner(), window.get());
  EXPECT_EQ(window->GetSubWindows().size(), 2u);
  // The host's children live in the sub-window, and FindView looks there.
  EXPECT_EQ(host->GetChildCount(), 0);
  EXPECT_NE(root->FindViewByName(L"inside"), nullptr);
  EXPECT_NE(root->FindViewByName(L"in-child"), nullptr);
  EXPECT_EQ(popup->GetRootView()->GetBackgroundColor(), 0xFF00FF00u);
  // Placed at the host: window (100, 100) + panel (20, 30) + host (10, 5).
  os::RECT rc;
  os::GetWindowRect(popup->GetHWND(), &rc);
  EXPECT_EQ(rc.left, 130);
  EXPECT_EQ(rc.top, 135);
  EXPECT_EQ(rc.right - rc.left, 120);
  EXPECT_TRUE(os::IsWindowVisible(popup->GetHWND()));
  // Clicks inside a sub-window reach the top owner's handler.
  EXPECT_EQ(popup->GetRootView()->GetEventHandler(), &controller);

  // Hiding the host's parent hides the popup; showing it again shows it.
  root->FindViewByName(L"panel")->SetVisible(false);
  EXPECT_FALSE(os::IsWindowVisible(popup->GetHWND()));
  root->FindViewByName(L"panel")->SetVisible(true);
  EXPECT_TRUE(os::IsWindowVisible(popup->GetHWND()));
  host->SetVisible(false);
  EXPECT_FALSE(os::IsWindowVisible(popup->GetHWND()));
  // Showing the owner keeps a popup whose host is hidden hidden.
  window->Show(false);
  window->Show(true);
  EXPECT_FALSE(os::IsWindowVisible(popup->GetHWND()));

  // Moving the owner moves its popups with it.
  host->SetVisible(true);
  window->MoveTo(200, 150, 400, 300);
  os::GetWindowRect(popup->GetHWND(), &rc);
  EXPECT_EQ(rc.left, 230);
  EXPECT_EQ(rc.top, 185);
}

TEST_F(GuiWindowTest, PopupInAHiddenWindowStartsHidden) {
  auto window = std::make_shared<CWindow>();
  ASSERT_NE(window->Create(0, 100, 100, 400, 300, L"", os::WS_POPUP), 0u);
  windows_.push_back(window);
  CXMLLoad loader;
  ASSERT_TRUE(loader.LoadWindowFromText(window.get(), kSubWindowLayout));
  auto* host = dynamic_cast<CWindowContainerView*>(
      window->GetRootView()->FindChildByName(L"panel")->GetChildAt(0).get());
  ASSERT_NE(host, nullptr);
  const os::HWND popup = host->GetHostedWindow()->GetHWND();
  EXPECT_EQ(os::GetWindowLongPtr(popup, os::GWL_STYLE) & os::WS_VISIBLE, 0);
  EXPECT_NE(os::GetWindowLongPtr(popup, os::GWL_EXSTYLE) & os::WS_EX_TOOLWINDOW, 0);
}

TEST_F(GuiWindowTest, ShadowSurroundsTheWindowAndFirstShowsAfterItsTimer) {
  auto window = std::make_shared<CWindow>();
  ASSERT_NE(window->Create(0, 100, 100, 400, 300, L"", os::WS_POPUP), 0u);
  windows_.push_back(window);
  window->SetMovable(true);
  window->CreateShadow();
  const auto& shadow = window->GetShadow();
  ASSERT_TRUE(shadow);
  shadow->SetShadowWidth(8);
  os::RECT rc;
  os::GetWindowRect(shadow->GetHWND(), &rc);
  EXPECT_EQ(rc.left, 92);
  EXPECT_EQ(rc.right - rc.left, 416);
  EXPECT_TRUE(shadow->IsShadowWindow());
  EXPECT_TRUE(shadow->IsMovable());

  window->Show(true);
  EXPECT_FALSE(os::IsWindowVisible(shadow->GetHWND()));  // waits for its 150 ms timer
  ASSERT_TRUE(PumpUntil([&] { return os::IsWindowVisible(shadow->GetHWND()) != 0; }));
  window->Show(false);
  EXPECT_FALSE(os::IsWindowVisible(shadow->GetHWND()));
  window->Show(true);  // later shows are at once
  EXPECT_TRUE(os::IsWindowVisible(shadow->GetHWND()));

  window->MoveTo(200, 50, 300, 200);
  os::GetWindowRect(shadow->GetHWND(), &rc);
  EXPECT_EQ(rc.left, 192);
  EXPECT_EQ(rc.top, 42);
  EXPECT_EQ(rc.right - rc.left, 316);
  EXPECT_EQ(rc.bottom - rc.top, 216);
}

TEST_F(GuiWindowTest, AHideBeforeTheShadowsFirstShowCallsItOff) {
  std::atomic<DWORD> tick{1000};
  os::ScopedTickSource tick_source{[&] { return tick.load(); }};
  auto window = std::make_shared<CWindow>();
  ASSERT_NE(window->Create(0, 100, 100, 400, 300, L"", os::WS_POPUP), 0u);
  windows_.push_back(window);
  window->CreateShadow();
  const os::HWND shadow = window->GetShadow()->GetHWND();
  window->Show(true);
  window->Show(false);  // minimised or hidden while the first show waits
  tick += 10 * CShadowWindow::kFirstShowDelayMs;
  for (int i = 0; i < 5; ++i) os::headless::PumpMessages();
  EXPECT_FALSE(os::IsWindowVisible(shadow));

  window->Show(true);  // the next show waits for its own timer again
  EXPECT_FALSE(os::IsWindowVisible(shadow));
  tick += 10 * CShadowWindow::kFirstShowDelayMs;
  EXPECT_TRUE(PumpUntil([&] { return os::IsWindowVisible(shadow) != 0; }));
}

TEST_F(GuiWindowTest, TheShadowLeavesTheWindowItSurroundsToThePointer) {
  // The shadow is owned by the window, so it stays above it: it paints only its band, and the
  // pointer reaches the window through the clear middle.
  auto window = std::make_shared<CWindow>();
  ASSERT_NE(window->Create(0, 100, 100, 400, 300, L"", os::WS_POPUP), 0u);
  windows_.push_back(window);
  window->CreateShadow();
  const auto& shadow = window->GetShadow();
  ASSERT_TRUE(shadow);
  shadow->SetShadowWidth(6);
  shadow->GetRootView()->SetBackgroundColor(0x29000000);  // faint black, as the skin's
  window->Show(true);
  const os::HWND band = shadow->GetHWND();
  auto alpha = [&](int x, int y) {
    cairo_surface_t* s = os::GetWindowSurface(band);
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) +
                               static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const std::uint32_t*>(row)[x] >> 24;
  };
  ASSERT_TRUE(PumpUntil([&] { return os::IsWindowVisible(band) != 0 && alpha(2, 2) != 0; }));
  EXPECT_EQ(alpha(6, 6), 0u) << "the window's corner stays clear";
  EXPECT_EQ(alpha(206, 156), 0u);
  EXPECT_NE(alpha(411, 311), 0u) << "the band's far corner";
  os::SetActiveWindow(window->GetHWND());
  EXPECT_EQ(os::WindowFromPoint({300, 250}), window->GetHWND());
  EXPECT_EQ(os::WindowFromPoint({100, 100}), window->GetHWND());
  EXPECT_EQ(os::WindowFromPoint({96, 250}), band);
}

}  // namespace
}  // namespace gui
