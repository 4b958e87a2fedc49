// Registration and the password reset through the module's real windows on an X server (run
// under Xvfb): the boxes are clicked into and typed into with XTest, the message boxes
// are closed by real clicks on their buttons, and the fake member service answers. A typed
// password shows only as masks (a screenshot is kept for the eye) and never reaches the
// clipboard or a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "account/account_api.h"
#include "account/account_api_impl.h"
#include "account/frame_wnd.h"
#include "account/register_wnd.h"
#include "account/reset_password_wnd.h"
#include "components/windowkit/controls.h"
#include "core/app_config.h"
#include "core/http_client.h"
#include "fakes/fake_member_service.h"
#include "fakes/test_ca.h"
#include "gui/button.h"
#include "gui/edit.h"
#include "gui/gui_app.h"
#include "gui/label.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/clipboard.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "support/test_env.h"
#include "support/ui_pump.h"
#include "support/x_windows.h"
#include "tests/account/account_test_util.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/XKBlib.h>  // NOLINT(llvm-include-order)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace account {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kTipRed = 0xFF6666;

using uitest::PumpUntil;

// Pixels of `r` (screen coordinates) near `colour`.
int CountNear(const xtest::Screenshot& shot, const os::RECT& r, std::uint32_t colour) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) n += xtest::Near(shot.At(x, y), colour, 40) ? 1 : 0;
  }
  return n;
}

