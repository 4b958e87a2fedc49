// Kernel threads with a handle, an id and an exit code (STILL_ACTIVE while running).
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/event.h"
#include "platform/win_types.h"

namespace os {

// The shared state of one thread; the handle keeps it alive after the thread ended.
class ThreadHandle {
 public:
  DWORD id() const { return id_.load(); }
  // STILL_ACTIVE (259) while the thread runs, then the value its procedure returned.
  DWORD exit_code() const { return exit_code_.load(); }
  // WAIT_OBJECT_0 once the thread has ended, WAIT_TIMEOUT when it still runs after timeout_ms.
  DWORD Wait(DWORD timeout_ms) { return done_.Wait(timeout_ms); }

 private:
  friend std::shared_ptr<ThreadHandle> CreateThread(std::function<DWORD()> proc);
  std::atomic<DWORD> id_{0};
  std::atomic<DWORD> exit_code_{STILL_ACTIVE};
  Event done_{true, false};
};

using ThreadPtr = std::shared_ptr<ThreadHandle>;

// Starts `proc` on a new thread; null when the system cannot create one. The id is valid
// when this returns.
ThreadPtr CreateThread(std::function<DWORD()> proc);

// The calling thread's id: the kernel's thread id, never 0.
DWORD GetCurrentThreadId();

void Sleep(DWORD ms);

}  // namespace os
