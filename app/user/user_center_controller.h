// CUserCenterController: the user centre tab. Three page tabs show the pay service's VIP
// offer, the member's pay orders and pay records in one embedded browser.
#pragma once

#include <memory>
#include <string>

#include "app/common/my_base_controllers.h"
#include "skin_layouts/main.h"

class CAccountApiWrapper;
class INavigation;
class CUserBrowserController;

class CUserCenterController : public CMyBaseViewController {
 public:
  // Both outlive the user centre.
  CUserCenterController(CAccountApiWrapper& account, INavigation& navigation);
  ~CUserCenterController() override;

  // Binds "usercenter-frame": its "browser0" hosts the page; "nav0" is the current tab.
  void SetView(gui::CView* view);
  // Signed out: the sign-in window instead. Signed in: a page tab loads its address.
  void OnClick(gui::CView* view) override;
  // The current tab's address again, with a fresh member parameter.
  void ReloadCurrentTab();
  // The VIP offer, with "nav0" selected; the current tab stays.
  void ShowFirstTab();
  // At sign-out.
  void LoadBlank();

  CUserBrowserController* page() const { return page_.get(); }
  gui::CView* current_tab() const { return current_tab_; }

 private:
  // The address of a page tab by its name; empty for other names.
  std::wstring TabAddress(const std::wstring& name) const;
  void Load(const std::wstring& address);

  CAccountApiWrapper& account_;
  INavigation& navigation_;
  std::unique_ptr<CUserBrowserController> page_;
  skin::MainLayout::UserCenter views_;
  gui::CView* current_tab_ = nullptr;
};
