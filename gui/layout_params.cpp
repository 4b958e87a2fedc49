/*
 * Turns alignment, margins and sizes into a frame, one axis at a time, and feeds a dragged frame
 * back into them. Compute has to run before UpdateFromFrame, which measures the drag against the
 * remembered frame and ends by computing again with the remembered parent size.
 */
#include "gui/layout_params.h"

#include <algorithm>

namespace gui {
namespace {

struct Span {
  std::int32_t position;
  std::int32_t length;
};

// One axis: the parent's extent, the two margins, the fixed length and the centre offset.
Span ComputeAxis(std::int32_t align, std::int64_t extent, std::int64_t near_margin,
                 std::int64_t far_margin, std::int32_t length, std::int64_t offset) {
  // Extent and margins arrive as 64-bit values, so sums of 32-bit numbers cannot overflow before
  // ClampToInt brings the result back into range.
  switch (align) {
    case LayoutParams::kAlignFar:
      return {ClampToInt(extent - far_margin - length), length};
    case LayoutParams::kAlignCenter:
      // Centres in the space between the margins: extent 200, margins 10 and 30, length 60 and
      // offset 5 give 100 / 2 + 5 + 10 = 65.
      return {ClampToInt((extent - far_margin - length - near_margin) / 2 + offset + near_margin),
              length};
    case LayoutParams::kAlignStretch:
      return {static_cast<std::int32_t>(near_margin),
              ClampToInt(extent - far_margin - near_margin)};
    default:
      return {static_cast<std::int32_t>(near_margin), length};
  }
}

// `value` moved by `delta`, saturating.
std::int32_t Moved(std::int32_t value, std::int64_t delta) { return ClampToInt(value + delta); }

std::int64_t End(std::int64_t start, std::int64_t length) { return start + length; }

}  // namespace

Rect LayoutParams::Compute(std::int32_t parent_width, std::int32_t parent_height) {
  const Span h =
      ComputeAxis(align_h, parent_width, margin_left, margin_right, width, center_offset_x);
  const Span v =
      ComputeAxis(align_v, parent_height, margin_top, margin_bottom, height, center_offset_y);
  const Rect frame{std::max(h.position, min_left), v.position, h.length, v.length};
  last_parent_width = parent_width;
  last_parent_height = parent_height;
  last_frame = frame;
  return frame;
}

void LayoutParams::UpdateFromFrame(const Rect& frame) {
  const Rect& last = last_frame;
  switch (align_h) {
    case kAlignNear:
    case kAlignCenter:
      width = frame.width;
      margin_left = Moved(margin_left, std::int64_t{frame.x} - last.x);
      break;
    case kAlignFar:
      width = frame.width;
      // The margin grows as the right edge moves left: an edge going from 100 to 90 adds 10.
      margin_right = Moved(margin_right, End(last.x, last.width) - End(frame.x, frame.width));
      break;
    default:
      break;
  }
  switch (align_v) {
    case kAlignNear:
    case kAlignCenter:
      margin_top = Moved(margin_top, std::int64_t{frame.y} - last.y);
      height = frame.height;
      break;
    case kAlignFar:
      margin_bottom = Moved(margin_bottom, End(last.y, last.height) - End(frame.y, frame.height));
      height = frame.height;
      break;
    default:
      break;
  }
  Compute(last_parent_width, last_parent_height);
}

}  // namespace gui
