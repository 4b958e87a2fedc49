#include "platform/event.h"

#include <chrono>

namespace os {

Event::Event(bool manual_reset, bool initially_set)
    : manual_reset_(manual_reset), signalled_(initially_set) {}

void Event::Set() {
  // Notified under the lock: a waiter cannot return from Wait (and destroy the event) before
  // Set has released the lock, its last touch of the event.
  std::lock_guard lock(mutex_);
  signalled_ = true;
  if (manual_reset_)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void Event::Reset() {
  std::lock_guard lock(mutex_);
  signalled_ = false;
}

bool Event::IsSet() {
  std::lock_guard lock(mutex_);
  return signalled_;
}

DWORD Event::Wait(DWORD timeout_ms) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return signalled_; };
  if (timeout_ms == INFINITE) {
    cv_.wait(lock, ready);
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
    return WAIT_TIMEOUT;
  }
  if (!manual_reset_) signalled_ = false;
  return WAIT_OBJECT_0;
}

}  // namespace os
