// Auto- and manual-reset events with timed waits (Win32 event objects).
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/win_types.h"

namespace os {

class Event {
 public:
  // An auto-reset event releases one wait per signal and resets itself; a manual-reset
  // event stays signalled until Reset.
  Event(bool manual_reset, bool initially_set);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Safe against a waiter that destroys the event as soon as its Wait returns.
  void Set();
  void Reset();
  bool IsSet();
  // WAIT_OBJECT_0 when signalled within `timeout_ms` (INFINITE waits for ever), else WAIT_TIMEOUT.
  DWORD Wait(DWORD timeout_ms);

 private:
  const bool manual_reset_;
  bool signalled_;
  std::mutex mutex_;
  std::condition_variable cv_;
};

}  // namespace os
