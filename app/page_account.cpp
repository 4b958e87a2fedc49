/*
 * Passes sign-in queries and listener registration on to the account wrapper, and keeps one
 * replaceable function, the road to signing in, which every caller in the process shares.
 */
#include "app/page_account.h"

#include <utility>

#include "app/account_api_wrapper.h"

namespace page_account {
namespace {

std::function<void()>& Road() {
  static std::function<void()> road;
  return road;
}

}  // namespace

bool IsLoggedIn() { return GetAccountApiWrapper()->IsLoggedIn(); }

void AddListeners(const void* owner, const std::function<void()>& on_login,
                  const std::function<void()>& on_logout) {
  CAccountApiWrapper* account = GetAccountApiWrapper();
  account->AddLoginListener(owner, on_login);
  account->AddLogoutListener(owner, on_logout);
}

void RemoveListeners(const void* owner) {
  CAccountApiWrapper* account = GetAccountApiWrapper();
  account->RemoveLoginListener(owner);
  account->RemoveLogoutListener(owner);
}

void SetSignInRoad(std::function<void()> road) { Road() = std::move(road); }

void ShowSignInRoad() {
  // Calling an empty std::function throws std::bad_function_call, so a road that is not set is
  // skipped.
  if (Road()) Road()();
}

}  // namespace page_account
