// What the conversion pages need of the signed-in member, through the account binding:
// whether someone is signed in, to hear of sign-ins and sign-outs, and the road to the
// sign-in window. UI thread only.
#pragma once

#include <functional>

namespace page_account {

bool IsLoggedIn();
// Registering again with the same owner replaces its functions; an owner removes its own
// before it goes.
void AddListeners(const void* owner, const std::function<void()>& on_login,
                  const std::function<void()>& on_logout);
void RemoveListeners(const void* owner);
// The main window's "sign in or show the user centre"; nothing until it is set.
void SetSignInRoad(std::function<void()> road);
void ShowSignInRoad();

}  // namespace page_account
