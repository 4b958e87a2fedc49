// The main window's account screens over a headless window with the skin's main.xml: the
// sign-in entries and their dimming, the user centre's tabs, the user card and the VIP
// advert, with the real libAccount.so against the fake member service, and without it.
#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "account/account_messages.h"
#include "app/shell/main_controller.h"
#include "app/user/account_api_wrapper.h"
#include "app/user/login_controller.h"
#include "app/user/user_center_controller.h"
#include "app/user/user_info_controller.h"
#include "app/user/vip_ad_controller.h"
#include "browser/browser_controller.h"
#include "components/webengine/web_engine.h"
#include "core/app_config.h"
#include "core/cipher.h"
#include "core/http_client.h"
#include "fakes/fake_member_service.h"
#include "fakes/test_ca.h"
#include "gui/edit.h"
#include "gui/gui_app.h"
#include "gui/label.h"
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

namespace {

namespace fs = std::filesystem;

// The tests compare only the addresses of the pay pages, never their content, so no server stands
// behind this base. The "nav1" check spells the same base out again, so the two must change
// together.
constexpr char kScreensPayBase[] = "http://pay.example.test";

// The trailing slash lets a caller append a file name directly, as Start does with main.xml.
std::wstring FolderText(const fs::path& path) { return os::Utf8ToWide(path.string()) + L"/"; }

// Reads the CWindow pointer kept in the window's user data. It works only for windows of this GUI
// library, gives null for handle 0, and the caller does not own the result.
gui::CWindow* WindowOf(os::HWND hwnd) {
  return hwnd != 0 ? reinterpret_cast<gui::CWindow*>(os::GetWindowLongPtr(hwnd, os::GWLP_USERDATA))
                   : nullptr;
}

// Each test gets its own member service, fake clock and app object, while Start and Stop build and
// drop the main window as often as a test needs. Most tests call the controllers directly and use
// SignIn and AnswerUserInfo in place of a real exchange with the service.
class AccountScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.AddAccount("ann@example.com", {"secret1", "1001", "Ann"});
    HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
    // The file has to be written before Reload reads it, and the service's base URL is put in at
    // run time.
    testenv::WriteFile(
        testenv::Root() / "config" / "kelmoria.ini",
        "[member]\nbase_url=" + service_.BaseUrl() +
            "\nsession_poll_seconds=0\nparam_key=k\n[pay]\nbase_url=" + kScreensPayBase + "\n");
    utils::AppConfig::Reload();
    os::SetHeadlessScreen({0, 0, 1280, 1024}, {0, 0, 1280, 1000});
    app_ = std::make_unique<GuiApp>(nullptr, L"Kelmoria");
    app_->SetDataFolderName(L"Kelmoria");
    const std::wstring skin = FolderText(testenv::BinDir() / "skin");
    app_->SetResourceFolder(skin, L"KelmoriaWindow");
    gui::SetImageFolder(skin);
    // A cache left by an earlier test would make Start restore a signed-in user. The path depends
    // on the data folder name, so app_ must be set up first.
    fs::remove(CachePath());
    // The cursor waits outside the screen, which starts at 0,0, so that it is over no view until a
    // test moves it.
    os::headless::MoveTo(-1000, -1000);
  }

  void TearDown() override {
    // The main window and its controllers go first, while the web engine and app_ still exist.
    Stop();
    // The pages' browsers go with the engine (the program's runtime does the same at exit).
    webengine::GetEngine().Shutdown();
    os::headless::PumpMessages();
    webengine::SetEngine(nullptr);
    app_.reset();
  }

  // The program's start: the main window over main.xml and its controller; the module is
  // taken from bin/, or from an empty folder.
  void Start(bool with_module = true) {
    // Calling Start a second time is therefore a restart. The cache file stays in place, so the
    // new run can restore the user of the last one.
    Stop();
    wrapper_.emplace(FolderText(with_module ? testenv::BinDir() : testenv::MakeDir("program")));
    window_ = std::make_shared<gui::CWindow>();
    window_->SetMinSize(1045, 620);
    window_->Create(0, 100, 100, 1045, 620, L"Quenvar2018", 0x86070000u);
    gui::CXMLLoad loader;
    // The layout is loaded before the controller is given the window, because the controller looks
    // its views up by name.
    ASSERT_TRUE(loader.LoadWindow(window_.get(),
                                  FolderText(testenv::BinDir() / "skin" / "xml") + L"main.xml"));
    controller_ = std::make_unique<CMainController>(*wrapper_, nullptr);
    app_->SetDelegate(controller_.get());
    controller_->SetWindow(window_);
    os::ShowWindow(window_->GetHWND(), os::SW_SHOWNORMAL);
  }

  // Takes down what Start built, in reverse order of dependence. It does nothing when no
  // controller exists, so Start and TearDown can both call it freely.
  void Stop() {
    if (!controller_) return;
    // The window may already be gone, so the close is sent only to a live handle.
    if (os::IsWindow(Hwnd())) os::SendMessage(Hwnd(), os::WM_CLOSE, 0, 0);
    uitest::PumpHeadlessUntil([] { return true; });
    // The app holds a plain pointer to the controller, which would dangle if the controller were
    // destroyed first. The controller in turn uses *wrapper_, so the wrapper is reset after it.
    app_->SetDelegate(nullptr);
    controller_.reset();
    window_.reset();
    wrapper_.reset();
    os::headless::PumpMessages();
  }

  os::HWND Hwnd() const { return window_->GetHWND(); }
  CAccountApiWrapper& Account() { return *wrapper_; }
  gui::CView* View(const wchar_t* name) const { return controller_->FindView(name); }
  gui::CView* CentreView(const wchar_t* name) const {
    return controller_->user_center()->FindView(name);
  }
  // The dimming is a view laid over the main window, so its visibility stands for the dimmed
  // state.
  bool Dimmed() const { return View(L"login_bk")->IsVisible(); }
  std::wstring PageAddress() const {
    return controller_->user_center()->page()->GetView().GetAddress();
  }
  fs::path CachePath() const {
    return fs::path(os::WideToUtf8(app_->GetDataFolder())) / "35B90FEE8C21.dat";
  }
  // Counts exact path matches since the service started. To prove that a step sent a request, take
  // the count before it and compare afterwards.
  size_t Requests(const std::string& path) {
    size_t n = 0;
    for (const auto& r : service_.http().Requests()) n += r.path == path ? 1 : 0;
    return n;
  }

  // The fake tick moves before the messages are pumped, so a timer of exactly this length is
  // already due. Nothing really sleeps.
  void Advance(DWORD ms) {
    tick_ += ms;
    os::headless::PumpMessages();
    PumpUiQueue();
  }

  // Signs in through the login command's path, without the sign-in window or the service. It
  // counts as a fresh sign-in, not a restored one, and it writes the cache, which the advert test
  // needs for its restart.
  void SignIn(const wchar_t* user_id = L"1001", const wchar_t* nickname = L"Ann") {
    const LoginInfo info{0, user_id, nickname, L"", L"ann@example.com"};
    Account().ApplyCommandLogin(info);
  }

  // Hands the answer straight to the wrapper, so a test picks the balance and count itself,
  // whatever the fake service would reply.
  void AnswerUserInfo(double amount, int counts, int vipflag = 0) {
    const UserInfo info{vipflag, 3, 0, amount, 0.0, counts, 0};
    Account().OnUserInfo(1, &info);
  }

  // The module's sign-in window, once it was made.
  os::HWND LoginWindow() const { return os::FindWindowOfThisProcess(L"LoginMainWnd", nullptr); }

  fakes::FakeMemberService service_;
  // Declared before tick_source_, whose lambda reads it, so it outlives that source on
  // destruction.
  std::atomic<DWORD> tick_{300000};
  os::ScopedTickSource tick_source_{[this] { return tick_.load(); }};
  std::unique_ptr<GuiApp> app_;
  std::optional<CAccountApiWrapper> wrapper_;
  std::shared_ptr<gui::CWindow> window_;
  std::unique_ptr<CMainController> controller_;
};

