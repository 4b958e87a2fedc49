#include "app/page_account.h"

#include <map>
#include <utility>
#include <vector>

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

std::function<bool()>& Source() {
  static std::function<bool()> source;
  return source;
}

void Notify(std::function<void()> Listeners::*which) {
  std::vector<const void*> owners;
  for (const auto& [owner, listeners] : Registry()) owners.push_back(owner);
  for (const void* owner : owners) {
    const auto it = Registry().find(owner);
    if (it == Registry().end()) continue;
    // A copy: the listener may replace or remove its own entry while it runs.
    const std::function<void()> fn = it->second.*which;
    if (fn) fn();
  }
}

}  // namespace

bool IsLoggedIn() { return Source() && Source()(); }

void SetSignedInSource(std::function<bool()> source) { Source() = std::move(source); }

void AddListeners(const void* owner, std::function<void()> on_login,
                  std::function<void()> on_logout) {
  Registry()[owner] = Listeners{std::move(on_login), std::move(on_logout)};
}

void RemoveListeners(const void* owner) { Registry().erase(owner); }

void NotifyLogin() { Notify(&Listeners::on_login); }
void NotifyLogout() { Notify(&Listeners::on_logout); }

void SetSignInRoad(std::function<void()> road) { Road() = std::move(road); }

void ShowSignInRoad() {
  if (Road()) Road()();
}

}  // namespace page_account
