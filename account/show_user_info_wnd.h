// The user card: a small window beside the member page's head picture with the member's
// name, balance, a renew or buy-VIP button and the sign-out button. The frame keeps it open
// while the mouse is over it.
#pragma once

#include <string>

#include "account/account_messages.h"
#include "components/windowkit/window_impl_base.h"

namespace account {

class CShowUserInfoWnd : public windowkit::WindowImplBase {
 public:
  explicit CShowUserInfoWnd(os::HWND frame) : frame_(frame) {}

  bool IsHovered() const { return hovered_; }
  bool IsTracking() const { return tracking_; }

  void SetUserName(const std::wstring& name);
  void SetBalanceText(const std::wstring& text);
  // One 264 x 24 picture of three 88-pixel states side by side.
  void SetButtonImage(const std::wstring& file);
  // The frame enables sign-out again whenever it shows the card.
  void EnableSignout();

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CShowUserInfoTips"; }
  std::wstring GetSkinFile() override { return L"showuserinfo.xml"; }
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  void OnClickNamed(const std::wstring& name, gui::CView* sender) override;

 private:
  os::HWND frame_;
  bool hovered_ = false;
  bool tracking_ = false;
};

}  // namespace account
