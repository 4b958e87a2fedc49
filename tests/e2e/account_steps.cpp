#include "e2e/account_steps.h"

#include <filesystem>
#include <memory>

#include "platform/text_codec.h"
#include "support/layout_view.h"
#include "support/test_env.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)

#include "support/x_windows.h"    // NOLINT(llvm-include-order)
#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace e2e {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kFocusLine = 0xE50701;  // the sign-in box that has the keyboard
constexpr std::uint32_t kLinkHover = 0xEEF3FE;
// The user card beside the head, from the main window's corner.
constexpr int kCardX = 13;
constexpr int kCardY = 72;
constexpr int kCardW = 152;
constexpr int kCardH = 122;

std::string PayPage(const char* colour) {
  return std::string("<!doctype html><html><body style=\"margin:0;background:") + colour +
         "\"></body></html>";
}

}  // namespace

void AccountJourney::SetUp() {
  JourneyTest::SetUp();
  peers().member().AddAccount("ann@example.com", {"secret1", "1001", "Ann"});
  fakes::FakeHttpServer& pay = peers().pay().http();
  pay.SetReply("/qvuser_gotoVip", {200, "text/html", PayPage("#FFD24D")});
  pay.SetReply("/qvuser_gotoPayOrders", {200, "text/html", PayPage("#4DD2FF")});
  pay.SetReply("/qvuser_gotoRecords", {200, "text/html", PayPage("#A0E060")});
  pay.SetReply("/qvuser_popupVipPay", {200, "text/html", PayPage("#FF8040")});
}

size_t AccountJourney::Requests(fakes::FakeHttpServer& server, const std::string& path) {
  size_t n = 0;
  for (const auto& r : server.Requests()) n += r.path == path ? 1 : 0;
  return n;
}

xtest::XRect AccountJourney::ScreenRect(const wchar_t* name) const {
  const xtest::XRect window = MainRect();
  const gui::Rect r = ViewRect("main.xml", name);
  return {window.x + r.x, window.y + r.y, r.width, r.height};
}

xtest::XRect AccountJourney::AccountViewRect(const char* layout, const wchar_t* name,
                                             const xtest::XRect& over) {
  const gui::Rect r = ViewRect(std::string("AccountSkin/") + layout, name, over.w, over.h);
  return {over.x + r.x, over.y + r.y, r.width, r.height};
}

void AccountJourney::SignInThrough(const wchar_t* entry, bool type) {
  ClickView("main.xml", entry);
  ASSERT_TRUE(WaitDimmed("the sign-in window"));
  Window login = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        login = xtest::FindWindowByTitle(dpy(), "lgn");
        return login != 0 && xtest::Geometry(dpy(), login).w > 1;
      },
      "the sign-in window"));
  const xtest::XRect box = xtest::Geometry(dpy(), login);
  if (type) {
    // The module's boxes are its own controls: their places as its layout fixes them. Typing
    // waits until the box has the keyboard: its underline changes colour.
    Click(box.x + 190, box.y + 114);  // "mail"
    ASSERT_TRUE(WaitFor([&] { return xtest::Near(Pixel(box.x + 190, box.y + 133), kFocusLine); },
                        "the address box focused"));
    TypeText("ann@example.com");
    Click(box.x + 190, box.y + 186);  // "pw"
    ASSERT_TRUE(WaitFor([&] { return xtest::Near(Pixel(box.x + 190, box.y + 205), kFocusLine); },
                        "the password box focused"));
    TypeText("secret1");
    // For the eye, once the box shows what was typed: the address in clear, the password
    // only as masks.
    WaitFor(
        [&] {
          const xtest::Screenshot shot(dpy(), box.x + 40, box.y + 176, 160, 20);
          int ink = 0;
          for (int y = box.y + 176; y < box.y + 196; ++y) {
            for (int x = box.x + 40; x < box.x + 200; ++x) {
              ink += xtest::Near(shot.At(x, y), 0x1F2329, 40) ? 1 : 0;
            }
          }
          return ink > 40;
        },
        "the typed password drawn");
    Snapshot("sign-in-typed");
  }
  const xtest::XRect button = AccountViewRect("lgndlg.xml", L"maillgn", box);
  Click(button.x + button.w / 2, button.y + button.h / 2);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(SignInCachePath()); }, "the sign-in cache"))
      << "requests to the member service: " << peers().member().http().RequestCount();
}

