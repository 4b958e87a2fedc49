// The message box and the user card on a real X server (run under Xvfb): a box centred
// over its owner on the screen, closed by a real click or by itself; the card's hover flags
// and its sign-out button under real pointer events. Screenshots are kept in the test's
// folder and named in the output.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "account/assoc_sns_wnd.h"
#include "account/frame_wnd.h"
#include "account/head_ui.h"
#include "account/login_wnd.h"
#include "account/msg_box.h"
#include "account/register_wnd.h"
#include "account/reset_password_wnd.h"
#include "account/show_user_info_wnd.h"
#include "components/windowkit/controls.h"
#include "components/windowkit/window_impl_base.h"
#include "core/app_config.h"
#include "core/http_client.h"
#include "fakes/fake_member_service.h"
#include "fakes/test_ca.h"
#include "gui/gui_app.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/clipboard.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/window.h"
#include "support/test_env.h"
#include "support/ui_pump.h"
#include "support/x_windows.h"
#include "tests/account/account_test_util.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "support/x_property.h"  // NOLINT(llvm-include-order)
#include "support/xtest_input.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): posix_spawn's

namespace account {
namespace {

int g_signout_requests = 0;

LRESULT FrameProc(os::HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kMsgSignoutRequest) ++g_signout_requests;
  return os::DefWindowProc(hwnd, msg, wp, lp);
}

using uitest::PumpFor;
using uitest::PumpUntil;

// The screen, kept as a PNG in the test's folder (and in KELM_SCREENSHOT_DIR when set);
// pixels read as 0xFFRRGGBB.
class Screenshot : public xtest::Screenshot {
 public:
  explicit Screenshot(Display* dpy) : xtest::Screenshot(dpy) {}
  std::uint32_t At(int x, int y) const { return xtest::Screenshot::At(x, y) | 0xFF000000u; }
};

// One pixel of the screen as 0xFFRRGGBB.
std::uint32_t ScreenPixel(Display* dpy, int x, int y) {
  XSync(dpy, False);
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) | 0xFF000000u;
  XDestroyImage(image);
  return pixel;
}

std::unique_ptr<Screenshot> TakeScreenshot(Display* dpy, const std::string& name) {
  XSync(dpy, False);
  auto shot = std::make_unique<Screenshot>(dpy);
  if (!shot->Valid()) return nullptr;
  xtest::KeepScreenshot(*shot, name);
  return shot;
}

class AccountGtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testenv::DisplayTestsRun()) {
      GTEST_SKIP() << "runs under Xvfb as account_gtk_xvfb";
    }
    ASSERT_TRUE(os::gtk::Initialize());
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
    app_ = std::make_unique<GuiApp>(nullptr, L"account-gtk-test");
    windowkit::SetResourcePath(testing::SkinFolder());
    owner_ = std::make_shared<gui::CWindow>();
    ASSERT_NE(owner_->Create(0, 200, 150, 700, 500, L"owner", os::WS_POPUP | os::WS_VISIBLE), 0u);
    ASSERT_TRUE(
        gui::CXMLLoad().LoadWindowFromText(owner_.get(), R"(<Window bkcolor="#FFE8ECF2"/>)"));
    owner_->StartPaintThread();
    PumpFor(200);
  }
  void TearDown() override {
    owner_.reset();
    PumpFor(20);
    app_.reset();
    if (dpy_) XCloseDisplay(dpy_);
  }

  // The X server sends the keyboard to a window of this process: the window layer hands the
  // keys on to its focus. Keys sent before go to no window of ours.
  bool OurWindowHasKeyboard() const {
    for (const Window w : xtest::TopLevelWindows(dpy_)) {
      if (xtest::WindowPid(dpy_, w) == getpid() && xtest::HasKeyboard(dpy_, w)) return true;
    }
    return false;
  }

  static constexpr int owner_left_ = 200;
  static constexpr int owner_top_ = 150;
  Display* dpy_ = nullptr;
  std::unique_ptr<GuiApp> app_;
  std::shared_ptr<gui::CWindow> owner_;
};

