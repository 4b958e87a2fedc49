// The layout record of a view: turns the size of its parent into the view's frame.
#pragma once

#include <cstdint>

#include "gui/geometry.h"

namespace gui {

struct LayoutParams {
  static constexpr std::int32_t kNoMinLeft = -99999;
  // Alignment values, for both axes (left/top, right/bottom, centre, stretch).
  static constexpr std::int32_t kAlignNear = 0;
  static constexpr std::int32_t kAlignFar = 1;
  static constexpr std::int32_t kAlignCenter = 2;
  static constexpr std::int32_t kAlignStretch = 3;

  std::int32_t margin_left = 0;
  std::int32_t margin_right = 0;
  std::int32_t margin_top = 0;
  std::int32_t margin_bottom = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t center_offset_x = 0;
  std::int32_t center_offset_y = 0;
  std::int32_t min_left = kNoMinLeft;
  std::int32_t align_h = kAlignNear;
  std::int32_t align_v = kAlignNear;
  std::int32_t last_parent_width = 0;
  std::int32_t last_parent_height = 0;
  Rect last_frame;

  // The frame for a parent of that size; remembered with the size as the last values.
  // Negative sizes are passed on as they are.
  Rect Compute(std::int32_t parent_width, std::int32_t parent_height);
  // Takes a frame moved by dragging back into the margins and sizes, then recomputes with
  // the last parent size.
  void UpdateFromFrame(const Rect& frame);

  void SetMarginRight(std::int32_t value) { margin_right = value; }
  void SetWidth(std::int32_t value) { width = value; }
};

}  // namespace gui
