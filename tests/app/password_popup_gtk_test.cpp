// The PDF password popup over the real main window on an X server (run under Xvfb), driven
// with XTest: it dims its owner, takes typed keys while the screen shows only masks, stays
// after a refusal and closes after an accepted second try, giving the owner its look back.
// The progress popup over the same window shows its bar and closes with its close button.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/common/password_set_controller.h"
#include "app/common/progress_controller.h"
#include "gui/edit.h"
#include "gui/gui_app.h"
#include "gui/ui_event_queue.h"
#include "gui/window.h"
#include "gui/xml_attributes.h"
#include "gui/xml_load.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "support/test_env.h"
#include "support/ui_pump.h"
#include "support/x_windows.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace {

namespace fs = std::filesystem;

constexpr os::RECT kOwner{100, 100, 100 + 1045, 100 + 620};

using uitest::PumpUntil;

// The screen's pixels as 0xRRGGBB; the owner's area kept as a PNG in tests/screens for a look.
class Screenshot : public xtest::Screenshot {
 public:
  explicit Screenshot(Display* dpy) : xtest::Screenshot(dpy) {}
  std::string Save(const std::string& name) const {
    const fs::path png = testenv::BinDir().parent_path() / "tests/screens" / name;
    fs::create_directories(png.parent_path());
    SavePng(png.string(),
            {kOwner.left, kOwner.top, kOwner.right - kOwner.left, kOwner.bottom - kOwner.top});
    return png.string();
  }
};

bool Dimmed(unsigned long owner, unsigned long shown) {
  for (int shift : {16, 8, 0}) {
    const int o = static_cast<int>((owner >> shift) & 0xFF);
    const int s = static_cast<int>((shown >> shift) & 0xFF);
    if (std::abs(s - o * 6 / 10) > 8) return false;
  }
  return true;
}

bool Same(unsigned long a, unsigned long b) {
  return xtest::Near(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
}

// The widths of the groups of inked columns in a screen rectangle, left to right; a column is
// inked where a pixel is dark (text on the white field).
std::vector<int> InkRuns(const Screenshot& shot, const os::RECT& r) {
  std::vector<int> runs;
  int run = 0;
  for (int x = r.left; x <= r.right; ++x) {
    bool ink = false;
    for (int y = r.top; x < r.right && y < r.bottom && !ink; ++y) {
      const unsigned long c = shot.At(x, y);
      ink = ((c >> 16) & 0xFF) < 0xA0 && ((c >> 8) & 0xFF) < 0xA0 && (c & 0xFF) < 0xA0;
    }
    if (ink) {
      ++run;
    } else if (run > 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  return runs;
}

// Three masks: three equal groups as wide as a mask (the letters i, l and 1 are a few pixels
// wide each); a one-pixel caret does not count.
bool ShowsThreeMasks(const std::vector<int>& all_runs) {
  std::vector<int> runs;
  for (int w : all_runs)
    if (w > 1) runs.push_back(w);
  if (runs.size() != 3) return false;
  for (int w : runs)
    if (w < 6 || std::abs(w - runs[0]) > 1) return false;
  return true;
}

std::string Describe(const std::vector<int>& runs) {
  std::string text;
  for (int w : runs) text += std::to_string(w) + " ";
  return text;
}

class PasswordPopupGtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testenv::DisplayTestsRun()) {
      GTEST_SKIP() << "runs under Xvfb as app_password_popup_xvfb";
    }
    ASSERT_TRUE(os::gtk::Initialize());
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
    const std::wstring skin = os::Utf8ToWide((testenv::BinDir() / "skin").string());
    app_ = std::make_unique<GuiApp>(nullptr, L"Kelmoria");
    app_->SetResourceFolder(skin + L"/", L"KelmoriaWindow");
    gui::SetImageFolder(skin);
    owner_ = std::make_shared<gui::CWindow>();
    ASSERT_NE(
        owner_->Create(0, kOwner.left, kOwner.top, kOwner.right - kOwner.left,
                       kOwner.bottom - kOwner.top, L"Quenvar2018", os::WS_POPUP | os::WS_VISIBLE),
        0u);
    ASSERT_TRUE(gui::CXMLLoad().LoadWindow(owner_.get(), skin + L"/xml/main.xml"));
    os::SetActiveWindow(owner_->GetHWND());
  }
  void TearDown() override {
    popup_.Reset();
    owner_.reset();
    PumpUntil([] { return false; }, 50);
    gui::UiEventQueue::Drain();
    gui::SetImageFolder(L"");
    app_.reset();
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
  }

  // A view's rectangle on the screen.
  os::RECT ScreenRect(const gui::CView* view) const {
    os::RECT rc;
    os::GetWindowRect(popup_->GetHWND(), &rc);
    const gui::Point at = view->LocalToWindow(0, 0);
    return {rc.left + at.x, rc.top + at.y, rc.left + at.x + view->GetFrame().width,
            rc.top + at.y + view->GetFrame().height};
  }
  void ClickAt(int x, int y) {
    xtest::Motion(dpy_, x, y);
    PumpUntil([] { return false; }, 30);
    xtest::Press(dpy_);
  }

  Display* dpy_ = nullptr;
  std::unique_ptr<GuiApp> app_;
  std::shared_ptr<gui::CWindow> owner_;
  CPopupHandle<CPasswordSetController> popup_;
};