// A pixel under the dimming layer (#66000000): 0.6 of itself.
std::uint32_t Dimmed(std::uint32_t rgb) {
  std::uint32_t out = 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    out |= static_cast<std::uint32_t>(((rgb >> shift) & 0xFF) * 6 / 10) << shift;
  }
  return out;
}

bool NearRgb(std::uint32_t a, std::uint32_t b) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        8) {
      return false;
    }
  }
  return true;
}

// Runs `then` on the UI thread (inside whatever loop runs there) once `ready` holds, looking
// every 20 ms while `alive`.
void WhenReady(const std::shared_ptr<bool>& alive, std::function<bool()> ready,
               std::function<void()> then) {
  PostToUiThreadDelayed(
      [alive, ready = std::move(ready), then = std::move(then)]() mutable {
        if (!*alive) return;
        if (ready()) {
          then();
        } else {
          WhenReady(alive, std::move(ready), std::move(then));
        }
      },
      20);
}

TEST_F(AccountGtkTest, ABoxOverItsOwnerClosesOnARealClick) {
  std::unique_ptr<Screenshot> shot;
  os::RECT box_rect{};
  auto alive = std::make_shared<bool>(true);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  testing::BoxWatcher watcher([&](const testing::SeenBox& seen) {
    box_rect = seen.rect;
    // Once the box is drawn over its dimmed owner (or the wait is over), look, then click
    // "确定" for real.
    WhenReady(
        alive,
        [&] {
          return std::chrono::steady_clock::now() > give_up ||
                 (xtest::Pixel(dpy_, box_rect.left + 10, box_rect.top + 140) == 0xFFFFFFu &&
                  NearRgb(xtest::Pixel(dpy_, box_rect.left - 20, box_rect.top + 20),
                          Dimmed(0xE8ECF2)));
        },
        [&] {
          shot = TakeScreenshot(dpy_, "account_msgbox");
          xtest::Motion(dpy_, box_rect.right - 20 - 48, box_rect.bottom - 20 - 16);
          PostToUiThreadDelayed([&] { xtest::Press(dpy_); }, 100);
        });
    return std::wstring();
  });
  EXPECT_EQ(ShowMsgBox(owner_->GetHWND(), false, L"验证码已发送到您的邮箱，请查收！", L"", L""),
            kMsgBoxOk);
  *alive = false;
  ASSERT_TRUE(shot);
  EXPECT_EQ(box_rect.right - box_rect.left, 350);
  EXPECT_EQ((box_rect.left + box_rect.right) / 2, 200 + 350);
  EXPECT_EQ((box_rect.top + box_rect.bottom) / 2, 150 + 250);
  EXPECT_EQ(shot->At(box_rect.left + 10, box_rect.top + 140), 0xFFFFFFFFu) << "the box is white";
  EXPECT_TRUE(NearRgb(shot->At(box_rect.left - 20, box_rect.top + 20), Dimmed(0xE8ECF2)))
      << std::hex << shot->At(box_rect.left - 20, box_rect.top + 20) << ": the owner, dimmed";
}

// A box over another box: the lower one is dimmed with the owner, and Escape on the real
// keyboard closes the upper box and then the lower one.
int g_upper_result = -1;

LRESULT StackingProc(os::HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_APP) return os::DefWindowProc(hwnd, msg, wp, lp);
  // As the module's frame opens a box while another shows: from a window message.
  g_upper_result = ShowMsgBox(reinterpret_cast<gui::CWindow*>(wp)->GetHWND(), false,
                              L"二号消息框的正文比较长", L"详情", L"标题");
  return 0;
}

