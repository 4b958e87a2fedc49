#include "platform/message_queue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/thread.h"
#include "platform/tick.h"

namespace os {
namespace {

struct ThreadQueue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<MSG> messages;
};

std::mutex g_queues_mutex;
std::map<DWORD, std::shared_ptr<ThreadQueue>>& Queues() {
  static auto* queues =
      new std::map<DWORD, std::shared_ptr<ThreadQueue>>();  // never freed: used at exit
  return *queues;
}

std::shared_ptr<ThreadQueue> Find(DWORD thread_id) {
  std::lock_guard lock(g_queues_mutex);
  auto it = Queues().find(thread_id);
  return it == Queues().end() ? nullptr : it->second;
}

}  // namespace

void EnsureMessageQueue() {
  std::lock_guard lock(g_queues_mutex);
  auto& q = Queues()[GetCurrentThreadId()];
  if (!q) q = std::make_shared<ThreadQueue>();
}

void DestroyMessageQueue() {
  std::lock_guard lock(g_queues_mutex);
  Queues().erase(GetCurrentThreadId());
}

BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam) {
  auto q = Find(thread_id);
  if (!q) return FALSE;
  {
    std::lock_guard lock(q->mutex);
    q->messages.push_back(MSG{0, message, wParam, lParam, GetTickCount()});
  }
  q->cv.notify_all();
  return TRUE;
}

BOOL PeekMessage(MSG* msg, UINT remove) {
  EnsureMessageQueue();
  auto q = Find(GetCurrentThreadId());
  std::lock_guard lock(q->mutex);
  if (q->messages.empty()) return FALSE;
  if (msg) *msg = q->messages.front();
  if (remove & PM_REMOVE) q->messages.pop_front();
  return TRUE;
}

BOOL WaitMessage(DWORD timeout_ms) {
  EnsureMessageQueue();
  auto q = Find(GetCurrentThreadId());
  std::unique_lock lock(q->mutex);
  auto ready = [&] { return !q->messages.empty(); };
  if (timeout_ms == INFINITE) {
    q->cv.wait(lock, ready);
    return TRUE;
  }
  return q->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready) ? TRUE : FALSE;
}

}  // namespace os