bool FileHolds(const fs::path& file, const std::string& text) {
  std::ifstream in(file, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return data.find(text) != std::string::npos;
}

struct Host : IAccountAPICallback, IAccountWindowCallback {
  void OnLogin(const LoginInfo* info) override { signed_in.push_back(info->userId); }
  void OnLogout() override {}
  void OnUserInfo(int, const UserInfo*) override {}
  void OnWindowHidden(int) override {}
  std::vector<std::wstring> signed_in;
};

class AccountFlowsGtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testenv::DisplayTestsRun()) {
      GTEST_SKIP() << "runs under Xvfb as account_gtk_xvfb";
    }
    ASSERT_TRUE(os::gtk::Initialize());
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
    app_ = std::make_unique<GuiApp>(nullptr, L"account-flows-test");
    HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
    HttpClient::SetTimeouts(10, 30);
    service_.AddAccount("ann@example.com", {"secret1", "1001", "Ann"});
    // The reset's minute runs in six seconds and its polls come every 20 ms.
    testenv::WriteFile(testenv::Root() / "config" / "kelmoria.ini",
                       "[member]\nbase_url=" + service_.BaseUrl() +
                           "\ntoken_public_key=" + service_.PublicKeyHex() +
                           "\nsession_poll_seconds=0\n[account]\ntest_timer_scale=10\n");
    utils::AppConfig::Reload();
    owner_ = std::make_shared<gui::CWindow>();
    ASSERT_NE(owner_->Create(0, 200, 150, 700, 500, L"owner", os::WS_POPUP | os::WS_VISIBLE), 0u);
    ASSERT_TRUE(
        gui::CXMLLoad().LoadWindowFromText(owner_.get(), R"(<Window bkcolor="#FFE8ECF2"/>)"));
    owner_->StartPaintThread();
    NewAccountAPI(&api_);
    ASSERT_NE(api_, nullptr);
    ASSERT_NE(api_->Init(testing::SkinFolder().c_str(), &host_), 0u);
    frame_ = static_cast<CAccountAPI*>(api_)->frame();
    api_->ShowLoginWnd(owner_->GetHWND(), &host_);
    ASSERT_TRUE(Drawn(frame_->login_window()));
  }

  void TearDown() override {
    if (api_ != nullptr) {
      api_->Close();
      DeleteAccountAPI(api_);
    }
    owner_.reset();
    app_.reset();
    if (dpy_) XCloseDisplay(dpy_);
  }

  static os::RECT ScreenRect(const windowkit::WindowImplBase* window, const wchar_t* name) {
    os::RECT w{};
    os::GetWindowRect(window->GetHWND(), &w);
    const gui::Rect r = window->FindControl(name)->GetRectInWindow();
    return {w.left + r.x, w.top + r.y, w.left + r.x + r.width, w.top + r.y + r.height};
  }

  // The window shows and its white body has reached the screen.
  bool Drawn(const windowkit::WindowImplBase* window) {
    os::RECT r{};
    const bool drawn = PumpUntil([&] {
      return window != nullptr && os::IsWindowVisible(window->GetHWND()) &&
             os::GetWindowRect(window->GetHWND(), &r) &&
             xtest::Pixel(dpy_, r.left + 8, r.bottom - 8) == 0xFFFFFF;
    });
    if (!drawn) {
      ADD_FAILURE() << std::hex << xtest::Pixel(dpy_, r.left + 8, r.bottom - 8) << std::dec
                    << " at " << r.left + 8 << "," << r.bottom - 8 << "; visible "
                    << (window != nullptr && os::IsWindowVisible(window->GetHWND()));
      xtest::TakeScreenshot(dpy_, "account_flows_not_drawn");
    }
    return drawn;
  }

  // Points at the element, waits until the window layer has the pointer there, and clicks.
  void Click(const windowkit::WindowImplBase* window, const wchar_t* name) {
    const os::RECT r = ScreenRect(window, name);
    const int x = (r.left + r.right) / 2;
    const int y = (r.top + r.bottom) / 2;
    xtest::Motion(dpy_, x, y);
    ASSERT_TRUE(PumpUntil([&] {
      os::POINT at{};
      os::GetCursorPos(&at);
      return at.x == x && at.y == y;
    })) << os::WideToUtf8(name);
    xtest::Press(dpy_);
  }

  static gui::CEdit* Edit(const windowkit::WindowImplBase* window, const wchar_t* name) {
    return dynamic_cast<gui::CEdit*>(window->FindControl(name));
  }

  // The window's X window: the keys the X server sends elsewhere never reach it.
  Window XWindowOf(const windowkit::WindowImplBase* window) const {
    return xtest::FindWindowByPid(dpy_, getpid(),
                                  os::WideToUtf8(os::GetWindowText(window->GetHWND())));
  }

  // Clicks into the box, waits until its field has the keyboard (in the window layer and at
  // the X server), empties it and types, once.
  void TypeInto(const windowkit::WindowImplBase* window, const wchar_t* name,
                const std::string& text) {
    gui::CEdit* edit = Edit(window, name);
    ASSERT_NE(edit, nullptr) << os::WideToUtf8(name);
    ASSERT_NO_FATAL_FAILURE(Click(window, name));
    ASSERT_TRUE(PumpUntil([&] {
      return edit->GetEditWnd() != nullptr && edit->GetEditWnd()->IsOpen() &&
             os::GetFocus() == edit->GetEditWnd()->GetHWND();
    })) << os::WideToUtf8(name)
        << " never took the keyboard";
    const Window top = XWindowOf(window);
    ASSERT_TRUE(PumpUntil([&] { return xtest::HasKeyboard(dpy_, top); }))
        << os::WideToUtf8(name) << ": the X server never gave its window the keyboard";
    // The field opens with the box's text; the keys replace it.
    ASSERT_TRUE(PumpUntil([&] { return edit->GetEditWnd()->GetText() == edit->GetText(); }));
    Chord(XK_Control_L, XK_a);
    xtest::Key(dpy_, XK_BackSpace);
    TypeKeys(text);
    const std::wstring wanted = os::Utf8ToWide(text);
    const bool typed = PumpUntil(
        [&] { return edit->GetEditWnd()->IsOpen() && edit->GetEditWnd()->GetText() == wanted; });
    ASSERT_TRUE(typed) << os::WideToUtf8(name) << " holds "
                       << os::WideToUtf8(edit->GetEditWnd()->GetText()) << "; open "
                       << edit->GetEditWnd()->IsOpen() << ", focused "
                       << (os::GetFocus() == edit->GetEditWnd()->GetHWND()) << ", X keyboard "
                       << xtest::HasKeyboard(dpy_, top);
  }

  void TypeKeys(const std::string& text) { xtest::TypeAscii(dpy_, text); }

  void Chord(KeySym modifier, KeySym key) {
    const KeyCode mod = XKeysymToKeycode(dpy_, modifier);
    XTestFakeKeyEvent(dpy_, mod, True, CurrentTime);
    xtest::Key(dpy_, key);
    XTestFakeKeyEvent(dpy_, mod, False, CurrentTime);
    XFlush(dpy_);
  }

  // Clicks `button` of `window` for real and answers the box it raises with a real click on
  // its button, once the box is drawn; the boxes seen.
  std::vector<testing::SeenBox> BoxesFor(const windowkit::WindowImplBase* window,
                                         const wchar_t* button) {
    bool closing = false;
    testing::BoxWatcher watcher([&](const testing::SeenBox&) {
      closing = true;
      ClickBoxWhenDrawn();
      return std::wstring();
    });
    Click(window, button);
    EXPECT_TRUE(PumpUntil([&] { return closing && !watcher.boxes().empty() && !BoxOpen(); }))
        << os::WideToUtf8(button);
    // And off the screen: no viewable X window left in its place.
    if (!watcher.boxes().empty()) {
      const os::RECT r = watcher.boxes().front().rect;
      EXPECT_TRUE(PumpUntil([&] { return !ViewableAt(r); })) << "the box left on the screen";
      // The window under it draws what the box covered: its button's blue goes.
      const int x = r.right - 20 - 48;
      const int y = r.bottom - 20 - 16;
      EXPECT_TRUE(PumpUntil([&] {
        const std::uint32_t p = xtest::Pixel(dpy_, x, y);
        return !xtest::Near(p, 0x2B6DF8, 40) && !xtest::Near(p, 0x4D86FA, 40);
      })) << "what the box covered is drawn again; "
          << std::hex << xtest::Pixel(dpy_, x, y);
    }
    return watcher.boxes();
  }

  static os::HWND OpenBox() { return os::FindWindowOfThisProcess(L"CMsgBoxClass", L"CMsgBox"); }
  static bool BoxOpen() {
    const os::HWND box = OpenBox();
    return box != 0 && os::IsWindowVisible(box);
  }

  // From inside the box's own loop: once its white body is on the screen, a real click on
  // "确定" (the pointer first, the press once the box has it).
  void ClickBoxWhenDrawn() {
    const os::HWND hwnd = OpenBox();
    CMsgBoxWnd* box = hwnd != 0 ? CMsgBoxWnd::FromWindow(hwnd) : nullptr;
    if (box == nullptr || !os::IsWindowVisible(hwnd)) return;
    const os::RECT r = ScreenRect(box, L"btnok");
    const int x = (r.left + r.right) / 2;
    const int y = (r.top + r.bottom) / 2;
    os::RECT whole{};
    os::GetWindowRect(hwnd, &whole);
    os::POINT at{};
    os::GetCursorPos(&at);
    if (xtest::Pixel(dpy_, whole.left + 8, whole.bottom - 8) != 0xFFFFFF) {
      PostToUiThreadDelayed([this] { ClickBoxWhenDrawn(); }, 20);
    } else if (at.x != x || at.y != y) {
      xtest::Motion(dpy_, x, y);
      PostToUiThreadDelayed([this] { ClickBoxWhenDrawn(); }, 20);
    } else {
      xtest::Press(dpy_);
    }
  }

  // A viewable top-level X window with exactly the place `r`.
  bool ViewableAt(const os::RECT& r) const {
    ::Window root = DefaultRootWindow(dpy_);
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy_, root, &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes a{};
      found = XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable &&
              a.x == r.left && a.y == r.top && a.width == r.right - r.left &&
              a.height == r.bottom - r.top;
    }
    if (children) XFree(children);
    return found;
  }

  static std::wstring FirstText(const std::vector<testing::SeenBox>& boxes) {
    return boxes.empty() ? L"(no box)" : boxes.front().text1;
  }
  static std::wstring LabelText(const windowkit::WindowImplBase* window, const wchar_t* name) {
    auto* label = dynamic_cast<gui::CLabel*>(window->FindControl(name));
    return label != nullptr ? label->GetText() : L"?";
  }
  static std::wstring ButtonText(const windowkit::WindowImplBase* window, const wchar_t* name) {
    auto* button = dynamic_cast<gui::CButtonText*>(window->FindControl(name));
    return button != nullptr ? button->GetLabel()->GetText() : L"?";
  }

  // No file under the test's folders holds `secret`.
  static void ExpectNowhereOnDisk(const std::string& secret) {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(testenv::Root(), ec)) {
      if (entry.is_regular_file(ec) && entry.path().extension() != ".png") {
        EXPECT_FALSE(FileHolds(entry.path(), secret)) << entry.path();
      }
    }
  }

  fakes::FakeMemberService service_;
  Host host_;
  Display* dpy_ = nullptr;
  std::unique_ptr<GuiApp> app_;
  std::shared_ptr<gui::CWindow> owner_;
  IAccountAPI* api_ = nullptr;
  CFrameWnd* frame_ = nullptr;
};