TEST_F(AccountGtkTest, StackedBoxesDimWhatIsUnderThemAndEachClosesByEscape) {
  os::WNDCLASS wc;
  wc.lpfnWndProc = &StackingProc;
  wc.lpszClassName = L"AccountGtkStacking";
  os::RegisterClass(&wc);
  const os::HWND stacking =
      os::CreateWindowEx(0, L"AccountGtkStacking", L"", os::WS_POPUP, 0, 0, 0, 0, 0, nullptr);
  g_upper_result = -1;
  std::unique_ptr<Screenshot> shot;
  bool upper_opened = false;
  auto alive = std::make_shared<bool>(true);
  os::HWND lower = 0;
  os::HWND upper = 0;
  testing::BoxWatcher watcher([&](const testing::SeenBox& box) {
    if (!std::exchange(upper_opened, true)) {
      lower = box.hwnd;
      os::PostMessage(stacking, WM_APP, reinterpret_cast<WPARAM>(owner_.get()), 0);
      // Once the upper box covers the lower one, has the keyboard and dims what is under it:
      // look, and press Escape; once the lower box has the keyboard again, Escape once more.
      WhenReady(
          alive,
          [&] {
            upper = os::GetActiveWindow();
            return upper != lower && CMsgBoxWnd::FromWindow(upper) != nullptr &&
                   OurWindowHasKeyboard() &&
                   NearRgb(xtest::Pixel(dpy_, owner_left_ + 10, owner_top_ + 10),
                           Dimmed(Dimmed(0xE8ECF2)));
          },
          [&] {
            shot = TakeScreenshot(dpy_, "account_msgbox_stacked");
            xtest::Key(dpy_, XK_Escape);
            WhenReady(
                alive,
                [&] {
                  return !os::IsWindow(upper) && os::GetActiveWindow() == lower &&
                         OurWindowHasKeyboard();
                },
                [&] { xtest::Key(dpy_, XK_Escape); });
          });
    }
    return std::wstring();
  });
  // A box that Escape leaves open is closed by the system command after a while: its result
  // then tells.
  PostToUiThreadDelayed(
      [alive] {
        for (int i = 0; i < 2 && *alive; ++i) {
          const os::HWND box = os::FindWindowOfThisProcess(L"CMsgBoxClass", L"CMsgBox");
          if (box != 0) os::PostMessage(box, os::WM_SYSCOMMAND, os::SC_CLOSE, 0);
        }
      },
      uitest::kBoundMs);
  EXPECT_EQ(ShowMsgBox(owner_->GetHWND(), false, L"一", L"", L""), kMsgBoxClosed);
  EXPECT_EQ(g_upper_result, kMsgBoxClosed);
  ASSERT_TRUE(shot);
  // The owner lies under both boxes' dimming.
  EXPECT_TRUE(NearRgb(shot->At(owner_left_ + 10, owner_top_ + 10), Dimmed(Dimmed(0xE8ECF2))))
      << std::hex << shot->At(owner_left_ + 10, owner_top_ + 10);
  EXPECT_TRUE(os::IsWindowEnabled(owner_->GetHWND()));
  EXPECT_EQ(os::FindWindowOfThisProcess(L"CMsgBoxClass", L"CMsgBox"), 0u);
  *alive = false;
  os::DestroyWindow(stacking);
}

TEST_F(AccountGtkTest, TheSignOutBoxClosesItself) {
  testing::BoxWatcher watcher([](const testing::SeenBox&) { return std::wstring(); });
  EXPECT_EQ(ShowMsgBox(owner_->GetHWND(), true, L"注销成功!", L"", L""), kMsgBoxClosed);
  EXPECT_EQ(watcher.boxes().size(), 1u);
}

