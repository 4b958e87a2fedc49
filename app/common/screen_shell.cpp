/*
 * Forwards a screen's requests to the main window and the account, doing nothing where the pointer
 * is null; AddListeners joins the login and logout registrations into one subscription.
 */
#include "app/common/screen_shell.h"

#include <memory>
#include <utility>

void ScreenShell::ShowUserCenter() const {
  if (navigation != nullptr) navigation->ShowUserCenter();
}

void ScreenShell::ShowUserCenterOrLogin() const {
  if (navigation != nullptr) navigation->ShowUserCenterOrLogin();
}

void ScreenShell::RefreshUserInfo() const {
  if (account != nullptr) account->RefreshUserInfo();
}

utils::Subscription ScreenShell::AddListeners(const void* owner,
                                              const IMemberAccount::Listener& on_login,
                                              const IMemberAccount::Listener& on_logout) const {
  if (account == nullptr) return {};
  // Shared: the undo is a copyable function and a subscription is move-only.
  auto both = std::make_shared<std::pair<utils::Subscription, utils::Subscription>>(
      account->AddLoginListener(owner, on_login), account->AddLogoutListener(owner, on_logout));
  // Copies of this function share the one pair, so both listeners stay until it runs or the last
  // copy goes.
  return utils::Subscription([both] {
    both->first.Reset();
    both->second.Reset();
  });
}
