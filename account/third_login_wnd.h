// CThirdLoginWnd: web sign-in by QQ or WeChat. The member service's sign-in page runs in an
// embedded browser under the window's title band; every address the page reaches is shown to
// the member SDK, and a finished sign-in (a token signed by the service) goes to the frame
// window as its result text. The window is made once and only hidden and shown; each hide
// returns the page to "about:blank".
#pragma once

#include <array>
#include <memory>
#include <string>

#include "account/account_dialog.h"
#include "browser/cef_view.h"

namespace account {

class CFrameWnd;

class CThirdLoginWnd : public CAccountDialog, public CCefViewDelegate {
 public:
  static constexpr int kWidth = 725;
  static constexpr int kHeight = 426;
  static constexpr int kWeChatHeight = 456;
  // The title band above the page, and the frame line beside it.
  static constexpr int kBandHeight = 34;
  static constexpr int kSideLine = 1;
  enum class Kind { kQq, kWeChat };

  CThirdLoginWnd(os::HWND frame, CFrameWnd* owner_frame);
  ~CThirdLoginWnd() override;

  // Asks the service for the sign-in page of `kind`, titles and sizes the window for it,
  // centres it on its owner and shows it.
  void ShowFor(Kind kind);
  // A page address from the service for `kind` (the SDK's third-login result): kept and
  // loaded.
  void SetPageAddress(Kind kind, const std::wstring& address);
  // Hides, tells the frame (kMsgWindowHidden) and returns the page to "about:blank".
  void HideAndReset();
  Kind kind() const { return kind_; }
  CCefView* view() const { return view_.get(); }

  // CCefViewDelegate.
  os::HWND GetWindowHandle(CCefView* view) override { return GetHWND(); }
  void GetViewRect(CCefView* view, os::RECT* rect) override;
  void OnAddressChange(CCefView* view, const std::wstring& address) override;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"KelmThirdLogin"; }
  std::wstring GetSkinFile() override { return L"thirdweblogin.xml"; }
  void InitWindow() override;
  void OnClickNamed(const std::wstring& name, gui::CView* sender) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  void ShowFailure(bool failed);
  void PlaceView();

  CFrameWnd* frame_wnd_;
  std::unique_ptr<CCefView> view_;
  std::array<std::wstring, 2> addresses_;
  Kind kind_ = Kind::kQq;
};

}  // namespace account