TEST_F(AccountGtkTest, TheCardTracksThePointerAndAsksToSignOutOnce) {
  os::WNDCLASS wc;
  wc.lpfnWndProc = &FrameProc;
  wc.lpszClassName = L"AccountGtkFrame";
  os::RegisterClass(&wc);
  const os::HWND frame =
      os::CreateWindowEx(0, L"AccountGtkFrame", L"frame", os::WS_POPUP, 0, 0, 0, 0, 0, nullptr);
  CShowUserInfoWnd card(frame);
  ASSERT_NE(card.Create(owner_->GetHWND(), L"ShowUserinfo", os::WS_POPUP, 0, 300, 250, 240, 116),
            0u);
  card.SetUserName(L"Ann");
  card.SetBalanceText(L"余额：12.50元");
  card.SetButtonImage(L"buyvip.png");
  card.ShowWindow(true);
  PumpFor(300);
  os::RECT r;
  ASSERT_TRUE(os::GetWindowRect(card.GetHWND(), &r));
  EXPECT_EQ(r.right - r.left, 240);
  TakeScreenshot(dpy_, "account_user_card");
  xtest::Motion(dpy_, r.left + 60, r.top + 30);
  PumpFor(50);
  xtest::Motion(dpy_, r.left + 62, r.top + 32);
  ASSERT_TRUE(PumpUntil([&] { return card.IsHovered() && card.IsTracking(); }));
  xtest::Motion(dpy_, 100, 900);
  ASSERT_TRUE(PumpUntil([&] { return !card.IsHovered() && !card.IsTracking(); }));

  // "退出登录" sits at the card's right, 76 from its top.
  for (int click = 0; click < 2; ++click) {
    xtest::Motion(dpy_, r.right - 16 - 44, r.top + 76 + 12);
    PumpFor(100);
    xtest::Press(dpy_);
    PumpFor(200);
  }
  ASSERT_TRUE(PumpUntil([] { return g_signout_requests >= 1; }));
  PumpFor(200);
  EXPECT_EQ(g_signout_requests, 1);
  os::DestroyWindow(frame);
}

TEST_F(AccountGtkTest, TheSignInDialogMarksTheBoxBeingTypedIn) {
  windowkit::RegisterControls();
  CLoginWnd login(0);
  ASSERT_NE(login.CreateDialog(owner_->GetHWND(), L"lgn", os::WS_EX_TOOLWINDOW, CLoginWnd::kWidth,
                               CLoginWnd::kHeight),
            0u);
  login.ShowCentred();
  PumpFor(300);
  os::RECT r;
  ASSERT_TRUE(os::GetWindowRect(login.GetHWND(), &r));
  EXPECT_EQ((r.left + r.right) / 2, 200 + 350);
  // A real click into the address box, typing, then a click into the password box.
  xtest::Motion(dpy_, r.left + 120, r.top + 112);
  PumpFor(100);
  xtest::Press(dpy_);
  PumpFor(200);
  for (KeySym key : {XK_a, XK_n, XK_n, XK_period, XK_c, XK_n}) {
    xtest::Key(dpy_, key);
  }
  PumpFor(100);
  xtest::Motion(dpy_, r.left + 120, r.top + 186);
  PumpFor(100);
  xtest::Press(dpy_);
  ASSERT_TRUE(PumpUntil([&] {
    return login.FindControl(L"line2")->GetBackgroundColor() == CLoginWnd::kFocusLineColor;
  }));
  // The paint thread draws the moved mark a while after the model took it (long under load).
  PumpUntil([&] {
    return xtest::Pixel(dpy_, r.left + 200, r.top + 205) == 0xE50701u &&
           xtest::Pixel(dpy_, r.left + 200, r.top + 133) == 0xE3E6EBu;
  });
  const auto shot = TakeScreenshot(dpy_, "account_sign_in");
  ASSERT_TRUE(shot);
  EXPECT_EQ(dynamic_cast<gui::CEdit*>(login.FindControl(L"mail"))->GetText(), L"ann.cn");
  EXPECT_EQ(login.FindControl(L"line1")->GetBackgroundColor(), 0u);
  EXPECT_EQ(shot->At(r.left + 200, r.top + 205), 0xFFE50701u) << "the password box's line";
  EXPECT_EQ(shot->At(r.left + 200, r.top + 133), 0xFFE3E6EBu) << "the address box's rule";
  EXPECT_EQ(shot->At(r.left + 60, r.top + 256), 0xFF2B6DF8u) << "the sign-in button";
  EXPECT_EQ(shot->At(r.left + 10, r.top + 240), 0xFFFFFFFFu) << "the dialog is white";
}

