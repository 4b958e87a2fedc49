// The account journey on the real program under Xvfb, with the real libAccount.so, the fake
// member service and fake pay pages, driven with XTest: the head opens the sign-in window over
// the dimmed main window; a sign-in writes the cache and shows the VIP advert to a member
// without balance; the card shows on hover and closes once the pointer left; a restart is
// signed in before any answer; the card's "logout" deletes the cache without telling anyone;
// signed out, the user centre asks for the sign-in; "nav1" stays the page across a new
// sign-in; the card's "myvip" shows the VIP page.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "fakes/fake_http_server.h"
#include "fakes/fake_member_service.h"
#include "fakes/test_ca.h"
#include "gui/gui_app.h"
#include "gui/view.h"
#include "gui/window.h"
#include "gui/window_controller.h"
#include "gui/xml_load.h"
#include "platform/headless/headless.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "support/test_env.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/XKBlib.h>  // NOLINT(llvm-include-order)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kScreenW = 1280;
constexpr int kScreenH = 1024;
constexpr int kBoundMs = 30000;  // generous for a sanitizer build; never reached when all is well
constexpr unsigned long kBody = 0xF4F6FA;
constexpr unsigned long kWhite = 0xFFFFFF;
constexpr unsigned long kFocusLine = 0xE50701;  // the sign-in box that has the keyboard
constexpr char kInfoPath[] = "/api/member/info";
constexpr char kNoBalance[] =
    R"({"code":0,"vipflag":0,"memberid":9,"principalAmount":0,"donationAmount":0,)"
    R"("viptimes":0,"donationtimes":0})";

bool PumpUntil(const std::function<bool()>& done, int max_ms = kBoundMs) {
  return os::headless::PumpUntil(done, max_ms);
}

// The top-level X window titled `title` with the class "Kelmoria".
Window FindXWindow(Display* dpy, const char* title) {
  Window root = DefaultRootWindow(dpy);
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XClassHint hint{};
    if (!XGetClassHint(dpy, children[i], &hint)) continue;
    const bool ours = hint.res_class != nullptr && std::strcmp(hint.res_class, "Kelmoria") == 0;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    if (!ours) continue;
    XWindowAttributes a{};
    XTextProperty text{};
    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
        XGetWMName(dpy, children[i], &text) && text.value != nullptr) {
      if (std::strcmp(reinterpret_cast<char*>(text.value), title) == 0) found = children[i];
      XFree(text.value);
    }
  }
  if (children) XFree(children);
  return found;
}

struct XRect {
  int x = 0, y = 0, w = 0, h = 0;
};

XRect Geometry(Display* dpy, Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(dpy, w, &a);
  Window child = 0;
  XRect r;
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &r.x, &r.y, &child);
  r.w = a.width;
  r.h = a.height;
  return r;
}

// A view's rectangle in a window of the layout `file` (under bin/) laid out at `w` x `h`.
gui::Rect ViewRect(const fs::path& file, const wchar_t* name, int w, int h) {
  auto window = std::make_shared<gui::CWindow>();
  window->Create(0, 0, 0, w, h, L"layout", os::WS_POPUP);
  gui::CXMLLoad loader;
  EXPECT_TRUE(loader.LoadWindow(window.get(), os::Utf8ToWide((testenv::BinDir() / file).string())));
  os::SetWindowPos(window->GetHWND(), 0, 0, 0, w, h, os::SWP_NOZORDER);
  gui::CView* view = window->GetRootView()->FindViewByName(name);
  EXPECT_NE(view, nullptr) << os::WideToUtf8(name);
  return view ? view->GetRectInWindow() : gui::Rect{};
}

class Screenshot {
 public:
  explicit Screenshot(Display* dpy)
      : image_(
            XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, kScreenW, kScreenH, AllPlanes, ZPixmap)) {}
  ~Screenshot() {
    if (image_) XDestroyImage(image_);
  }
  Screenshot(const Screenshot&) = delete;
  Screenshot& operator=(const Screenshot&) = delete;
  unsigned long At(int x, int y) const { return XGetPixel(image_, x, y) & 0xFFFFFF; }
  std::string SavePng(const std::string& name) const {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kScreenW, kScreenH);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < kScreenH; ++y) {
      for (int x = 0; x < kScreenW; ++x) {
        const auto px = static_cast<uint32_t>(At(x, y));
        std::memcpy(data + y * stride + x * 4, &px, 4);
      }
    }
    cairo_surface_mark_dirty(s);
    const std::string path = (testenv::Root().parent_path() / name).string();
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    return path;
  }

 private:
  XImage* image_;
};