TEST_F(AccountScreensTest, TheHeadOpensSignInOverTheDimmedWindowAndASignInApplies) {
  Start();
  EXPECT_FALSE(Dimmed());
  controller_->OnClick(View(L"userhead"));
  EXPECT_TRUE(Dimmed());
  const os::HWND login = LoginWindow();
  ASSERT_NE(login, 0u);
  EXPECT_TRUE(os::IsWindowVisible(login));
  EXPECT_EQ(os::GetWindow(login, os::GW_OWNER), Hwnd());

  // A sign-in in the module's own window.
  gui::CView* root = WindowOf(login)->GetRootView();
  dynamic_cast<gui::CEdit*>(root->FindViewByName(L"mail"))->SetText(L"ann@example.com");
  dynamic_cast<gui::CEdit*>(root->FindViewByName(L"pw"))->SetText(L"secret1");
  // The click is only queued. The sign-in runs while the next line pumps, and that line waits for
  // both the login and the end of the dimming.
  root->FindViewByName(L"maillgn")->PostClick();
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return Account().IsLoggedIn() && !Dimmed(); }));
  EXPECT_FALSE(os::IsWindowVisible(login));
  EXPECT_EQ(Account().GetUserId(), L"1001");
  EXPECT_FALSE(Account().IsRestoredLogin());
  EXPECT_TRUE(fs::exists(CachePath()));
  EXPECT_TRUE(View(L"convertRecords")->IsVisible());

  // Signed in, the head opens nothing.
  controller_->OnClick(View(L"userhead"));
  EXPECT_FALSE(Dimmed());
}