TEST_F(AccountFlowsGtkTest, RegistrationTypedForReal) {
  ASSERT_NO_FATAL_FAILURE(Click(frame_->login_window(), L"register"));
  ASSERT_TRUE(PumpUntil([&] { return frame_->register_window() != nullptr; }));
  CRegisterWnd* wnd = frame_->register_window();
  ASSERT_TRUE(Drawn(wnd));

  // The address tip, once the keyboard moves on to the password.
  struct Tip {
    const char* email;
    const wchar_t* text;
    const wchar_t* image;
  };
  const Tip tips[] = {{"", L"邮箱不能为空", L"mailtipno.png"},
                      {"ann@example.com", L"邮箱已被注册", L"mailtipno.png"},
                      {"ann.example.com", L"邮箱不合法", L"mailtipno.png"},
                      {"bea@example.com", L"", L"mailtipok.png"}};
  for (const Tip& t : tips) {
    SCOPED_TRACE(t.email);
    ASSERT_NO_FATAL_FAILURE(TypeInto(wnd, L"account_edit", t.email));
    ASSERT_NO_FATAL_FAILURE(Click(wnd, L"password_edit"));
    ASSERT_TRUE(PumpUntil([&] { return wnd->tip_image() == t.image; }));
    EXPECT_EQ(LabelText(wnd, L"mailtip"), t.text);
    // The picture shows; a text is drawn in the tip's red beside it.
    const os::RECT picture = ScreenRect(wnd, L"mailtippic");
    EXPECT_TRUE(PumpUntil([&] {
      return CountNear(xtest::Screenshot(dpy_), picture, 0xFFFFFF) <
             (picture.right - picture.left) * (picture.bottom - picture.top) * 9 / 10;
    })) << "the tip's picture";
    if (*t.text != L'\0') {
      const os::RECT tip = ScreenRect(wnd, L"mailtip");
      EXPECT_TRUE(PumpUntil([&] { return CountNear(xtest::Screenshot(dpy_), tip, kTipRed) > 10; }))
          << "the tip's red text";
    }
    if (t.email == std::string("ann@example.com"))
      xtest::TakeScreenshot(dpy_, "account_register_tip");
  }

  // The licence gates the button, ticked and unticked by real clicks.
  gui::CView* agree = wnd->FindControl(L"agree");
  gui::CView* button = wnd->FindControl(L"register");
  ASSERT_NO_FATAL_FAILURE(Click(wnd, L"agree"));
  ASSERT_TRUE(PumpUntil([&] { return !agree->IsSelected() && !button->IsEnabled(); }));
  // A click elsewhere first, so the second is not taken for a double-click.
  ASSERT_NO_FATAL_FAILURE(Click(wnd, L"password_edit_cap"));
  ASSERT_NO_FATAL_FAILURE(Click(wnd, L"agree"));
  ASSERT_TRUE(PumpUntil([&] { return agree->IsSelected() && button->IsEnabled(); }));

  // A confirmation differing only in case is refused; the password shows only as masks.
  const std::string password = "Kelm-pw7";
  ASSERT_NO_FATAL_FAILURE(TypeInto(wnd, L"password_edit", password));
  ASSERT_NO_FATAL_FAILURE(TypeInto(wnd, L"ack_edit", "kelm-PW7"));
  // Copying out of the password box gives nothing.
  os::SetClipboardText(L"before");
  ASSERT_NO_FATAL_FAILURE(Click(wnd, L"password_edit"));
  ASSERT_TRUE(PumpUntil([&] {
    gui::CEditWnd* field = Edit(wnd, L"password_edit")->GetEditWnd();
    return field != nullptr && field->IsOpen() && os::GetFocus() == field->GetHWND();
  }));
  Chord(XK_Control_L, XK_a);
  Chord(XK_Control_L, XK_c);
  ASSERT_NO_FATAL_FAILURE(Click(wnd, L"account_edit"));
  ASSERT_TRUE(PumpUntil([&] { return !Edit(wnd, L"password_edit")->GetEditWnd()->IsOpen(); }));
  EXPECT_NE(os::GetClipboardText(), os::Utf8ToWide(password));
  EXPECT_TRUE(Edit(wnd, L"password_edit")->IsPassword());
  EXPECT_TRUE(Edit(wnd, L"ack_edit")->IsPassword());
  xtest::TakeScreenshot(dpy_, "account_register_masked");
  EXPECT_EQ(FirstText(BoxesFor(wnd, L"register")), L"重复密码错误！");
  EXPECT_TRUE(os::IsWindowVisible(wnd->GetHWND()));

  ASSERT_NO_FATAL_FAILURE(TypeInto(wnd, L"ack_edit", password));
  EXPECT_EQ(FirstText(BoxesFor(wnd, L"register")), L"注册成功，请前往邮箱激活账户!");
  EXPECT_TRUE(PumpUntil([&] { return !os::IsWindowVisible(wnd->GetHWND()); }));
  const auto made = service_.FindAccount("bea@example.com");
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->password, password) << "the password goes as typed";
  EXPECT_NE(os::GetClipboardText(), os::Utf8ToWide(password));
  ExpectNowhereOnDisk(password);
}