TEST_F(AccountGtkTest, TheRegistrationDialogIsDrawnWhole) {
  windowkit::RegisterControls();
  CRegisterWnd registration(0);
  ASSERT_NE(registration.CreateDialog(owner_->GetHWND(), L"CRegisterWnd", 0, CRegisterWnd::kWidth,
                                      CRegisterWnd::kHeight),
            0u);
  registration.ShowFresh();
  os::RECT r;
  ASSERT_TRUE(os::GetWindowRect(registration.GetHWND(), &r));
  // Painted from its own thread: a loaded machine may take a while.
  PumpUntil([&] { return xtest::Pixel(dpy_, r.left + 60, r.top + 348) == 0x2B6DF8u; });
  const auto shot = TakeScreenshot(dpy_, "account_register");
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->At(r.left + 60, r.top + 348), 0xFF2B6DF8u) << "the register button";
}

TEST_F(AccountGtkTest, TheResetDialogIsDrawnWhole) {
  windowkit::RegisterControls();
  CResetPasswordWnd reset(0, nullptr);
  ASSERT_NE(reset.CreateDialog(owner_->GetHWND(), L"CRegisterWnd", 0, CResetPasswordWnd::kWidth,
                               CResetPasswordWnd::kHeight),
            0u);
  reset.ShowFresh();
  os::RECT r;
  ASSERT_TRUE(os::GetWindowRect(reset.GetHWND(), &r));
  // Painted from its own thread: a loaded machine may take a while.
  PumpUntil([&] { return xtest::Pixel(dpy_, r.left + 60, r.top + 256) == 0x2B6DF8u; });
  const auto shot = TakeScreenshot(dpy_, "account_reset");
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->At(r.left + 60, r.top + 256), 0xFF2B6DF8u) << "the next-step button";
}

// Another program hands a member over, as the frame's peers do.
int HandOver(const std::string& text) {
  const std::string program =
      (testenv::BinDir().parent_path() / "tests" / "account_copydata_sender").string();
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("3027"),
                             const_cast<char*>(text.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = -1;
  PumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The frame window's member page, opened by another program, shows the member it was handed;
// the card opens over the head picture under the real pointer and goes when it leaves.
TEST_F(AccountGtkTest, TheMemberPageShowsAHandedOverMemberAndItsCard) {
  // The member service answers what a hand-over asks (no box shows).
  fakes::FakeMemberService service;
  HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
  testenv::WriteFile(testenv::Root() / "config" / "kelmoria.ini",
                     "[member]\nbase_url=" + service.BaseUrl() +
                         "\nsession_poll_seconds=0\n[account]\nsupport_number=4008123\n");
  utils::AppConfig::Reload();
  windowkit::RegisterControls();
  CHeadUI::Register();
  CFrameWnd frame;
  ASSERT_NE(frame.CreateFrame(), 0u);
  frame.SetOwner(owner_->GetHWND());
  ASSERT_EQ(HandOver("id=7**nm=Ann Lee**img=**vp=1**ov=0**dt=2027-01-01**"), 0);
  EXPECT_TRUE(frame.FindControl(L"lgnsucc")->IsVisible());
  os::PostMessage(frame.GetHWND(), kMsgShowMemberPage, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return os::IsZoomed(frame.GetHWND()) != FALSE; }));
  PumpFor(400);
  os::RECT r;
  ASSERT_TRUE(os::GetWindowRect(frame.GetHWND(), &r));
  EXPECT_TRUE(
      PumpUntil([&] { return ScreenPixel(dpy_, r.left + 80, r.top + 300) == 0xFFFFFFFFu; }, 30000));
  const auto shot = TakeScreenshot(dpy_, "account_member_page");
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->At(r.left + 600, r.top + 4), 0xFF2B6DF8u) << "the brand caption";
  EXPECT_EQ(shot->At(r.left + 80, r.top + 300), 0xFFFFFFFFu) << "the navigation column";

  // The head picture at 24,10 (36 x 36): the card opens 40,59 from the corner.
  xtest::Motion(dpy_, r.left + 42, r.top + 28);
  PumpFor(50);
  xtest::Motion(dpy_, r.left + 43, r.top + 29);
  ASSERT_TRUE(PumpUntil(
      [&] { return os::IsWindowVisible(frame.member_page().user_card()->GetHWND()) != FALSE; }));
  os::RECT card;
  ASSERT_TRUE(os::GetWindowRect(frame.member_page().user_card()->GetHWND(), &card));
  EXPECT_EQ(card.left - r.left, CMemberPage::kCardLeft);
  EXPECT_EQ(card.top - r.top, CMemberPage::kCardTop);
  xtest::Motion(dpy_, card.left + 30, card.top + 30);
  const int rounds = frame.member_page().hover_rounds();
  ASSERT_TRUE(PumpUntil([&] { return frame.member_page().hover_rounds() >= rounds + 2; }));
  EXPECT_TRUE(os::IsWindowVisible(frame.member_page().user_card()->GetHWND()))
      << "over the card it stays";
  TakeScreenshot(dpy_, "account_member_card");
  xtest::Motion(dpy_, r.left + 700, r.top + 500);
  EXPECT_TRUE(
      PumpUntil([&] { return !os::IsWindowVisible(frame.member_page().user_card()->GetHWND()); }));

  // The contact button puts the support number on the clipboard.
  xtest::Motion(dpy_, r.left + 80, r.bottom - 40);
  PumpFor(100);
  xtest::Button(dpy_, true);
  xtest::Button(dpy_, false);
  EXPECT_TRUE(PumpUntil([] { return os::GetClipboardText() == L"4008123"; }));
}

