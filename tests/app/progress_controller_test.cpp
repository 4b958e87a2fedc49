// The progress popup over a headless owner, with the skin's layout: the bar follows the
// owner's fraction, every close by the user tells the owner once, a close by the owner tells
// nobody, and a popup the owner forgot takes late calls quietly.
#include "app/common/progress_controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/test_env.h"
#include "tests/app/popup_test_host.h"

namespace {

using popuptest::PixelAt;
using popuptest::PopupHostTest;
namespace fs = std::filesystem;

bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8)
      return false;
  }
  return true;
}

class ProgressTest : public PopupHostTest {};

TEST_F(ProgressTest, TheBarShowsTheFractionTruncated) {
  auto popup = ShowProgress(
      Owner(), [] {}, Layout("progress.xml"));
  ASSERT_TRUE(Showing(*popup));
  ASSERT_NE(popup->GetProgressBar(), nullptr);
  EXPECT_EQ(popup->GetProgressBar()->GetMaxValue(), 100);
  struct Case {
    float fraction;
    int shown;
  };
  const Case cases[] = {{0.37f, 37}, {0.999f, 99}, {1.0f, 100}, {0.0f, 0}, {0.5f, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    // As the owner passes it: the task's fraction times 100 in single precision.
    const float value = c.fraction * 100.0f;
    popup->SetProgress(value);
    EXPECT_EQ(popup->GetProgressBar()->GetValue(), c.shown);
  }
  // Drawn: brand blue over the done part, the track beyond it.
  popup->SetProgress(0.37f * 100.0f);
  Paint(*popup);
  const fs::path png = testenv::BinDir().parent_path() / "tests/screens/progress_popup.png";
  fs::create_directories(png.parent_path());
  ASSERT_TRUE(os::headless::SaveWindowPng(popup->GetHWND(), png.string()));
  SCOPED_TRACE("screenshot: " + png.string());
  const gui::CProgress* bar = popup->GetProgressBar();
  const gui::Point at = bar->LocalToWindow(0, 0);
  const int width = bar->GetFrame().width;
  const int y = at.y + bar->GetFrame().height / 2;
  cairo_surface_t* surface = os::GetWindowSurface(popup->GetHWND());
  EXPECT_TRUE(Near(PixelAt(surface, at.x + width * 30 / 100, y), 0x2B6DF8u));
  EXPECT_TRUE(Near(PixelAt(surface, at.x + width * 45 / 100, y), 0xE3E6EBu));
  popup->Close();
}

// The owner's side of the popup: it holds the popup and forgets it when told of the close.
struct ProgressOwner {
  CPopupHandle<CProgressController> popup;
  int closes = 0;
  std::function<void()> OnClose() {
    return [this] {
      ++closes;
      popup.Reset();
    };
  }
};

TEST_F(ProgressTest, EachUserCloseTellsTheOwnerOnceAndLateCallsDoNothing) {
  for (const wchar_t* button : {L"close", L"cancel", L"ok"}) {
    SCOPED_TRACE(os::WideToUtf8(button));
    ProgressOwner owner;
    owner.popup = ShowProgress(Owner(), owner.OnClose(), Layout("progress.xml"));
    std::weak_ptr<CProgressController> weak = owner.popup.GetWeak();
    Pump();
    Paint(*owner.popup);
    ClickOn(*owner.popup, button);
    Pump();
    EXPECT_EQ(owner.closes, 1);
    EXPECT_FALSE(owner.popup);
    auto late = weak.lock();  // still waiting for its release
    ASSERT_NE(late, nullptr);
    EXPECT_FALSE(Showing(*late));
    EXPECT_EQ(os::GetActiveWindow(), Owner());
    // A second click queued before the hide, every other button, and the owner's own calls.
    for (const wchar_t* other : {L"close", L"cancel", L"ok"}) late->OnClick(late->FindView(other));
    late->SetProgress(42.0f);
    late->Close();
    EXPECT_EQ(late->GetProgressBar(), nullptr);
    late.reset();
    EXPECT_EQ(owner.closes, 1);
    Advance(CPopupController::kReleaseDelayMs);
    EXPECT_TRUE(weak.expired());
  }
}

TEST_F(ProgressTest, TheOwnersCloseTellsNobody) {
  ProgressOwner owner;
  owner.popup = ShowProgress(Owner(), owner.OnClose(), Layout("progress.xml"));
  std::weak_ptr<CProgressController> weak = owner.popup.GetWeak();
  owner.popup->SetProgress(30.0f);
  owner.popup->Close();
  EXPECT_FALSE(Showing(*owner.popup));
  owner.popup->Close();
  owner.popup->OnClick(owner.popup->FindView(L"cancel"));
  owner.popup->SetProgress(60.0f);
  EXPECT_EQ(owner.closes, 0);
  owner.popup.Reset();
  Advance(CPopupController::kReleaseDelayMs);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(owner.closes, 0);
}

TEST_F(ProgressTest, ALayoutWithoutABarShowsThePopupAndIgnoresProgress) {
  const auto file = testenv::MakeDir("skin") / "progress.xml";
  testenv::WriteFile(file, R"(<Window bkcolor="#66000000"><Frame name="box" width="200"
      height="100" align="center" bkcolor="#FFFFFFFF"><Button name="close" width="20"
      height="20" align="right-top"/></Frame></Window>)");
  ProgressOwner owner;
  owner.popup = ShowProgress(Owner(), owner.OnClose(), os::Utf8ToWide(file.string()));
  EXPECT_TRUE(Showing(*owner.popup));
  EXPECT_EQ(owner.popup->GetProgressBar(), nullptr);
  owner.popup->SetProgress(50.0f);
  owner.popup->OnClick(owner.popup->FindView(L"close"));
  EXPECT_EQ(owner.closes, 1);
}

}  // namespace
