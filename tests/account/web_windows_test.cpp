// The account module's web windows over the null browser engine, against the fake member
// service: web sign-in (sizes, titles, signed and forged results, the blank page after each
// hide, the failure pane), the page handler's script functions and its binding interception,
// and the binding window's modal run.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "account/assoc_sns_wnd.h"
#include "account/third_login_wnd.h"
#include "account/web_event_handler.h"
#include "components/member/member_sdk.h"
#include "components/webengine/null_engine.h"
#include "gui/label.h"
#include "platform/text_codec.h"
#include "tests/account/account_dialog_fixture.h"

namespace account::testing {
namespace {

using webengine::ScriptValue;

// The cast is unchecked and holds only while the engine in place is the null one, as it is in
// these tests.
webengine::NullEngine& Engine() {
  return static_cast<webengine::NullEngine&>(webengine::GetEngine());
}

// The null browser whose window is `hwnd`'s child page; null when none.
std::shared_ptr<webengine::NullBrowser> PageOf(CCefView* view) {
  // Compares object identity: the view hands out the engine's general browser type, and finding
  // the same object in the null engine's own list gives it back with its null type, without a
  // downcast. A view that has no browser yet matches nothing.
  for (const auto& b : Engine().browsers()) {
    if (view->GetBrowser().get() == b.get()) return b;
  }
  return nullptr;
}

// Tests act on the windows by posting clicks, sending messages to the frame or calling the page
// handlers directly as the engine would. They then pump until a condition holds, because page
// loads and notices to the host arrive through the message queue.
class WebWindowsTest : public AccountDialogTest {
 protected:
  void SetUp() override {
    AccountDialogTest::SetUp();
    // The two provider prefixes given here are the ones the binding tests match their addresses
    // against. The file has to be written before Reload, which puts the new values into use.
    testenv::WriteFile(testenv::Root() / "config" / "kelmoria.ini",
                       "[member]\nbase_url=" + service_.BaseUrl() +
                           "\ntoken_public_key=" + service_.PublicKeyHex() +
                           "\nsession_poll_seconds=0\n[account]\nqq_oauth_prefix=https://"
                           "qq.example/oauth2.0/authorize\nwechat_connect_prefix=https://"
                           "wx.example/connect/qrconnect\n");
    utils::AppConfig::Reload();
    // The first-load mark is static and would otherwise carry over from one test to the next in
    // the same process.
    CAssocSNSWnd::ResetFirstLoad();
  }

