// The screen's pixels per logical inch, by which windows that draw in fixed pixel sizes
// scale themselves (96 is the unscaled desktop).
#pragma once

namespace os {

struct ScreenDpi {
  int x = 96;
  int y = 96;
};

// The display backend's answer; without one, the headless screen's (96 until set).
ScreenDpi GetScreenDpi();
// The headless screen's resolution (tests); values below 1 mean 96.
void SetHeadlessScreenDpi(int dpi_x, int dpi_y);

}  // namespace os