TEST_F(PasswordPopupGtkTest, TheProgressPopupShowsItsBarAndClosesWithItsButton) {
  const int px = kOwner.left + 8;
  const int py = kOwner.bottom - 8;
  ASSERT_TRUE(PumpUntil([&] { return Screenshot(dpy_).At(kOwner.left + 8, kOwner.top + 8) != 0; }));
  PumpUntil([] { return false; }, 300);
  const Screenshot before(dpy_);
  int closes = 0;
  CPopupHandle<CProgressController> progress = ShowProgress(
      owner_->GetHWND(), [&] { ++closes; },
      os::Utf8ToWide((testenv::BinDir() / "skin/xml/progress.xml").string()));
  progress->SetProgress(0.37f * 100.0f);
  const gui::CView* bar = progress->GetProgressBar();
  ASSERT_NE(bar, nullptr);
  os::RECT rc;
  os::GetWindowRect(progress->GetHWND(), &rc);
  std::unique_ptr<Screenshot> shot;
  int bar_x = 0;
  int bar_y = 0;
  const bool shown = PumpUntil([&] {
    const gui::Point at = bar->LocalToWindow(0, 0);
    bar_x = rc.left + at.x + bar->GetFrame().width * 30 / 100;
    bar_y = rc.top + at.y + bar->GetFrame().height / 2;
    shot = std::make_unique<Screenshot>(dpy_);
    return Dimmed(before.At(px, py), shot->At(px, py)) && Same(shot->At(bar_x, bar_y), 0x2B6DF8);
  });
  EXPECT_TRUE(shown) << std::hex << shot->At(px, py) << " " << shot->At(bar_x, bar_y) << "; "
                     << shot->Save("progress_popup_over_main.png");
  shot->Save("progress_popup_over_main.png");

  const gui::CView* close = progress->FindView(L"close");
  ASSERT_NE(close, nullptr);
  const gui::Point at = close->LocalToWindow(0, 0);
  xtest::Motion(dpy_, rc.left + at.x + close->GetFrame().width / 2,
                rc.top + at.y + close->GetFrame().height / 2);
  PumpUntil([] { return false; }, 30);
  xtest::Press(dpy_);
  ASSERT_TRUE(PumpUntil([&] { return closes == 1; }));
  EXPECT_TRUE(PumpUntil([&] { return Same(before.At(px, py), Screenshot(dpy_).At(px, py)); }));
  progress->SetProgress(90.0f);  // late: nothing happens
  EXPECT_EQ(closes, 1);
}

