// One message queue per thread: posted messages (thread and window), messages sent from other
// threads and processes, WM_QUIT, window timers and pending WM_PAINT. The window layer
// (platform/window.h) delivers window messages through these queues; a thread that calls
// ServeMainContext also runs GLib's default main context while it waits.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace os {

using HWND = std::uint32_t;  // 32-bit window handle, unique on the machine; 0 = none

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
};

inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_TIMER = 0x0113;

// Creates the calling thread's queue when it has none (as the first PeekMessage does).
void EnsureMessageQueue();
// Removes the calling thread's queue; posts to it fail and sends to it return 0 afterwards.
// A thread's queue is also removed when the thread ends.
void DestroyMessageQueue();

// Appends a thread message (hwnd 0) to the queue of `thread_id`; FALSE when that thread has no
// queue.
BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam);

inline constexpr UINT PM_NOREMOVE = 0;
inline constexpr UINT PM_REMOVE = 1;

// Takes (or peeks) the next message of the calling thread's queue; FALSE when there is none.
// Messages sent to the thread's windows are served first, inside the call. Order: posted
// messages, WM_QUIT, WM_PAINT, WM_TIMER. `hwnd` (0 = any) and the range [min, max] (0, 0 = all)
// filter what is taken.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove);
BOOL PeekMessage(MSG* msg, UINT remove);
// Waits for the next message and takes it; returns 0 for WM_QUIT, else non-zero.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max);
// Waits up to `timeout_ms` for a message (serving sent messages meanwhile); FALSE on time-out.
BOOL WaitMessage(DWORD timeout_ms);
// Marks the calling thread's queue: GetMessage returns WM_QUIT with `exit_code` once no posted
// message is left.
void PostQuitMessage(int exit_code);

// From now on the calling thread's waits run GLib's default main context too, so GLib sources
// (the GTK backend, the browser engine) and our queue share one loop.
void ServeMainContext();

}  // namespace os
