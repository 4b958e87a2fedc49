#include "app/common/screen_shell.h"

void ScreenShell::ShowUserCenter() const {
  if (navigation != nullptr) navigation->ShowUserCenter();
}

void ScreenShell::ShowUserCenterOrLogin() const {
  if (navigation != nullptr) navigation->ShowUserCenterOrLogin();
}

void ScreenShell::RefreshUserInfo() const {
  if (account != nullptr) account->RefreshUserInfo();
}

void ScreenShell::AddListeners(const void* owner, const IMemberAccount::Listener& on_login,
                               const IMemberAccount::Listener& on_logout) const {
  if (account == nullptr) return;
  account->AddLoginListener(owner, on_login);
  account->AddLogoutListener(owner, on_logout);
}

void ScreenShell::RemoveListeners(const void* owner) const {
  if (account == nullptr) return;
  account->RemoveLoginListener(owner);
  account->RemoveLogoutListener(owner);
}
