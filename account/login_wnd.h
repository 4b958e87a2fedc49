// CLoginWnd: the e-mail and password sign-in dialog. It checks the two fields, hands them to
// the member service and hides; the outcome reaches the frame window. Its other buttons lead
// to web sign-in, password reset and registration, which the frame window opens.
#pragma once

#include <string>

#include "account/account_dialog.h"

namespace account {

class CLoginWnd : public CAccountDialog {
 public:
  static constexpr int kWidth = 380;
  static constexpr int kHeight = 440;
  // The underline of the box that has the keyboard.
  static constexpr std::uint32_t kFocusLineColor = 0xFFE50701u;

  explicit CLoginWnd(os::HWND frame) : CAccountDialog(frame) {}

 protected:
  const wchar_t* GetWindowClassName() const override { return L"LoginMainWnd"; }
  std::wstring GetSkinFile() override { return L"lgndlg.xml"; }
  void OnClickNamed(const std::wstring& name, gui::CView* sender) override;
  void Notify(const windowkit::TNotifyUI& msg) override;

 private:
  enum class Trigger { kButton, kEnter };
  void SignIn(Trigger trigger);
  void MarkLine(const wchar_t* line, std::uint32_t color);
};

}  // namespace account
