// Where the main window opens for each saved rectangle.
#include "app/shell/main_window_placement.h"

#include <gtest/gtest.h>

namespace {

// A zero right or bottom counts as nothing saved. Otherwise enough of the window must show: at
// left 1100 there are 180 pixels inside the 1280 wide work area and the rectangle is kept, at left
// 1200 only 80 remain and it is dropped.
TEST(PlaceMainWindowTest, SavedRectangleUnlessNoneOrOutOfReach) {
  const os::RECT work{0, 0, 1280, 1000};
  struct Case {
    const char* what;
    os::RECT saved;
    os::RECT rect;
    // When set, the expected rectangle carries just the default size, 1045 by 620 at the origin,
    // rather than a position.
    bool centre;
  };
  const Case cases[] = {
      {"never saved", {0, 0, 0, 0}, {0, 0, 1045, 620}, true},
      {"right missing", {30, 40, 0, 700}, {0, 0, 1045, 620}, true},
      {"bottom 0", {30, 40, 900, 0}, {0, 0, 1045, 620}, true},
      {"saved and visible", {40, 30, 1140, 700}, {40, 30, 1140, 700}, false},
      {"partly out, caption reachable", {1100, 900, 2145, 1520}, {1100, 900, 2145, 1520}, false},
      {"only a sliver shows", {1200, 40, 2245, 660}, {0, 0, 1045, 620}, true},
      {"on a monitor that is gone", {3000, 100, 4045, 720}, {0, 0, 1045, 620}, true},
      {"above the screen", {100, -700, 1145, -80}, {0, 0, 1045, 620}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MainWindowPlacement p = PlaceMainWindow(c.saved, work);
    EXPECT_EQ(p.centre, c.centre);
    EXPECT_EQ(p.rect.left, c.rect.left);
    EXPECT_EQ(p.rect.top, c.rect.top);
    EXPECT_EQ(p.rect.right, c.rect.right);
    EXPECT_EQ(p.rect.bottom, c.rect.bottom);
  }
}

}  // namespace
