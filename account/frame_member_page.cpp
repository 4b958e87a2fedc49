// The frame window's member page: the displays of the signed-in member, the page's requests,
// clicks and window commands, and the user card that opens over the head picture.
#include <algorithm>
#include <array>
#include <cwctype>
#include <string>

#include "account/assoc_sns_wnd.h"
#include "account/frame_wnd.h"
#include "account/head_ui.h"
#include "components/member/netsdk.h"
#include "components/windowkit/controls.h"
#include "core/app_config.h"
#include "gui/image_view.h"
#include "gui/label.h"
#include "gui/progress.h"
#include "gui/xml_attributes.h"
#include "platform/clipboard.h"
#include "platform/text_codec.h"

namespace account {

namespace {

// The names of the user card and of the page region under it.
constexpr std::array<std::wstring_view, 6> kCardParts{L"vuserinfo", L"hoverrgn", L"uifname",
                                                      L"lgnout",    L"utxt",     L"uifbtn"};

bool IsCardPart(std::wstring_view name) {
  return std::find(kCardParts.begin(), kCardParts.end(), name) != kCardParts.end();
}

// The card's balance line. A balance nobody told the module yet leaves the line empty: "0"
// would tell a paying member that nothing is left, and no figure at all reads as a fault.
std::wstring BalanceLine(const std::wstring& balance) {
  return balance.empty() ? std::wstring() : L"在线转换余额：" + balance + L"元";
}

// Plain ASCII digits only: "1234567" passes, "123-4567" has eight characters and fails, and
// full-width digits are refused as well.
bool IsSevenDigits(const std::wstring& text) {
  return text.size() == 7 &&
         std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

}  // namespace

// The name is recorded before the browser is looked at, so page_calls_ also holds calls made while
// there was no browser to run them.
void CFrameWnd::CallPageFunction(const std::wstring& name) {
  page_calls_.push_back(name);
  if (member_web_ != nullptr) member_web_->CallPageFunction(os::WideToUtf8(name));
}

void CFrameWnd::SetCloudFigures(std::int64_t used, std::int32_t total) {
  cloud_used_ = used;
  cloud_total_ = total;
  ShowCloudFigures();
}

// The total chooses the unit first: the used figure is shown in G only when both figures reach
// kMbPerGb. A used figure of 0 against a total of twice kMbPerGb reads "0M / 2G". The division
// drops any fraction, so one and a half times kMbPerGb reads "1G".
std::wstring CFrameWnd::CapacityText(std::int64_t used, std::int32_t total) {
  // Figures in megabytes; a negative one means nothing and reads as none.
  const std::int64_t used_mb = std::max<std::int64_t>(used, 0);
  const std::int64_t total_mb = std::max<std::int32_t>(total, 0);
  auto shown = [](std::int64_t mb, bool in_gb) {
    return std::to_wstring(in_gb ? mb / kMbPerGb : mb) + (in_gb ? L"G" : L"M");
  };
  const bool total_in_gb = total_mb >= kMbPerGb;
  const bool used_in_gb = total_in_gb && used_mb >= kMbPerGb;
  return shown(used_mb, used_in_gb) + L" / " + shown(total_mb, total_in_gb);
}

// Whole percent, rounded down: 1 of 3 gives 33 and 1 of 200 gives 0. The tests before the division
// keep the result within 0 to 100 and rule out a zero divisor; they also bound used by a 32-bit
// total, so used * 100 cannot overflow.
int CFrameWnd::CapacityPercent(std::int64_t used, std::int32_t total) {
  if (total <= 0 || used <= 0) return 0;
  if (used >= total) return 100;
  return static_cast<int>(used * 100 / total);
}

void CFrameWnd::ShowCloudFigures() {
  if (auto* label = dynamic_cast<gui::CLabel*>(FindControl(L"capacity"))) {
    label->SetText(CapacityText(cloud_used_, cloud_total_));
  }
  if (auto* bar = dynamic_cast<gui::CProgress*>(FindControl(L"diskrl"))) {
    bar->SetMaxValue(100);
    bar->SetValue(CapacityPercent(cloud_used_, cloud_total_));
  }
}

// The raw figures as "used,total", without the clamping of the displayed text: 512 and 2048 give
// "512,2048".
std::string CFrameWnd::CloudInfo() const {
  return std::to_string(cloud_used_) + "," + std::to_string(cloud_total_);
}

// Collapses repeated requests into one window: the flag covers the time between posting and
// handling, binding_wnd_ the time the window is open. Posting lets the caller return before the
// modal window starts, and the address travels as a deposit because a message carries only
// numbers.
void CFrameWnd::RequestBinding(const std::string& url) {
  if (binding_wnd_ != nullptr || binding_requested_) return;
  binding_requested_ = true;
  os::PostMessage(GetHWND(), kMsgOpenBinding, DepositText(os::Utf8ToWide(url)), 0);
}

void CFrameWnd::OpenBindingWindow(WPARAM key) {
  std::wstring url;
  // An unknown or already used key ends here and leaves binding_requested_ as it was, so a request
  // still on its way is not disturbed.
  if (!TakeText(key, url)) return;
  binding_requested_ = false;
  if (binding_wnd_ != nullptr) return;
  SetViewVisible(L"coverlayout", true);
  auto window = std::make_unique<CAssocSNSWnd>(this, os::WideToUtf8(url));
  if (window->Create(GetHWND(), L"AssocSNS", os::WS_POPUP | os::WS_CLIPCHILDREN, 0, 0, 0,
                     CAssocSNSWnd::kWidth, CAssocSNSWnd::kHeight) != 0) {
    window->CenterWindow();
    binding_wnd_ = window.get();
    // ShowModal returns when the window closes. Until then the frame's messages are still served,
    // which is how kMsgBindingDone can reach binding_wnd_. The pointer is cleared before the local
    // owner destroys the window.
    window->ShowModal();
    binding_wnd_ = nullptr;
  }
  SetViewVisible(L"coverlayout", false);
}

void CFrameWnd::ShowSignedIn() {
  // Without a picture address the picture already shown stays.
  if (auto* head = dynamic_cast<CHeadUI*>(FindControl(L"headpic"));
      head != nullptr && !record_.headImage.empty()) {
    gui::ScopedImageFolder images(windowkit::GetResourcePath());
    head->SetAttribute(L"bkimage", record_.headImage);
  }
  if (auto* name = dynamic_cast<gui::CLabel*>(FindControl(L"usernm"))) {
    name->SetText(record_.nickname);
    name->SetTooltip(record_.nickname);
  }
  SetViewVisible(L"lgnsucc", true);
  SetViewVisible(L"btnlgn", false);
  ShowVipBadge();
}

void CFrameWnd::ShowSignedOut() {
  SetViewVisible(L"lgnsucc", false);
  SetViewVisible(L"buff", false);
  SetViewVisible(L"btnlgn", true);
}

// A member without the VIP flag gets a badge too, with another picture. The balance line of the
// user card is refreshed here as well, if the card exists.
void CFrameWnd::ShowVipBadge() {
  if (auto* badge = dynamic_cast<gui::CImageView*>(FindControl(L"buff"))) {
    badge->SetImageFile(
        windowkit::GetResourcePath() + (record_.vipFlag ? L"vbuff.png" : L"nvbuff.png"), 0);
    badge->SetVisible(true);
  }
  if (user_card_) user_card_->SetBalanceText(BalanceLine(record_.balanceText));
}

// Answers true when the message was a page request, with its reply in result; false leaves the
// message to the caller.
bool CFrameWnd::HandlePageRequest(UINT msg, WPARAM wParam, LRESULT& result) {
  result = 0;
  switch (msg) {
    case kMsgShowMemberPage:
      // Sent as a system command so that OnSysCommand also switches the buttons and tells the
      // page.
      os::SendMessage(GetHWND(), os::WM_SYSCOMMAND, os::SC_MAXIMIZE, 0);
      return true;
    case kMsgForgetMember:
      record_.userId.clear();
      record_.nickname.clear();
      record_.email.clear();
      ShowSignedOut();
      return true;
    case kMsgShowMemberHome:
      result = ShowMemberHome();
      return true;
    case kMsgShowUserHome:
      ShowPage(L"userhome");
      return true;
    case kMsgOpenBinding:
      OpenBindingWindow(wParam);
      return true;
    case kMsgBindingDone:
      // This runs inside the binding window's modal loop; closing the window lets
      // OpenBindingWindow go on once the handler has returned.
      if (binding_wnd_ != nullptr) binding_wnd_->Close(0);
      ShowPage(L"homepagelayout");
      SelectHome();
      return true;
    case kMsgUserCardButton:
      NetSDK_Pay(L"");
      SelectHome();
      SetViewVisible(L"sysbtnlayout", false);
      return true;
    default:
      return false;
  }
}

// Replies 1 when the page was brought up, and 0 when the record lacks an id or a nickname, so the
// sender can tell the two apart.
LRESULT CFrameWnd::ShowMemberHome() {
  if (record_.userId.empty() || record_.nickname.empty()) return 0;
  if (os::IsIconic(GetHWND())) os::ShowWindow(GetHWND(), os::SW_RESTORE);
  ShowPage(L"homepagelayout");
  os::SetWindowPos(GetHWND(), os::HWND_TOP, 0, 0, 0, 0, os::SWP_NOMOVE | os::SWP_NOSIZE);
  return 1;
}

// Shows one of the three pages and hides the others; a name outside the list would hide them all.
void CFrameWnd::ShowPage(const wchar_t* shown) {
  for (const wchar_t* page : {L"homepagelayout", L"mydoclayout", L"userhome"}) {
    SetViewVisible(page, std::wstring_view(page) == shown);
  }
}

void CFrameWnd::SelectHome() {
  if (auto* home = dynamic_cast<gui::CCheckBox*>(FindControl(L"home"))) home->SetSelected(true);
}

void CFrameWnd::ShowMaxButton(bool max_shown) {
  SetViewVisible(L"maxbtn", max_shown);
  SetViewVisible(L"restorebtn", !max_shown);
}

LRESULT CFrameWnd::OnSysCommand(UINT, WPARAM wParam, LPARAM, bool& handled) {
  if (wParam == kScRestoreByCaption || (wParam & 0xFFF0) == os::SC_RESTORE) {
    // The restore waits a moment (a one-shot timer, the loop keeps running).
    SetTimer(kRestoreTimer, kRestoreWaitMs);
    return 0;
  }
  switch (wParam & 0xFFF0) {
    case os::SC_MINIMIZE:
      os::ShowWindow(GetHWND(), os::SW_MINIMIZE);
      return 0;
    case os::SC_CLOSE:
      // The frame serves the module for as long as it lives: its page is only put away.
      os::ShowWindow(GetHWND(), os::SW_HIDE);
      return 0;
    case os::SC_MAXIMIZE:
      ShowMaxButton(false);
      CallPageFunction(L"clientShowMax");
      os::ShowWindow(GetHWND(), os::SW_MAXIMIZE);
      return 0;
    default:
      handled = false;
      return 0;
  }
}

void CFrameWnd::RestoreNow() {
  // Window timers repeat, so killing it here is what makes the wait happen once.
  KillTimer(kRestoreTimer);
  os::ShowWindow(GetHWND(), os::SW_RESTORE);
  ShowMaxButton(true);
  CallPageFunction(L"clientShowRestore");
}

// Title-bar buttons send system commands rather than act themselves, so a click and the window's
// own command take the same path; restorebtn thus also goes through the short wait. A name not
// listed goes to the base class.
void CFrameWnd::OnClickNamed(const std::wstring& name, gui::CView* sender) {
  const os::HWND hwnd = GetHWND();
  if (name == L"closebtn") {
    os::SendMessage(hwnd, os::WM_SYSCOMMAND, os::SC_CLOSE, 0);
  } else if (name == L"minbtn") {
    os::SendMessage(hwnd, os::WM_SYSCOMMAND, os::SC_MINIMIZE, 0);
  } else if (name == L"maxbtn" || name == L"maxbtn1") {
    os::SendMessage(hwnd, os::WM_SYSCOMMAND, os::SC_MAXIMIZE, 0);
  } else if (name == L"restorebtn" || name == L"restorebtn1" || name == L"restorebtn2" ||
             name == L"restorebtn3") {
    os::SendMessage(hwnd, os::WM_SYSCOMMAND, os::SC_RESTORE, 0);
  } else if (name == L"btnlgn") {
    ShowLoginWindow();
  } else if (name == L"headpic") {
    SelectHome();
    SetViewVisible(L"sysbtnlayout", false);
  } else if (name == L"lgnout") {
    if (!record_.userId.empty()) NetSDK_Signout(record_.userId.c_str());
  } else if (name == L"uifbtn") {
    NetSDK_Pay(L"");
    ShowPage(L"userhome");
    SetViewVisible(L"vuserinfo", false);
    SelectHome();
  } else if (name == L"myqq") {
    CopySupportNumber();
  } else {
    WindowImplBase::OnClickNamed(name, sender);
  }
}

void CFrameWnd::CopySupportNumber() const {
  const std::wstring number =
      os::Utf8ToWide(utils::AppConfig::Current()->GetString("account", "support_number", ""));
  // Only the shipped form is copied: seven digits, nothing a setting could smuggle in.
  if (IsSevenDigits(number)) os::SetClipboardText(number);
}

void CFrameWnd::RefreshCard() {
  user_card_->SetUserName(record_.nickname);
  user_card_->SetButtonImage(record_.vipFlag ? L"renewbtn.png" : L"buyvip.png");
}

// Decides from the cursor position what becomes of the user card. Over headpic it is filled,
// placed and shown; over one of the card parts it stays as it is; over any other named control it
// is hidden; over nothing it is hidden unless it still reports being hovered.
void CFrameWnd::UpdateHoverCard() {
  ++hover_rounds_;
  if (!user_card_ || user_card_->GetHWND() == 0) return;
  const os::HWND card = user_card_->GetHWND();
  const bool card_shown = os::IsWindowVisible(card) != FALSE;
  os::POINT cursor{};
  os::GetCursorPos(&cursor);
  os::RECT card_rect{};
  // The rectangle test leaves out right and bottom: with left 100 and right 300, x 299 is inside
  // and 300 is not. A hidden card does not count, though its rectangle still exists.
  const bool over_card = card_shown && (user_card_->IsHovered() ||
                                        (os::GetWindowRect(card, &card_rect) &&
                                         cursor.x >= card_rect.left && cursor.x < card_rect.right &&
                                         cursor.y >= card_rect.top && cursor.y < card_rect.bottom));
  // The card stands over the page's hover region: over the card is over that region.
  std::wstring name = over_card ? L"hoverrgn" : L"";
  // A control without a name leaves name empty and so counts as nothing under the cursor.
  if (name.empty() && os::IsWindowVisible(GetHWND())) {
    os::POINT point = cursor;
    os::ScreenToClient(GetHWND(), &point);
    if (gui::CView* view = FindControl(point)) name = view->GetName();
  }
  if (name.empty()) {
    SetViewVisible(L"vuserinfo", false);
    if (card_shown && !user_card_->IsHovered()) user_card_->ShowWindow(false);
  } else if (name == L"headpic") {
    RefreshCard();
    SetViewVisible(L"buff", true);
    user_card_->SetBalanceText(BalanceLine(record_.balanceText));
    os::RECT frame{};
    os::GetWindowRect(GetHWND(), &frame);
    // Screen coordinates, taken from the frame's present place so that the card follows a moved
    // window. SWP_NOZORDER makes the 0 in the order argument meaningless.
    os::SetWindowPos(card, 0, frame.left + kCardLeft, frame.top + kCardTop, kCardWidth, kCardHeight,
                     os::SWP_NOZORDER);
    user_card_->ShowWindow(true, true);
    user_card_->EnableSignout();
  } else if (IsCardPart(name)) {
    // Only the page region is shown here, not the card: moving off the picture keeps a visible
    // card open but does not open a hidden one.
    RefreshCard();
    SetViewVisible(L"vuserinfo", true);
  } else {
    SetViewVisible(L"vuserinfo", false);
    if (card_shown) user_card_->ShowWindow(false);
  }
}

}  // namespace account