// The web sign-in window as it shows when the service's page cannot be had.
TEST_F(AccountGtkTest, TheWebSignInWindowIsDrawnWhole) {
  windowkit::RegisterControls();
  CHeadUI::Register();
  CFrameWnd frame;
  ASSERT_NE(frame.CreateFrame(), 0u);
  frame.SetOwner(owner_->GetHWND());
  os::SendMessage(frame.GetHWND(), kMsgWeChatSignIn, 0, 0);
  ASSERT_NE(frame.third_login_window(), nullptr);
  os::RECT r;
  ASSERT_TRUE(os::GetWindowRect(frame.third_login_window()->GetHWND(), &r));
  EXPECT_EQ(r.bottom - r.top, 456);
  // Looked at once its title band has reached the screen.
  PumpUntil([&] { return xtest::Pixel(dpy_, r.left + 300, r.top + 2) == 0xF4F6FAu; });
  const auto shot = TakeScreenshot(dpy_, "account_web_sign_in");
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->At(r.left + 300, r.top + 2), 0xFFF4F6FAu) << "the title band";
}

// The binding window opens over the member page, which the cover dims meanwhile.
TEST_F(AccountGtkTest, TheBindingWindowIsDrawnOverTheMemberPage) {
  windowkit::RegisterControls();
  CHeadUI::Register();
  CFrameWnd frame;
  ASSERT_NE(frame.CreateFrame(), 0u);
  frame.SetOwner(owner_->GetHWND());
  os::PostMessage(frame.GetHWND(), kMsgShowMemberPage, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return os::IsZoomed(frame.GetHWND()) != FALSE; }));
  ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(dpy_, 600, 4) == 0xFF2B6DF8u; }, 30000))
      << "the member page shows";
  bool seen = false;
  std::function<void()> look = [&] {
    CAssocSNSWnd* binding = frame.member_page().binding_window();
    if (binding == nullptr) {
      PostToUiThreadDelayed(look, 50);
      return;
    }
    os::RECT b;
    os::GetWindowRect(binding->GetHWND(), &b);
    // The screenshot is for the eye: taken once the band shows, or after a while without.
    PumpUntil([&] { return ScreenPixel(dpy_, b.left + 300, b.top + 2) == 0xFFF4F6FAu; }, 5000);
    TakeScreenshot(dpy_, "account_binding");
    seen = os::IsWindowVisible(binding->GetHWND()) != FALSE &&
           frame.FindControl(L"coverlayout")->IsVisible();
    binding->Close(0);
  };
  PostToUiThreadDelayed(look, 50);
  frame.member_page().RequestBinding("https://graph.qq.com/oauth2.0/authorize?x=1");
  ASSERT_TRUE(
      PumpUntil([&] { return seen && frame.member_page().binding_window() == nullptr; }, 40000));
}

}  // namespace
}  // namespace account
