#include "app/shell/main_window_placement.h"

#include <algorithm>

namespace {

// A saved window must show at least this much of itself in the work area: enough of the
// caption to grab it.
constexpr LONG kMinVisibleWidth = 100;
constexpr LONG kMinVisibleHeight = 72;

}  // namespace

MainWindowPlacement PlaceMainWindow(const os::RECT& saved, const os::RECT& work_area) {
  MainWindowPlacement placement;
  placement.rect = saved;
  // Nothing saved (or half a rectangle): the default size, whatever left and top say, so the
  // window never starts narrower than its minimum.
  if (saved.right < 1 || saved.bottom < 1) {
    placement.rect = {0, 0, kMainWindowWidth, kMainWindowHeight};
    placement.centre = true;
    return placement;
  }
  const LONG visible_w =
      std::min(saved.right, work_area.right) - std::max(saved.left, work_area.left);
  const LONG visible_h =
      std::min(saved.bottom, work_area.bottom) - std::max(saved.top, work_area.top);
  if (visible_w < kMinVisibleWidth || visible_h < kMinVisibleHeight) {
    placement.rect = {0, 0, kMainWindowWidth, kMainWindowHeight};
    placement.centre = true;
  }
  return placement;
}
