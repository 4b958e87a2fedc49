// The frame window's member page on real WebKitGTK under Xvfb, with a fake member page
// served from the member service's origin: the page calls the module's eight functions
// through "window.external" (wrong argument counts too), the module calls the page's, F5
// does not reload, a page of another origin finds no "window.external", the storage figures
// it reports show on the page, and real double-clicks and a real drag in the page's top band
// maximise, restore and move the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/frame_wnd.h"
#include "account/head_ui.h"
#include "account/web_event_handler.h"
#include "browser/cef_runtime.h"
#include "components/member/netsdk.h"
#include "components/webengine/web_engine.h"
#include "components/windowkit/controls.h"
#include "components/windowkit/web_browser.h"
#include "core/app_config.h"
#include "fakes/fake_http_server.h"
#include "gui/gui_app.h"
#include "gui/label.h"
#include "gui/progress.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "support/test_env.h"
#include "support/ui_pump.h"
#include "support/x_windows.h"
#include "tests/account/account_test_util.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)
#include <X11/keysym.h>

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace account {
namespace {

// Reports go back to the server as requests for "/report/<what>".
constexpr char kMemberPage[] = R"(<!doctype html><html><head><title>member</title>
<style>html,body{margin:0;height:100%;background:#FFF4D6}</style></head><body><script>
function report(what) { new Image().src = '/report/' + what; }
function SaveCppObject(o) { report('SaveCppObject-' + typeof o); }
function clientShowMax() { report('clientShowMax'); }
function clientShowRestore() { report('clientShowRestore'); }
function removeOverflow() { report('removeOverflow'); }
function addOverflow() { report('addOverflow'); }
var e = window.external;
var out = [typeof e];
if (e) {
  var info = e.GetUserInfo();
  out.push('info-' + typeof info + '-' + String(info).length);
  e.ShowLoginWndByJs('t1');
  e.ShowLoginWndByJs('t2', 'extra');
  e.ShowLoginWndByJs();
  out.push('info-' + String(e.GetUserInfo()).length);
  out.push('cloud-' + e.GetCloudInfo());
  e.BuyCloudSucc(7);
  e.BuyCloudSucc(7, 'x');
  e.BuyCloudSucc(7, 8, 9);
  e.BuyCloudSucc(3072, 10240);
  out.push('cloud-' + e.GetCloudInfo());
}
report(out.join('_'));
function maximise() { window.external.ShowMaximize(); }
function restore() { window.external.ShowRestore(); }
function minimise() { window.external.ShowMinimize(); }
function closeWindow() { window.external.WndClose(); }
document.addEventListener('keydown', function(k) { report('key-' + k.key); });
document.addEventListener('dblclick', function() { report('dblclick'); });
</script></body></html>)";

using uitest::PumpUntil;

class AccountWebGtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testenv::DisplayTestsRun()) {
      GTEST_SKIP() << "runs under Xvfb as account_web_xvfb";
    }
    ASSERT_TRUE(os::gtk::Initialize());
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
    app_ = std::make_unique<GuiApp>(nullptr, L"account-web-test");
    // The member service's pages come from this site: its origin is the one trusted.
    testenv::WriteFile(testenv::Root() / "config" / "kelmoria.ini",
                       "[member]\nbase_url=" + site_.BaseUrl() +
                           "\nsession_poll_seconds=0\ncrypto_key=" + std::string(64, 'a') + "\n");
    utils::AppConfig::Reload();
    site_.SetReply("/member-page", {200, "text/html", kMemberPage});
    webengine::SetEngine(
        webengine::CreateWebKitEngine(std::string(std::getenv("KELM_BIN_DIR")) + "/webext"));
    const char* argv[] = {"Kelmoria"};
    ASSERT_EQ(runtime_.Initialize(1, argv), 1);
    windowkit::SetResourcePath(testing::SkinFolder());
    windowkit::RegisterControls();
    CHeadUI::Register();
    frame_ = std::make_unique<CFrameWnd>();
    ASSERT_NE(frame_->CreateFrame(), 0u);
    hwnd_ = frame_->GetHWND();
  }

  void TearDown() override {
    if (!dpy_) return;
    frame_.reset();
    runtime_.Shutdown();
    webengine::SetEngine(nullptr);
    PumpUntil([] { return false; }, 50);
    app_.reset();
    XCloseDisplay(dpy_);
  }

  // The paths the page reported, in order.
  std::vector<std::string> Reports() {
    std::vector<std::string> seen;
    for (const auto& r : site_.Requests()) {
      if (r.path.starts_with("/report/")) seen.push_back(r.path.substr(8));
    }
    return seen;
  }
  bool Reported(const std::string& what) {
    const auto seen = Reports();
    return std::find(seen.begin(), seen.end(), what) != seen.end();
  }
  size_t Count(const std::string& what) {
    const auto seen = Reports();
    return static_cast<size_t>(std::count(seen.begin(), seen.end(), what));
  }
  std::string Joined() {
    std::string all;
    for (const std::string& r : Reports()) all += r + " ";
    return all;
  }
  size_t PageLoads() {
    size_t n = 0;
    for (const auto& r : site_.Requests()) n += r.path == "/member-page" ? 1 : 0;
    return n;
  }

  os::RECT FrameRect() const {
    os::RECT r{};
    os::GetWindowRect(hwnd_, &r);
    return r;
  }
  // A point of the page, from its top-left corner, on the screen.
  os::POINT PagePoint(int x, int y) const {
    const gui::Rect web = frame_->member_page().member_web()->GetRectInWindow();
    const os::RECT r = FrameRect();
    return {r.left + web.x + x, r.top + web.y + y};
  }
  int PageWidth() const { return frame_->member_page().member_web()->GetRectInWindow().width; }

  // Moves the pointer and waits until the window layer has it there.
  void PointAt(os::POINT p) {
    xtest::Motion(dpy_, p.x, p.y);
    ASSERT_TRUE(PumpUntil([&] {
      os::POINT at{};
      os::GetCursorPos(&at);
      return at.x == p.x && at.y == p.y;
    }));
  }

  void ShowPage() {
    os::SetWindowPos(hwnd_, 0, 60, 40, 1045, 620, os::SWP_NOZORDER);
    os::ShowWindow(hwnd_, os::SW_SHOW);
    frame_->member_page().member_web()->Navigate(site_.BaseUrl() + "/member-page");
    ASSERT_TRUE(PumpUntil([&] { return Reported("SaveCppObject-object"); }))
        << "reports: " << Joined();
    ASSERT_TRUE(PumpUntil([&] {
      return xtest::Pixel(dpy_, PagePoint(300, 300).x, PagePoint(300, 300).y) == 0xFFF4D6;
    }));
  }

  fakes::FakeHttpServer site_;
  Display* dpy_ = nullptr;
  std::unique_ptr<GuiApp> app_;
  CCefRuntime runtime_;
  std::unique_ptr<CFrameWnd> frame_;
  os::HWND hwnd_ = 0;
};

