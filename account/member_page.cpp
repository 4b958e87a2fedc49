/*
 * Runs the member page through the frame's named controls: the web view, the cloud figures, the
 * signed-in and signed-out views, the binding dialog and the user card that follows the pointer.
 * Init must come after the frame has its window and layout, because it looks controls up by name
 * and makes the card under the frame's handle. HandlePageRequest, OnTimer and OnClickNamed return
 * false for what they leave to others. The member's data is read from the frame's record when
 * needed, while the cloud figures are kept here. Controls missing from the layout are skipped.
 */
#include "account/member_page.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <string>

#include "account/assoc_sns_wnd.h"
#include "account/frame_wnd.h"
#include "account/head_ui.h"
#include "account/web_event_handler.h"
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

// Only the plain digits 0 to 9 count: "1234567" passes, "123-4567" fails on its length.
bool IsSevenDigits(const std::wstring& text) {
  return text.size() == 7 &&
         std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

}  // namespace

CMemberPage::CMemberPage(CFrameWnd& frame) : frame_(frame) {}

// The web view is the frame's control but its handler belongs to this object, so the handler is
// taken off before it is destroyed; otherwise the view would keep a dangling pointer.
CMemberPage::~CMemberPage() {
  if (member_web_ != nullptr) member_web_->SetWebBrowserEventHandler(nullptr);
}

void CMemberPage::Init() {
  member_web_ = dynamic_cast<windowkit::CWebBrowserUI*>(frame_.FindControl(L"user_web"));
  if (member_web_ != nullptr) {
    page_handler_ = std::make_unique<CMyWebBrowserEventHandler>(&frame_, &frame_, member_web_);
    // The handler is in place before the first navigation, so it is there for that page's events
    // too.
    member_web_->SetWebBrowserEventHandler(page_handler_.get());
    member_web_->SetScrollBars(false);
    member_web_->Navigate("about:blank");
  }
  // Fills the labels with the figures held so far, including any that SetCloudFigures received
  // before the controls could be found.
  ShowCloudFigures();
  user_card_ = std::make_unique<CShowUserInfoWnd>(frame_.GetHWND());
  // Created with no size; UpdateHoverCard gives the card its place and size when the pointer
  // reaches the head picture.
  user_card_->Create(frame_.GetHWND(), L"ShowUserinfo", os::WS_POPUP, 0, 0, 0, 0, 0);
}

bool CMemberPage::OnTimer(WPARAM id) {
  if (id == kHoverTimer) {
    UpdateHoverCard();
  } else if (id == kRestoreTimer) {
    RestoreNow();
  } else {
    return false;
  }
  return true;
}

void CMemberPage::CallPageFunction(const std::wstring& name) {
  // The name is recorded even when there is no web view to call.
  page_calls_.push_back(name);
  if (member_web_ != nullptr) member_web_->CallPageFunction(os::WideToUtf8(name));
}

void CMemberPage::SetCloudFigures(std::int64_t used, std::int32_t total) {
  cloud_used_ = used;
  cloud_total_ = total;
  ShowCloudFigures();
}

