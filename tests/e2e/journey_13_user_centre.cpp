// Journey 13, the user centre, on the real program and account module: signed out, its tab
// opens the sign-in window; signed in, its VIP, orders and records pages are the pay
// service's, embedded; the card opens over the head with the name, balance and counts and
// closes once the pointer left; the page last shown ("nav1") stays across a new sign-in; the
// card's "myvip" shows the VIP page. A member with balance sees no advert.
#include <cstdint>
#include <filesystem>
#include <string>

#include "e2e/account_steps.h"
#include "platform/text_codec.h"
#include "support/x_windows.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST_F(AccountJourney, UserCentrePagesCardAndSignInAgain) {
  ASSERT_NE(Start(), nullptr);

  Step("signed-out");
  // Signed out, the user centre's tab asks for the sign-in.
  ASSERT_NO_FATAL_FAILURE(SignInThrough(L"usercenter", /*type=*/true));
  EXPECT_TRUE(WaitUndimmed("the sign-in window"));

  Step("card");
  // The card on hover beside the head, with her name, balance and counts; it goes once the
  // pointer is off it.
  ASSERT_NO_FATAL_FAILURE(OpenCard());
  Snapshot("card");
  const xtest::XRect window = MainRect();
  const xtest::XRect card{window.x + 13, window.y + 72, 152, 122};
  for (const wchar_t* label : {L"nickname", L"money-label", L"number-label"}) {
    const gui::Rect r = ViewRect("user_info.xml", label, card.w, card.h);
    const xtest::Screenshot shot(dpy(), card.x + r.x, card.y + r.y, r.width, r.height);
    int ink = 0;
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) {
        ink += xtest::Near(shot.At(card.x + r.x + x, card.y + r.y + y), 0xFFFFFF, 24) ? 0 : 1;
      }
    }
    EXPECT_GT(ink, 20) << "the card's " << os::WideToUtf8(label) << " shows text";
  }
  xtest::Motion(dpy(), window.x + 600, window.y + 400);
  EXPECT_TRUE(WaitFor([&] { return !xtest::Near(Pixel(card.x + 4, card.y + 4), 0xFFFFFF); },
                      "the card closed by itself"));

  Step("pages");
  // The user centre: its first page, then "nav1" with the orders, "nav2" with the records.
  ClickView("main.xml", L"usercenter");
  EXPECT_TRUE(WaitPagePixel(L"browser0", kVipColour, "the VIP page"));
  ClickCentreTab(1);
  EXPECT_TRUE(WaitPagePixel(L"browser0", kOrdersColour, "the orders page"));
  EXPECT_EQ(Requests(peers().pay().http(), "/qvuser_gotoPayOrders"), 1u);
  ClickCentreTab(2);
  EXPECT_TRUE(WaitPagePixel(L"browser0", kRecordsColour, "the records page"));
  ClickCentreTab(1);
  EXPECT_TRUE(WaitPagePixel(L"browser0", kOrdersColour, "the orders page again"));

  Step("sign-in-again");
  // Signed out and in again: the orders page is loaded again, not the VIP page.
  ASSERT_NO_FATAL_FAILURE(ClickCardLink(L"logout", 17));
  ASSERT_TRUE(WaitFor([&] { return !fs::exists(SignInCachePath()); }, "the cache deleted"));
  const size_t vip_pages = Requests(peers().pay().http(), "/qvuser_gotoVip");
  const size_t orders_pages = Requests(peers().pay().http(), "/qvuser_gotoPayOrders");
  ASSERT_NO_FATAL_FAILURE(SignInThrough(L"userhead", /*type=*/false));
  ASSERT_TRUE(WaitFor(
      [&] { return Requests(peers().pay().http(), "/qvuser_gotoPayOrders") == orders_pages + 1; },
      "the orders page loaded again"));
  EXPECT_EQ(Requests(peers().pay().http(), "/qvuser_gotoVip"), vip_pages);

  Step("myvip");
  // The card's "myvip": the user centre with its VIP page.
  ASSERT_NO_FATAL_FAILURE(ClickCardLink(L"myvip", 25));
  EXPECT_TRUE(WaitPagePixel(L"browser0", kVipColour, "the VIP page from the card"));
  EXPECT_EQ(Requests(peers().pay().http(), "/qvuser_gotoVip"), vip_pages + 1);
  // A member with balance: no advert at any sign-in.
  EXPECT_EQ(Requests(peers().pay().http(), "/qvuser_popupVipPay"), 0u);
}

}  // namespace
}  // namespace e2e
