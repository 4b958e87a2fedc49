// One message queue per thread, for messages posted to the thread (PostThreadMessage).
// The window layer delivers window messages through the same queues.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace os {

using HWND = std::uint32_t;  // 32-bit window handle, unique on the machine; 0 = none

struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
};

// Creates the calling thread's queue when it has none (as the first PeekMessage does).
void EnsureMessageQueue();
// Removes the calling thread's queue; posts to it fail afterwards.
void DestroyMessageQueue();

// Appends a thread message to the queue of `thread_id`; FALSE when that thread has no queue.
BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam);

inline constexpr UINT PM_NOREMOVE = 0;
inline constexpr UINT PM_REMOVE = 1;

// Takes (or peeks) the next message of the calling thread's queue; FALSE when empty.
BOOL PeekMessage(MSG* msg, UINT remove);
// Waits up to `timeout_ms` for a message; FALSE on time-out.
BOOL WaitMessage(DWORD timeout_ms);

}  // namespace os