  CThirdLoginWnd* Web() const { return frame()->third_login_window(); }
  // A missing control, or one that is not a label, gives an empty title, so the comparison fails
  // instead of the test crashing.
  std::wstring Title() const {
    auto* title = dynamic_cast<gui::CLabel*>(Web()->FindControl(L"title"));
    return title != nullptr ? title->GetText() : L"";
  }
  os::SIZE WindowSize(os::HWND hwnd) const {
    os::RECT rect{};
    os::GetWindowRect(hwnd, &rect);
    return os::SIZE{rect.right - rect.left, rect.bottom - rect.top};
  }
  // The service's page for `way` (0 QQ, 1 WeChat) has reached the view.
  bool ServicePageLoaded(int way) {
    // Both ends of the address count: the start rules out the blank page, and the ending rules out
    // the other provider's page still standing in the same view. The page is looked up afresh on
    // each poll because the browser may not exist at first.
    return Pump([&] {
      auto page = PageOf(Web()->view());
      return page != nullptr && page->GetMainFrameUrl().starts_with(service_.BaseUrl()) &&
             page->GetMainFrameUrl().ends_with("way=" + std::to_string(way));
    });
  }
  // A name the window does not have also counts as not visible, so a false result alone does not
  // prove the control is there. The failure-pane test therefore sees each pane both shown and
  // hidden.
  bool Visible(const windowkit::WindowImplBase* window, const wchar_t* name) const {
    gui::CView* view = window->FindControl(name);
    return view != nullptr && view->IsVisible();
  }
};

TEST_F(WebWindowsTest, OneWindowServesQqThenWeChatAndASignedResultSignsIn) {
  login_->FindControl(L"qqlgn")->PostClick();
  ASSERT_TRUE(Pump([&] { return Web() != nullptr && Shown(Web()); }));
  // Kept so that the second provider's sign-in can be shown to reuse this very window object.
  CThirdLoginWnd* first = Web();
  EXPECT_EQ(Title(), L"QQ登录");
  EXPECT_EQ(WindowSize(Web()->GetHWND()).cx, 725);
  EXPECT_EQ(WindowSize(Web()->GetHWND()).cy, 426);
  EXPECT_EQ(os::GetWindowIcons(Web()->GetHWND()).size(), 2u);
  ASSERT_TRUE(ServicePageLoaded(0));

  // SendMessage returns after the frame has handled the request, so the title and the new height
  // (456 instead of 426) can be checked at once; only the page load has to be waited for.
  os::SendMessage(frame_hwnd_, kMsgWeChatSignIn, 0, 0);
  EXPECT_EQ(Web(), first) << "one window";
  EXPECT_EQ(Title(), L"微信登录");
  EXPECT_EQ(WindowSize(Web()->GetHWND()).cy, 456);
  ASSERT_TRUE(ServicePageLoaded(1));

  // Pages that are not a sign-in result leave the window open.
  for (const std::string& path : {"/web/done", "/web/vip?text=x", "/elsewhere"}) {
    // Calls the view's address notice directly, so no real navigation is needed. The second path
    // has a query but no sign-in result, and the third lies outside the /web/ paths.
    Web()->OnAddressChange(Web()->view(), os::Utf8ToWide(service_.BaseUrl() + path));
    EXPECT_TRUE(Shown(Web())) << path;
  }

  // The signed address carries way 2 and member 2001, and the same two values must come out at the
  // host.
  Web()->OnAddressChange(Web()->view(), os::Utf8ToWide(service_.SignInUrl(2, "2001", "Wei", "")));
  ASSERT_TRUE(Pump([&] { return !host_.signed_in.empty(); }));
  EXPECT_EQ(host_.signed_in.back(), L"2001");
  EXPECT_EQ(host_.login_types.back(), 2);
  EXPECT_FALSE(Shown(Web()));
  // Blanking the page on hide keeps the finished sign-in page from showing when the window is next
  // opened.
  EXPECT_EQ(PageOf(Web()->view())->GetMainFrameUrl(), "about:blank");
  EXPECT_TRUE(Pump([&] { return !host_.hidden.empty(); })) << "the hidden notice reached the host";
}

TEST_F(WebWindowsTest, AForgedResultIsRefusedAndAFailedStartShowsTheFailurePane) {
  os::SendMessage(frame_hwnd_, kMsgQqSignIn, 0, 0);
  ASSERT_TRUE(ServicePageLoaded(0));
  {
    // The watcher is set up before the forged address is delivered, so that it is already in place
    // when the message box comes up.
    BoxWatcher boxes;
    Web()->OnAddressChange(Web()->view(), os::Utf8ToWide(service_.ForgedSignInUrl(1, "6666")));
    ASSERT_TRUE(Pump([&] { return !boxes.boxes().empty(); }));
    EXPECT_EQ(boxes.boxes()[0].text1, L"登录异常，请稍后重试！");
  }
  // The refusal must also keep the forged member id, 6666, from the host.
  EXPECT_TRUE(host_.signed_in.empty());

  os::SendMessage(frame_hwnd_, kMsgQqSignIn, 0, 0);
  // The error goes to the frame, yet the pane changes in the sign-in window: the frame has to pass
  // it on.
  os::SendMessage(frame_hwnd_, member::kMsgError, member::kThirdLoginFailed, 0);
  EXPECT_TRUE(Visible(Web(), L"netfailed"));
  EXPECT_FALSE(Visible(Web(), L"welcome"));
  // The click is only posted, so the queue has to settle before the panes are looked at again.
  Web()->FindControl(L"refresh")->PostClick();
  Settle();
  EXPECT_FALSE(Visible(Web(), L"netfailed"));
  EXPECT_TRUE(Visible(Web(), L"welcome"));
}

// The eight functions answer only the member service's origin; their arguments are checked.
TEST_F(WebWindowsTest, TheMemberPagesFunctionsKeepToTheirArguments) {
  CMyWebBrowserEventHandler* page = frame()->member_page().page_handler();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetScriptNames(service_.BaseUrl()).size(), 8u);
  EXPECT_TRUE(page->GetScriptNames("http://elsewhere.example").empty());
  EXPECT_TRUE(page->GetScriptNames("").empty());

