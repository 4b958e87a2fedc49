/*
 * Builds a small card from the account's stored member record and closes it by timer. ShowAt asks
 * for a fresh record, creates the popup and lets Fill write the texts chosen by MakeCardTexts.
 * StartHoverCheck then starts the timer whose ticks call Close once the cursor is outside.
 */
#include "app/user/user_info_controller.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/common/screen_shell.h"
#include "app/user/account_api_wrapper.h"
#include "gui/label.h"
#include "gui/view.h"
#include "gui/window.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "skin_layouts/user_info.h"

namespace {

// "余额：%.2f元" and "次数：%d份" by the C formatting rules, sized to fit any value.
std::wstring MoneyText(double amount) {
  // The first call only measures: its result leaves out the terminating zero, hence the extra byte
  // in the buffer.
  const int size = std::snprintf(nullptr, 0, "余额：%.2f元", amount);
  if (size <= 0) return std::wstring();
  std::vector<char> buffer(static_cast<size_t>(size) + 1);
  std::snprintf(buffer.data(), buffer.size(), "余额：%.2f元", amount);
  return os::Utf8ToWide(buffer.data());
}

std::wstring CountText(long long count) {
  // The number takes at most 20 characters and the UTF-8 text around it 12 bytes, so 33 with the
  // zero fit easily.
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "次数：%lld份", count);
  return os::Utf8ToWide(buffer);
}

void SetLabel(gui::CLabel* label, const std::wstring& text) {
  if (label != nullptr) label->SetText(text);
}

}  // namespace

// Amounts of 10 and 2.5 with counts of 3 and 2 fill both labels, with 12.50 and 5. If just one sum
// is above zero, it goes into the single label; if neither is, vipflag picks between a zero
// balance and the upgrade offer.
CUserInfoController::CardTexts CUserInfoController::MakeCardTexts(const UserInfo& info) {
  const double amounts = info.principalAmount + info.donationAmount;
  // Counts are added wide: two large counts from the service must not wrap.
  const auto counts = static_cast<long long>(info.viptimes) + info.donationtimes;
  CardTexts texts;
  if (amounts > 0 && counts > 0) {
    texts.two_labels = true;
    texts.money = MoneyText(amounts);
    texts.number = CountText(counts);
  } else if (amounts > 0) {
    texts.label = MoneyText(amounts);
  } else if (counts < 1) {
    texts.label = info.vipflag == 1 ? L"余额：0.00元" : L"升级VIP，享受特权";
  } else {
    texts.label = CountText(counts);
  }
  return texts;
}

void CUserInfoController::ShowAt(os::HWND owner) {
  account_.RefreshUserInfo();
  // A check left running would close the card under a mouse that has come back to the owner.
  KillTimer(kHoverTimerId);
  if (IsShown()) return;
  os::RECT owner_rect;
  if (!os::GetWindowRect(owner, &owner_rect)) return;
  const int left = owner_rect.left + kOffsetX;
  const int top = owner_rect.top + kOffsetY;
  CreatePopupWindow(owner, os::RECT{left, top, left + kWidth, top + kHeight});
  if (LoadLayout(L"user_info.xml")) Fill();
  // Shown without activation, so the window in use keeps the focus while the mouse merely hovers.
  if (IsWindowAlive()) os::ShowWindow(GetHWND(), os::SW_SHOWNOACTIVATE);
}

void CUserInfoController::Fill() {
  skin::UserInfoLayout views;
  views.Bind(GetWindowPtr()->GetRootView());
  SetLabel(views.nickname, account_.GetNickname());
  const CardTexts texts = MakeCardTexts(account_.GetUserInfo());
  if (texts.two_labels) {
    gui::SetVisibleIfBound(views.money_number_frame, true);
    gui::SetVisibleIfBound(views.label, false);
    SetLabel(views.money_label, texts.money);
    SetLabel(views.number_label, texts.number);
    return;
  }
  if (gui::CLabel* label = views.label) {
    SetLabel(label, texts.label);
    label->SetVisible(true);
    label->Invalidate();
  }
}

bool CUserInfoController::IsShown() const {
  return IsWindowAlive() && os::IsWindowVisible(GetHWND());
}

void CUserInfoController::StartHoverCheck() {
  if (IsWindowAlive()) SetTimer(kHoverTimerId, kHoverTimerMs);
}

LRESULT CUserInfoController::OnTimer(UINT, WPARAM wParam, LPARAM, bool& handled) {
  if (wParam != kHoverTimerId) {
    handled = false;
    return 0;
  }
  os::POINT cursor;
  os::RECT client;
  // When either position cannot be read the card stays open and the next tick tries again.
  if (!os::GetCursorPos(&cursor) || !os::GetClientRect(GetHWND(), &client)) return 0;
  os::ScreenToClient(GetHWND(), &cursor);
  // Right and bottom are exclusive: in a client area 152 wide, x from 0 to 151 is inside.
  const bool inside = cursor.x >= client.left && cursor.x < client.right &&
                      cursor.y >= client.top && cursor.y < client.bottom;
  if (!inside) Close();
  return 0;
}

void CUserInfoController::Close() {
  if (!IsWindowAlive()) return;
  KillTimer(kHoverTimerId);
  // Hiding first makes IsShown false at once. WM_CLOSE is posted, so the click or timer handler
  // that called Close can finish before it is handled.
  os::ShowWindow(GetHWND(), os::SW_HIDE);
  os::PostMessage(GetHWND(), os::WM_CLOSE, 0, 0);
}

void CUserInfoController::OnClick(gui::CView* view) {
  if (view == nullptr) return;
  const std::wstring& name = view->GetName();
  if (name == L"logout") {
    // Logout runs the logout listeners before it returns, so they are done by the time Close is
    // called.
    account_.Logout();
    Close();
  } else if (name == L"pay" || name == L"myvip") {
    Close();
    navigation_.ShowUserCenter();
  }
}
