// CAccountAPI: the module's IAccountAPI, a thin face over the one frame window object.
#pragma once

#include <memory>

#include "account/account_api.h"
#include "account/frame_wnd.h"

namespace account {

// Owns the frame object for its whole life, so frame() has something to return even before Init,
// though the window handle inside it stays 0 until Init succeeds. Copying is barred because the
// frame has a single owner.
class CAccountAPI final : public IAccountAPI {
 public:
  CAccountAPI();
  ~CAccountAPI() override;
  CAccountAPI(const CAccountAPI&) = delete;
  CAccountAPI& operator=(const CAccountAPI&) = delete;

  os::HWND Init(const wchar_t* skin_folder, IAccountAPICallback* callback) override;
  void Close() override;
  void SetUserID(const wchar_t* user_id) override;
  void MakeParameter(wchar_t* buffer, int length) override;
  int ShowLoginWnd(os::HWND owner, IAccountWindowCallback* callback) override;
  // The two reserved operations ignore their argument but must stay: they hold the table slots
  // ahead of ShowRegisterWnd and the operations after it.
  int Reserved5(std::intptr_t value) override { return 0; }
  int Reserved6(std::intptr_t value) override { return 0; }
  int ShowRegisterWnd(os::HWND owner) override;
  int ShowResetPasswordWnd(os::HWND owner) override;
  void Logout() override;
  void GetUserInfo(const wchar_t* user_id) override;
  void SetCallback(IAccountAPICallback* callback) override;

  CFrameWnd* frame() const { return frame_.get(); }

 private:
  std::unique_ptr<CFrameWnd> frame_;
};

}  // namespace account
