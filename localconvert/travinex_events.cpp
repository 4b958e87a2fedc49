/*
 * Keeps the library's two locks and the host's two callbacks, and delivers events. A producer
 * calls SendEvent, which holds the event lock while the sink runs; with OnConvertCallback as the
 * sink, the library lock is taken next, then the host is called.
 */
#include "localconvert/travinex_events.h"

#include <atomic>

namespace travinex {
namespace {

// Created when the library is loaded, destroyed when it is unloaded.
utils::CriticalSection g_library_lock;
utils::CriticalSection g_event_lock;
std::atomic<TravinexProgressCallback> g_progress{nullptr};
std::atomic<TravinexRemovePasswordCallback> g_remove_password{nullptr};
// Not const, because events hand their data over as a plain void*.
wchar_t g_empty_text[1] = {L'\0'};

}  // namespace

utils::CriticalSection& LibraryLock() { return g_library_lock; }
utils::CriticalSection& EventLock() { return g_event_lock; }

void SetCallbacks(TravinexProgressCallback progress,
                  TravinexRemovePasswordCallback remove_password) {
  g_progress = progress;
  g_remove_password = remove_password;
}

TravinexRemovePasswordCallback RemovePasswordCallback() { return g_remove_password.load(); }

void OnConvertCallback(std::int32_t event, PDFConvertErrorCode code, void* data, void* user) {
  utils::AutoLock lock(g_library_lock);
  // Loaded once into a local, so SetCallbacks on another thread cannot make the pointer null
  // between test and call.
  if (TravinexProgressCallback progress = g_progress.load()) progress(event, code, data, user);
}

void SendEvent(EventSink sink, std::int32_t event, PDFConvertErrorCode code, void* data,
               void* user) {
  if (sink == nullptr) return;
  utils::AutoLock lock(g_event_lock);
  sink(event, code, data, user);
}

void* EmptyText() { return g_empty_text; }

}  // namespace travinex
