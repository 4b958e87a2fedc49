/*
 * Turns the events of the embedded web pages into SDK calls, window commands and messages to the
 * frame. One class serves both the frame's own page and the pages of binding windows, and
 * ServesFramePage tells the two apart where they are treated differently. GetScriptNames decides
 * by origin which pages get the callable functions, and OnScriptCall runs them by name. Two of
 * these calls work as a pair through stored_text_: one keeps a text, a later one returns what the
 * SDK makes of it.
 */
#include "account/web_event_handler.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "account/account_dialog.h"
#include "account/frame_wnd.h"
#include "components/member/netsdk.h"
#include "components/webengine/bridge_protocol.h"
#include "core/app_config.h"
#include "platform/text_codec.h"
#include "platform/window.h"

namespace account {

namespace {

// An integral number within T's range.
template <typename T>
bool AsInteger(const webengine::ScriptValue& value, T* out) {
  // A value that is refused leaves *out untouched. With std::int32_t as T, 2147483647 passes,
  // while 2147483648 and 1.5 do not.
  if (value.type != webengine::ScriptValue::Type::kNumber || !std::isfinite(value.number) ||
      std::trunc(value.number) != value.number ||
      value.number < static_cast<double>(std::numeric_limits<T>::min()) ||
      value.number > static_cast<double>(std::numeric_limits<T>::max())) {
    return false;
  }
  *out = static_cast<T>(value.number);
  return true;
}

std::string Setting(const char* key) {
  return utils::AppConfig::Current()->GetString("account", key, "");
}

}  // namespace

CMyWebBrowserEventHandler::CMyWebBrowserEventHandler(CFrameWnd* frame,
                                                     windowkit::WindowImplBase* owner,
                                                     windowkit::CWebBrowserUI* control)
    : frame_(frame), owner_(owner), control_(control) {}

const std::vector<std::string>& CMyWebBrowserEventHandler::ScriptNames() {
  static const std::vector<std::string> names = {"ShowLoginWndByJs", "GetUserInfo", "ShowMaximize",
                                                 "ShowMinimize",     "ShowRestore", "WndClose",
                                                 "BuyCloudSucc",     "GetCloudInfo"};
  return names;
}

std::string CMyWebBrowserEventHandler::TrustedOrigin() {
  return webengine::OriginOf(utils::AppConfig::Current()->GetString("member", "base_url", ""));
}

bool CMyWebBrowserEventHandler::IsBindingPage(const std::string& url) {
  // Only the start of the address counts: the pattern inside a query opens nothing.
  for (const char* key : {"qq_oauth_prefix", "wechat_connect_prefix"}) {
    const std::string prefix = Setting(key);
    // Any address starts with an empty prefix, so without the first test a blank setting would
    // turn all new windows into binding pages.
    if (!prefix.empty() && url.starts_with(prefix)) return true;
  }
  return false;
}

bool CMyWebBrowserEventHandler::ServesFramePage() const {
  return owner_ == static_cast<windowkit::WindowImplBase*>(frame_);
}

void CMyWebBrowserEventHandler::NavigateComplete(const std::string& url) {
  std::array<wchar_t, NETSDK_URL_BUFFER> buffer{};
  const std::wstring address = os::Utf8ToWide(url);
  switch (NetSDK_GetUrl(address.c_str(), buffer.data())) {
    case MSG_BROWSER_QQ_LOGIN:
    case MSG_BROWSER_WECHAT_LOGIN:
      // A binding window's work is done; the frame's own page stays.
      if (!ServesFramePage()) owner_->Close(kClosedByPage);
      break;
    case MSG_BROWSER_VIP_TEXT:
      // SendMessage returns only after the frame has handled the text, which it finds by the
      // deposited key. The binding notice below is posted instead and does not wait.
      os::SendMessage(frame_->GetHWND(), kMsgVipText, frame_->DepositText(buffer.data()), 0);
      break;
    case MSG_BROWSER_DONE:
      os::PostMessage(frame_->GetHWND(), kMsgBindingDone, 0, 0);
      break;
    default:
      break;
  }
}

void CMyWebBrowserEventHandler::DocumentComplete(const std::string&) {
  // The call waits for the finished document because the page's own scripts must have defined the
  // function first. Binding pages are not expected to have it.
  if (ServesFramePage() && control_ != nullptr) {
    control_->CallPageFunctionWithExternal("SaveCppObject");
  }
}

void CMyWebBrowserEventHandler::NewWindow(const std::string& url, bool* cancel) {
  // For other addresses *cancel keeps the value the caller gave it.
  if (!IsBindingPage(url)) return;
  *cancel = true;
  frame_->member_page().RequestBinding(url);
}

void CMyWebBrowserEventHandler::WindowClosing() {
  // The frame gets the same message as for the MSG_BROWSER_DONE answer, so both ways of ending a
  // page reach it alike.
  os::PostMessage(frame_->GetHWND(), kMsgBindingDone, 0, 0);
}

bool CMyWebBrowserEventHandler::OnMouse(webengine::MouseEventKind kind, int x, int y) {
  if (!ServesFramePage() || control_ == nullptr) return false;
  const int width = control_->GetRectInWindow().width;
  // In a page 1000 pixels wide the band covers x 0 to 899 and y 1 to 32. A press at x 900 returns
  // false and is left to the page.
  if (x < 0 || x >= width - kBandRightGap || y < kBandTop || y >= kBandBottom) return false;
  const os::HWND frame = frame_->GetHWND();
  if (kind == webengine::MouseEventKind::kDoubleClick) {
    // Read before the command is sent: SendMessage changes the window state before it returns, and
    // the page function must be chosen by the old state. A maximised window is restored and the
    // page gets "addOverflow".
    const bool zoomed = os::IsZoomed(frame) != FALSE;
    os::SendMessage(frame, os::WM_SYSCOMMAND, zoomed ? os::SC_RESTORE : os::SC_MAXIMIZE, 0);
    frame_->member_page().CallPageFunction(zoomed ? L"addOverflow" : L"removeOverflow");
  } else {
    // The window follows the pointer from here until the button is released.
    os::SendMessage(frame, os::WM_SYSCOMMAND, kScMoveByCaption, 0);
  }
  return true;
}

bool CMyWebBrowserEventHandler::TranslateAccelerator(const webengine::KeyEvent& key) {
  return key.windows_key_code == kVkF5;
}

std::vector<std::string> CMyWebBrowserEventHandler::GetScriptNames(const std::string& origin) {
  const std::string trusted = TrustedOrigin();
  // Without the test for empty, a missing base_url would match a page whose own origin is empty.
  if (trusted.empty() || origin != trusted) return {};
  return ScriptNames();
}

void CMyWebBrowserEventHandler::PostSysCommand(WPARAM command) const {
  // Posted rather than sent, so a script call returns before the window changes; "WndClose" does
  // not close the frame in the middle of the call. The target is the frame even when a binding
  // window's page calls.
  os::PostMessage(frame_->GetHWND(), os::WM_SYSCOMMAND, command, 0);
}

void CMyWebBrowserEventHandler::BuyCloudSucc(const std::vector<webengine::ScriptValue>& args) {
  std::int64_t used = 0;
  std::int32_t total = 0;
  // Exactly two whole numbers are accepted, the first up to 64 bits wide and the second 32. With
  // anything else the member page keeps its former figures.
  if (args.size() != 2 || !AsInteger(args[0], &used) || !AsInteger(args[1], &total)) return;
  frame_->member_page().SetCloudFigures(used, total);
}

void CMyWebBrowserEventHandler::OnScriptCall(const std::string& name,
                                             const std::vector<webengine::ScriptValue>& args,
                                             webengine::ScriptValue* result) {
  if (name == "ShowLoginWndByJs") {
    // Despite its name this call opens no window: it only keeps the string for a later
    // "GetUserInfo". A wrong count or type leaves the earlier text in place.
    if (args.size() == 1 && args[0].type == webengine::ScriptValue::Type::kString) {
      stored_text_ = os::Utf8ToWide(args[0].text);
    }
  } else if (name == "GetUserInfo") {
    std::array<wchar_t, NETSDK_CRYPTO_BUFFER> buffer{};
    // Until a page has stored a text, the SDK is given an empty string here.
    NetSDK_GetCrypto(buffer.data(), stored_text_.c_str());
    *result = webengine::ScriptValue::String(os::WideToUtf8(buffer.data()));
  } else if (name == "ShowMaximize") {
    PostSysCommand(os::SC_MAXIMIZE);
  } else if (name == "ShowMinimize") {
    PostSysCommand(os::SC_MINIMIZE);
  } else if (name == "ShowRestore") {
    PostSysCommand(os::SC_RESTORE);
  } else if (name == "WndClose") {
    PostSysCommand(os::SC_CLOSE);
  } else if (name == "BuyCloudSucc") {
    BuyCloudSucc(args);
  } else if (name == "GetCloudInfo") {
    *result = webengine::ScriptValue::String(frame_->member_page().CloudInfo());
  }
}

}  // namespace account