bool Near(unsigned long shown, unsigned long expected) {
  for (int shift : {16, 8, 0}) {
    const int a = static_cast<int>((shown >> shift) & 0xFF);
    const int b = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - b) > 8) return false;
  }
  return true;
}

unsigned long Dimmed(unsigned long c) {
  return (((c >> 16) & 0xFF) * 6 / 10) << 16 | (((c >> 8) & 0xFF) * 6 / 10) << 8 |
         ((c & 0xFF) * 6 / 10);
}

// Types ASCII text into the focused window, with Shift where the key needs it.
void TypeText(Display* dpy, const std::string& text) {
  const KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
  for (const char c : text) {
    const auto sym = static_cast<KeySym>(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    const bool shifted = XkbKeycodeToKeysym(dpy, code, 0, 0) != sym;
    if (shifted) XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
    XFlush(dpy);
  }
}

std::string PayPage(const char* colour) {
  return std::string("<!doctype html><html><body style=\"margin:0;background:") + colour +
         "\"></body></html>";
}

class AccountXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("KELM_RUN_GTK") || !std::getenv("DISPLAY")) {
      GTEST_SKIP() << "runs under xvfb-run as app_account_xvfb";
    }
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    app_ = std::make_unique<GuiApp>(nullptr, L"e2e");
    app_->SetResourceFolder(os::Utf8ToWide((testenv::BinDir() / "skin").string()), L"E2eWindow");
    app_->SetDataFolderName(L"Kelmoria");  // the program's own, through the same environment
    cache_ = fs::path(os::WideToUtf8(app_->GetDataFolder())) / "35B90FEE8C21.dat";
    member_.AddAccount("ann@example.com", {"secret1", "1001", "Ann"});
    // A member with nothing left: the advert follows a fresh sign-in.
    member_.SetFault(kInfoPath, fakes::FakeReply{200, "application/json", kNoBalance});
    pay_.SetReply("/qvuser_gotoVip", {200, "text/html", PayPage("#FFD24D")});
    pay_.SetReply("/qvuser_gotoPayOrders", {200, "text/html", PayPage("#4DD2FF")});
    pay_.SetReply("/qvuser_gotoRecords", {200, "text/html", PayPage("#A0E060")});
    pay_.SetReply("/qvuser_popupVipPay", {200, "text/html", PayPage("#FF8040")});
    testenv::WriteFile(std::getenv("KELMORIA_CONFIG"),
                       "[http]\nca_bundle=" + fakes::TestCa::Get().ca_file().string() +
                           "\n[member]\nbase_url=" + member_.BaseUrl() +
                           "\nsession_poll_seconds=0\nparam_key=e2e-key\n[pay]\nbase_url=" +
                           pay_.BaseUrl() + "\n");
  }

  void TearDown() override {
    Kill();
    app_.reset();
    if (dpy_) XCloseDisplay(dpy_);
  }

  void Start() {
    std::string exe = (testenv::BinDir() / "Kelmoria").string();
    char* argv[] = {exe.data(), nullptr};
    ASSERT_EQ(posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    ASSERT_TRUE(PumpUntil([&] {
      xwin_ = FindXWindow(dpy_, "Quenvar2018");
      return xwin_ != 0;
    }));
    ASSERT_TRUE(PumpUntil([&] {
      const os::HWND hwnd = gui::FindInstanceWindow(L"KelmoriaWindow");
      return hwnd != 0 && os::SendMessage(hwnd, gui::kMsgQueryMainWindow, 0, 0) == 1;
    }));
    window_ = Geometry(dpy_, xwin_);
    ASSERT_TRUE(PumpUntil([&] { return Near(Screenshot(dpy_).At(BodyX(), BodyY()), kBody); }));
  }

  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  int BodyX() const { return window_.x + 4; }
  int BodyY() const { return window_.y + window_.h - 4; }

  // A point of a view of `layout` laid over the main window (or the given window).
  os::POINT Centre(const fs::path& layout, const wchar_t* name, const XRect& over) const {
    const gui::Rect r = ViewRect(layout, name, over.w, over.h);
    return {over.x + r.x + r.width / 2, over.y + r.y + r.height / 2};
  }
  void ClickAt(os::POINT p) {
    xtest::Motion(dpy_, p.x, p.y);
    xtest::Button(dpy_, true);
    xtest::Button(dpy_, false);
  }

  bool WaitPixel(int x, int y, unsigned long colour, const std::string& png, bool gone = false) {
    std::unique_ptr<Screenshot> shot;
    const bool seen = PumpUntil([&] {
      shot = std::make_unique<Screenshot>(dpy_);
      return Near(shot->At(x, y), colour) != gone;
    });
    const std::string kept = shot->SavePng(png);
    if (!seen) {
      ADD_FAILURE() << std::hex << shot->At(x, y) << " at " << std::dec << x << "," << y
                    << "; screen kept in " << kept;
    }
    return seen;
  }

  static size_t Requests(const fakes::FakeHttpServer& server, const std::string& path) {
    size_t n = 0;
    for (const auto& r : server.Requests()) n += r.path == path ? 1 : 0;
    return n;
  }

  // Signs Ann in through the module's window, opened by a click on `entry` of the main
  // window over the dimmed window. The dialog keeps what was typed while the program runs.
  void SignInThrough(const wchar_t* entry, bool type) {
    ClickAt(Centre("skin/xml/main.xml", entry, window_));
    ASSERT_TRUE(WaitPixel(BodyX(), BodyY(), Dimmed(kBody), "account-signin.png"));
    Window login = 0;
    ASSERT_TRUE(PumpUntil([&] {
      login = FindXWindow(dpy_, "lgn");
      return login != 0;
    }));
    const XRect box = Geometry(dpy_, login);
    if (type) {
      // The module's edit boxes are its own controls: their places as its layout fixes them.
      // Typing waits until the box has the keyboard: its underline changes colour.
      ClickAt({box.x + 190, box.y + 114});  // "mail"
      ASSERT_TRUE(WaitPixel(box.x + 190, box.y + 133, kFocusLine, "account-signin-mail.png"));
      TypeText(dpy_, "ann@example.com");
      ClickAt({box.x + 190, box.y + 186});  // "pw"
      ASSERT_TRUE(WaitPixel(box.x + 190, box.y + 205, kFocusLine, "account-signin-pw.png"));
      TypeText(dpy_, "secret1");
    }
    ClickAt(Centre("AccountSkin/lgndlg.xml", L"maillgn", box));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(cache_); }))
        << "requests to the member service: " << member_.http().RequestCount()
        << "; screen kept in " << Screenshot(dpy_).SavePng("account-signin-typed.png");
  }

  // Opens the card from the head and clicks one of its links: the pointer jumps straight onto
  // the link and clicks once the card shows the link's hover look.
  void ClickCardLink(const wchar_t* name, int edge_offset) {
    const os::POINT head = Centre("skin/xml/main.xml", L"userhead", window_);
    const int corner_x = window_.x + 17;
    const int corner_y = window_.y + 76;
    xtest::Motion(dpy_, head.x, head.y);
    ASSERT_TRUE(WaitPixel(corner_x, corner_y, kWhite, "account-card-open.png"));
    const XRect card{window_.x + 13, window_.y + 72, 152, 122};
    const os::POINT link = Centre("skin/xml/user_info.xml", name, card);
    xtest::Motion(dpy_, link.x, link.y);
    std::unique_ptr<Screenshot> shot;
    const bool hovered = PumpUntil([&] {
      shot = std::make_unique<Screenshot>(dpy_);
      return Near(shot->At(link.x - edge_offset, link.y), 0xEEF3FE) &&
             Near(shot->At(corner_x, corner_y), kWhite);
    });
    ASSERT_TRUE(hovered) << "screen kept in " << shot->SavePng("account-card-link.png");
    ClickAt(link);
  }

  // The user centre's page tab "nav<index>" (the category frames have tabs of the same names).
  os::POINT CentreTab(int index) const {
    const gui::Rect tabs = ViewRect("skin/xml/main.xml", L"usercenter-tabs", window_.w, window_.h);
    return {window_.x + tabs.x + 24 + 112 * index + 56, window_.y + tabs.y + 20};
  }

  fakes::FakeMemberService member_;
  fakes::FakeHttpServer pay_;
  Display* dpy_ = nullptr;
  std::unique_ptr<GuiApp> app_;
  fs::path cache_;
  pid_t pid_ = -1;
  Window xwin_ = 0;
  XRect window_;
};

