#include "localconvert/travinex_manager.h"

#include <atomic>

#include "components/pdfcore/pdfcore.h"

namespace travinex {
namespace {

// Owned under the library lock; the atomic copy lets GetSDKInstance skip the lock once made.
// A manager never cleaned up is left to the system at exit: its workers may still run, and
// stopping them while the library's globals are being destroyed would race with them.
struct ManagerHolder {
  std::unique_ptr<CTravinexManager> manager;
  ~ManagerHolder() { static_cast<void>(manager.release()); }
};
ManagerHolder g_holder;
std::atomic<CTravinexManager*> g_instance{nullptr};

size_t Index(QueueKind kind) { return static_cast<size_t>(kind); }

}  // namespace

CTravinexManager::CTravinexManager() : job_list_(CreateLocalConvertAction(&OnConvertCallback)) {}

CTravinexManager::~CTravinexManager() { Shutdown(); }

CPdfcoreQueue* CTravinexManager::ObtainQueue(QueueKind kind) {
  if (closing_) return nullptr;
  if (CPdfcoreQueue* queue = FindQueue(kind)) return queue;
  utils::AutoLock lock(LibraryLock());
  if (closing_) return nullptr;
  auto& queue = queues_[Index(kind)];
  if (!queue) {
    queue = std::make_unique<CPdfcoreQueue>(&OnConvertCallback);
    queue_ptrs_[Index(kind)].store(queue.get(), std::memory_order_release);
  }
  return queue.get();
}

CPdfcoreQueue* CTravinexManager::FindQueue(QueueKind kind) {
  return queue_ptrs_[Index(kind)].load(std::memory_order_acquire);
}

bool CTravinexManager::AddToolRequest(QueueKind kind, std::int32_t type,
                                      const _PDF_ENCRYPTED_DATA_INFO__* options, void* user,
                                      const wchar_t* source, const wchar_t* password,
                                      const wchar_t* target, const wchar_t* page_list,
                                      double value) {
  CPdfcoreQueue* queue = ObtainQueue(kind);
  if (queue == nullptr) return false;
  const bool queued =
      queue->AddRequest(type, options, user, source, password, target, page_list, value);
  queue->Wake();
  return queued;
}

void CTravinexManager::Shutdown() {
  {
    // Under the library lock, so no queue is being made while the queues are stopped.
    utils::AutoLock lock(LibraryLock());
    if (closing_.exchange(true)) return;
  }
  job_list_.reset();
  // Stopped outside the library lock: a running request's end event needs it.
  for (QueueKind kind :
       {QueueKind::kCombine, QueueKind::kSplit, QueueKind::kDecrypt, QueueKind::kEncrypt}) {
    if (CPdfcoreQueue* queue = FindQueue(kind)) queue->Stop();
  }
  PDFCORE_ReleaseCache();
}

CTravinexManager* GetSDKInstance() {
  if (CTravinexManager* manager = g_instance.load(std::memory_order_acquire)) return manager;
  utils::AutoLock lock(LibraryLock());
  if (!g_holder.manager) {
    g_holder.manager = std::make_unique<CTravinexManager>();
    g_instance.store(g_holder.manager.get(), std::memory_order_release);
  }
  return g_holder.manager.get();
}

bool HasSDKInstance() { return g_instance.load(std::memory_order_acquire) != nullptr; }

void DestroySDKInstance() {
  GetSDKInstance()->Shutdown();
  std::unique_ptr<CTravinexManager> manager;
  {
    utils::AutoLock lock(LibraryLock());
    manager = std::move(g_holder.manager);
    g_instance.store(nullptr, std::memory_order_release);
  }
}

}  // namespace travinex
