/*
 * Checks how LayoutParams turns alignment, margins and size into a frame inside a parent, and how
 * a changed frame is turned back into margins. Compute has to come first: it returns the frame and
 * also stores it together with the parent's size. UpdateFromFrame receives just the new frame and
 * works from that stored state. The tests are plain arithmetic without views or windows, including
 * values at the limits of int.
 */
#include "gui/layout_params.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using gui::LayoutParams;
using gui::Rect;

constexpr int kNear = LayoutParams::kAlignNear;
constexpr int kFar = LayoutParams::kAlignFar;
constexpr int kCenter = LayoutParams::kAlignCenter;
constexpr int kStretch = LayoutParams::kAlignStretch;

// Mind the order of the margins: left, right, top, bottom. Fields not listed here keep their
// defaults.
LayoutParams Make(int align_h, int align_v, int left, int right, int top, int bottom, int w,
                  int h) {
  LayoutParams p;
  p.align_h = align_h;
  p.align_v = align_v;
  p.margin_left = left;
  p.margin_right = right;
  p.margin_top = top;
  p.margin_bottom = bottom;
  p.width = w;
  p.height = h;
  return p;
}

TEST(LayoutParamsTest, ComputeByAlignment) {
  struct Case {
    const char* what;
    LayoutParams params;
    int parent_w;
    int parent_h;
    Rect expected;
  };
  // Centring uses the space between the margins: (100 - 10 - 20) / 2 = 35, added to the margin of
  // 10 and then shifted by the offset.
  LayoutParams offset = Make(kCenter, kCenter, 10, 0, 10, 0, 20, 20);
  offset.center_offset_x = 5;
  offset.center_offset_y = -3;
  // Right alignment alone would give x = 200 - 80 - 100 = 20; the minimum raises it to 50 and the
  // width stays 100.
  LayoutParams min_left = Make(kFar, kNear, 0, 80, 0, 0, 100, 10);
  min_left.min_left = 50;
  const Case cases[] = {
      {"stretch with margins",
       Make(kStretch, kStretch, 10, 20, 5, 5, 0, 0),
       400,
       300,
       {10, 5, 370, 290}},
      {"left/top", Make(kNear, kNear, 7, 99, 3, 99, 30, 40), 400, 300, {7, 3, 30, 40}},
      {"right/bottom", Make(kFar, kFar, 99, 10, 99, 20, 30, 40), 400, 300, {360, 240, 30, 40}},
      {"centre, integer division",
       Make(kCenter, kNear, 0, 0, 0, 0, 100, 10),
       301,
       50,
       {100, 0, 100, 10}},
      {"centre between margins with offsets", offset, 100, 100, {10 + 35 + 5, 10 + 35 - 3, 20, 20}},
      {"min left lifts a right-aligned view", min_left, 200, 50, {50, 0, 100, 10}},
      {"negative sizes pass through",
       Make(kStretch, kStretch, 30, 30, 0, 0, 0, 0),
       40,
       10,
       {30, 0, -20, 10}},
  };
  for (const Case& c : cases) {
    // Works on a copy because Compute writes to the object and the table is const.
    LayoutParams p = c.params;
    EXPECT_EQ(p.Compute(c.parent_w, c.parent_h), c.expected) << c.what;
    EXPECT_EQ(p.last_frame, c.expected) << c.what;
    EXPECT_EQ(p.last_parent_width, c.parent_w);
    EXPECT_EQ(p.last_parent_height, c.parent_h);
  }
}

TEST(LayoutParamsTest, ExtremeMarginsSaturate) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  // x is parent width - right margin - width = 2^31, just one above the largest int, so it must
  // stop there instead of wrapping to a negative value.
  LayoutParams far = Make(kFar, kCenter, 0, kMin, kMax, kMax, kMax, 10);
  const Rect frame = far.Compute(kMax, 100);
  EXPECT_EQ(frame.x, kMax);
  LayoutParams stretch = Make(kStretch, kStretch, kMin, kMin, kMax, kMax, 0, 0);
  EXPECT_EQ(stretch.Compute(100, 100).width, kMax);   // 100 + 2^32
  EXPECT_EQ(stretch.Compute(100, 100).height, kMin);  // 100 - 2^32 + 2
  stretch.UpdateFromFrame(Rect{kMax, kMax, 10, 10});  // moving far must not overflow either
}

TEST(LayoutParamsTest, UpdateFromFrameKeepsTheAlignment) {
  // Dragging a bottom-aligned view 10 pixels up grows its bottom margin by 10.
  LayoutParams bottom = Make(kNear, kFar, 0, 0, 0, 30, 50, 20);
  // y = 100 - 30 - 20 = 50. Moved to 40, the margin becomes 100 - 40 - 20 = 40.
  Rect f = bottom.Compute(200, 100);
  f.y -= 10;
  bottom.UpdateFromFrame(f);
  EXPECT_EQ(bottom.margin_bottom, 40);
  EXPECT_EQ(bottom.last_frame, f);

  // Left/top: the margins follow the move, the size the new frame.
  LayoutParams left = Make(kNear, kNear, 5, 0, 5, 0, 20, 20);
  left.Compute(100, 100);
  left.UpdateFromFrame({15, 2, 20, 20});
  EXPECT_EQ(left.margin_left, 15);
  EXPECT_EQ(left.margin_top, 2);

  // Right: the right margin shrinks by the distance moved right.
  LayoutParams right = Make(kFar, kNear, 0, 30, 0, 0, 20, 20);
  // Starts at x = 100 - 30 - 20 = 50; at 60 the margin left over is 100 - 60 - 20 = 20.
  right.Compute(100, 100);
  right.UpdateFromFrame({60, 0, 20, 20});
  EXPECT_EQ(right.margin_right, 20);
  EXPECT_EQ(right.last_frame, (Rect{60, 0, 20, 20}));

  // Stretch axes stay as they are.
  LayoutParams stretch = Make(kStretch, kStretch, 4, 4, 4, 4, 0, 0);
  stretch.Compute(100, 100);
  stretch.UpdateFromFrame({50, 50, 10, 10});
  // The frame passed in is not taken over: the stored one is still the computed one, 100 - 4 - 4 =
  // 92 on each side.
  EXPECT_EQ(stretch.last_frame, (Rect{4, 4, 92, 92}));
}

}  // namespace
