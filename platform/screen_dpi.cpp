/*
 * Answers with the display backend's resolution when it gives a usable one, and otherwise with a
 * process-wide pair that can be set by hand.
 */
#include "platform/screen_dpi.h"

#include <atomic>

#include "platform/window_backend.h"

namespace os {
namespace {

constexpr int kDefaultDpi = 96;
std::atomic<int> g_headless_x{kDefaultDpi};
std::atomic<int> g_headless_y{kDefaultDpi};

}  // namespace

ScreenDpi GetScreenDpi() {
  ScreenDpi dpi;
  if (WindowBackend* backend = GetWindowBackend()) {
    // A zero or negative value on either axis discards both.
    if (backend->GetScreenDpi(&dpi.x, &dpi.y) && dpi.x > 0 && dpi.y > 0) return dpi;
  }
  dpi.x = g_headless_x.load();
  dpi.y = g_headless_y.load();
  return dpi;
}

void SetHeadlessScreenDpi(int dpi_x, int dpi_y) {
  g_headless_x = dpi_x > 0 ? dpi_x : kDefaultDpi;
  g_headless_y = dpi_y > 0 ? dpi_y : kDefaultDpi;
}

}  // namespace os
