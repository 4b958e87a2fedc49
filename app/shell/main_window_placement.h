// Where the main window opens at start-up.
#pragma once

#include "platform/window.h"

inline constexpr int kMainWindowWidth = 1045;
inline constexpr int kMainWindowHeight = 620;

// Where the main window opens: the saved rectangle, or the default size centred in the work
// area when none was saved or the saved one would leave the window out of reach.
struct MainWindowPlacement {
  os::RECT rect;
  bool centre = false;
};
MainWindowPlacement PlaceMainWindow(const os::RECT& saved, const os::RECT& work_area);
