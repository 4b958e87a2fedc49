// Pixel helpers and a blank canvas for the render tests.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "components/render/kelm_render.h"

namespace rendertest {

inline constexpr std::uint32_t kWhite = 0xFFFFFFFF;

inline GUIRenderPtr MakeRender(int width, int height, bool transparent = false) {
  return GUIRenderPtr(GUIRenderCreateRender(transparent ? 1 : 0, width, height));
}

// The pixel at (x, y) as 0xAARRGGBB (premultiplied; RGB24 surfaces report alpha FF).
inline std::uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::uint32_t value = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
  if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24) value |= 0xFF000000u;
  return value;
}

// Pixels in the rectangle that differ from `background`.
inline int CountInk(cairo_surface_t* surface, int x0, int y0, int width, int height,
                    std::uint32_t background) {
  int ink = 0;
  for (int y = y0; y < y0 + height; ++y) {
    for (int x = x0; x < x0 + width; ++x) {
      if (PixelAt(surface, x, y) != background) ++ink;
    }
  }
  return ink;
}

}  // namespace rendertest
