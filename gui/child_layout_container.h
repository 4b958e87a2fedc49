// Containers that place their children in a row, a column or a grid by rewriting the
// children's margins before each child computes its frame.
#pragma once

#include "gui/frame.h"

namespace gui {

class CChildLayoutContainer : public CFrame {
 public:
  KELM_VIEW_CLASS(L"ChildLayoutContainer", CFrame)
  static constexpr int kLayoutNone = 0;
  static constexpr int kLayoutRow = 1;
  static constexpr int kLayoutColumn = 2;

  void LayoutChildren() override;
  // In a row or column one child's new size moves its followers, so all are placed again.
  void LayoutChild(CView* child) override;

  void LayoutRow();
  void LayoutColumn();

  void SetItemSpace(int space) { item_space_ = space; }
  int GetItemSpace() const { return item_space_; }
  void SetChildLayout(int layout) { child_layout_ = layout; }
  int GetChildLayout() const { return child_layout_; }
  void SetSkipHidden(bool skip) { skip_hidden_ = skip; }
  bool GetSkipHidden() const { return skip_hidden_; }
  // Shows or hides the direct child of that name; with hidden children skipped, the others
  // close up at once.
  void SetChildVisible(std::wstring_view name, bool visible);

 protected:
  // The placement this container uses: one of the kLayout values.
  virtual int EffectiveLayout() const { return child_layout_; }

 private:
  void LayoutLine(bool row);

  int item_space_ = 0;
  int child_layout_ = kLayoutNone;
  bool skip_hidden_ = false;
};

// Children in a row, whatever the child layout says.
class CHorizontalContainer : public CChildLayoutContainer {
 public:
  KELM_VIEW_CLASS(L"Horizontal", CChildLayoutContainer)

 protected:
  int EffectiveLayout() const override { return kLayoutRow; }
};

// Children in a column.
class CVerticalContainer : public CChildLayoutContainer {
 public:
  KELM_VIEW_CLASS(L"Vertical", CChildLayoutContainer)

 protected:
  int EffectiveLayout() const override { return kLayoutColumn; }
};

// Children in lines of `line count`, hidden ones included; a line is as high as its last
// child.
class CGirdContainer : public CChildLayoutContainer {
 public:
  KELM_VIEW_CLASS(L"Gird", CChildLayoutContainer)
  void LayoutChildren() override;
  void LayoutChild(CView* child) override { LayoutChildren(); }

  void SetLineCount(int count) { line_count_ = count; }
  int GetLineCount() const { return line_count_; }
  void SetSpaces(int x_space, int y_space) {
    x_space_ = x_space;
    y_space_ = y_space;
  }

 private:
  int line_count_ = 1;
  int x_space_ = 0;
  int y_space_ = 0;
};

}  // namespace gui
