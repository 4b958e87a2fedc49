/*
 * Turns clicks on page tabs into addresses for one embedded browser page. SetView binds the views
 * first; then OnClick, ReloadCurrentTab and ShowFirstTab pass a tab name through TabAddress to
 * Load. Addresses are asked from the account at each load and not stored here.
 */
#include "app/user/user_center_controller.h"

#include "app/common/screen_shell.h"
#include "app/user/account_api_wrapper.h"
#include "browser/browser_controller.h"
#include "gui/view.h"
#include "gui/window_container_view.h"

namespace {

constexpr const wchar_t* kFirstTab = L"nav0";

}  // namespace

CUserCenterController::CUserCenterController(CAccountApiWrapper& account, INavigation& navigation)
    : account_(account),
      navigation_(navigation),
      page_(std::make_unique<CUserBrowserController>()) {}

CUserCenterController::~CUserCenterController() = default;

void CUserCenterController::SetView(gui::CView* view) {
  CMyBaseViewController::SetView(view);
  if (view == nullptr) return;
  views_.Bind(view);
  if (gui::CWindowContainerView* host = views_.browser0) {
    if (host->GetHostedWindow()) page_->SetWindow(host->GetHostedWindow());
  }
  current_tab_ = views_.nav0;
}

std::wstring CUserCenterController::TabAddress(const std::wstring& name) const {
  if (name == L"nav0") return account_.GetVipUrl();
  if (name == L"nav1") return account_.GetPayOrdersUrl();
  if (name == L"nav2") return account_.GetPayRecordsUrl();
  return std::wstring();
}

void CUserCenterController::Load(const std::wstring& address) {
  // Signed out the addresses are empty: the page keeps what it shows.
  if (!address.empty() && page_->GetWindowPtr() != nullptr) page_->Navigate(address);
}

void CUserCenterController::OnClick(gui::CView* view) {
  if (view == nullptr) return;
  if (!account_.IsLoggedIn()) {
    navigation_.ShowUserCenterOrLogin();
    return;
  }
  const std::wstring& name = view->GetName();
  // A name such as "nav7" passes the prefix test but gets an empty address from TabAddress, so
  // Load leaves the page alone.
  if (name.starts_with(L"nav")) Load(TabAddress(name));
  // A "nav" view of another class loads its page without changing what ReloadCurrentTab repeats.
  if (view->IsClass(L"TabItem")) current_tab_ = view;
}

void CUserCenterController::ReloadCurrentTab() {
  if (current_tab_ != nullptr) Load(TabAddress(current_tab_->GetName()));
}

void CUserCenterController::ShowFirstTab() {
  Load(TabAddress(kFirstTab));
  gui::SetSelectedIfBound(views_.nav0, true);
}

// current_tab_ is kept, so a later ReloadCurrentTab goes back to the tab that was current.
void CUserCenterController::LoadBlank() {
  if (page_->GetWindowPtr() != nullptr) page_->Navigate(L"about:blank");
}
