// How one instance of the program reaches another: raising its window and handing it a
// command line as text.
#pragma once

#include <string>

#include "platform/message_queue.h"

// Shows the window, restores it when minimised, and makes it the active one.
void BringWindowToFront(os::HWND hwnd);

// The text as WM_COPYDATA with wParam 1: UTF-16LE with its terminating zero. A receiver that
// does not answer within `timeout_ms` is given up on.
inline constexpr DWORD kHandoverTimeoutMs = 2000;
void SendCopyDataText(os::HWND hwnd, const std::wstring& text,
                      DWORD timeout_ms = kHandoverTimeoutMs);
