/*
 * Maps a point to a zone number, and that number to a cursor or a hit code, without keeping any
 * state.
 */
#include "gui/resize_zone.h"

namespace gui {

int ZoneUnderPoint(int width, int height, int x, int y, int border) {
  // Corners are tested inside the side strips, so they win over the plain edges. With width 100
  // and border 5, x 4 is left, x 96 is right and x 95 is neither side.
  if (x < border) {
    if (y < border) return kZoneTopLeft;
    if (y > height - border) return kZoneBottomLeft;
    return kZoneLeft;
  }
  if (x > width - border) {
    if (y < border) return kZoneTopRight;
    if (y > height - border) return kZoneBottomRight;
    return kZoneRight;
  }
  if (y < border) return kZoneTop;
  if (y > height - border) return kZoneBottom;
  return kZoneNone;
}

os::HCURSOR ZoneCursor(int zone) {
  switch (zone) {
    case kZoneLeft:
    case kZoneRight:
      return os::IDC_SIZEWE;
    case kZoneTop:
    case kZoneBottom:
      return os::IDC_SIZENS;
    case kZoneTopLeft:
    case kZoneBottomRight:
      return os::IDC_SIZENWSE;
    case kZoneTopRight:
    case kZoneBottomLeft:
      return os::IDC_SIZENESW;
    default:
      return os::IDC_ARROW;
  }
}

LRESULT ZoneHitCode(int zone) {
  if (zone < kZoneLeft || zone > kZoneBottomRight) return os::HTNOWHERE;
  // Works because both series run in the same order: kZoneBottomRight, 8, gives HTLEFT + 7, which
  // is HTBOTTOMRIGHT.
  return os::HTLEFT + (zone - kZoneLeft);
}

}  // namespace gui
