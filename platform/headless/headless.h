// Driving the window model without a display: user input at screen points, running the
// queue, and reading back what windows painted. Used by the tests of every window-layer user.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/drop_target.h"
#include "platform/window.h"
#include "platform/window_input.h"

namespace os::headless {

void MoveTo(int x, int y);
void Press(input::Button button = input::Button::kLeft);
void Release(input::Button button = input::Button::kLeft);
// Move, press and release at a screen point.
void Click(int x, int y, input::Button button = input::Button::kLeft);
void Wheel(int delta);
// Press and release of a virtual key.
void Type(UINT vk);

// Dispatches every message that is available now; returns how many ran.
int PumpMessages();

// Runs the calling thread's messages until `done` holds or `max_ms` passed (a generous
// bound, never reached when all is well); false on time-out.
template <typename Pred>
bool PumpUntil(Pred done, int max_ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    WaitMessage(5);
    PumpMessages();
  }
  return true;
}

// The window as it shows on the screen (its surface and its children's), as a PNG file.
bool SaveWindowPng(HWND hwnd, const std::string& path);

// Drags files from another program over a screen point of our windows: enter and over the
// target window's drop target, then drop (or leave). The effect the target answered.
DWORD DragFiles(const std::vector<std::wstring>& files, POINT screen, bool drop);

}  // namespace os::headless
