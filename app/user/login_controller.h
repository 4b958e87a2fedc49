// CLoginController: opens the account module's sign-in window over the main window and dims
// the main window while it is open.
#pragma once

#include "account/account_api.h"
#include "app/common/my_base_controllers.h"

class CAccountApiWrapper;

class CLoginController : public CMyBaseViewController, public IAccountWindowCallback {
 public:
  // The account outlives the sign-in controller.
  explicit CLoginController(CAccountApiWrapper& account) : account_(account) {}
  ~CLoginController() override = default;

  // The dimming layer ("login_bk") and the main window.
  void SetViews(gui::CView* dimming_view, os::HWND main_window);
  // The sign-in window is not modal: this returns at once. Without the account module
  // nothing opens and nothing is dimmed.
  void ShowLogin(os::HWND owner);
  // The module's sign-in window hid itself.
  void OnWindowHidden(int value) override;

 private:
  CAccountApiWrapper& account_;
  gui::CView* dimming_view_ = nullptr;
  os::HWND main_window_ = 0;
};