TEST_F(AccountXvfbTest, SignInAdvertCardRestartAndSignOut) {
  Start();
  ASSERT_NO_FATAL_FAILURE(SignInThrough(L"userhead", /*type=*/true));

  // A fresh sign-in of a member with nothing left: the advert over the window, once.
  const gui::Rect browser = ViewRect("skin/xml/main.xml", L"browser", window_.w, window_.h);
  const int ad_x = window_.x + browser.x + browser.width / 2;
  const int ad_y = window_.y + browser.y + browser.height / 2;
  EXPECT_TRUE(WaitPixel(ad_x, ad_y, 0xFF8040, "account-advert.png"));
  EXPECT_EQ(Requests(pay_, "/qvuser_popupVipPay"), 1u);
  const XRect page{window_.x + browser.x, window_.y + browser.y, browser.width, browser.height};
  ClickAt(Centre("skin/xml/ad_close.xml", L"close", page));
  EXPECT_TRUE(WaitPixel(ad_x, ad_y, 0xFF8040, "account-advert-closed.png", /*gone=*/true));
  EXPECT_TRUE(WaitPixel(BodyX(), BodyY(), kBody, "account-undimmed.png"));

  // The card on hover, beside the head; it goes once the pointer is off it.
  const int card_x = window_.x + 13 + 4;
  const int card_y = window_.y + 72 + 4;
  xtest::Motion(dpy_, window_.x + 600, window_.y + 400);
  const os::POINT head = Centre("skin/xml/main.xml", L"userhead", window_);
  xtest::Motion(dpy_, head.x, head.y);
  EXPECT_TRUE(WaitPixel(card_x, card_y, kWhite, "account-card.png"));
  xtest::Motion(dpy_, window_.x + 600, window_.y + 400);
  EXPECT_TRUE(WaitPixel(card_x, card_y, kWhite, "account-card-closed.png", /*gone=*/true));

  // A restart on the same folders is signed in before any answer and asks for the member.
  Kill();
  const size_t asked = Requests(member_.http(), kInfoPath);
  // The same member without balance, answered only when the test lets it go.
  member_.SetFault(kInfoPath,
                   fakes::FakeReply{200, "application/json", kNoBalance, {}, 0, false, -1, 0});
  Start();
  ASSERT_TRUE(member_.http().WaitForStall(std::chrono::milliseconds(kBoundMs)));
  EXPECT_GT(Requests(member_.http(), kInfoPath), asked);
  xtest::Motion(dpy_, head.x, head.y);
  EXPECT_TRUE(WaitPixel(card_x, card_y, kWhite, "account-restored-card.png"));
  member_.http().ReleaseStalled();  // restored: no advert follows (checked at the end)

  // The card's "logout": the cache goes and nobody else is told.
  ASSERT_NO_FATAL_FAILURE(ClickCardLink(L"logout", 17));
  EXPECT_TRUE(PumpUntil([&] { return !fs::exists(cache_); }))
      << "screen kept in " << Screenshot(dpy_).SavePng("account-logout.png");
  EXPECT_EQ(Requests(member_.http(), "/api/member/signout"), 0u);

  // Signed out, the user centre's tab asks for the sign-in.
  member_.ClearScript(kInfoPath);  // a member with balance from now on: no advert
  ASSERT_NO_FATAL_FAILURE(SignInThrough(L"usercenter", /*type=*/true));  // a new process
  const os::POINT centre_tab = Centre("skin/xml/main.xml", L"usercenter", window_);
  EXPECT_TRUE(WaitPixel(BodyX(), BodyY(), kBody, "account-signed-in-again.png"));

  // The user centre: its first page, then "nav1" with the orders.
  const gui::Rect browser0 = ViewRect("skin/xml/main.xml", L"browser0", window_.w, window_.h);
  const int page_x = window_.x + browser0.x + browser0.width / 2;
  const int page_y = window_.y + browser0.y + browser0.height / 2;
  ClickAt(centre_tab);
  EXPECT_TRUE(WaitPixel(page_x, page_y, 0xFFD24D, "account-centre-vip.png"));
  ClickAt(CentreTab(1));
  EXPECT_TRUE(WaitPixel(page_x, page_y, 0x4DD2FF, "account-centre-orders.png"));
  EXPECT_EQ(Requests(pay_, "/qvuser_gotoPayOrders"), 1u);

  // Signed out and in again: the orders page is loaded again, not the VIP page.
  ASSERT_NO_FATAL_FAILURE(ClickCardLink(L"logout", 17));
  ASSERT_TRUE(PumpUntil([&] { return !fs::exists(cache_); }));
  const size_t vip_pages = Requests(pay_, "/qvuser_gotoVip");
  ASSERT_NO_FATAL_FAILURE(SignInThrough(L"userhead", /*type=*/false));
  ASSERT_TRUE(PumpUntil([&] { return Requests(pay_, "/qvuser_gotoPayOrders") == 2; }));
  EXPECT_EQ(Requests(pay_, "/qvuser_gotoVip"), vip_pages);

  // The card's "myvip": the user centre with its VIP page.
  ASSERT_NO_FATAL_FAILURE(ClickCardLink(L"myvip", 25));
  EXPECT_TRUE(WaitPixel(page_x, page_y, 0xFFD24D, "account-myvip.png"));
  EXPECT_EQ(Requests(pay_, "/qvuser_gotoVip"), vip_pages + 1);
  // The advert came once: not after the restored start, nor for a member with balance.
  EXPECT_EQ(Requests(pay_, "/qvuser_popupVipPay"), 1u);
}

}  // namespace
