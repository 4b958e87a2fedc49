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

}  // namespace uitest
