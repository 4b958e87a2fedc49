// The look shared by the update dialog and the download window: the display factors, the
// pictures of "Data/up/" and the text drawing both windows use.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

#include "platform/gdi.h"

namespace updater {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct UpdateSkin {
  // Whole multiples of the 96-DPI layout (120 DPI still gives 1).
  int h = 1;
  int v = 1;
  SurfacePtr close;    // close button of both windows, 3 frames
  SurfacePtr now;      // update button, 3 frames
  SurfacePtr install;  // install button, 3 frames
  SurfacePtr button;   // plain button whose label the window draws, 3 frames
  SurfacePtr xing;     // picture of the title band
  SurfacePtr up;       // picture below the title band
  SurfacePtr bar_bg;   // progress bar background
  SurfacePtr bar_fg;   // progress bar fill
};

// The display factors from the screen's resolution and every picture that can be read, each
// from "Data/up/" in `data_folder`, else from "Data/up/" beside the programs.
void LoadSkin(UpdateSkin* skin, const std::wstring& data_folder);
// Null when the file is missing or not a PNG.
SurfacePtr LoadSkinImage(const std::wstring& data_folder, const wchar_t* name);

enum class TextAlign { kNear, kCenter, kFar };

// One text in a box: `face` at `points` (at 96 pixels per inch, not scaled further), in
// `color`; cut with an ellipsis at the box's width.
void DrawTextPlus(cairo_t* cr, const std::wstring& text, const wchar_t* face, double points, int x,
                  int y, int width, int height, os::COLORREF color, TextAlign horizontal,
                  TextAlign vertical, bool underline, bool bold, bool no_wrap);

// Pixels of `points` at 96 pixels per inch.
inline double PointsToPixels(double points) { return points * 96.0 / 72.0; }

}  // namespace updater