TEST_F(AccountScreensTest, WithoutTheModuleACachedUserAndALoginCommandApplyAndNothingOpens) {
  // Written before Start because the cached user is restored during the start. The text is
  // encrypted with the cache's own key, as the restoring code expects.
  testenv::WriteFile(
      CachePath(),
      DesEncrypt(GetCacheKey(),
                 R"(<root userid="1001" nickname="Ann" pic="" email="" logintype="0"/>)"));
  Start(/*with_module=*/false);
  EXPECT_TRUE(Account().IsLoggedIn());
  EXPECT_TRUE(Account().IsRestoredLogin());
  EXPECT_TRUE(View(L"convertRecords")->IsVisible());

  Account().Logout();
  EXPECT_FALSE(View(L"convertRecords")->IsVisible());
  for (const wchar_t* entry : {L"userhead", L"usercenter"}) {
    controller_->OnClick(View(entry));
    EXPECT_FALSE(Dimmed()) << os::WideToUtf8(entry);
  }
  controller_->user_center()->OnClick(CentreView(L"nav1"));
  EXPECT_FALSE(Dimmed());
  EXPECT_EQ(LoginWindow(), 0u);
  // The click on the user centre did not switch pages either, so the first tab is still the
  // selected one.
  EXPECT_TRUE(View(L"main-hottab")->IsSelected());

  // The "login" command's sign-in applies all the same.
  const std::string command = DesEncrypt(
      GetCommandKey(), R"({"type":"login","loginType":0,"userID":")" + Base64Encode("2002") +
                           R"(","username":")" + Base64Encode("Bob") + R"("})");
  // SendMessage returns only after the window has handled the data, so pointing at the local
  // string is enough and the result can be checked on the next line. The size leaves out the
  // terminating zero.
  os::COPYDATASTRUCT data;
  data.cbData = static_cast<DWORD>(command.size());
  data.lpData = command.data();
  os::SendMessage(Hwnd(), os::WM_COPYDATA, CMainController::kCopyDataCommand,
                  reinterpret_cast<LPARAM>(&data));
  EXPECT_EQ(Account().GetUserId(), L"2002");
  EXPECT_FALSE(Account().IsRestoredLogin());
  EXPECT_TRUE(fs::exists(CachePath()));
}

TEST_F(AccountScreensTest, UserCentreTabsFollowTheCurrentTabAcrossSignIns) {
  Start();
  // Signed out, a tab asks for the sign-in instead.
  controller_->user_center()->OnClick(CentreView(L"nav2"));
  EXPECT_TRUE(Dimmed());
  EXPECT_TRUE(View(L"main-hottab")->IsSelected());
  // Stands in for the user closing the sign-in window: this notice alone has to lift the dimming.
  // It is posted, so it takes effect while pumping.
  os::PostMessage(os::FindWindowOfThisProcess(L"KmAccount", L"KmAccountWnd"),
                  account::kMsgWindowHidden, 0, 0);
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return !Dimmed(); }));

  SignIn();
  // No tab has been chosen yet, so the first sign-in loads the VIP page.
  EXPECT_NE(PageAddress().find(L"/qvuser_gotoVip?userInfo=u="), std::wstring::npos);
  controller_->user_center()->OnClick(CentreView(L"nav1"));
  EXPECT_EQ(controller_->user_center()->current_tab(), CentreView(L"nav1"));
  // A result of 0 from rfind with start 0 means that the address begins with this text. What
  // follows "u=" is left unchecked.
  EXPECT_EQ(PageAddress().rfind(L"http://pay.example.test/qvuser_gotoPayOrders?userInfo=u=", 0),
            0u);

  Account().Logout();
  // Signing out blanks the page but keeps the chosen tab, which is why the next sign-in loads the
  // orders and not the VIP page.
  EXPECT_EQ(PageAddress(), L"about:blank");
  SignIn();
  EXPECT_NE(PageAddress().find(L"/qvuser_gotoPayOrders?userInfo=u="), std::wstring::npos);

  // Shows and selects the first tab without making it the current one, so the visible tab and the
  // remembered tab differ here.
  controller_->ShowUserCenter();
  EXPECT_TRUE(View(L"usercenter")->IsSelected());
  EXPECT_TRUE(CentreView(L"nav0")->IsSelected());
  EXPECT_NE(PageAddress().find(L"/qvuser_gotoVip?userInfo="), std::wstring::npos);
  EXPECT_EQ(controller_->user_center()->current_tab(), CentreView(L"nav1"));  // kept
}

