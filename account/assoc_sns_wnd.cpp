/*
 * Runs the binding window's browser: it attaches the page handler, loads the address by timer, and
 * closes on the button or the system command. InitWindow only starts the timer, so the first
 * navigation happens after the window is set up. A process-wide flag sends the first window
 * through a blank page before its own address.
 */
#include "account/assoc_sns_wnd.h"

#include <utility>

#include "account/frame_wnd.h"
#include "components/member/netsdk.h"
#include "core/app_config.h"

namespace account {

namespace {

bool g_first_load_done = false;

constexpr char kBlankPage[] = "about:blank";

}  // namespace

CAssocSNSWnd::CAssocSNSWnd(CFrameWnd* frame, std::string url)
    : frame_(frame), url_(std::move(url)) {}

CAssocSNSWnd::~CAssocSNSWnd() {
  // The handler is a member and dies before the base class does, so the browser must drop its
  // pointer here.
  if (web_ != nullptr) web_->SetWebBrowserEventHandler(nullptr);
}

bool CAssocSNSWnd::FirstLoadDone() { return g_first_load_done; }
void CAssocSNSWnd::ResetFirstLoad() { g_first_load_done = false; }

void CAssocSNSWnd::InitWindow() {
  SetWindowIcon();
  web_ = dynamic_cast<windowkit::CWebBrowserUI*>(FindControl(L"main_web"));
  if (web_ != nullptr) {
    handler_ = std::make_unique<CMyWebBrowserEventHandler>(frame_, this, web_);
    web_->SetWebBrowserEventHandler(handler_.get());
  }
  SetTimer(kLoadTimer, kLoadTimerMs);
}

LRESULT CAssocSNSWnd::OnTimer(UINT, WPARAM wParam, LPARAM, bool& handled) {
  if (wParam != kLoadTimer) {
    handled = false;
    return 0;
  }
  if (web_ == nullptr) {
    KillTimer(kLoadTimer);
  } else if (!g_first_load_done) {
    // The timer is left running on this branch, so the next tick, 30 ms later, finds the flag set
    // and loads the real address.
    web_->Navigate(kBlankPage);
    web_->Navigate(kBlankPage);
    g_first_load_done = true;
  } else {
    web_->Navigate(url_);
    KillTimer(kLoadTimer);
  }
  return 0;
}

void CAssocSNSWnd::OnClickNamed(const std::wstring& name, gui::CView* sender) {
  if (name == L"close") {
    Close(0);
  } else if (name == L"refresh") {
    // Asks again for the kind of the provider the window shows.
    const std::string qq = utils::AppConfig::Current()->GetString("account", "qq_oauth_prefix", "");
    // The empty test matters: any address starts with an empty prefix, so without the setting
    // every window would count as QQ. As written, an unset prefix means WeChat.
    NetSDK_Third_Login(!qq.empty() && url_.starts_with(qq) ? THIRD_LOGIN_QQ : THIRD_LOGIN_WECHAT);
    SetViewVisible(L"welcome", true);
    SetViewVisible(L"netfailed", false);
  } else {
    WindowImplBase::OnClickNamed(name, sender);
  }
}

LRESULT CAssocSNSWnd::OnSysCommand(UINT, WPARAM wParam, LPARAM, bool& handled) {
  switch (wParam & 0xFFF0) {
    case os::SC_CLOSE:
      Close(0);
      return 0;
    case os::SC_MAXIMIZE:
      return 0;
    default:
      handled = false;
      return 0;
  }
}

}  // namespace account
