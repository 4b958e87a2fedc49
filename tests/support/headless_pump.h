// The headless window layer's loop run from a test, for the screens tested without a display.
#pragma once

#include "gui/gui_app.h"
#include "platform/headless/headless.h"

namespace uitest {

// Runs what is due now: the window messages and the UI queue, a few rounds, since a message
// may queue a task that posts a message and the other way round.
inline void PumpHeadless() {
  for (int i = 0; i < 3; ++i) {
    os::headless::PumpMessages();
    PumpUiQueue();
  }
}

// Generous for a sanitizer build on a loaded machine; never reached when all is well.
inline constexpr int kHeadlessBoundMs = 30000;

// Runs them until `done` holds or `max_ms` have passed; false on time-out.
template <typename Pred>
bool PumpHeadlessUntil(Pred done, int max_ms = kHeadlessBoundMs) {
  return os::headless::PumpUntil(
      [&] {
        PumpUiQueue();
        return done();
      },
      max_ms);
}

}  // namespace uitest
