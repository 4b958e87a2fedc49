// HttpGetAsync and its registry: one temporary client per GET, keyed to an owner that can
// cancel its requests when it goes away.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "core/http_client.h"

namespace {

struct AsyncRequest {
  std::unique_ptr<HttpClient> client;
  const void* owner = nullptr;
  bool registered = true;  // under the registry lock
  // Held while the caller's callback runs, so a cancel can wait for a delivery under way.
  std::recursive_mutex delivering;
};

struct Registry {
  std::mutex lock;
  std::map<HttpClient*, std::shared_ptr<AsyncRequest>> clients;
};

std::atomic<size_t> live_clients{0};

// Never destroyed: a temporary client may still finish on its worker while the process
// exits.
Registry& GetRegistry() {
  static auto* registry = new Registry;  // NOLINT(cppcoreguidelines-owning-memory)
  return *registry;
}

}  // namespace

void HttpGetAsync(const void* owner, const std::string& url, HttpResultHandler callback) {
  auto request = std::make_shared<AsyncRequest>();
  request->client = std::make_unique<HttpClient>();
  request->owner = owner;
  HttpClient* client = request->client.get();
  ++live_clients;
  Registry& registry = GetRegistry();
  {
    std::lock_guard lock(registry.lock);
    registry.clients[client] = request;
  }
  client->Get(url, [request, callback = std::move(callback)](const HttpResult& result,
                                                             const std::string& body) {
    std::lock_guard delivery(request->delivering);
    bool registered = false;
    {
      std::lock_guard lock(GetRegistry().lock);
      registered = request->registered;
    }
    if (registered && callback) callback(result, body);
  });
  // Queued behind the GET, so it runs whether or not the GET called back: the client is
  // freed on its own worker in every case.
  client->PostToWorker([request] {
    {
      Registry& reg = GetRegistry();
      std::lock_guard lock(reg.lock);
      request->registered = false;
      reg.clients.erase(request->client.get());
    }
    request->client.reset();
    --live_clients;
  });
}

void CancelHttpRequests(const void* owner) {
  std::vector<std::shared_ptr<AsyncRequest>> cancelled;
  Registry& registry = GetRegistry();
  {
    std::lock_guard lock(registry.lock);
    for (auto it = registry.clients.begin(); it != registry.clients.end();) {
      if (it->second->owner == owner) {
        it->second->client->Cancel();
        it->second->registered = false;
        cancelled.push_back(it->second);
        it = registry.clients.erase(it);
      } else {
        ++it;
      }
    }
  }
  // A callback that had already passed its check finishes before this returns.
  for (const auto& request : cancelled) {
    std::lock_guard wait(request->delivering);
  }
}

utils::Subscription CancelHttpRequestsWhenGone(const void* owner) {
  return utils::Subscription([owner] { CancelHttpRequests(owner); });
}

void FreeHttpRegistry() {
  // Each cancelled client still frees itself on its own worker once its GET returns.
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.lock);
  for (auto& [client, request] : registry.clients) {
    client->Cancel();
    request->registered = false;
  }
  registry.clients.clear();
}

size_t HttpGetAsyncPendingCount() { return live_clients.load(); }