TEST_F(AccountFlowsGtkTest, PasswordResetTypedForReal) {
  ASSERT_NO_FATAL_FAILURE(Click(frame_->login_window(), L"forgotpw"));
  ASSERT_TRUE(PumpUntil([&] { return frame_->reset_window() != nullptr; }));
  CResetPasswordWnd* wnd = frame_->reset_window();
  ASSERT_TRUE(Drawn(wnd));
  const std::wstring free_text = ButtonText(wnd, L"Verif");

  // No code yet; then a three-character address, refused by the first step.
  ASSERT_NO_FATAL_FAILURE(TypeInto(wnd, L"mail", "ann@example.com"));
  EXPECT_EQ(FirstText(BoxesFor(wnd, L"resetverf")), L"验证码不能为空！");
  ASSERT_NO_FATAL_FAILURE(TypeInto(wnd, L"Verifcode", "1234"));
  ASSERT_NO_FATAL_FAILURE(TypeInto(wnd, L"mail", "a@."));
  EXPECT_EQ(FirstText(BoxesFor(wnd, L"resetverf")), L"邮箱不合法！");
  ASSERT_NO_FATAL_FAILURE(TypeInto(wnd, L"mail", "ann@example.com"));

  // The code is mailed; the button counts the minute down and is free again after it.
  gui::CView* verif = wnd->FindControl(L"Verif");
  // Sampled every 20 ms from the UI queue, inside the box's loop too.
  auto counted = std::make_shared<std::vector<std::wstring>>();
  auto sample = std::make_shared<std::function<void()>>();
  *sample = [wnd, counted, weak = std::weak_ptr<std::function<void()>>(sample)] {
    auto again = weak.lock();
    if (!again) return;  // sampling ended
    const std::wstring text = ButtonText(wnd, L"Verif");
    if (counted->empty() || counted->back() != text) counted->push_back(text);
    PostToUiThreadDelayed(*again, 20);
  };
  PostToUiThread(*sample);
  EXPECT_EQ(FirstText(BoxesFor(wnd, L"Verif")), L"验证码已发送到您的邮箱，请查收！");
  ASSERT_TRUE(PumpUntil([&] {
    if (ButtonText(wnd, L"Verif") == L"获取验证码(30)")
      xtest::TakeScreenshot(dpy_, "account_reset_countdown");
    return verif->IsEnabled() && counted->size() > 2 && counted->back() == free_text;
  }));
  sample.reset();
  // Free, then counting down second by second (a loaded machine may skip a sample), then free.
  ASSERT_GE(counted->size(), 3u);
  EXPECT_EQ(counted->front(), free_text);
  EXPECT_EQ(counted->back(), free_text);
  int last = 61;
  for (size_t i = 1; i + 1 < counted->size(); ++i) {
    const std::wstring& text = (*counted)[i];
    ASSERT_TRUE(text.starts_with(L"获取验证码(") && text.ends_with(L")")) << os::WideToUtf8(text);
    const int left = std::stoi(text.substr(6));
    EXPECT_LT(left, last);
    EXPECT_GE(left, 1);
    last = left;
  }
  // A wrong code, then the one mailed opens the second step.
  ASSERT_NO_FATAL_FAILURE(TypeInto(wnd, L"Verifcode", "000000"));
  EXPECT_EQ(FirstText(BoxesFor(wnd, L"resetverf")), L"验证码错误请重试");
  ASSERT_NO_FATAL_FAILURE(TypeInto(wnd, L"Verifcode", service_.MailedCode("ann@example.com")));
  ASSERT_NO_FATAL_FAILURE(Click(wnd, L"resetverf"));
  ASSERT_TRUE(PumpUntil([&] { return frame_->reset_input_window() != nullptr; }));
  CResetPasswordInputWnd* input = frame_->reset_input_window();
  ASSERT_TRUE(Drawn(input));
  EXPECT_FALSE(os::IsWindowVisible(wnd->GetHWND()));

  // The new password, refused when its confirmation differs in case, then taken.
  const std::string password = "New-pw-9";
  ASSERT_NO_FATAL_FAILURE(TypeInto(input, L"newpw", password));
  ASSERT_NO_FATAL_FAILURE(TypeInto(input, L"Verifpw", "NEW-PW-9"));
  EXPECT_EQ(FirstText(BoxesFor(input, L"resetbtn")), L"重复密码错误！");
  ASSERT_NO_FATAL_FAILURE(TypeInto(input, L"Verifpw", password));
  xtest::TakeScreenshot(dpy_, "account_reset_masked");
  EXPECT_EQ(FirstText(BoxesFor(input, L"resetbtn")), L"重置密码成功！");
  EXPECT_TRUE(PumpUntil([&] { return !os::IsWindowVisible(input->GetHWND()); }));
  EXPECT_EQ(service_.FindAccount("ann@example.com")->password, password);
  ExpectNowhereOnDisk(password);
}

}  // namespace
}  // namespace account
