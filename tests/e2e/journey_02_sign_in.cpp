// Journey 2, sign-in and sign-out, on the real program and account module: the head opens the
// sign-in window over the dimmed main window; the address and password typed there sign Ann
// in, which writes the cache, shows her flag and the records tab, and shows the VIP advert to
// a member without balance; a restart on the same folders is signed in before any answer and
// shows no advert; the card's "logout" deletes the cache without telling the service and
// shows the logo again.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "e2e/account_steps.h"
#include "support/x_windows.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST_F(AccountJourney, SignInAdvertRestartAndSignOut) {
  // A member with nothing left: the advert follows a fresh sign-in.
  peers().member().SetFault(kInfoPath, fakes::FakeReply{200, "application/json", kNoBalance});
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return !fs::exists(SignInCachePath()); }, "no cache at first"));
  const std::uint32_t logo = HeadPixel();

  Step("sign-in");
  ASSERT_NO_FATAL_FAILURE(SignInThrough(L"userhead", /*type=*/true));

  Step("advert");
  // A fresh sign-in of a member with nothing left: the advert over the window, once.
  EXPECT_TRUE(WaitPagePixel(L"browser", kAdvertColour, "the advert"));
  EXPECT_EQ(Requests(peers().pay().http(), "/qvuser_popupVipPay"), 1u);
  ClickView("ad_close.xml", L"close", PageRect(L"browser"));
  EXPECT_TRUE(WaitPagePixel(L"browser", kAdvertColour, "the advert closed", /*gone=*/true));
  EXPECT_TRUE(WaitUndimmed("the advert"));

  Step("signed-in");
  // Signed in: her non-VIP flag and the records tab show; the head is no longer the logo.
  EXPECT_TRUE(WaitFlag(L"nonvipflag", kNonVipFlag, "the non-VIP flag"));
  EXPECT_TRUE(WaitShown(L"convertRecords", "the records tab"));
  EXPECT_NE(HeadPixel(), logo);

  Step("restart");
  // A restart on the same folders is signed in before any answer and asks for the member.
  Close();
  ExpectNoProgramLeft();
  const size_t asked = Requests(peers().member().http(), kInfoPath);
  // The same member without balance, answered only when the journey lets it go.
  peers().member().SetFault(
      kInfoPath, fakes::FakeReply{200, "application/json", kNoBalance, {}, 0, false, -1, 0});
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(peers().member().http().WaitForStall(kBound));
  EXPECT_GT(Requests(peers().member().http(), kInfoPath), asked);
  ASSERT_NO_FATAL_FAILURE(OpenCard());
  peers().member().http().ReleaseStalled();

  Step("logout");
  // The card's "logout": the cache goes, nobody else is told, the logo is back.
  ASSERT_NO_FATAL_FAILURE(ClickCardLink(L"logout", 17));
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(SignInCachePath()); }, "the cache deleted"));
  EXPECT_EQ(Requests(peers().member().http(), "/api/member/signout"), 0u);
  EXPECT_TRUE(WaitFor([&] { return xtest::Near(HeadPixel(), logo); }, "the logo again"));
  EXPECT_TRUE(WaitHidden(L"convertRecords", "the records tab gone"));
  // The advert came once: not after the restored start.
  EXPECT_EQ(Requests(peers().pay().http(), "/qvuser_popupVipPay"), 1u);
}

}  // namespace
}  // namespace e2e
