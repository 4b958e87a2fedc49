// The browser layer over the null engine: the client's rules, the view's creation order and
// sizes, and the window controller's messages and overlay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser_client.h"
#include "browser/browser_controller.h"
#include "browser/cef_view.h"
#include "components/webengine/error_codes.h"
#include "components/webengine/null_engine.h"
#include "gui/gui_app.h"
#include "platform/folders.h"
#include "platform/headless/headless.h"
#include "platform/text_codec.h"
#include "platform/window_backend.h"

namespace {

using webengine::NullBrowser;
using webengine::NullEngine;

// Plays the owner of a view. The view takes its parent window and rectangle from here when a load
// creates the browser, so a test sets parent before its first LoadUrl. Main-page address changes
// come back through OnAddressChange and pile up in the order they were reported.
class RecordingDelegate : public CCefViewDelegate {
 public:
  os::HWND GetWindowHandle(CCefView*) override { return parent; }
  void GetViewRect(CCefView*, os::RECT* rect) override { *rect = rc; }
  void OnAddressChange(CCefView*, const std::wstring& address) override {
    addresses.push_back(address);
  }
  os::HWND parent = 0;
  // Left, top, right and bottom, not a size: the browser's width is 310 - 10 = 300 and its height
  // 220 - 20 = 200.
  os::RECT rc{10, 20, 310, 220};
  std::vector<std::wstring> addresses;
};

class BrowserTest : public ::testing::Test {
 protected:
  // The order matters: the screen and the application exist before a test makes windows, and the
  // engine is set before it is initialized. The pointer is parked at (-1000, -1000), outside the
  // 1920 x 1080 screen, so no window starts out under it.
  void SetUp() override {
    os::SetHeadlessScreen({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
    app_ = std::make_unique<GuiApp>(nullptr, L"test");
    app_->SetResourceFolder(L"/nonexistent/skin", L"KelmTestWindow");
    auto engine = std::make_unique<NullEngine>();
    // The plain pointer is taken before ownership moves to SetEngine. It is good only until
    // TearDown replaces the engine with null.
    engine_ = engine.get();
    webengine::SetEngine(std::move(engine));
    webengine::GetEngine().Initialize({});
    os::headless::MoveTo(-1000, -1000);
  }
  // Shutdown comes first, then the pump, so messages queued by closing browsers are delivered
  // while the engine is still set. Only then are the engine and the application dropped.
  void TearDown() override {
    webengine::GetEngine().Shutdown();
    os::headless::PumpMessages();
    webengine::SetEngine(nullptr);
    app_.reset();
  }

  // A visible top-level window at (100, 100), 600 x 400.
  os::HWND MakeTopLevel() {
    auto window = std::make_shared<gui::CWindow>();
    const os::HWND hwnd =
        window->Create(0, 100, 100, 600, 400, L"host", os::WS_POPUP | os::WS_VISIBLE);
    // The fixture keeps the window object, because the caller gets only a handle and the local
    // pointer ends here.
    windows_.push_back(window);
    return hwnd;
  }

  std::unique_ptr<GuiApp> app_;
  NullEngine* engine_ = nullptr;
  // Holds the test windows until the fixture itself is destroyed, which is after TearDown and
  // after the test's own controllers and views are gone.
  std::vector<std::shared_ptr<gui::CWindow>> windows_;
};

// A view reads files only when it opens a page of the program's own folder; each keeps the
// clipboard for its page.
TEST_F(BrowserTest, OnlyAPageOfTheProgramsFolderMayReadFiles) {
  const std::string dir = os::WideToUtf8(os::ProgramDir());
  // TMPDIR must be set and must lie outside the program's folder, or the case built from this path
  // would not be a foreign page.
  const std::filesystem::path outside =
      std::filesystem::path(std::getenv("TMPDIR")) / "downloaded.html";
  // The decision is on the resolved path and the host, not on the text's beginning. With a program
  // folder /opt/p, "/opt/p/skin/../../page.html" resolves to /opt/page.html and is refused, and so
  // is "/opt/px/page.html". An empty host and "localhost" both mean this computer, while another
  // host is refused even with the right path.
  const struct {
    std::string address;
    bool reads_files;
  } cases[] = {
      {"file://" + dir + "/skin/page.html", true},
      {"file://localhost" + dir + "/skin/page.html", true},
      {"https://a.test/member", false},
      {"about:blank", false},
      {"file://" + outside.string(), false},
      {"file://" + dir + "/../page.html", false},
      {"file://" + dir + "/skin/../../page.html", false},
      {"file://" + dir + "x/page.html", false},  // a neighbour whose name starts alike
      {"file://evil.test" + dir + "/skin/page.html", false},
      {"file:///etc/passwd", false},
  };
  for (const auto& c : cases) {
    RecordingDelegate delegate;
    delegate.parent = MakeTopLevel();
    // Each case needs a new view, since the settings are fixed when a browser is created and the
    // engine reports those of the last one. The delegate is declared first so that it outlives the
    // view that points to it.
    CCefView view(&delegate);
    view.LoadUrl(os::Utf8ToWide(c.address));
    const auto& settings = engine_->last_browser_settings();
    EXPECT_EQ(settings.file_access_from_file_urls, c.reads_files) << c.address;
    EXPECT_EQ(settings.universal_access_from_file_urls, c.reads_files) << c.address;
    EXPECT_TRUE(settings.javascript_access_clipboard) << c.address;
    // Lets the queued creation finish while this case's view and delegate still exist.
    os::headless::PumpMessages();
  }
}

TEST_F(BrowserTest, ViewCreatesTheBrowserOnceAndLaterAsAChildOfTheDelegatesWindow) {
  RecordingDelegate delegate;
  delegate.parent = MakeTopLevel();
  CCefView view(&delegate);
  view.SetPos(0, 0, 10, 10);  // nothing to move yet
  view.LoadUrl(L"http://a.test/first");
  view.LoadUrl(L"http://a.test/second");  // still creating: only remembered
  EXPECT_EQ(view.GetHwnd(), 0u);          // the engine reports the browser through the queue
  // An assertion, not an expectation, because browsers()[0] is read below. One entry after two
  // loads shows that the second did not create another browser.
  ASSERT_EQ(engine_->browsers().size(), 1u);
  const auto& info = engine_->last_window_info();
  EXPECT_EQ(info.style, 0x56010000u);
  EXPECT_EQ(info.parent, delegate.parent);
  EXPECT_EQ((std::vector<int>{info.x, info.y, info.width, info.height}),
            (std::vector<int>{10, 20, 300, 200}));
  const auto& settings = engine_->last_browser_settings();
  EXPECT_TRUE(settings.javascript_access_clipboard);
  EXPECT_FALSE(settings.plugins);
  EXPECT_FALSE(settings.universal_access_from_file_urls || settings.file_access_from_file_urls);

  os::headless::PumpMessages();
  const auto browser = engine_->browsers()[0];
  ASSERT_EQ(view.GetHwnd(), browser->GetWindowHandle());
  EXPECT_EQ(os::GetParent(view.GetHwnd()), delegate.parent);
  // The two calls made before the pump end differently: the browser was created with the first
  // address and loaded only that, while the view's own address is the later one.
  EXPECT_EQ(browser->loads(), (std::vector<std::string>{"http://a.test/first"}));
  EXPECT_EQ(view.GetAddress(), L"http://a.test/second");

  // Once the browser has been reported, LoadUrl goes straight to it and needs no pump.
  view.LoadUrl(L"about:blank");
  EXPECT_EQ(browser->loads().back(), "about:blank");
  // Resize also moves the page to its parent's corner: it stood at (110, 120) on the screen and
  // ends at (100, 100), where the parent is. The window comes out one larger than asked each way,
  // 801 x 601 for 800 x 600.
  view.Resize(800, 600);
  os::RECT rc;
  os::GetWindowRect(view.GetHwnd(), &rc);
  EXPECT_EQ((std::vector<LONG>{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top}),
            (std::vector<LONG>{100, 100, 801, 601}));
}

// With no delegate to ask, the window info keeps zero for the style, parent and rectangle, and
// creation still goes ahead.
TEST_F(BrowserTest, ViewWithoutDelegateCreatesAnUnparentedBrowserWithZeroRectangle) {
  CCefView view(nullptr);
  view.LoadUrl(L"http://a.test/");
  const auto& info = engine_->last_window_info();
  EXPECT_EQ((std::vector<long>{info.style, info.parent, info.x, info.y, info.width, info.height}),
            (std::vector<long>{0, 0, 0, 0, 0, 0}));
}

TEST_F(BrowserTest, OnlyTheMainFrameOfTheMainBrowserChangesTheAddress) {
  RecordingDelegate delegate;
  delegate.parent = MakeTopLevel();
  CCefView view(&delegate);
  view.LoadUrl(L"http://a.test/");
  os::headless::PumpMessages();
  auto main = engine_->browsers()[0];
  auto popup = engine_->OpenPopup(*main, "http://a.test/popup");
  ASSERT_TRUE(popup);
  // The popup, like the main browser, is announced through the queue, so this must run before
  // events are sent in its name.
  os::headless::PumpMessages();
  struct Case {
    NullBrowser* browser;
    bool main_frame;
    const char* url;
  };
  const Case cases[] = {
      {main.get(), true, "http://a.test/one"},
      {main.get(), false, "http://frame.test/"},
      {popup.get(), true, "http://a.test/in-popup"},
      {main.get(), true, "http://a.test/two"},
  };
  // The events go straight to each browser's handler, with no real navigation. The frame's address
  // and the popup's are dropped. The list holds just the two others, so the load above added no
  // address either.
  for (const auto& c : cases) c.browser->handler().OnAddressChange(*c.browser, c.main_frame, c.url);
  EXPECT_EQ(delegate.addresses,
            (std::vector<std::wstring>{L"http://a.test/one", L"http://a.test/two"}));
}

TEST_F(BrowserTest, PopupsJoinTheClientTakeTheFocusAndLeaveOnClose) {
  RecordingDelegate delegate;
  delegate.parent = MakeTopLevel();
  CCefView view(&delegate);
  view.LoadUrl(L"http://a.test/");
  os::headless::PumpMessages();
  auto main = engine_->browsers()[0];
  // The view's client is the handler of its browser. It is fetched this way to reach the popup
  // list, which the handler interface does not offer here.
  auto* client = dynamic_cast<CBrowserClient*>(&main->handler());
  ASSERT_NE(client, nullptr);
  // The count is shared by all clients, so the test compares against this value instead of a fixed
  // number. It already includes the main browser: one more with the popup, one fewer once both are
  // closed.
  const int before = CBrowserClient::GetBrowserCount();
  auto popup = engine_->OpenPopup(*main, "http://a.test/p");
  os::headless::PumpMessages();
  ASSERT_EQ(client->GetPopups().size(), 1u);
  EXPECT_EQ(client->GetPopups()[0].get(), popup.get());
  EXPECT_EQ(os::GetFocus(), popup->GetWindowHandle());
  EXPECT_EQ(CBrowserClient::GetBrowserCount(), before + 1);
  EXPECT_EQ(os::GetWindowLongPtr(popup->GetWindowHandle(), os::GWL_STYLE) & os::WS_CHILD, 0);

  // Titles: the main browser names its parent, a popup its own window.
  main->handler().OnTitleChange(*main, "主页");
  popup->handler().OnTitleChange(*popup, "弹出");
  EXPECT_EQ(os::GetWindowText(delegate.parent), L"主页");
  EXPECT_EQ(os::GetWindowText(popup->GetWindowHandle()), L"弹出");

  // Closing takes effect within the call, so no pump is needed before the checks. The popup leaves
  // the list without touching the main browser; closing the main one then clears both the client's
  // browser and the view's handle.
  popup->CloseBrowser();
  EXPECT_TRUE(client->GetPopups().empty());
  EXPECT_EQ(client->GetBrowser().get(), main.get());
  main->CloseBrowser();
  EXPECT_EQ(client->GetBrowser(), nullptr);
  EXPECT_EQ(view.GetHwnd(), 0u);
  EXPECT_EQ(CBrowserClient::GetBrowserCount(), before - 1);
}

TEST_F(BrowserTest, LoadErrorsShowTheEscapedPageExceptCancelsAndSpotify) {
  struct Case {
    int code;
    const char* url;
    bool main_frame;
    bool shows_page;
  };
  // An error shows the page only if it is in the main frame, is not a cancel, and is not an
  // unknown scheme on a "spotify:" address. The same error code on "foo:bar" does show it.
  const Case cases[] = {
      {webengine::kErrAborted, "http://a.test/", true, false},
      {webengine::kErrUnknownUrlScheme, "spotify:track:1", true, false},
      {webengine::kErrUnknownUrlScheme, "foo:bar", true, true},
      {webengine::kErrConnectionRefused, "http://127.0.0.1:9/", true, true},
      {webengine::kErrNameNotResolved, "http://nohost.test/", true, true},
      {webengine::kErrTimedOut, "http://a.test/", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // A fresh view for each case gives a browser with no shown page, so text left by an earlier
    // case cannot pass for this one's.
    CCefView view(nullptr);
    view.LoadUrl(L"http://a.test/");
    os::headless::PumpMessages();
    auto browser = engine_->browsers().back();
    browser->handler().OnLoadError(*browser, c.main_frame, c.code, "Some text", c.url);
    if (!c.shows_page) {
      EXPECT_EQ(browser->shown_html(), "");
      continue;
    }
    EXPECT_EQ(browser->shown_html(), "<html><body bgcolor=\"white\"><h2>Failed to load URL " +
                                         std::string(c.url) + " with error Some text (" +
                                         std::to_string(c.code) + ").</h2></body></html>");
    // The page is shown under the address that failed, not under the one the view loaded first.
    EXPECT_EQ(browser->GetMainFrameUrl(), c.url);
  }
  // Both the address and the error text are escaped, covering the five characters < > & " and '.
  // These inputs come from outside and would otherwise become markup in the page.
  EXPECT_EQ(CBrowserClient::ErrorPage("http://x/<script>alert(\"1\")</script>&'", "a<b>", -2),
            "<html><body bgcolor=\"white\"><h2>Failed to load URL "
            "http://x/&lt;script&gt;alert(&quot;1&quot;)&lt;/script&gt;&amp;&#39; with error "
            "a&lt;b&gt; (-2).</h2></body></html>");
}

TEST_F(BrowserTest, ClientRulesForQuotaMenusConsoleAuthAndProtocols) {
  // This client is separate from the view's own: its rules are called directly, and the browser
  // serves only as their argument.
  CBrowserClient client;
  CCefView view(nullptr);
  view.LoadUrl(L"http://a.test/");
  os::headless::PumpMessages();
  auto& browser = *engine_->browsers().back();
  EXPECT_TRUE(client.OnQuotaRequest(browser, "http://a.test", 0));
  // The limit is inclusive: 20971520, which is 20 x 1024 x 1024, is granted and one more is
  // refused.
  EXPECT_TRUE(client.OnQuotaRequest(browser, "http://a.test", 20971520));
  EXPECT_FALSE(client.OnQuotaRequest(browser, "http://a.test", 20971521));
  EXPECT_TRUE(client.OnBeforeContextMenu(browser));
  EXPECT_FALSE(client.OnConsoleMessage(browser, "hello"));
  EXPECT_FALSE(client.GetAuthCredentials(browser, "a.test"));
  EXPECT_TRUE(client.OnBeforePopup(browser, "http://a.test/p"));

  std::vector<std::string> opened;
  // The opener belongs to the class, not to this client, and the lambda refers to the local list.
  // It has to be cleared before the test returns, or later tests would call into a list that is
  // gone.
  CBrowserClient::SetExternalOpener([&](const std::string& url) { opened.push_back(url); });
  EXPECT_TRUE(client.OnProtocolExecution(browser, "spotify:track:1"));
  EXPECT_FALSE(client.OnProtocolExecution(browser, "foo:bar"));
  // The scheme must stand at the very start: "spotify:" after another character does not count,
  // and nothing is handed to the opener.
  EXPECT_FALSE(client.OnProtocolExecution(browser, "Xspotify:1"));
  CBrowserClient::SetExternalOpener(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"spotify:track:1"}));

  webengine::HeaderMap headers{{"Accept-Language", "en"}};
  client.OnBeforeResourceLoad(&headers);
  EXPECT_EQ(headers.count("Accept-Language"), 2u);  // appended, the old one stays
  EXPECT_EQ(CBrowserClient::RequestHeaders(),
            (std::vector<std::pair<std::string, std::string>>{
                {"Accept-Language", "zh-CN,zh;q=0.9;q=0.8,en-US;q=0.6,en;q=0.4"}}));
}

TEST_F(BrowserTest, SpaceOutsideTextFieldsRaisesTheAlertOnceAndIsConsumed) {
  using webengine::KeyEventType;
  CBrowserClient client;
  CCefView view(nullptr);
  view.LoadUrl(L"http://a.test/");
  os::headless::PumpMessages();
  auto& browser = *engine_->browsers().back();
  struct Case {
    KeyEventType type;
    int code;
    bool editable;
    bool consumed;
  };
  // The first three rows are one press of the space bar. All three events are consumed, so the
  // page sees no part of the press. With the focus in a text field the same key passes through, as
  // does any other key tried here.
  const Case cases[] = {
      {KeyEventType::kRawKeyDown, 0x20, false, true},
      {KeyEventType::kChar, 0x20, false, true},
      {KeyEventType::kKeyUp, 0x20, false, true},
      {KeyEventType::kRawKeyDown, 0x20, true, false},
      {KeyEventType::kChar, 0x20, true, false},
      {KeyEventType::kRawKeyDown, 'A', false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client.OnPreKeyEvent(browser, {c.type, c.code, c.editable}), c.consumed);
  }
  // Six events, three of them consumed, leave a single script: the alert hangs on one stage of the
  // press, not on each consumed event.
  EXPECT_EQ(browser.scripts(), (std::vector<std::string>{"alert('You pressed the space bar!');"}));
}

TEST_F(BrowserTest, DownloadsGoToDocumentsUnderAPlainFileName) {
  const std::string home = std::getenv("HOME");
  CBrowserClient client;
  CCefView view(nullptr);
  view.LoadUrl(L"http://a.test/");
  os::headless::PumpMessages();
  auto& browser = *engine_->browsers().back();
  struct Case {
    const char* suggested;
    const char* name;
  };
  // Only the last part of the suggested name is kept, so "../../.bashrc" gives ".bashrc". Where no
  // usable name remains, as with ".." or empty text, "download" takes its place.
  const Case cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"..", "download"},
      {"", "download"},
  };
  for (const auto& c : cases) {
    std::string path;
    bool dialog = false;
    client.OnBeforeDownload(browser, c.suggested, &path, &dialog);
    EXPECT_TRUE(dialog);
    const std::filesystem::path p(path);
    EXPECT_EQ(p.filename().string(), c.name) << c.suggested;
    // The target folder must exist by the time the call returns.
    EXPECT_TRUE(std::filesystem::is_directory(p.parent_path())) << path;
  }
  // Progress of an unfinished download leaves the last path empty; only a completed one is
  // remembered.
  client.OnDownloadUpdated(browser, false, "/x/part");
  EXPECT_EQ(client.GetLastDownloadPath(), "");
  client.OnDownloadUpdated(browser, true, "/x/done.pdf");
  EXPECT_EQ(client.GetLastDownloadPath(), "/x/done.pdf");
}