TEST_F(PasswordPopupGtkTest, TypedKeysShowAsMasksARefusalKeepsThePopupAndTheSecondTryCloses) {
  // The owner at rest, its lower left corner away from the popup's box.
  const int px = kOwner.left + 8;
  const int py = kOwner.bottom - 8;
  std::unique_ptr<Screenshot> before;
  ASSERT_TRUE(PumpUntil([&] {
    before = std::make_unique<Screenshot>(dpy_);
    return before->At(kOwner.left + 8, kOwner.top + 8) != 0;  // the caption is drawn
  }));
  PumpUntil([] { return false; }, 300);
  before = std::make_unique<Screenshot>(dpy_);

  std::vector<std::wstring> offered;
  int cancels = 0;
  popup_ = ShowPasswordSet(
      owner_->GetHWND(), L"合同.pdf",
      [&](const std::wstring& password) {
        offered.push_back(password);
        return offered.size() > 1;  // the first try is refused
      },
      [&] { ++cancels; },
      os::Utf8ToWide((testenv::BinDir() / "skin/xml/pdf_decrypt.xml").string()));
  std::unique_ptr<Screenshot> shot;
  const bool dimmed = PumpUntil([&] {
    shot = std::make_unique<Screenshot>(dpy_);
    return Dimmed(before->At(px, py), shot->At(px, py));
  });
  EXPECT_TRUE(dimmed) << std::hex << before->At(px, py) << " -> " << shot->At(px, py) << "; "
                      << shot->Save("password_popup_shown.png");

  gui::CEdit* edit = popup_->GetEdit();
  ASSERT_NE(edit, nullptr);
  const os::RECT field = ScreenRect(edit);
  ClickAt((field.left + field.right) / 2, (field.top + field.bottom) / 2);
  ASSERT_TRUE(PumpUntil([&] { return edit->GetEditWnd() && edit->GetEditWnd()->IsOpen(); }));
  PumpUntil([] { return false; }, 100);
  for (KeySym key : {XK_i, XK_l, XK_1}) xtest::Key(dpy_, key);
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == L"il1"; }));
  const os::RECT text = ScreenRect(edit->GetTextLabel());
  std::vector<int> runs;
  EXPECT_TRUE(PumpUntil([&] {
    shot = std::make_unique<Screenshot>(dpy_);
    runs = InkRuns(*shot, text);
    return ShowsThreeMasks(runs);
  })) << Describe(runs)
      << "; " << shot->Save("password_popup_typing.png");
  shot->Save("password_popup_typing.png");

  // OK: refused, the popup stays with the text kept, masked at rest.
  const os::RECT ok = ScreenRect(popup_->FindView(L"ok"));
  ClickAt((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
  ASSERT_TRUE(PumpUntil([&] { return offered.size() == 1; }));
  EXPECT_EQ(offered[0], L"il1");
  EXPECT_TRUE(os::IsWindowVisible(popup_->GetHWND()));
  EXPECT_FALSE(edit->GetEditWnd()->IsOpen());
  EXPECT_TRUE(PumpUntil([&] {
    shot = std::make_unique<Screenshot>(dpy_);
    runs = InkRuns(*shot, text);
    return ShowsThreeMasks(runs) && runs.size() == 3;  // at rest: no caret
  })) << Describe(runs)
      << "; " << shot->Save("password_popup_refused.png");
  shot->Save("password_popup_refused.png");

  // The second try (another spot of the button, so no double click) is accepted.
  ClickAt((ok.left + ok.right) / 2 + 20, (ok.top + ok.bottom) / 2);
  ASSERT_TRUE(PumpUntil([&] { return offered.size() == 2; }));
  EXPECT_EQ(offered[1], L"il1");
  EXPECT_EQ(cancels, 0);
  EXPECT_TRUE(PumpUntil([&] {
    shot = std::make_unique<Screenshot>(dpy_);
    return Same(before->At(px, py), shot->At(px, py));
  })) << std::hex
      << before->At(px, py) << " -> " << shot->At(px, py);
  EXPECT_FALSE(os::IsWindowVisible(popup_->GetHWND()));
}

}  // namespace