TEST_F(AccountScreensTest, TheCardShowsOnHoverAndClosesOnceTheCursorIsOff) {
  Start();
  SignIn(L"1001", L"安妮");
  AnswerUserInfo(12.5, 3);
  // Taken before the hover, so that a higher count later can only come from a request made after
  // this point.
  const size_t asked = Requests("/api/member/info");
  controller_->OnMouseEnter(View(L"userhead"));
  CUserInfoController* card = controller_->user_card();
  ASSERT_TRUE(card->IsShown());
  os::RECT main_rect;
  os::RECT card_rect;
  os::GetWindowRect(Hwnd(), &main_rect);
  os::GetWindowRect(card->GetHWND(), &card_rect);
  // The card sits at a fixed offset from the main window's corner: with the window at 100,100 it
  // covers 113,172 to 265,294.
  EXPECT_EQ(card_rect.left, main_rect.left + 13);
  EXPECT_EQ(card_rect.top, main_rect.top + 72);
  EXPECT_EQ(card_rect.right - card_rect.left, 152);
  EXPECT_EQ(card_rect.bottom - card_rect.top, 122);
  auto text = [card](const wchar_t* name) {
    return dynamic_cast<gui::CLabel*>(card->FindView(name))->GetText();
  };
  EXPECT_EQ(text(L"nickname"), L"安妮");
  EXPECT_TRUE(card->FindView(L"money-number-frame")->IsVisible());
  EXPECT_FALSE(card->FindView(L"label")->IsVisible());
  // The amount is shown with two decimals, so 12.5 becomes 12.50. These labels are read before any
  // pumping, since the fresh answer may bring other figures.
  EXPECT_EQ(text(L"money-label"), L"余额：12.50元");
  EXPECT_EQ(text(L"number-label"), L"次数：3份");
  ASSERT_TRUE(uitest::PumpHeadlessUntil(
      [&] { return Requests("/api/member/info") > asked; }));  // a fresh answer

  // Leaving the head with the cursor over the card keeps it; off the card it closes.
  os::headless::MoveTo(card_rect.left + 20, card_rect.top + 20);
  // Leaving the head does not close the card by itself. The hover timer decides by the cursor's
  // position, so the cursor is moved before each Advance.
  controller_->OnMouseLeave(View(L"userhead"));
  Advance(CUserInfoController::kHoverTimerMs);
  EXPECT_TRUE(card->IsShown());
  os::headless::MoveTo(card_rect.right + 50, card_rect.bottom + 50);
  Advance(CUserInfoController::kHoverTimerMs);
  EXPECT_FALSE(card->IsShown());

  // "myvip": the card closes and the user centre shows its VIP page.
  controller_->OnMouseEnter(View(L"userhead"));
  ASSERT_TRUE(card->IsShown());
  card->OnClick(card->FindView(L"myvip"));
  EXPECT_FALSE(card->IsShown());
  EXPECT_TRUE(View(L"usercenter")->IsSelected());
  EXPECT_NE(PageAddress().find(L"/qvuser_gotoVip?userInfo="), std::wstring::npos);

  // "logout": a local sign-out; the member service hears nothing.
  controller_->OnMouseEnter(View(L"userhead"));
  ASSERT_TRUE(card->IsShown());
  card->OnClick(card->FindView(L"logout"));
  EXPECT_FALSE(card->IsShown());
  EXPECT_FALSE(Account().IsLoggedIn());
  EXPECT_FALSE(fs::exists(CachePath()));
  EXPECT_EQ(Requests("/api/member/signout"), 0u);
  controller_->OnMouseEnter(View(L"userhead"));  // signed out: no card
  EXPECT_FALSE(card->IsShown());
}

