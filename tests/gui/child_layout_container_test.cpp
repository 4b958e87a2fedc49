/*
 * Checks where row, column, grid and switchable containers place their children. A test adds views
 * with given margins and sizes, starts a layout with SetSize or RequestLayout, and reads the
 * frames back, often through Xs and Ys. A row or column keeps its first child's margin as the
 * starting point and overwrites the followers' margins with the running position, so the expected
 * numbers are sums of sizes and spaces.
 */
#include "gui/child_layout_container.h"

#include <gtest/gtest.h>

#include <limits>

#include "view_test_util.h"

namespace {

using gui::CView;
using gui::Rect;
using guitest::MakeView;

template <typename T>
std::shared_ptr<T> MakeContainer(int w, int h) {
  auto container = MakeView<T>(L"container", 0, 0, w, h);
  return container;
}

// Left edges in child order. Hidden children are listed too, so an index here matches the order of
// adding.
std::vector<int> Xs(const CView& parent) {
  std::vector<int> xs;
  for (const auto& child : parent.GetChildren()) xs.push_back(child->GetFrame().x);
  return xs;
}

std::vector<int> Ys(const CView& parent) {
  std::vector<int> ys;
  for (const auto& child : parent.GetChildren()) ys.push_back(child->GetFrame().y);
  return ys;
}

TEST(ChildLayoutContainerTest, RowWithItemSpace) {
  auto row = MakeContainer<gui::CHorizontalContainer>(400, 50);
  row->SetItemSpace(8);
  row->AddChild(MakeView(L"a", 4, 0, 30, 10));
  row->AddChild(MakeView(L"b", 99, 0, 40, 10));  // later margins are overwritten
  row->AddChild(MakeView(L"c", 0, 0, 50, 10));
  row->SetSize(400, 50);
  // The first margin, 4, is kept; then 4 + 30 + 8 = 42 and 42 + 40 + 8 = 90.
  EXPECT_EQ(Xs(*row), (std::vector<int>{4, 42, 90}));
  EXPECT_EQ(row->GetChildAt(1)->GetLayout().margin_left, 42);
}

// Sizes and spaces read from a layout file can be as large as int allows: the row saturates
// instead of overflowing (UBSan stops the test on an overflow).
TEST(ChildLayoutContainerTest, ExtremeSizesSaturate) {
  constexpr int kMax = std::numeric_limits<int>::max();
  auto row = MakeContainer<gui::CHorizontalContainer>(400, 50);
  row->SetItemSpace(100);
  row->AddChild(MakeView(L"a", 0, 0, kMax, 10));
  row->AddChild(MakeView(L"b", 0, 0, kMax, 10));
  row->AddChild(MakeView(L"c", 0, 0, 10, 10));
  row->SetSize(400, 50);
  // The position already reaches the int limit after the first child; adding the space and the
  // second width must leave it there.
  EXPECT_EQ(row->GetChildAt(2)->GetLayout().margin_left, kMax);

  auto grid = MakeContainer<gui::CGirdContainer>(400, 50);
  grid->SetLineCount(2);
  grid->AddChild(MakeView(L"a", 0, 0, kMax, kMax));
  grid->AddChild(MakeView(L"b", 0, 0, kMax, kMax));
  grid->SetSize(400, 50);
  EXPECT_EQ(grid->GetChildAt(1)->GetFrame().x, kMax);
}

TEST(ChildLayoutContainerTest, SkipHiddenClosesTheGap) {
  for (bool skip : {false, true}) {
    auto row = MakeContainer<gui::CHorizontalContainer>(400, 50);
    row->SetSkipHidden(skip);
    row->AddChild(MakeView(L"a", 0, 0, 30, 10));
    row->AddChild(MakeView(L"b", 0, 0, 40, 10));
    row->AddChild(MakeView(L"c", 0, 0, 50, 10));
    row->SetSize(400, 50);
    row->SetChildVisible(L"b", false);
    row->SetChildVisible(L"missing", false);
    // The layout runs again after the child is hidden. With skipping, the third child follows the
    // first at 30; without it, the hidden 40 still counts and gives 70. Hiding an unknown name
    // changes nothing.
    row->SetSize(400, 50);
    EXPECT_FALSE(row->GetChildAt(1)->IsVisible());
    EXPECT_EQ(row->GetChildAt(2)->GetFrame().x, skip ? 30 : 70) << skip;
  }
}

TEST(ChildLayoutContainerTest, ColumnAndChildLayoutSwitch) {
  auto column = MakeContainer<gui::CVerticalContainer>(100, 400);
  column->SetItemSpace(2);
  column->AddChild(MakeView(L"a", 0, 6, 10, 20));
  column->AddChild(MakeView(L"b", 0, 0, 10, 30));
  column->AddChild(MakeView(L"c", 0, 0, 10, 5));
  column->SetSize(100, 400);
  // The same sums along y: 6 + 20 + 2 = 28, then 28 + 30 + 2 = 60.
  EXPECT_EQ(Ys(*column), (std::vector<int>{6, 28, 60}));

  // A generic container follows its child layout; none leaves the margins alone.
  auto generic = MakeContainer<gui::CChildLayoutContainer>(100, 100);
  generic->AddChild(MakeView(L"a", 3, 3, 10, 10));
  generic->AddChild(MakeView(L"b", 3, 3, 10, 10));
  generic->SetSize(100, 100);
  EXPECT_EQ(Xs(*generic), (std::vector<int>{3, 3}));
  generic->SetChildLayout(gui::CChildLayoutContainer::kLayoutRow);
  generic->SetSize(100, 100);
  EXPECT_EQ(Xs(*generic), (std::vector<int>{3, 13}));
  generic->SetChildLayout(gui::CChildLayoutContainer::kLayoutColumn);
  // The row pass has overwritten this left margin with 13, so it is cleared before the switch to a
  // column. The column then gives y = 3 + 10 = 13.
  generic->GetChildAt(1)->GetLayout().margin_left = 0;
  generic->SetSize(100, 100);
  EXPECT_EQ(Ys(*generic), (std::vector<int>{3, 13}));
}

TEST(ChildLayoutContainerTest, AlignmentInsideARowCell) {
  // A row places along x; the other axis keeps each child's own alignment and margins.
  auto row = MakeContainer<gui::CHorizontalContainer>(300, 40);
  auto centred = MakeView(L"a", 0, 0, 20, 10);
  centred->GetLayout().align_v = gui::LayoutParams::kAlignCenter;
  auto bottom = MakeView(L"b", 0, 0, 20, 10);
  bottom->GetLayout().align_v = gui::LayoutParams::kAlignFar;
  bottom->GetLayout().margin_bottom = 2;
  row->AddChildren({centred, bottom});
  row->SetSize(300, 40);
  // Centred in a height of 40: (40 - 10) / 2 = 15. The far-aligned child below ends 2 above the
  // bottom edge: 40 - 10 - 2 = 28.
  EXPECT_EQ(centred->GetFrame(), (Rect{0, 15, 20, 10}));
  EXPECT_EQ(bottom->GetFrame(), (Rect{20, 28, 20, 10}));
}

TEST(ChildLayoutContainerTest, OneChildsNewSizeMovesItsFollowers) {
  auto row = MakeContainer<gui::CHorizontalContainer>(300, 40);
  auto a = MakeView(L"a", 0, 0, 20, 10);
  auto b = MakeView(L"b", 0, 0, 20, 10);
  row->AddChildren({a, b});
  row->SetSize(300, 40);
  a->GetLayout().SetWidth(50);
  // The request is made on the child, yet its sibling must move from 20 to 50, so the parent has
  // to lay out its whole row again.
  a->RequestLayout();
  EXPECT_EQ(b->GetFrame().x, 50);
}

TEST(GirdContainerTest, LinesOfLineCount) {
  auto grid = MakeContainer<gui::CGirdContainer>(500, 500);
  grid->SetLineCount(3);
  grid->SetSpaces(5, 7);
  for (int i = 0; i < 7; ++i)
    grid->AddChild(MakeView(L"cell", i == 0 ? 2 : 0, i == 0 ? 1 : 0, 10, 20));
  grid->GetChildAt(4)->SetVisible(false);  // hidden cells still take their place
  grid->SetSize(500, 500);
  // Three cells make a line. The first starts at its own margin: 2, 2 + 10 + 5 = 17, then 32.
  // Later lines start at 0, and the hidden fifth cell still holds x 15.
  EXPECT_EQ(Xs(*grid), (std::vector<int>{2, 17, 32, 0, 15, 30, 0}));
  // Later cells take the running margins, so the first line's others start at y 0.
  EXPECT_EQ(Ys(*grid), (std::vector<int>{1, 0, 0, 27, 27, 27, 54}));
}

TEST(GirdContainerTest, LineHeightIsThatOfTheLastChild) {
  auto grid = MakeContainer<gui::CGirdContainer>(500, 500);
  grid->SetLineCount(2);
  grid->AddChild(MakeView(L"tall", 0, 0, 10, 50));
  grid->AddChild(MakeView(L"short", 0, 0, 10, 10));
  grid->AddChild(MakeView(L"next", 0, 0, 10, 10));
  grid->SetSize(500, 500);
  // The line's last child is 10 high, so the next line starts at 10 and overlaps the child of
  // height 50.
  EXPECT_EQ(grid->GetChildAt(2)->GetFrame().y, 10);
}

}  // namespace
