// What a screen may ask of the main window above it and of the account binding. The main
// window hands both to a screen when it binds it, so no screen reaches up through a process
// global: the screens stay below the shell, and a test binds a screen to its own stand-ins.
// UI thread only.
#pragma once

#include <functional>

#include "core/lifetime.h"

// The main window's account roads.
class INavigation {
 public:
  // Selects the user centre and shows its first page (the VIP offer).
  virtual void ShowUserCenter() = 0;
  // Signed in, the user centre's current page again; signed out, the sign-in window.
  virtual void ShowUserCenterOrLogin() = 0;

 protected:
  ~INavigation() = default;
};

// What the conversion pages ask of the account binding.
class IMemberAccount {
 public:
  using Listener = std::function<void()>;

  virtual bool IsLoggedIn() const = 0;
  // Keyed by their owner; registering again with the same owner replaces its function. The
  // listener stays until its subscription goes, which the owner holds as a member.
  [[nodiscard]] virtual utils::Subscription AddLoginListener(const void* owner,
                                                             const Listener& fn) = 0;
  [[nodiscard]] virtual utils::Subscription AddLogoutListener(const void* owner,
                                                              const Listener& fn) = 0;
  // A conversion may have used up the member's balance: asks for it again.
  virtual void RefreshUserInfo() = 0;

 protected:
  ~IMemberAccount() = default;
};

// The two as a screen holds them. A screen never bound (made alone) counts as signed out and
// its roads lead nowhere.
struct ScreenShell {
  INavigation* navigation = nullptr;
  IMemberAccount* account = nullptr;

  bool IsLoggedIn() const { return account != nullptr && account->IsLoggedIn(); }
  void ShowUserCenter() const;
  void ShowUserCenterOrLogin() const;
  void RefreshUserInfo() const;
  // Registering again with the same owner replaces its functions; both stay until the
  // subscription goes. Nothing is registered for a screen never bound.
  [[nodiscard]] utils::Subscription AddListeners(const void* owner,
                                                 const IMemberAccount::Listener& on_login,
                                                 const IMemberAccount::Listener& on_logout) const;
};
