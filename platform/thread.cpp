/*
 * Starts detached threads and hands back a shared handle once the new thread has stored its id.
 */
#include "platform/thread.h"

#include <unistd.h>
#include <chrono>
#include <system_error>
#include <thread>

namespace os {

ThreadPtr CreateThread(std::function<DWORD()> proc) {
  if (!proc) return nullptr;
  auto handle = std::make_shared<ThreadHandle>();
  auto started = std::make_shared<Event>(true, false);
  try {
    // The lambda holds its own reference to the handle, so callers may drop theirs early.
    std::thread([handle, started, proc = std::move(proc)]() mutable {
      handle->id_ = GetCurrentThreadId();
      started->Set();
      DWORD code = proc();
      // A procedure that returns STILL_ACTIVE would look alive for ever.
      handle->exit_code_ = code == STILL_ACTIVE ? 0 : code;
      // Set after the exit code, so a satisfied wait never reads STILL_ACTIVE.
      handle->done_.Set();
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  started->Wait(INFINITE);
  return handle;
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }

void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace os
