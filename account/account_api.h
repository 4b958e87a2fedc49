// The account module's interface, shared by the module and its host: the host loads
// libAccount.so by full path, takes one IAccountAPI from NewAccountAPI and gives it back to
// DeleteAccountAPI. Every text is wide and stays its owner's; every call runs on the host's UI
// thread. Each interface's operations fill its first slots in the order declared.
#pragma once

#include <cstdint>

#include "platform/message_queue.h"

// A member who signed in; valid only during IAccountAPICallback::OnLogin.
struct LoginInfo {
  std::int32_t loginType;  // 0 e-mail; 1 QQ, 2 WeChat (web sign-in)
  const wchar_t* userId;
  const wchar_t* nickname;
  const wchar_t* headImage;  // empty for e-mail sign-in
  const wchar_t* email;      // null for web sign-in
};

// The member's data; a field the service did not give as a number is 0.
struct UserInfo {
  std::int32_t vipflag;
  std::int32_t memberid;
  std::int64_t expiredate;
  double principalAmount;
  double donationAmount;
  std::int32_t viptimes;
  std::int32_t donationtimes;
};

class IAccountAPICallback {
 public:
  virtual void OnLogin(const LoginInfo* info) = 0;
  // Only from IAccountAPI::Logout.
  virtual void OnLogout() = 0;
  // ok 1 with the data, or 0 with null when the answer was unusable.
  virtual void OnUserInfo(int ok, const UserInfo* info) = 0;

 protected:
  // Declared last, so the operations keep slots 0, 1, ... in the order above.
  virtual ~IAccountAPICallback() = default;
};

class IAccountWindowCallback {
 public:
  // One of the module's windows hid itself; `value` is always 0.
  virtual void OnWindowHidden(int value) = 0;

 protected:
  // Declared last, so the operations keep slots 0, 1, ... in the order above.
  virtual ~IAccountWindowCallback() = default;
};

class IAccountAPI {
 public:
  // The skin folder holds the module's layouts; the frame window's handle, 0 on failure.
  virtual os::HWND Init(const wchar_t* skin_folder, IAccountAPICallback* callback) = 0;
  virtual void Close() = 0;
  virtual void SetUserID(const wchar_t* user_id) = 0;
  // Writes the signed member parameter into `buffer` of `length` characters.
  virtual void MakeParameter(wchar_t* buffer, int length) = 0;
  virtual int ShowLoginWnd(os::HWND owner, IAccountWindowCallback* callback) = 0;
  virtual int Reserved5(std::intptr_t value) = 0;
  virtual int Reserved6(std::intptr_t value) = 0;
  virtual int ShowRegisterWnd(os::HWND owner) = 0;
  virtual int ShowResetPasswordWnd(os::HWND owner) = 0;
  // Forgets the member's id here and tells the callback; the member service is not told.
  virtual void Logout() = 0;
  // The answer comes later as IAccountAPICallback::OnUserInfo.
  virtual void GetUserInfo(const wchar_t* user_id) = 0;
  virtual void SetCallback(IAccountAPICallback* callback) = 0;

 protected:
  // Declared last, so the operations keep slots 0, 1, ... in the order above.
  virtual ~IAccountAPI() = default;
};

extern "C" {
// Null `out`: nothing. While an object lives a second one is refused (null).
void NewAccountAPI(IAccountAPI** out);
// Null: nothing.
void DeleteAccountAPI(IAccountAPI* api);
}

using NewAccountAPIFunc = void (*)(IAccountAPI**);
using DeleteAccountAPIFunc = void (*)(IAccountAPI*);
