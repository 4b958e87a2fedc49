// Virtual lists. gui::CListBody asks its data source for the item count and builds views only
// for the visible rows, reusing the item views of the previous layout; it lays items out as a
// list or a grid, scrolls by the wheel or a scroll bar, and lets an item be dragged onto
// another to reorder (its delegate decides). gui::CList adds a header whose cells the rows
// follow. Item views are gui::CItem sub-classes of the screens.
#pragma once

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "gui/child_layout_container.h"
#include "gui/frame.h"
#include "gui/scroll_bar.h"

namespace gui {

class CItem;
class CListBody;

class IListBodyDataSource {
 public:
  virtual ~IListBodyDataSource() = default;
  virtual int GetItemCount(CListBody* body) = 0;
  // The view for the row, taken with body->TakeRow: the body owns its rows and shows no row
  // that is not its own.
  virtual CItem* GetItemView(CListBody* body, int index) = 0;
};

class IListBodyDelegate {
 public:
  virtual ~IListBodyDelegate() = default;
  virtual void OnItemsMoved(std::vector<int> sources, int target) = 0;
};

class IItemLayout {
 public:
  virtual ~IItemLayout() = default;
  virtual void LayoutItem(CView* row) = 0;
};

class CItem : public CFrame {
 public:
  KELM_VIEW_CLASS(L"Item", CFrame)
  CItem();
  // The state also reaches the direct "Label" and "ImageView" children.
  void SetEnabled(bool enabled) override;
  void SetHover(bool hover) override;
  void SetPushed(bool pushed) override;

  int GetIndex() const { return index_; }
  void SetIndex(int index) { index_ = index; }

 private:
  int index_ = 0;
};

class CScrollView : public CChildLayoutContainer, public IScrollBarDelegate {
 public:
  static constexpr int kWheelStep = 30;
  CScrollView();

  CView* HitTest(int x, int y) override;
  void OnMouseWheel(int notches) override;
  void OnLayout() override;
  void OnScroll(CScrollBar* bar, int position) override;
  virtual void OnScrolled();

  void SetContentSize(int width, int height);
  int GetContentWidth() const { return content_width_; }
  int GetContentHeight() const { return content_height_; }
  int GetScrollY() const { return GetBounds().y; }
  void SetScrollBar(CScrollBar* bar) { bar_ = bar; }
  CScrollBar* GetScrollBar() const { return bar_; }

 protected:
  // Keeps the scroll position inside the content; true when it moved.
  bool ClampScroll(int y);

 private:
  int content_width_ = 0;
  int content_height_ = 0;
  CScrollBar* bar_ = nullptr;
};

class CListBody : public CScrollView {
 public:
  KELM_VIEW_CLASS(L"ListBody", CScrollView)
  CListBody();

  void LayoutChildren() override { ReloadData(); }
  // One row at a time: laying out all children would rebuild the rows.
  void LayoutChild(CView* child) override {
    if (child != nullptr) child->SetSize(GetFrame().width, GetFrame().height);
  }
  void OnScrolled() override;
  void OnMouseDrag(int x, int y) override;
  void OnDropData(DragFormat tag, int x, int y) override;

  void ReloadData();
  void LayoutList();
  void LayoutGrid();
  void RecycleItems();
  CItem* DequeueReusableItem();
  // A recycled row of class Row, else a new one made with `args` and added to the body.
  template <typename Row, typename... Args>
  Row* TakeRow(Args&&... args) {
    if (auto* row = dynamic_cast<Row*>(DequeueReusableItem())) return row;
    return AddChild(std::make_shared<Row>(std::forward<Args>(args)...));
  }

  void SetDataSource(IListBodyDataSource* source) { source_ = source; }
  void SetDelegate(IListBodyDelegate* delegate) { delegate_ = delegate; }
  void SetItemLayout(IItemLayout* layout) { item_layout_ = layout; }
  void SetDragEnabled(bool enabled) { drag_enabled_ = enabled; }
  bool IsDragging() const { return dragging_; }
  void SetGrid(bool grid) { grid_ = grid; }
  bool IsGrid() const { return grid_; }
  void SetItemSize(int width, int height) {
    item_width_ = width;
    item_height_ = height;
  }
  void SetItemHeight(int height) { item_height_ = height; }
  int GetItemWidth() const { return item_width_; }
  int GetItemHeight() const { return item_height_; }
  void SetGaps(int row_gap, int column_gap) {
    row_gap_ = row_gap;
    column_gap_ = column_gap;
  }
  int GetFirstVisibleRow() const { return first_row_; }
  int GetVisibleRowCount() const { return visible_rows_; }
  // The items laid out by the last layout, in order.
  const std::vector<CItem*>& GetVisibleItems() const { return visible_items_; }

 private:
  bool CanLayout() const;
  // Places one item; false when the source gave none.
  CItem* BuildItem(int index);
  void VisibleRange(int count_rows, int* first, int* visible) const;
  CItem* PressedItem() const;

  IItemLayout* item_layout_ = nullptr;
  IListBodyDataSource* source_ = nullptr;
  IListBodyDelegate* delegate_ = nullptr;
  bool grid_ = false;
  int item_width_ = 30;
  int item_height_ = 30;
  int column_gap_ = 0;
  int row_gap_ = 0;
  std::deque<CItem*> recycle_;
  int first_row_ = 0;
  int visible_rows_ = 0;
  int hovered_index_ = -1;
  int pressed_index_ = -1;
  bool drag_enabled_ = false;
  bool dragging_ = false;
  std::vector<CItem*> visible_items_;
};

// Holds the body (and the list's scroll bar), stretched both ways.
class CListBodyContainer : public CFrame {
 public:
  CListBodyContainer();
};

class CListHeader : public CHorizontalContainer {
 public:
  KELM_VIEW_CLASS(L"ListHeader", CHorizontalContainer)
};

class CList : public CChildLayoutContainer, public IItemLayout {
 public:
  KELM_VIEW_CLASS(L"List", CChildLayoutContainer)
  CList();

  // The first header goes on top and makes the list a column; later headers are dropped.
  void InsertChild(ViewPtr child, int index) override;
  void LayoutItem(CView* row) override;

  CListHeader* GetHeader() const { return header_; }
  CListBody* GetListBody() const { return body_.get(); }
  CListBodyContainer* GetBodyContainer() const { return container_.get(); }
  void ReloadData();
  // The scroll bar of the body, added to the body container.
  void SetScrollBar(std::shared_ptr<CScrollBar> bar);

 private:
  CListHeader* header_ = nullptr;
  std::shared_ptr<CListBodyContainer> container_;
  std::shared_ptr<CListBody> body_;
  std::shared_ptr<CScrollBar> bar_;
};

}  // namespace gui
