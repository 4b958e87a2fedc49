// CVIPAdController: the VIP advert, the pay service's offer page laid over the main window
// once after a fresh sign-in of a member without balance; its overlay's "close" hides it.
#pragma once

#include <memory>

#include "app/common/my_base_controllers.h"

class CAccountApiWrapper;
class CUserBrowserController;
class INavigation;

class CVIPAdController : public CMyBaseViewController {
 public:
  // Both outlive the advert.
  CVIPAdController(CAccountApiWrapper& account, INavigation& navigation);
  ~CVIPAdController() override;

  // Binds "vip_ad": its "browser" hosts the page, with the close overlay over it.
  void SetView(gui::CView* view);
  void Show();
  void Hide();
  // Signed out: the sign-in window.
  void OnClick(gui::CView* view) override;

  bool WasShown() const { return shown_; }
  CUserBrowserController* page() const { return page_.get(); }

 private:
  CAccountApiWrapper& account_;
  INavigation& navigation_;
  std::unique_ptr<CUserBrowserController> page_;
  bool shown_ = false;
};
