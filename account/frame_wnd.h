// CFrameWnd: the account module's hidden frame window. The member SDK posts its results here;
// the frame turns each into a message box, a call of the host's callbacks or a notice to a
// dialog, keeps the signed-in member's record and owns the module's windows. The member page
// it shows is its CMemberPage (member_page.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "account/account_api.h"
#include "account/account_messages.h"
#include "account/login_wnd.h"
#include "account/member_page.h"
#include "account/register_wnd.h"
#include "account/reset_password_wnd.h"
#include "account/third_login_wnd.h"
#include "components/windowkit/window_impl_base.h"

namespace account {

class CFrameWnd : public windowkit::WindowImplBase {
 public:
  struct UserRecord {
    std::wstring userId;
    std::wstring nickname;
    std::wstring email;
    std::wstring headImage;
    std::wstring balanceText;
    bool vipFlag = false;
    std::wstring vipInfoText;
    std::wstring vipDateText;
  };

  CFrameWnd();
  ~CFrameWnd() override;

  // The hidden frame window: no parent, popup, at 0,0 with no size. 0 on failure.
  os::HWND CreateFrame();

  void SetOwner(os::HWND owner) { owner_ = owner; }
  os::HWND GetOwner() const { return owner_; }
  void SetApiCallback(IAccountAPICallback* callback) { api_callback_ = callback; }
  IAccountAPICallback* GetApiCallback() const { return api_callback_; }
  void SetWindowCallback(IAccountWindowCallback* callback) { window_callback_ = callback; }
  // Empties the user id alone (the host signs out; the service is not told).
  void ForgetUserId() { record_.userId.clear(); }
  // Empties the member's id, name and e-mail.
  void ForgetMember();
  virtual void GetUserInfo(const std::wstring& user_id);
  // Shows the sign-in dialog, made on first use, centred on the owner.
  void ShowLoginWindow();
  // Makes the web sign-in window, hidden, unless it exists.
  void CreateThirdLoginWindow();
  CLoginWnd* login_window() const { return login_wnd_.get(); }
  CRegisterWnd* register_window() const { return register_wnd_.get(); }
  CResetPasswordWnd* reset_window() const { return reset_wnd_.get(); }
  CResetPasswordInputWnd* reset_input_window() const { return reset_input_wnd_.get(); }
  CThirdLoginWnd* third_login_window() const { return third_login_wnd_.get(); }
  const std::wstring& reset_email() const { return reset_email_; }
  void SetResetEmail(const std::wstring& email) { reset_email_ = email; }
  void SetResetResult(ResetResult result) { reset_result_ = result; }

  const UserRecord& record() const { return record_; }
  ResetResult reset_result() const { return reset_result_; }
  CMemberPage& member_page() const { return *page_; }

  // A text for kMsgWebSignInResult or kMsgVipText, kept until its message is handled: the message
  // carries the key, never an address, so a number from elsewhere reads as nothing.
  WPARAM DepositText(std::wstring text);
  // The deposited text of `key`, taken out; false when there is none.
  bool TakeText(WPARAM key, std::wstring& text);

  // Fields that end at "<?>": "a<?>b<?>c" gives two.
  static std::vector<std::wstring> SplitFields(std::wstring_view text);

 protected:
  const wchar_t* GetWindowClassName() const override { return L"KmAccount"; }
  std::wstring GetSkinFile() override { return L"msglay.xml"; }
  void InitWindow() override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  void OnFinalMessage(os::HWND hwnd) override;
  LRESULT OnCopyData(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  void OnClickNamed(const std::wstring& name, gui::CView* sender) override;

 private:
  void Box(const std::wstring& title, const std::wstring& text, bool auto_close = false);
  // The window a box opens over: the host's, else the process's active window.
  os::HWND BoxOwner() const;
  // A box about a failed connection; none while one shows.
  void NetworkBox(const std::wstring& title, const std::wstring& text);
  void PostToOwner(UINT msg, WPARAM wParam);
  // Each takes the SDK's result in wParam.
  void OnNetworkError(WPARAM code);
  void OnRegisterResult(void* handle);
  void OnLoginResult(void* handle);
  void OnSignedOut(WPARAM wParam, LPARAM lParam);
  void OnAuthCodeResult(void* handle);
  void OnResetResult(void* handle);
  void OnUserInfo(void* text, LPARAM lParam);
  void OnBindingResult(void* handle);
  void OnEmailChecked(void* handle);
  void OnCodeChecked(void* text);
  void ShowRegisterWindow();
  void ShowResetWindow();
  void ShowResetInputWindow();
  void ShowThirdLoginWindow(CThirdLoginWnd::Kind kind);
  void OnThirdLoginPage(void* address, LPARAM way);
  // Makes a dialog on first use, owned by the host's window; false when it cannot be made.
  template <typename Dialog, typename... Args>
  bool MakeDialog(std::unique_ptr<Dialog>& dialog, const wchar_t* name, DWORD ex_style,
                  Args... args);
  void OnWebSignInResult(WPARAM key, LPARAM lParam);
  LRESULT OnVipText(WPARAM key);
  void ParseCopyDataUser(const std::wstring& text);

  UserRecord record_;
  std::wstring reset_email_;
  ResetResult reset_result_ = ResetResult::kPending;
  os::HWND owner_ = 0;
  IAccountAPICallback* api_callback_ = nullptr;
  IAccountWindowCallback* window_callback_ = nullptr;
  std::unique_ptr<CLoginWnd> login_wnd_;
  std::unique_ptr<CRegisterWnd> register_wnd_;
  std::unique_ptr<CResetPasswordWnd> reset_wnd_;
  std::unique_ptr<CResetPasswordInputWnd> reset_input_wnd_;
  std::unique_ptr<CThirdLoginWnd> third_login_wnd_;
  // A network failure box is on screen: further failures add no second one.
  bool network_box_open_ = false;
  std::map<WPARAM, std::wstring> deposits_;
  WPARAM next_deposit_ = 1;
  // Made with the frame, gone first when it goes (its card and web page before the dialogs).
  std::unique_ptr<CMemberPage> page_;
};

}  // namespace account