  ScriptValue result;
  page->OnScriptCall("GetUserInfo", {}, &result);
  EXPECT_EQ(result.type, ScriptValue::Type::kString) << "answered before any stored text";

  // The rows run in order on one handler, so the expected column is the text carried over. Just
  // the calls with a single string replace it: after "t1", a pair of strings, a number and an
  // empty list all leave "t1", and the last row stores the new text.
  const struct {
    std::vector<ScriptValue> args;
    std::wstring stored;
  } stores[] = {{{ScriptValue::String("t1")}, L"t1"},
                {{ScriptValue::String("a"), ScriptValue::String("b")}, L"t1"},
                {{ScriptValue::Number(3)}, L"t1"},
                {{}, L"t1"},
                {{ScriptValue::String("中文")}, L"中文"}};
  for (const auto& c : stores) {
    page->OnScriptCall("ShowLoginWndByJs", c.args, &result);
    EXPECT_EQ(page->stored_text(), c.stored);
  }

  // Here too a refused call keeps the earlier pair. Exactly two whole numbers are needed, and the
  // second is held to a narrower range: 4294967296 (2^32) is refused there, while 8589934592
  // (2^33) is accepted as the first. Negative values such as -3 pass.
  const struct {
    std::vector<ScriptValue> args;
    std::string info;
  } clouds[] = {{{ScriptValue::Number(5), ScriptValue::Number(10)}, "5,10"},
                {{ScriptValue::Number(7)}, "5,10"},
                {{ScriptValue::Number(7), ScriptValue::Number(1.5)}, "5,10"},
                {{ScriptValue::Number(7), ScriptValue::String("9")}, "5,10"},
                {{ScriptValue::Number(7), ScriptValue::Number(4294967296.0)}, "5,10"},
                {{ScriptValue::Number(7), ScriptValue::Number(1), ScriptValue::Number(2)}, "5,10"},
                {{ScriptValue::Number(8589934592.0), ScriptValue::Number(-3)}, "8589934592,-3"}};
  EXPECT_EQ(frame()->member_page().CloudInfo(), "0,0");
  for (const auto& c : clouds) {
    page->OnScriptCall("BuyCloudSucc", c.args, &result);
    // Clears the last answer, so that a GetCloudInfo which wrote nothing would fail here instead
    // of passing on old text.
    result = ScriptValue();
    page->OnScriptCall("GetCloudInfo", {}, &result);
    EXPECT_EQ(result.text, c.info);
  }

  const struct {
    const char* name;
    WPARAM command;
  } commands[] = {{"ShowMaximize", os::SC_MAXIMIZE},
                  {"ShowMinimize", os::SC_MINIMIZE},
                  {"ShowRestore", os::SC_RESTORE},
                  {"WndClose", os::SC_CLOSE}};
  for (const auto& c : commands) {
    page->OnScriptCall(c.name, {}, &result);
    os::MSG posted;
    // The functions post their command to the frame. Taking it off the queue keeps the frame from
    // really maximising or closing during the loop, and leaves the next pass to find only its own
    // message.
    ASSERT_TRUE(
        os::PeekMessage(&posted, frame_hwnd_, os::WM_SYSCOMMAND, os::WM_SYSCOMMAND, os::PM_REMOVE))
        << c.name;
    EXPECT_EQ(posted.wParam, c.command) << c.name;
  }

