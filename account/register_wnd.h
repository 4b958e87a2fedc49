// CRegisterWnd: the registration dialog. While the password is typed, the address is tested
// at once and the member service asked whether it is still free; the licence must be agreed
// to before the account is asked for.
#pragma once

#include <cstdint>
#include <string>

#include "account/account_dialog.h"

namespace account {

class CRegisterWnd : public CAccountDialog {
 public:
  static constexpr int kWidth = 380;
  static constexpr int kHeight = 440;
  static constexpr std::uint32_t kTipColor = 0xFFFF6666u;

  explicit CRegisterWnd(os::HWND frame) : CAccountDialog(frame) {}

  // Empties the three boxes and the address tip, then shows the dialog centred.
  void ShowFresh();
  // The picture beside the address tip ("" when none).
  const std::wstring& tip_image() const { return tip_image_; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"RegisterWnd"; }
  std::wstring GetSkinFile() override { return L"register/register.xml"; }
  void InitWindow() override;
  void OnClickNamed(const std::wstring& name, gui::CView* sender) override;
  void Notify(const windowkit::TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  void Register();
  void TestEmail();
  void SetTip(const std::wstring& text, const std::wstring& image);

  std::wstring tip_image_;
};

}  // namespace account
