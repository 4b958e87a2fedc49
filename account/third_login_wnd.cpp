/*
 * Shows a provider's sign-in page in an embedded browser view and passes the finished result to
 * the frame. ShowFor asks the SDK for a page, SetPageAddress loads the address that comes back,
 * and OnAddressChange hands the addresses the view reports to the SDK until one counts as a
 * finished sign-in. The view is made in InitWindow, and ShowFor, SetPageAddress and HideAndReset
 * use it unchecked, so the window must have been created before they are called.
 */
#include "account/third_login_wnd.h"

#include <array>

#include "account/frame_wnd.h"
#include "components/member/netsdk.h"
#include "gui/label.h"

namespace account {

namespace {

constexpr wchar_t kBlankPageW[] = L"about:blank";

}  // namespace

CThirdLoginWnd::CThirdLoginWnd(os::HWND frame, CFrameWnd* owner_frame)
    : CAccountDialog(frame), frame_wnd_(owner_frame) {}

CThirdLoginWnd::~CThirdLoginWnd() = default;

void CThirdLoginWnd::InitWindow() {
  // The browser belongs to the host's engine, which the module neither starts nor stops.
  view_ = std::make_unique<CCefView>(this);
  view_->LoadUrl(kBlankPageW);
}

void CThirdLoginWnd::GetViewRect(CCefView*, os::RECT* rect) {
  os::RECT client{};
  os::GetClientRect(GetHWND(), &client);
  *rect = os::RECT{kSideLine, kBandHeight, client.right - kSideLine, client.bottom};
}

// For a client area of 725 x 426 GetViewRect gives 1, 34, 724, 426, and the view gets 723 and 425
// as its last column and row.
void CThirdLoginWnd::PlaceView() {
  os::RECT rect{};
  GetViewRect(view_.get(), &rect);
  // The view counts right and bottom inclusively.
  view_->SetPos(rect.left, rect.top, rect.right - 1, rect.bottom - 1);
}

void CThirdLoginWnd::ShowFor(Kind kind) {
  kind_ = kind;
  NetSDK_Third_Login(kind == Kind::kWeChat ? THIRD_LOGIN_WECHAT : THIRD_LOGIN_QQ);
  if (auto* title = dynamic_cast<gui::CLabel*>(FindControl(L"title"))) {
    title->SetText(kind == Kind::kWeChat ? L"微信登录" : L"QQ登录");
  }
  os::RECT rect{};
  os::GetWindowRect(GetHWND(), &rect);
  // SWP_NOMOVE makes the call ignore the position, so only the size changes: 456 high for WeChat,
  // 426 for QQ.
  os::SetWindowPos(GetHWND(), 0, rect.left, rect.top, kWidth,
                   kind == Kind::kWeChat ? kWeChatHeight : kHeight,
                   os::SWP_NOMOVE | os::SWP_NOZORDER | os::SWP_NOACTIVATE);
  // A call that leaves the size as it was brings no WM_SIZE, so the view is placed here as well.
  PlaceView();
  ShowFailure(false);
  ShowCentred();
}

void CThirdLoginWnd::SetPageAddress(Kind kind, const std::wstring& address) {
  addresses_.at(kind == Kind::kWeChat ? 1 : 0) = address;
  view_->LoadUrl(address);
}

void CThirdLoginWnd::OnAddressChange(CCefView*, const std::wstring& address) {
  std::array<wchar_t, NETSDK_URL_BUFFER> buffer{};
  const _MSG_BROWSER answer = NetSDK_GetUrl(address.c_str(), buffer.data());
  // With another answer the sign-in is still under way, and the page goes on undisturbed.
  if (answer != MSG_BROWSER_QQ_LOGIN && answer != MSG_BROWSER_WECHAT_LOGIN) return;
  // The result text stays with the frame, which the message names by its key.
  const WPARAM key = frame_wnd_->DepositText(std::wstring(buffer.data()));
  // The text is deposited before the post, so it is there when the frame handles the message. The
  // last parameter is 1 for QQ and 0 for WeChat.
  PostToFrame(kMsgWebSignInResult, key, answer == MSG_BROWSER_QQ_LOGIN ? 1 : 0);
  HideAndReset();
}

void CThirdLoginWnd::HideAndReset() {
  Hide(HideNotice::kTellFrame);
  view_->LoadUrl(kBlankPageW);
}

void CThirdLoginWnd::ShowFailure(bool failed) {
  SetViewVisible(L"welcome", !failed);
  SetViewVisible(L"netfailed", failed);
  // The page window lies over the panes: it steps aside while the failure shows.
  if (const os::HWND page = view_ ? view_->GetHwnd() : 0) {
    // SW_SHOWNA brings the page back without activating it.
    os::ShowWindow(page, failed ? os::SW_HIDE : os::SW_SHOWNA);
  }
}

void CThirdLoginWnd::OnClickNamed(const std::wstring& name, gui::CView* sender) {
  if (name == L"close") {
    HideAndReset();
  } else if (name == L"refresh") {
    // Asks again for the kind the window shows.
    NetSDK_Third_Login(kind_ == Kind::kWeChat ? THIRD_LOGIN_WECHAT : THIRD_LOGIN_QQ);
    ShowFailure(false);
  } else {
    CAccountDialog::OnClickNamed(name, sender);
  }
}

LRESULT CThirdLoginWnd::HandleCustomMessage(UINT msg, WPARAM, LPARAM, bool& handled) {
  switch (msg) {
    case kMsgWebSignInFailed:
      ShowFailure(true);
      return 0;
    case os::WM_SIZE:
      handled = false;
      // WM_SIZE can arrive before InitWindow has made the view.
      if (view_) PlaceView();
      return 0;
    default:
      handled = false;
      return 0;
  }
}

LRESULT CThirdLoginWnd::OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  // Windows uses the low four bits of a system command itself, so they are masked off: 0xF063
  // still counts as SC_CLOSE, 0xF060. Closing only hides the window, which ShowFor can then show
  // again.
  if ((wParam & 0xFFF0) == os::SC_CLOSE) {
    HideAndReset();
    return 0;
  }
  return CAccountDialog::OnSysCommand(msg, wParam, lParam, handled);
}

}  // namespace account