// A browser controller on a child window at (50, 40) of a top-level window, 300 x 200.
class BrowserControllerTest : public BrowserTest {
 protected:
  template <typename Controller>
  std::shared_ptr<gui::CWindow> Attach(Controller* controller) {
    top_ = MakeTopLevel();
    auto window = std::make_shared<gui::CWindow>();
    // The controller is tied to the window before Create, so it is in place for the messages that
    // creation sends. On the screen the window then covers (150, 140) to (450, 340), the base of
    // the coordinates in the tests below.
    controller->SetWindow(window);
    window->Create(top_, 50, 40, 300, 200, L"");
    windows_.push_back(window);
    return window;
  }
  os::HWND top_ = 0;
};

TEST_F(BrowserControllerTest, BrowserFillsTheWindowAndFollowsItsSize) {
  CBrowserController controller;
  Attach(&controller);
  controller.Navigate(L"http://a.test/");
  EXPECT_EQ(engine_->last_window_info().width, 300);
  EXPECT_EQ(engine_->last_window_info().height, 200);
  os::headless::PumpMessages();
  const os::HWND page = controller.GetView().GetHwnd();
  ASSERT_NE(page, 0u);
  // Only the host is resized here; the controller passes the new size on to the page, which gets
  // the same extra unit as in Resize: 500 x 250 becomes 501 x 251.
  os::SetWindowPos(controller.GetHWND(), 0, 0, 0, 500, 250, os::SWP_NOMOVE | os::SWP_NOZORDER);
  os::RECT rc;
  os::GetClientRect(page, &rc);
  EXPECT_EQ((std::vector<LONG>{rc.right, rc.bottom}), (std::vector<LONG>{501, 251}));

  wchar_t url[CBrowserController::kUrlBufferChars];
  // The leading 'x' makes the check meaningful: empty text can only come from GetUrl writing the
  // terminator itself. The buffer has the size the controller asks for.
  url[0] = L'x';
  controller.GetUrl(url);
  EXPECT_EQ(std::wstring(url), L"");
}