// The total picks the unit: below kMbPerGb both figures stay in M, however large the used one is.
// From there on, each figure that reaches kMbPerGb is shown in G, rounded down. With used at one
// and a half times kMbPerGb and total at ten times, the text is "1G / 10G".
std::wstring CMemberPage::CapacityText(std::int64_t used, std::int32_t total) {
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

// Rounds down, so 100 appears only when the space is full: 299 of 300 gives 99, and 1 of 300 gives
// 0. The first test also keeps a zero total out of the division, and the second bounds used by a
// 32-bit total, so used * 100 cannot overflow.
int CMemberPage::CapacityPercent(std::int64_t used, std::int32_t total) {
  if (total <= 0 || used <= 0) return 0;
  if (used >= total) return 100;
  return static_cast<int>(used * 100 / total);
}

void CMemberPage::ShowCloudFigures() {
  if (auto* label = dynamic_cast<gui::CLabel*>(frame_.FindControl(L"capacity"))) {
    label->SetText(CapacityText(cloud_used_, cloud_total_));
  }
  if (auto* bar = dynamic_cast<gui::CProgress*>(frame_.FindControl(L"diskrl"))) {
    bar->SetMaxValue(100);
    bar->SetValue(CapacityPercent(cloud_used_, cloud_total_));
  }
}

// The raw figures as "used,total" in megabytes, such as "512,2048". Unlike CapacityText, negative
// values are not raised to 0.
std::string CMemberPage::CloudInfo() const {
  return std::to_string(cloud_used_) + "," + std::to_string(cloud_total_);
}

// Posts the request instead of opening the dialog here, so the caller returns before the modal
// loop starts. The flag covers the time until the message is handled and binding_wnd_ the time the
// dialog is open; a request made during either is dropped.
void CMemberPage::RequestBinding(const std::string& url) {
  if (binding_wnd_ != nullptr || binding_requested_) return;
  binding_requested_ = true;
  os::PostMessage(frame_.GetHWND(), kMsgOpenBinding, frame_.DepositText(os::Utf8ToWide(url)), 0);
}

void CMemberPage::OpenBindingWindow(WPARAM key) {
  std::wstring url;
  // An unknown key returns before the flag is cleared, so a genuine request still in the queue
  // keeps its hold.
  if (!frame_.TakeText(key, url)) return;
  binding_requested_ = false;
  if (binding_wnd_ != nullptr) return;
  frame_.SetViewVisible(L"coverlayout", true);
  auto window = std::make_unique<CAssocSNSWnd>(&frame_, os::WideToUtf8(url));
  if (window->Create(frame_.GetHWND(), L"AssocSNS", os::WS_POPUP | os::WS_CLIPCHILDREN, 0, 0, 0,
                     CAssocSNSWnd::kWidth, CAssocSNSWnd::kHeight) != 0) {
    window->CenterWindow();
    // binding_wnd_ only borrows the window, which the local pointer owns. It is set for the length
    // of the modal loop so that kMsgBindingDone can close the dialog, and cleared before the
    // window is destroyed.
    binding_wnd_ = window.get();
    window->ShowModal();
    binding_wnd_ = nullptr;
  }
  // Reached whether or not the window could be made, so the cover never stays over the page.
  frame_.SetViewVisible(L"coverlayout", false);
}

void CMemberPage::ShowSignedIn() {
  if (auto* head = dynamic_cast<CHeadUI*>(frame_.FindControl(L"headpic"));
      head != nullptr && !frame_.record().headImage.empty()) {
    // The folder is set before the attribute because CHeadUI resolves the path inside
    // SetAttribute, not at paint.
    gui::ScopedImageFolder images(windowkit::GetResourcePath());
    head->SetAttribute(L"bkimage", frame_.record().headImage);
  }
  if (auto* name = dynamic_cast<gui::CLabel*>(frame_.FindControl(L"usernm"))) {
    name->SetText(frame_.record().nickname);
    name->SetTooltip(frame_.record().nickname);
  }
  frame_.SetViewVisible(L"lgnsucc", true);
  frame_.SetViewVisible(L"btnlgn", false);
  ShowVipBadge();
}

void CMemberPage::ShowSignedOut() {
  frame_.SetViewVisible(L"lgnsucc", false);
  frame_.SetViewVisible(L"buff", false);
  frame_.SetViewVisible(L"btnlgn", true);
}

// Members with and without VIP both get a badge, with a different picture for each. The card's
// balance line is refreshed even when the layout has no badge.
void CMemberPage::ShowVipBadge() {
  if (auto* badge = dynamic_cast<gui::CImageView*>(frame_.FindControl(L"buff"))) {
    badge->SetImageFile(
        windowkit::GetResourcePath() + (frame_.record().vipFlag ? L"vbuff.png" : L"nvbuff.png"), 0);
    badge->SetVisible(true);
  }
  if (user_card_) user_card_->SetBalanceText(BalanceLine(frame_.record().balanceText));
}

bool CMemberPage::HandlePageRequest(UINT msg, WPARAM wParam, LRESULT& result) {
  result = 0;
  switch (msg) {
    case os::WM_SHOWWINDOW:
      // Returning false lets the message go on to its usual handling; the page only needs to know
      // whether the frame is being shown.
      FollowHover(wParam != FALSE);
      return false;
    case kMsgShowMemberPage:
      // Goes through the system command, not straight to ShowWindow, so that OnSysCommand can also
      // swap the caption buttons and tell the page.
      os::SendMessage(frame_.GetHWND(), os::WM_SYSCOMMAND, os::SC_MAXIMIZE, 0);
      return true;
    case kMsgForgetMember:
      frame_.ForgetMember();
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
      // Null when the message comes with no dialog open; the page then just returns to its home
      // view.
      if (binding_wnd_ != nullptr) binding_wnd_->Close(0);
      ShowPage(L"homepagelayout");
      SelectHome();
      return true;
    case kMsgUserCardButton:
      NetSDK_Pay(L"");
      SelectHome();
      frame_.SetViewVisible(L"sysbtnlayout", false);
      return true;
    default:
      return false;
  }
}

// Returns 1 when the home page was brought up and 0 when no member is known, which takes both an
// id and a nickname. A minimised frame is restored first, then raised without being moved or
// resized.
LRESULT CMemberPage::ShowMemberHome() {
  if (frame_.record().userId.empty() || frame_.record().nickname.empty()) return 0;
  if (os::IsIconic(frame_.GetHWND())) os::ShowWindow(frame_.GetHWND(), os::SW_RESTORE);
  ShowPage(L"homepagelayout");
  os::SetWindowPos(frame_.GetHWND(), os::HWND_TOP, 0, 0, 0, 0, os::SWP_NOMOVE | os::SWP_NOSIZE);
  return 1;
}

// Shows one of the three pages and hides the other two; a name outside the list hides them all.
void CMemberPage::ShowPage(const wchar_t* shown) {
  for (const wchar_t* page : {L"homepagelayout", L"mydoclayout", L"userhome"}) {
    frame_.SetViewVisible(page, std::wstring_view(page) == shown);
  }
}

void CMemberPage::SelectHome() {
  if (auto* home = dynamic_cast<gui::CCheckBox*>(frame_.FindControl(L"home")))
    home->SetSelected(true);
}

void CMemberPage::ShowMaxButton(bool max_shown) {
  frame_.SetViewVisible(L"maxbtn", max_shown);
  frame_.SetViewVisible(L"restorebtn", !max_shown);
}

LRESULT CMemberPage::OnSysCommand(WPARAM wParam, bool& handled) {
  // kScRestoreByCaption is compared in full, before the mask removes the low bits. Both forms of
  // restore only start the timer, and RestoreNow does the work.
  if (wParam == kScRestoreByCaption || (wParam & 0xFFF0) == os::SC_RESTORE) {
    // The restore waits a moment (a one-shot timer, the loop keeps running).
    frame_.SetTimer(kRestoreTimer, kRestoreWaitMs);
    return 0;
  }
  // The system uses the low four bits of the command for itself, so they are masked off: 0xF032
  // becomes 0xF030, SC_MAXIMIZE. Only the default case clears handled, passing the command on.
  switch (wParam & 0xFFF0) {
    case os::SC_MINIMIZE:
      os::ShowWindow(frame_.GetHWND(), os::SW_MINIMIZE);
      return 0;
    case os::SC_CLOSE:
      // The frame serves the module for as long as it lives: its page is only put away.
      os::ShowWindow(frame_.GetHWND(), os::SW_HIDE);
      return 0;
    case os::SC_MAXIMIZE:
      ShowMaxButton(false);
      CallPageFunction(L"clientShowMax");
      os::ShowWindow(frame_.GetHWND(), os::SW_MAXIMIZE);
      return 0;
    default:
      handled = false;
      return 0;
  }
}

void CMemberPage::RestoreNow() {
  // A window timer repeats until it is killed, so this is what makes the restore happen once.
  frame_.KillTimer(kRestoreTimer);
  os::ShowWindow(frame_.GetHWND(), os::SW_RESTORE);
  ShowMaxButton(true);
  CallPageFunction(L"clientShowRestore");
}

bool CMemberPage::OnClickNamed(const std::wstring& name) {
  if (name == L"headpic") {
    SelectHome();
    frame_.SetViewVisible(L"sysbtnlayout", false);
  } else if (name == L"uifbtn") {
    NetSDK_Pay(L"");
    ShowPage(L"userhome");
    frame_.SetViewVisible(L"vuserinfo", false);
    SelectHome();
  } else if (name == L"myqq") {
    CopySupportNumber();
  } else {
    return false;
  }
  return true;
}

void CMemberPage::CopySupportNumber() const {
  const std::wstring number =
      os::Utf8ToWide(utils::AppConfig::Current()->GetString("account", "support_number", ""));
  // Only the shipped form is copied: seven digits, nothing a setting could smuggle in.
  if (IsSevenDigits(number)) os::SetClipboardText(number);
}

// Does not test user_card_: callers must have made sure the card exists, as UpdateHoverCard does
// at its start.
void CMemberPage::RefreshCard() {
  user_card_->SetUserName(frame_.record().nickname);
  user_card_->SetButtonImage(frame_.record().vipFlag ? L"renewbtn.png" : L"buyvip.png");
}

void CMemberPage::FollowHover(bool frame_shown) {
  // The pointer is followed only while the page shows: the hidden frame (most of the
  // program's life) wakes nobody, and its card goes with it.
  if (frame_shown) {
    frame_.SetTimer(kHoverTimer, kHoverTimerMs);
    return;
  }
  frame_.KillTimer(kHoverTimer);
  if (user_card_ && user_card_->GetHWND() != 0 && os::IsWindowVisible(user_card_->GetHWND())) {
    user_card_->ShowWindow(false);
  }
}

// One round of the hover timer: names what lies under the pointer, then shows, keeps or hides the
// card by that name. On "headpic" the card appears; once the pointer is on the card the name
// becomes "hoverrgn" and the card stays; on a control such as "home" it goes.
void CMemberPage::UpdateHoverCard() {
  ++hover_rounds_;
  if (!user_card_ || user_card_->GetHWND() == 0) return;
  const os::HWND card = user_card_->GetHWND();
  const bool card_shown = os::IsWindowVisible(card) != FALSE;
  os::POINT cursor{};
  os::GetCursorPos(&cursor);
  os::RECT card_rect{};
  const bool over_card = card_shown && (user_card_->IsHovered() ||
                                        (os::GetWindowRect(card, &card_rect) &&
                                         cursor.x >= card_rect.left && cursor.x < card_rect.right &&
                                         cursor.y >= card_rect.top && cursor.y < card_rect.bottom));
  // The card stands over the page's hover region: over the card is over that region.
  std::wstring name = over_card ? L"hoverrgn" : L"";
  // Controls are looked up in client coordinates, hence the conversion from the screen. A control
  // without a name counts the same as none at all.
  if (name.empty() && os::IsWindowVisible(frame_.GetHWND())) {
    os::POINT point = cursor;
    os::ScreenToClient(frame_.GetHWND(), &point);
    if (gui::CView* view = frame_.FindControl(point)) name = view->GetName();
  }
  if (name.empty()) {
    frame_.SetViewVisible(L"vuserinfo", false);
    if (card_shown && !user_card_->IsHovered()) user_card_->ShowWindow(false);
  } else if (name == L"headpic") {
    RefreshCard();
    frame_.SetViewVisible(L"buff", true);
    user_card_->SetBalanceText(BalanceLine(frame_.record().balanceText));
    os::RECT frame{};
    // The card is a popup placed in screen coordinates, so its position is worked out from the
    // frame's rectangle each round and follows a moved frame.
    os::GetWindowRect(frame_.GetHWND(), &frame);
    os::SetWindowPos(card, 0, frame.left + kCardLeft, frame.top + kCardTop, kCardWidth, kCardHeight,
                     os::SWP_NOZORDER);
    user_card_->ShowWindow(true, true);
    user_card_->EnableSignout();
  } else if (IsCardPart(name)) {
    RefreshCard();
    frame_.SetViewVisible(L"vuserinfo", true);
  } else {
    frame_.SetViewVisible(L"vuserinfo", false);
    if (card_shown) user_card_->ShowWindow(false);
  }
}

}  // namespace account
