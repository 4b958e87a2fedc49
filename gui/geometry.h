// Plain geometry of the view framework: rectangles and points in 32-bit integers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace gui {

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  std::int32_t cx = 0;
  std::int32_t cy = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  // x <= px < x + width and y <= py < y + height; computed in 64 bits so huge rectangles
  // do not wrap.
  bool Contains(std::int32_t px, std::int32_t py) const {
    return x <= px && static_cast<std::int64_t>(px) < static_cast<std::int64_t>(x) + width &&
           y <= py && static_cast<std::int64_t>(py) < static_cast<std::int64_t>(y) + height;
  }
  bool operator==(const Rect&) const = default;
};

// Layout arithmetic runs in 64 bits and lands back in the int range, so extreme sizes and
// margins from a layout file saturate instead of overflowing.
inline std::int32_t ClampToInt(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace gui