// One page for the whole walk: WebKit's web process and its bridge serve one engine.
TEST_F(AccountWebGtkTest, TheMemberPageReachesTheModuleAndItsBandMovesTheWindow) {
  ASSERT_NO_FATAL_FAILURE(ShowPage());
  // Answered at once, wrong argument counts changing nothing; the user's text asked for
  // before any was stored.
  const auto sealed_length = [](const wchar_t* text) {
    std::array<wchar_t, NETSDK_CRYPTO_BUFFER> buffer{};
    NetSDK_GetCrypto(buffer.data(), text);
    const size_t length = std::wcslen(buffer.data());
    EXPECT_GT(length, 0u);
    return std::to_string(length);
  };
  const std::string expected = "object_info-string-" + sealed_length(L"") + "_info-" +
                               sealed_length(L"t1") + "_cloud-0,0_cloud-3072,10240";
  EXPECT_TRUE(PumpUntil([&] { return Reported(expected); })) << Joined() << " against " << expected;
  EXPECT_EQ(frame_->member_page().page_handler()->stored_text(), L"t1");
  EXPECT_EQ(frame_->member_page().CloudInfo(), "3072,10240");
  auto* capacity = dynamic_cast<gui::CLabel*>(frame_->FindControl(L"capacity"));
  ASSERT_NE(capacity, nullptr);
  EXPECT_EQ(capacity->GetText(), L"3G / 10G");
  EXPECT_EQ(dynamic_cast<gui::CProgress*>(frame_->FindControl(L"diskrl"))->GetValue(), 30);
  // On the screen: the bar filled in brand blue over its first 30%, the track after.
  const gui::Rect bar = frame_->FindControl(L"diskrl")->GetRectInWindow();
  const os::RECT frame = FrameRect();
  const int bar_y = frame.top + bar.y + bar.height / 2;
  EXPECT_TRUE(PumpUntil([&] {
    return xtest::Near(xtest::Pixel(dpy_, frame.left + bar.x + bar.width / 10, bar_y), 0x2B6DF8) &&
           xtest::Near(xtest::Pixel(dpy_, frame.left + bar.x + bar.width * 8 / 10, bar_y),
                       0xE3E6EB);
  })) << "the storage bar";
  xtest::TakeScreenshot(dpy_, "account_member_storage");

  // The page drives the window.
  frame_->member_page().member_web()->CallPageFunction("maximise");
  ASSERT_TRUE(PumpUntil([&] { return os::IsZoomed(hwnd_) != FALSE; }));
  EXPECT_TRUE(PumpUntil([&] { return Reported("clientShowMax"); }));
  frame_->member_page().member_web()->CallPageFunction("restore");
  ASSERT_TRUE(PumpUntil([&] { return !os::IsZoomed(hwnd_); }));
  EXPECT_TRUE(PumpUntil([&] { return Reported("clientShowRestore"); }));
  frame_->member_page().member_web()->CallPageFunction("minimise");
  ASSERT_TRUE(PumpUntil([&] { return os::IsIconic(hwnd_) != FALSE; }));
  os::ShowWindow(hwnd_, os::SW_RESTORE);
  frame_->member_page().member_web()->CallPageFunction("closeWindow");
  ASSERT_TRUE(PumpUntil([&] { return !os::IsWindowVisible(hwnd_); }));
  EXPECT_TRUE(os::IsWindow(hwnd_));

  // F5 in the page does not reload it; other keys reach it.
  os::ShowWindow(hwnd_, os::SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] {
    return xtest::Pixel(dpy_, PagePoint(300, 300).x, PagePoint(300, 300).y) == 0xFFF4D6;
  }));
  ASSERT_NO_FATAL_FAILURE(PointAt(PagePoint(300, 300)));
  xtest::Press(dpy_);
  xtest::Key(dpy_, XK_F5);
  xtest::Key(dpy_, XK_x);
  ASSERT_TRUE(PumpUntil([&] { return Reported("key-x"); }));
  EXPECT_FALSE(Reported("key-F5"));
  EXPECT_EQ(PageLoads(), 1u);

  const os::RECT start = FrameRect();

  // A real drag from the band moves the window with the pointer.
  const os::POINT grip = PagePoint(200, 12);
  ASSERT_NO_FATAL_FAILURE(PointAt(grip));
  xtest::Button(dpy_, true);
  for (int step = 1; step <= 4; ++step) {
    xtest::Motion(dpy_, grip.x + 30 * step, grip.y + 20 * step);
    ASSERT_TRUE(PumpUntil([&] { return FrameRect().left == start.left + 30 * step; }))
        << "step " << step << ": the window is at " << FrameRect().left << "," << FrameRect().top;
  }
  xtest::Button(dpy_, false);
  EXPECT_EQ(FrameRect().top, start.top + 80);
  EXPECT_EQ(FrameRect().right - FrameRect().left, start.right - start.left);

  // A double-click in the band maximises, another restores; the page is told each time.
  const size_t max_calls = Count("clientShowMax");
  const size_t restore_calls = Count("clientShowRestore");
  const os::POINT band = PagePoint(200, 12);
  xtest::DoubleClick(dpy_, band.x, band.y);
  ASSERT_TRUE(PumpUntil([&] { return os::IsZoomed(hwnd_) != FALSE; }));
  EXPECT_TRUE(PumpUntil(
      [&] { return Reported("removeOverflow") && Count("clientShowMax") == max_calls + 1; }));
  const os::POINT zoomed_band = PagePoint(200, 12);
  ASSERT_NO_FATAL_FAILURE(PointAt(zoomed_band));
  xtest::DoubleClick(dpy_, zoomed_band.x, zoomed_band.y);
  ASSERT_TRUE(PumpUntil([&] { return !os::IsZoomed(hwnd_); }));
  EXPECT_TRUE(PumpUntil(
      [&] { return Reported("addOverflow") && Count("clientShowRestore") == restore_calls + 1; }));
  EXPECT_FALSE(Reported("dblclick")) << "the band's double-clicks are the window's";

  // 50 pixels from the right edge the band is the page's.
  const os::POINT right = PagePoint(PageWidth() - 50, 12);
  ASSERT_NO_FATAL_FAILURE(PointAt(right));
  xtest::DoubleClick(dpy_, right.x, right.y);
  ASSERT_TRUE(PumpUntil([&] { return Reported("dblclick"); }));
  EXPECT_FALSE(os::IsZoomed(hwnd_));

  // The same server under another name is another origin: no "window.external" there.
  const std::string other = "http://localhost:" + std::to_string(site_.port());
  frame_->member_page().member_web()->Navigate(other + "/member-page");
  EXPECT_TRUE(PumpUntil([&] { return Reported("undefined"); }));
}

}  // namespace
}  // namespace account
