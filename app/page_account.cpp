#include "app/page_account.h"

#include <map>
#include <utility>

namespace page_account {
namespace {

struct Listeners {
  std::function<void()> on_login;
  std::function<void()> on_logout;
};

std::map<const void*, Listeners>& Registry() {
  static std::map<const void*, Listeners> registry;
  return registry;
}

std::function<void()>& Road() {
  static std::function<void()> road;
  return road;
}

}  // namespace

bool IsLoggedIn() { return false; }

void AddListeners(const void* owner, std::function<void()> on_login,
                  std::function<void()> on_logout) {
  Registry()[owner] = Listeners{std::move(on_login), std::move(on_logout)};
}

void RemoveListeners(const void* owner) { Registry().erase(owner); }

void SetSignInRoad(std::function<void()> road) { Road() = std::move(road); }

void ShowSignInRoad() {
  if (Road()) Road()();
}

}  // namespace page_account
