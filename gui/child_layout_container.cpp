/*
 * Places children one after another: each gets its left or top margin written, is handed the
 * container's full size, and then its resulting frame tells where the next one starts.
 * EffectiveLayout picks row, column or the plain frame layout, while the grid runs its own loop
 * with line breaks. Margins that position a later child are overwritten on each run; the first
 * child keeps its own.
 */
#include "gui/child_layout_container.h"

namespace gui {

void CChildLayoutContainer::LayoutChildren() {
  switch (EffectiveLayout()) {
    case kLayoutRow:
      LayoutRow();
      break;
    case kLayoutColumn:
      LayoutColumn();
      break;
    default:
      CFrame::LayoutChildren();
      break;
  }
}

void CChildLayoutContainer::LayoutChild(CView* child) {
  if (EffectiveLayout() == kLayoutNone) {
    CFrame::LayoutChild(child);
  } else {
    LayoutChildren();
  }
}

void CChildLayoutContainer::LayoutRow() { LayoutLine(true); }

void CChildLayoutContainer::LayoutColumn() { LayoutLine(false); }

void CChildLayoutContainer::LayoutLine(bool row) {
  const Rect& own = GetFrame();
  const int width = own.width;
  const int height = own.height;
  int pos = 0;
  bool first = true;
  for (int i = 0; i < GetChildCount(); ++i) {
    const ViewPtr child = GetChildAt(i);
    // A skipped child takes no space and does not count as the first.
    if (skip_hidden_ && !child->IsVisible()) continue;
    if (!first) {
      if (row) {
        child->GetLayout().margin_left = pos;
      } else {
        child->GetLayout().margin_top = pos;
      }
    }
    // The margin must be set before this call and the frame read after it.
    child->SetSize(width, height);
    const Rect& frame = child->GetFrame();
    // With a spacing of 5, a child at x 10 that is 30 wide puts the next at 45. The sum is made in
    // 64 bits and then clamped.
    pos = row ? ClampToInt(std::int64_t{frame.x} + frame.width + item_space_)
              : ClampToInt(std::int64_t{frame.y} + frame.height + item_space_);
    first = false;
  }
}

void CChildLayoutContainer::SetChildVisible(std::wstring_view name, bool visible) {
  const ViewPtr child = FindChildByName(name);
  if (!child) return;
  child->SetVisible(visible);
  if (skip_hidden_) LayoutChildren();
}

void CGirdContainer::LayoutChildren() {
  const Rect& own = GetFrame();
  const int width = own.width;
  const int height = own.height;
  int x = 0;
  int y = 0;
  int column = 0;
  bool first = true;
  for (int i = 0; i < GetChildCount(); ++i) {
    const ViewPtr child = GetChildAt(i);
    if (!first) {
      child->GetLayout().margin_left = x;
      child->GetLayout().margin_top = y;
    }
    child->SetSize(width, height);
    const Rect& frame = child->GetFrame();
    x = ClampToInt(std::int64_t{frame.x} + frame.width + x_space_);
    // With a line count of 3, columns 0 and 1 move x on and column 2 starts a new line below
    // itself.
    if (column + 1 == line_count_) {
      column = 0;
      x = 0;
      y = ClampToInt(std::int64_t{frame.y} + frame.height + y_space_);
    } else {
      column += 1;
    }
    first = false;
  }
}

}  // namespace gui