TEST_F(BrowserControllerTest, WheelInsideTheWindowFocusesThePageAndIsConsumed) {
  CBrowserController controller;
  Attach(&controller);
  controller.Navigate(L"http://a.test/");
  os::headless::PumpMessages();
  const os::HWND page = controller.GetView().GetHwnd();
  struct Case {
    int x, y;
    bool focuses;
  };
  // The edges do not count as inside. The corner (150, 140) gives no focus and (151, 141) does; x
  // = 449 is still in, while x = 450, the right edge, is out.
  const Case cases[] = {{150, 140, false}, {151, 141, true}, {449, 239, true}, {450, 240, false}};
  for (const auto& c : cases) {
    os::SetFocus(top_);
    os::headless::MoveTo(c.x, c.y);
    // The position in the message is 0, so the controller has to go by the pointer moved above.
    // The answer is 0 in all four cases, and only the focus tells them apart, which is why it is
    // reset to the top-level window each time.
    EXPECT_EQ(os::SendMessage(controller.GetHWND(), os::WM_MOUSEWHEEL, 120 << 16, 0), 0);
    EXPECT_EQ(os::GetFocus() == page, c.focuses) << c.x << "," << c.y;
  }
}

TEST_F(BrowserControllerTest, OverlayFollowsTheHostAndItsCloseRunsTheCallbackOncePerClick) {
  const std::filesystem::path layout = std::filesystem::path(std::getenv("TMPDIR")) / "overlay.xml";
  // The stream is a temporary, so the file is closed and complete at the end of this statement,
  // before CreateOverlay reads it.
  std::ofstream(layout) << R"(<?xml version="1.0" encoding="utf-8"?>
<Window bkcolor="#00000000">
  <View name="close" width="20" height="20" align="right-top" bkcolor="#FFE5484D"/>
</Window>
)";
  CUserBrowserController controller;
  Attach(&controller);
  controller.Navigate(L"http://a.test/");
  os::headless::PumpMessages();
  controller.CreateOverlay(layout.wstring());
  controller.CreateOverlay(layout.wstring());  // once only
  gui::CWindow* overlay = controller.GetOverlay();
  ASSERT_NE(overlay, nullptr);
  const DWORD style = static_cast<DWORD>(os::GetWindowLongPtr(overlay->GetHWND(), os::GWL_STYLE));
  EXPECT_EQ(style, 0x92000000u);
  EXPECT_EQ(os::GetWindowLongPtr(overlay->GetHWND(), os::GWL_EXSTYLE), os::WS_EX_TOOLWINDOW);
  controller.ShowOverlay(true);
  auto rect = [&] {
    os::RECT rc;
    os::GetWindowRect(overlay->GetHWND(), &rc);
    return std::vector<LONG>{rc.left, rc.top, rc.right, rc.bottom};
  };
  // The overlay is placed in screen coordinates: the host's (50, 40) plus the top-level window's
  // (100, 100).
  EXPECT_EQ(rect(), (std::vector<LONG>{150, 140, 450, 340}));

  // The host moves and grows inside its top-level window; then the top-level moves.
  os::SetWindowPos(controller.GetHWND(), 0, 60, 50, 320, 210, os::SWP_NOZORDER);
  // 100 + 60 and 100 + 50 give the corner, and the size 320 x 210 gives 480 and 360. The overlay
  // has followed by the time SetWindowPos returns.
  EXPECT_EQ(rect(), (std::vector<LONG>{160, 150, 480, 360}));
  os::SetWindowPos(top_, 0, 200, 300, 0, 0, os::SWP_NOSIZE | os::SWP_NOZORDER);
  // The host's place inside its parent is unchanged, so this case depends on the controller
  // noticing the top-level window's move: 200 + 60 = 260 and 300 + 50 = 350.
  EXPECT_EQ(rect(), (std::vector<LONG>{260, 350, 580, 560}));

  // Without a callback a click does nothing; with one, each click runs it once.
  // Each click lands a few pixels from the last, so none makes a double click.
  int offset = 0;
  auto click_close = [&] {
    // The offsets run 5, 10, 0, so the clicks land at (572, 358), (567, 363) and (577, 353), all
    // within the 20 x 20 button whose screen area starts at (560, 350).
    offset = (offset + 5) % 15;
    os::headless::Click(580 - 3 - offset, 350 + 3 + offset);
    os::headless::PumpMessages();
    // Both queues are run before the counter is read: first the window messages of the click, then
    // the work posted to the UI queue.
    PumpUiQueue();
  };
  click_close();
  int closes = 0;
  controller.SetCloseCallback([&] { ++closes; });
  click_close();
  EXPECT_EQ(closes, 1);
  click_close();
  EXPECT_EQ(closes, 2);
  // The page can ask for the same close by message. The callback runs within the call, with no
  // pump, and other messages leave the count alone.
  controller.OnPageMessage(L"vip_close");
  EXPECT_EQ(closes, 3);
  controller.OnPageMessage(L"other");
  EXPECT_EQ(closes, 3);
  controller.ShowOverlay(false);
  // The overlay pointer is still used after hiding, so ShowOverlay(false) must hide the window and
  // not destroy it.
  EXPECT_FALSE(os::IsWindowVisible(overlay->GetHWND()));
}

}  // namespace
