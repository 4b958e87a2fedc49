/*
 * Shows the account's payment page in a hosted browser window with a close overlay on top. SetView
 * must run before Show, which navigates only once the page has a window. Show also wires the
 * overlay's close to Hide. shown_ stays true after Hide, so it records that the advert has
 * appeared, not that it is visible.
 */
#include "app/user/vip_ad_controller.h"

#include "app/common/screen_shell.h"
#include "app/user/account_api_wrapper.h"
#include "browser/browser_controller.h"
#include "gui/view.h"
#include "gui/window_container_view.h"
#include "skin_layouts/main.h"

CVIPAdController::CVIPAdController(CAccountApiWrapper& account, INavigation& navigation)
    : account_(account),
      navigation_(navigation),
      page_(std::make_unique<CUserBrowserController>()) {}

// Defined here because deleting page_ needs the complete CUserBrowserController, which the header
// only forward-declares.
CVIPAdController::~CVIPAdController() = default;

void CVIPAdController::SetView(gui::CView* view) {
  CMyBaseViewController::SetView(view);
  if (view == nullptr) return;
  skin::MainLayout::VipAd views;
  views.Bind(view);
  gui::CWindowContainerView* host = views.browser;
  if (host == nullptr || !host->GetHostedWindow()) return;
  page_->SetWindow(host->GetHostedWindow());
  page_->CreateOverlay(L"ad_close.xml");
  page_->ShowOverlay(true);
}

void CVIPAdController::Show() {
  shown_ = true;
  if (page_->GetWindowPtr() != nullptr) {
    page_->Navigate(account_.GetVipPayPopupUrl());
  }
  if (GetView() != nullptr) GetView()->SetVisible(true);
  page_->SetCloseCallback([this] { Hide(); });
}

void CVIPAdController::Hide() {
  if (!shown_) return;
  page_->ShowOverlay(false);
  if (GetView() != nullptr) GetView()->SetVisible(false);
}

void CVIPAdController::OnClick(gui::CView*) {
  if (account_.IsLoggedIn()) return;
  navigation_.ShowUserCenterOrLogin();
}
