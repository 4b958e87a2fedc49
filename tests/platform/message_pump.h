// The window layer's loop run from a test: our queue and GLib together, until something holds.
#pragma once

#include <chrono>
#include <functional>

#include "platform/window.h"

namespace os::testpump {

// Runs the loop until `done` or `seconds` passed; whether `done` held.
inline bool PumpUntil(const std::function<bool()>& done, int seconds = 5) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    if (done()) return true;
    WaitMessage(20);
  }
  return done();
}

// Lets the X server and GTK exchange a few rounds of events (for steps with nothing to wait on).
inline void PumpFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    WaitMessage(5);
  }
}

}  // namespace os::testpump
