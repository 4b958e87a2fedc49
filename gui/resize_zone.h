// Resize zones of a frameless window: the strips along its edges (numbered as the system's
// sizing edges) and the cursor each one shows.
#pragma once

#include "platform/window.h"

namespace gui {

inline constexpr int kZoneNone = 0;
inline constexpr int kZoneLeft = 1;
inline constexpr int kZoneRight = 2;
inline constexpr int kZoneTop = 3;
inline constexpr int kZoneTopLeft = 4;
inline constexpr int kZoneTopRight = 5;
inline constexpr int kZoneBottom = 6;
inline constexpr int kZoneBottomLeft = 7;
inline constexpr int kZoneBottomRight = 8;

// The zone under (x, y) of a width x height window whose resize strips are `border` wide.
int ZoneUnderPoint(int width, int height, int x, int y, int border);
// The sizing cursor of a zone; the arrow for none.
os::HCURSOR ZoneCursor(int zone);
// The WM_NCHITTEST answer of a zone (HTLEFT ... HTBOTTOMRIGHT); HTNOWHERE for none.
LRESULT ZoneHitCode(int zone);

}  // namespace gui