// "会员中心" wears the member's gold while the signed-in user is a member, and loses it at
// once when the user signs out or the balance runs out.
TEST_F(AccountScreensTest, TheUserCentreEntryFollowsTheMemberStateAtOnce) {
  Start();
  // Repaints the window at once and reads one pixel of the entry, without pumping messages, so a
  // colour that changed only after a later message would fail the test.
  const auto entry_colour = [&] {
    os::InvalidateRect(Hwnd(), nullptr, FALSE);
    os::UpdateWindow(Hwnd());
    gui::CView* entry = View(L"usercenter");
    const gui::Point at = entry->LocalToWindow(0, 0);
    // Left of the crown, inside the rounded end.
    cairo_surface_t* surface = os::GetWindowSurface(Hwnd());
    // Cairo may still hold pending drawing, so it is flushed before the pixel memory is read
    // directly.
    cairo_surface_flush(surface);
    const int y = at.y + entry->GetFrame().height / 2;
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    std::uint32_t pixel = 0;
    // A pixel takes 4 bytes: with the entry at x 200 the offset in the row is 208 * 4 = 832. The
    // mask below drops the top byte and leaves 0xRRGGBB.
    std::memcpy(&pixel, row + (at.x + 8) * 4, 4);
    return pixel & 0xFFFFFFu;
  };
  // For example 0xFFD24D passes with red 0xFF and blue 0x4D, while white fails because its blue is
  // 0xFF.
  const auto gold = [](std::uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) > 0xC0 && (rgb & 0xFF) < 0x60;  // much red, little blue
  };
  // Without this starting point the later checks for gold would prove nothing.
  ASSERT_FALSE(gold(entry_colour()));
  SignIn();
  AnswerUserInfo(5.0, 0);
  EXPECT_TRUE(gold(entry_colour())) << std::hex << entry_colour();
  // Pictures are saved only when the variable names a folder, and the outcome of the test does not
  // depend on them.
  if (const char* shots = std::getenv("KELM_SHOTS")) {
    os::headless::SaveWindowPng(Hwnd(), std::string(shots) + "/user_centre_member.png");
  }
  Account().Logout();
  EXPECT_FALSE(gold(entry_colour())) << "signed out";
  if (const char* shots = std::getenv("KELM_SHOTS")) {
    os::headless::SaveWindowPng(Hwnd(), std::string(shots) + "/user_centre_signed_out.png");
  }
  SignIn();
  AnswerUserInfo(5.0, 0);
  ASSERT_TRUE(gold(entry_colour()));
  // The user stays signed in, so only the balance can take the gold away.
  AnswerUserInfo(0.0, 0);
  EXPECT_FALSE(gold(entry_colour())) << "no balance left";
}

TEST_F(AccountScreensTest, TheAdvertShowsOnceAfterAFreshSignInOfAMemberWithoutBalance) {
  Start();
  SignIn();
  AnswerUserInfo(5.0, 0);  // a member with money: no advert
  EXPECT_TRUE(View(L"vipflag")->IsVisible());
  EXPECT_FALSE(View(L"nonvipflag")->IsVisible());
  EXPECT_EQ(controller_->vip_ad(), nullptr);

  Account().Logout();
  SignIn();
  // The flag is set but the balance is zero, and the user still counts as a non-member: money
  // decides, not vipflag.
  AnswerUserInfo(0.0, 0, /*vipflag=*/1);
  EXPECT_FALSE(View(L"vipflag")->IsVisible());
  EXPECT_TRUE(View(L"nonvipflag")->IsVisible());
  CVIPAdController* ad = controller_->vip_ad();
  ASSERT_NE(ad, nullptr);
  EXPECT_TRUE(View(L"vip_ad")->IsVisible());
  EXPECT_NE(ad->page()->GetView().GetAddress().find(L"/qvuser_popupVipPay?userInfo=u="),
            std::wstring::npos);
  // The close button lives in a separate window over the page, so closing has to hide both that
  // window and the advert's view.
  gui::CWindow* overlay = ad->page()->GetOverlay();
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(os::IsWindowVisible(overlay->GetHWND()));
  ad->page()->OnClick(overlay->GetRootView()->FindViewByName(L"close"));
  EXPECT_FALSE(View(L"vip_ad")->IsVisible());
  EXPECT_FALSE(os::IsWindowVisible(overlay->GetHWND()));

  // Once per sign-in: later answers show nothing.
  AnswerUserInfo(0.0, 0);
  EXPECT_FALSE(View(L"vip_ad")->IsVisible());

  // A restart restores the same member: no advert.
  Start();
  // Confirms that the cache was used. Otherwise the missing advert would not show that restored
  // sign-ins are left out.
  ASSERT_TRUE(Account().IsRestoredLogin());
  AnswerUserInfo(0.0, 0);
  // The restart made a new controller, so null means that no advert was created in this run at
  // all, not just that one was hidden.
  EXPECT_EQ(controller_->vip_ad(), nullptr);
  EXPECT_FALSE(View(L"vip_ad")->IsVisible());
}

}  // namespace