  webengine::KeyEvent key;
  key.windows_key_code = CMyWebBrowserEventHandler::kVkF5;
  EXPECT_TRUE(page->TranslateAccelerator(key));
  key.windows_key_code = 'A';
  EXPECT_FALSE(page->TranslateAccelerator(key));
}

// The hidden frame makes no page (the engine would start its processes with the program):
// its member page is made when the frame first shows, with the address asked for meanwhile.
TEST_F(WebWindowsTest, TheMemberPageIsMadeOnlyOnceItsFrameShows) {
  ASSERT_FALSE(Shown(frame()));
  windowkit::CWebBrowserUI* web = frame()->member_page().member_web();
  ASSERT_NE(web, nullptr);
  // The fragment makes this address unlike any other blank page, so the count over all the
  // engine's browsers below cannot pick up a different window's page.
  const std::string asked = "about:blank#asked-while-hidden";
  web->Navigate(asked);
  // That nothing happens cannot be waited for with a condition, so the queue runs for a fixed time
  // in which a wrongly made page would turn up.
  uitest::PumpFor(300);
  EXPECT_EQ(web->GetBrowser(), nullptr);
  EXPECT_EQ(std::ranges::count_if(Engine().browsers(),
                                  [&](const auto& b) { return b->GetMainFrameUrl() == asked; }),
            0);

  os::SendMessage(frame_hwnd_, kMsgShowMemberPage, 0, 0);
  ASSERT_TRUE(Pump([&] { return web->GetBrowser() != nullptr; }));
  EXPECT_EQ(web->GetBrowser()->GetMainFrameUrl(), asked);
}

// The member page's top band (all but its right 100 pixels) acts as the window's caption.
TEST_F(WebWindowsTest, TheMemberPagesTopBandMaximisesRestoresAndMoves) {
  CMyWebBrowserEventHandler* page = frame()->member_page().page_handler();
  // The page's normal place, which a restore returns to.
  os::SetWindowPos(frame_hwnd_, 0, 0, 0, 1045, 620, os::SWP_NOZORDER);
  os::SendMessage(frame_hwnd_, kMsgShowMemberPage, 0, 0);
  ASSERT_TRUE(os::IsZoomed(frame_hwnd_));
  const int width = frame()->member_page().member_web()->GetRectInWindow().width;
  // Keeps the probe points apart: with a width above 200, x = 10 lies well inside the band and
  // width - 101 is still to the right of it.
  ASSERT_GT(width, 200);
  using Kind = webengine::MouseEventKind;
  // The rows mark the band's edges from both sides: y = 0 and y = 33 are outside while 1 and 32
  // are inside, and x = width - 101 is inside while width - 50 is not.
  const struct {
    Kind kind;
    int x, y;
    bool taken;
  } cases[] = {{Kind::kPress, 10, 0, false},          {Kind::kPress, 10, 33, false},
               {Kind::kPress, width - 50, 10, false}, {Kind::kRelease, width - 101, 32, true},
               {Kind::kPress, 10, 1, true},           {Kind::kDoubleClick, width - 50, 5, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(page->OnMouse(c.kind, c.x, c.y), c.taken) << c.x << "," << c.y;
  }
  // The single call stems from showing the page; none of the probes above, not even the
  // double-click outside the band, may add another.
  EXPECT_TRUE(frame()->member_page().page_calls() == std::vector<std::wstring>{L"clientShowMax"});

  // A double-click in the band restores the maximised window, then maximises it again.
  EXPECT_TRUE(page->OnMouse(Kind::kDoubleClick, 10, 10));
  // The restore is waited for, whereas the maximise after it must have taken effect by the time
  // OnMouse returns.
  ASSERT_TRUE(Pump([&] { return !os::IsZoomed(frame_hwnd_); }));
  EXPECT_TRUE(page->OnMouse(Kind::kDoubleClick, 10, 10));
  EXPECT_TRUE(os::IsZoomed(frame_hwnd_));
  // The list keeps the whole history: the restore adds the second and third calls, the new
  // maximise the last two.
  EXPECT_EQ(frame()->member_page().page_calls(),
            (std::vector<std::wstring>{L"clientShowMax", L"addOverflow", L"clientShowRestore",
                                       L"clientShowMax", L"removeOverflow"}));
}

TEST_F(WebWindowsTest, OnlyAProviderAddressAtTheStartOpensTheModalBindingWindow) {
  CMyWebBrowserEventHandler* page = frame()->member_page().page_handler();
  const std::string qq = "https://qq.example/oauth2.0/authorize?client_id=1";
  // The third address contains a complete provider address in its query, which a search anywhere
  // in the text would wrongly accept.
  const struct {
    std::string url;
    bool cancelled;
  } cases[] = {{qq, true},
               {"https://wx.example/connect/qrconnect?appid=2", true},
               {"https://other.example/?next=" + qq, false},
               {"https://other.example/page", false}};
  for (const auto& c : cases) {
    bool cancel = false;
    page->NewWindow(c.url, &cancel);
    EXPECT_EQ(cancel, c.cancelled) << c.url;
    os::MSG posted;
    const bool opened =
        os::PeekMessage(&posted, frame_hwnd_, kMsgOpenBinding, kMsgOpenBinding, os::PM_NOREMOVE);
    EXPECT_EQ(opened, c.cancelled) << c.url;
    if (!opened) continue;
    // Inside the binding window's modal run: the cover is up, the first window loads two
    // blank pages before its own; a sign-in result closes it.
    struct Seen {
      bool cover = false;
      std::string loaded;
      bool first_load = false;
    };
    auto seen = std::make_shared<Seen>();
    CFrameWnd* owner = frame();
    // The modal run keeps control until the window closes, so the checks are made from a delayed
    // task that posts itself again every 20 ms until the provider's page is in the window.
    std::function<void()> look = [owner, seen, &look, this] {
      CAssocSNSWnd* binding = owner->member_page().binding_window();
      auto browser = binding != nullptr ? binding->web()->GetBrowser() : nullptr;
      if (browser == nullptr || binding->web()->GetUrl().rfind("https://", 0) != 0) {
        PostToUiThreadDelayed(look, 20);
        return;
      }
      seen->cover = owner->FindControl(L"coverlayout")->IsVisible();
      seen->first_load = CAssocSNSWnd::FirstLoadDone();
      seen->loaded = binding->web()->GetUrl();
      // This comes last because it closes the window; everything read from it has to be stored in
      // `seen` before.
      binding->handler()->NavigateComplete(service_.SignInUrl(1, "3001", "Q", ""));
    };
    PostToUiThreadDelayed(look, 20);
    // The window pointer is also null before the window opens, so `loaded` is needed to tell
    // "closed again" from "not opened yet".
    ASSERT_TRUE(Pump(
        [&] { return !seen->loaded.empty() && owner->member_page().binding_window() == nullptr; }));
    EXPECT_TRUE(seen->cover);
    EXPECT_TRUE(seen->first_load);
    EXPECT_EQ(seen->loaded, c.url);
    EXPECT_FALSE(owner->FindControl(L"coverlayout")->IsVisible());
  }
}

TEST_F(WebWindowsTest, TheBindingPageClosingItselfOrFinishingClosesTheWindow) {
  CMyWebBrowserEventHandler* page = frame()->member_page().page_handler();
  // Round 0 ends through the page closing itself, round 1 through the service's finishing page.
  for (int round = 0; round < 2; ++round) {
    bool cancel = false;
    page->NewWindow("https://qq.example/oauth2.0/authorize?x=1", &cancel);
    ASSERT_TRUE(cancel);
    bool saw = false;
    CFrameWnd* owner = frame();
    std::function<void()> look = [owner, &saw, &look, round, this] {
      CAssocSNSWnd* binding = owner->member_page().binding_window();
      if (binding == nullptr) {
        PostToUiThreadDelayed(look, 20);
        return;
      }
      // Set before the call that closes the window, so that the wait below can tell a closed
      // window from one that never opened.
      saw = true;
      if (round == 0) {
        binding->handler()->WindowClosing();
      } else {
        // The finishing page closes the binding window although it carries no sign-in result; the
        // web sign-in window stays open on the same path.
        binding->handler()->NavigateComplete(service_.BaseUrl() + "/web/done");
      }
    };
    PostToUiThreadDelayed(look, 20);
    ASSERT_TRUE(Pump([&] { return saw && owner->member_page().binding_window() == nullptr; }))
        << round;
    // Either way of closing must bring the user back to the home page.
    EXPECT_TRUE(owner->FindControl(L"homepagelayout")->IsVisible());
  }
}

}  // namespace
}  // namespace account::testing
