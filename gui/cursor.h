// Cursors of views. A cursor is its system cursor number (the IDC_* values); the window
// layer installs the function that shows one, so views work without windows.
#pragma once

#include <cstdint>

namespace gui {

using CursorHandle = std::uint32_t;  // 0 = none

inline constexpr CursorHandle kArrowCursor = 32512;
inline constexpr CursorHandle kHandCursor = 32649;

using CursorSetter = void (*)(CursorHandle cursor);

// Installs the function that shows a cursor; null makes cursor changes do nothing.
void SetCursorSetter(CursorSetter setter);
// Shows `cursor` through the installed setter.
void ApplyCursor(CursorHandle cursor);

}  // namespace gui
