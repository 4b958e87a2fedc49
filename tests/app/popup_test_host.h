// A headless owner window for the popups of the screens, with the tick injected and the
// skin's real layouts and images (bin/skin) at hand.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "app/common/popup_controller.h"
#include "gui/gui_app.h"
#include "gui/ui_event_queue.h"
#include "gui/view.h"
#include "gui/window.h"
#include "gui/xml_attributes.h"
#include "gui/xml_load.h"
#include "platform/headless/headless.h"
#include "platform/text_codec.h"
#include "platform/tick.h"
#include "platform/window.h"
#include "platform/window_backend.h"
#include "support/headless_pump.h"
#include "support/test_env.h"

namespace popuptest {

class PopupHostTest : public ::testing::Test {
 protected:
  static constexpr os::RECT kOwnerRect{100, 100, 900, 700};

  void SetUp() override {
    os::SetHeadlessScreen({0, 0, 1280, 1024}, {0, 0, 1280, 1000});
    app_ = std::make_unique<GuiApp>(nullptr, L"Kelmoria");
    app_->SetResourceFolder(os::Utf8ToWide((testenv::BinDir() / "skin").string()) + L"/",
                            L"KelmoriaWindow");
    gui::SetImageFolder(os::Utf8ToWide((testenv::BinDir() / "skin").string()));
    owner_ = std::make_shared<gui::CWindow>();
    ASSERT_NE(
        owner_->Create(0, kOwnerRect.left, kOwnerRect.top, kOwnerRect.right - kOwnerRect.left,
                       kOwnerRect.bottom - kOwnerRect.top, L"owner", os::WS_POPUP | os::WS_VISIBLE),
        0u);
    gui::CXMLLoad loader;
    ASSERT_TRUE(loader.LoadWindowFromText(owner_.get(), R"(<Window bkcolor="#FF4080C0"/>)"));
    os::SetActiveWindow(owner_->GetHWND());
    os::headless::MoveTo(-1000, -1000);
  }

  void TearDown() override {
    Advance(CPopupController::kReleaseDelayMs + 1);  // let closed popups go
    owner_.reset();
    os::headless::PumpMessages();
    gui::UiEventQueue::Drain();
    gui::SetImageFolder(L"");
    app_.reset();
  }

  // The skin's layout as it ships beside the programs.
  static std::wstring Layout(const char* file) {
    return os::Utf8ToWide((testenv::BinDir() / "skin/xml" / file).string());
  }

  void Pump() { uitest::PumpHeadless(); }

  void Advance(DWORD ms) {
    tick_ += ms;
    Pump();
  }

  // Lays the popup out and paints it, so views have their places and the surface its pixels.
  static void Paint(const CPopupController& popup) {
    os::InvalidateRect(popup.GetHWND(), nullptr, FALSE);
    os::UpdateWindow(popup.GetHWND());
  }

  // The screen point at the middle of a named view of the popup.
  static os::POINT CentreOf(const CPopupController& popup, const wchar_t* name) {
    gui::CView* view = popup.FindView(name);
    if (view == nullptr) return {-1000, -1000};
    os::RECT rc;
    os::GetWindowRect(popup.GetHWND(), &rc);
    const gui::Point at = view->LocalToWindow(0, 0);
    return {rc.left + at.x + view->GetFrame().width / 2,
            rc.top + at.y + view->GetFrame().height / 2};
  }

  void ClickOn(const CPopupController& popup, const wchar_t* name) {
    const os::POINT p = CentreOf(popup, name);
    os::headless::Click(p.x, p.y);
  }

  static bool Showing(const CPopupController& popup) {
    return popup.IsWindowAlive() && os::IsWindowVisible(popup.GetHWND());
  }

  os::HWND Owner() const { return owner_->GetHWND(); }

  std::atomic<DWORD> tick_{100000};
  os::ScopedTickSource tick_source_{[this] { return tick_.load(); }};
  std::unique_ptr<GuiApp> app_;
  std::shared_ptr<gui::CWindow> owner_;
};

// An output bar's buttons stand 12 apart, its start button as wide as its picture.
inline void ExpectOutputButtonsEvenlyApart(gui::CView* page) {
  const gui::Rect change = page->FindViewByName(L"output")->GetRectInWindow();
  const gui::Rect open = page->FindViewByName(L"explorerDir")->GetRectInWindow();
  const gui::Rect start = page->FindViewByName(L"start")->GetRectInWindow();
  EXPECT_EQ(open.x - (change.x + change.width), 12);
  EXPECT_EQ(start.x - (open.x + open.width), 12);
  EXPECT_EQ(start.width, 96) << "as wide as its picture";
}

// A pixel of an RGB24 or ARGB32 surface as 0xRRGGBB.
inline std::uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* row =
      cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  std::uint32_t px = 0;
  std::memcpy(&px, row + x * 4, 4);
  return px & 0xFFFFFFu;
}

}  // namespace popuptest