void AccountJourney::OpenCard() {
  const xtest::XRect window = MainRect();
  const xtest::XRect head = ScreenRect(L"userhead");
  xtest::Motion(dpy(), window.x + 600, window.y + 400);
  xtest::Motion(dpy(), head.x + head.w / 2, head.y + head.h / 2);
  // The card's own window, not a white pixel alone: the user centre's tab strip is white
  // there too, and a pointer sent on before the card was up left the card as it came.
  const int x = window.x + kCardX + 4;
  const int y = window.y + kCardY + 4;
  ASSERT_TRUE(WaitFor(
      [&] {
        const ::Window top = xtest::TopLevelAt(dpy(), x, y);
        return top != 0 && top != main_xwindow() && xtest::Near(Pixel(x, y), kWhite);
      },
      "the user card"));
}

void AccountJourney::ClickCardLink(const wchar_t* name, int edge_offset) {
  ASSERT_NO_FATAL_FAILURE(OpenCard());
  const xtest::XRect window = MainRect();
  const xtest::XRect card{window.x + kCardX, window.y + kCardY, kCardW, kCardH};
  const gui::Rect r = ViewRect("user_info.xml", name, card.w, card.h);
  const int x = card.x + r.x + r.width / 2;
  const int y = card.y + r.y + r.height / 2;
  xtest::Motion(dpy(), x, y);
  ASSERT_TRUE(WaitFor(
      [&] {
        const xtest::Screenshot shot(dpy());
        return xtest::Near(shot.At(x - edge_offset, y), kLinkHover) &&
               xtest::Near(shot.At(window.x + kCardX + 4, window.y + kCardY + 4), kWhite);
      },
      "the card's link under the pointer"));
  Click(x, y);
}

void AccountJourney::ClickCentreTab(int index) {
  const xtest::XRect tabs = ScreenRect(L"usercenter-tabs");
  Click(tabs.x + 24 + 112 * index + 56, tabs.y + 20);
}

std::uint32_t AccountJourney::HeadPixel() const {
  const xtest::XRect head = ScreenRect(L"userhead-image");
  return Pixel(head.x + head.w / 2, head.y + head.h / 2);
}

bool AccountJourney::WaitPagePixel(const wchar_t* name, std::uint32_t colour,
                                   const std::string& what, bool gone) {
  const xtest::XRect page = ScreenRect(name);
  const int x = page.x + page.w / 2;
  const int y = page.y + page.h / 2;
  return WaitFor([&] { return xtest::Near(Pixel(x, y), colour) != gone; }, what);
}

int AccountJourney::InkPixels(const wchar_t* name) const {
  const xtest::XRect r = ScreenRect(name);
  const xtest::Screenshot shot(dpy(), r.x, r.y, r.w, r.h);
  // What lies under the view shows at its corner; its text or picture is ink of its own.
  const std::uint32_t ground = shot.At(r.x + 1, r.y + 1);
  int ink = 0;
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) ink += xtest::Near(shot.At(x, y), ground, 24) ? 0 : 1;
  }
  return ink;
}

bool AccountJourney::WaitFlag(const wchar_t* name, std::uint32_t colour, const std::string& what) {
  const xtest::XRect flag = ScreenRect(name);
  return WaitFor([&] { return xtest::Near(Pixel(flag.x + 2, flag.y + 8), colour); }, what);
}

bool AccountJourney::WaitShown(const wchar_t* name, const std::string& what) {
  return WaitFor([&] { return InkPixels(name) > 20; }, what);
}

bool AccountJourney::WaitHidden(const wchar_t* name, const std::string& what) {
  return WaitFor([&] { return InkPixels(name) < 5; }, what);
}

}  // namespace e2e
