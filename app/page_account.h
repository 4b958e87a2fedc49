// What the conversion pages need of the signed-in member: whether someone is signed in, to
// hear of sign-ins and sign-outs, and the road to the sign-in window. The main window relays
// the account's events here, so every list of every page hears them. UI thread only.
#pragma once

#include <functional>

namespace page_account {

// False until a source is set.
bool IsLoggedIn();
void SetSignedInSource(std::function<bool()> source);
// Registering again with the same owner replaces its functions; an owner removes its own
// before it goes.
void AddListeners(const void* owner, std::function<void()> on_login,
                  std::function<void()> on_logout);
void RemoveListeners(const void* owner);
// Each listener in registration-key order; one that goes during the call is skipped.
void NotifyLogin();
void NotifyLogout();
// The main window's "sign in or show the user centre"; nothing until it is set.
void SetSignInRoad(std::function<void()> road);
void ShowSignInRoad();

}  // namespace page_account
