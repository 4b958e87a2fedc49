// Serving the windows and the UI queue of a test's own process until a state is reached: the
// in-process screen tests wait this way for paints, clicks and answers.
#pragma once

#include <chrono>
#include <functional>

#include "gui/gui_app.h"
#include "platform/window.h"

namespace uitest {

// Generous for a sanitizer build on a loaded machine; never reached when all is well.
inline constexpr int kBoundMs = 30000;

// Dispatches the thread's window messages and runs the UI queue until `done` holds or `max_ms`
// have passed; the last look at `done` decides.
inline bool PumpUntil(const std::function<bool()>& done, int max_ms = kBoundMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
  while (std::chrono::steady_clock::now() < end) {
    os::MSG msg;
    while (os::PeekMessage(&msg, 0, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&msg);
    PumpUiQueue();
    if (done()) return true;
    os::WaitMessage(10);
  }
  return done();
}

// Serves them for `ms`: for steps with nothing to wait on (the X server and GTK exchange a few
// rounds of events meanwhile).
inline void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

}  // namespace uitest
