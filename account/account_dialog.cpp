/*
 * Shows and hides the module's dialogs and checks what is typed into them. A dialog is created
 * once, centred and shown on demand, and put away by Hide, which is also where the system close
 * command ends up. Messages to the frame window are posted, so a dialog does not wait for the
 * frame's work. The free functions read and check edit fields and set timer periods.
 */
#include "account/account_dialog.h"

#include "account/frame_wnd.h"
#include "account/msg_box.h"
#include "core/app_config.h"
#include "gui/edit.h"

namespace account {

os::HWND CAccountDialog::CreateDialog(os::HWND owner, const wchar_t* name, DWORD ex_style,
                                      int width, int height) {
  const os::HWND hwnd =
      Create(owner, name, os::WS_POPUP | os::WS_CLIPCHILDREN, ex_style, 0, 0, width, height);
  if (hwnd != 0) SetWindowIcon();
  return hwnd;
}

void CAccountDialog::ShowCentred() {
  CenterWindow();
  ShowWindow(true);
}

void CAccountDialog::Hide(HideNotice notice) {
  const os::HWND owner = os::GetWindow(GetHWND(), os::GW_OWNER);
  // When an active window is hidden the system picks the next one itself, possibly another
  // program's, so the owner is activated while the dialog is still visible.
  if (owner != 0 && os::GetActiveWindow() != owner) os::SetActiveWindow(owner);
  ShowWindow(false);
  if (notice == HideNotice::kTellFrame) PostToFrame(kMsgWindowHidden);
}

void CAccountDialog::PostToFrame(UINT msg, WPARAM wParam, LPARAM lParam) const {
  if (frame_ != 0) os::PostMessage(frame_, msg, wParam, lParam);
}

void CAccountDialog::Refuse(const std::wstring& text) {
  ShowMsgBox(GetHWND(), false, text, L"", L"");
}

LRESULT CAccountDialog::OnSysCommand(UINT, WPARAM wParam, LPARAM, bool& handled) {
  // The system uses the low four bits of the command for itself, so they are masked off before
  // comparing.
  switch (wParam & 0xFFF0) {
    case os::SC_CLOSE:
      Hide(HideNotice::kTellFrame);
      return 0;
    case os::SC_MAXIMIZE:
      return 0;
    default:
      handled = false;
      return 0;
  }
}

std::wstring CheckEmail(const std::wstring& email) {
  if (email.empty()) return L"邮箱不能为空！";
  if (email.find(L'@') == std::wstring::npos || email.find(L'.') == std::wstring::npos) {
    return L"邮箱不合法！";
  }
  return std::wstring();
}

UINT ScaledTimerMs(UINT ms) {
  const int64_t scale = utils::AppConfig::Current()->GetInt("account", "test_timer_scale", 1);
  const UINT divisor = scale < 1 ? 1 : scale > 1000 ? 1000 : static_cast<UINT>(scale);
  // The result is at least 1: a period of 60000 at scale 100 gives 600, while 500 at scale 1000
  // divides to 0 and becomes 1.
  return ms / divisor > 0 ? ms / divisor : 1;
}

bool ReadEditText(const windowkit::WindowImplBase& window, const wchar_t* name,
                  std::wstring& text) {
  auto* edit = dynamic_cast<gui::CEdit*>(window.FindControl(name));
  if (edit == nullptr) return false;
  text = edit->GetText();
  return true;
}

void SetEditText(const windowkit::WindowImplBase& window, const wchar_t* name,
                 const std::wstring& text) {
  if (auto* edit = dynamic_cast<gui::CEdit*>(window.FindControl(name))) edit->SetText(text);
}

std::wstring TrimBlanks(const std::wstring& text) {
  constexpr wchar_t kBlanks[] = L" \t\r\n\v\f\u3000";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::wstring::npos) return std::wstring();
  const size_t last = text.find_last_not_of(kBlanks);
  // For "  a b " first is 2 and last is 4, so three characters remain and the inner blank is kept.
  return text.substr(first, last - first + 1);
}

}  // namespace account
