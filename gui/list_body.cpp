/*
 * Shows the rows or grid cells of a data source by placing only those the scroll offset brings
 * into view. A reload hides the item children and queues them; the source can take them back
 * through DequeueReusableItem while it answers GetItemView, and the body then sets their index,
 * position and pointer state. Wheel, scroll bar and content size changes all move the scroll
 * origin and then call OnScrolled, which reloads the body and tells the bar the new offset. CList
 * puts a header above the body and copies its column geometry onto the rows.
 */
#include "gui/list_body.h"

#include <algorithm>
#include <cstdlib>

#include "gui/drag_drop.h"

namespace gui {

CItem::CItem() { SetMouseEnabled(true); }

namespace {

template <typename Fn>
void ForStateChildren(CView* item, Fn fn) {
  for (const ViewPtr& child : item->GetChildren()) {
    const std::wstring_view name = child->GetClassName();
    // Names are compared exactly and only direct children are visited, so a child with another
    // class name does not receive the state.
    if (name == L"Label" || name == L"ImageView") fn(child.get());
  }
}

}  // namespace

void CItem::SetEnabled(bool enabled) {
  CFrame::SetEnabled(enabled);
  ForStateChildren(this, [enabled](CView* child) { child->SetEnabled(enabled); });
}

void CItem::SetHover(bool hover) {
  CFrame::SetHover(hover);
  ForStateChildren(this, [hover](CView* child) { child->SetHover(hover); });
}

void CItem::SetPushed(bool pushed) {
  CFrame::SetPushed(pushed);
  ForStateChildren(this, [pushed](CView* child) { child->SetPushed(pushed); });
}

CScrollView::CScrollView() { SetMouseEnabled(true); }

// Children are not searched: the scroll view itself takes the hit.
CView* CScrollView::HitTest(int x, int y) {
  if (!IsVisible() || !IsEnabled() || !GetBounds().Contains(x, y)) return nullptr;
  return this;
}

// The offset runs from 0 to content height minus visible height: content of 500 in a view of 200
// allows 0 to 300, and shorter content pins it to 0. The result tells the caller whether the
// origin moved and OnScrolled is due.
bool CScrollView::ClampScroll(int y) {
  const int visible = GetBounds().height;
  if (content_height_ < visible) {
    y = 0;
  } else {
    y = std::clamp(y, 0, content_height_ - visible);
  }
  if (y == GetBounds().y) return false;
  SetScrollOrigin(GetBounds().x, y);
  return true;
}

void CScrollView::OnMouseWheel(int notches) {
  if (ClampScroll(GetBounds().y - notches * kWheelStep)) OnScrolled();
  Invalidate();
}

void CScrollView::SetContentSize(int width, int height) {
  content_width_ = width;
  content_height_ = height;
  // Shrinking content can leave the offset past the new end, so the current offset is clamped
  // again.
  if (ClampScroll(GetBounds().y)) OnScrolled();
  if (bar_ != nullptr && bar_->GetContentHeight() != height) {
    bar_->SetContentHeight(height);
    if (height - bar_->GetPageHeight() > 0) {
      bar_->UpdateThumb();
      bar_->SetVisible(true);
    } else {
      bar_->SetVisible(false);
    }
  }
}

void CScrollView::OnLayout() {
  if (bar_ != nullptr) bar_->SetPageHeight(GetFrame().height);
}

void CScrollView::OnScrolled() {
  if (bar_ != nullptr) bar_->SetPosition(std::abs(GetBounds().y));
}

void CScrollView::OnScroll(CScrollBar* bar, int position) {
  // A position equal to the current offset is ignored, which ends the round trip if the bar
  // reports back a position that OnScrolled gave it.
  if (bar != bar_ || position == GetBounds().y) return;
  SetScrollOrigin(GetBounds().x, position);
  OnScrolled();
}

CListBody::CListBody() {
  GetLayout().align_h = LayoutParams::kAlignStretch;
  GetLayout().align_v = LayoutParams::kAlignStretch;
  AddDragFormat(dragdrop::ListItemDragTag());
}

bool CListBody::CanLayout() const {
  return IsVisible() && (GetParent() == nullptr || GetParent()->IsVisible());
}

void CListBody::ReloadData() {
  if (!CanLayout()) return;
  if (grid_) {
    LayoutGrid();
  } else {
    LayoutList();
  }
}

void CListBody::OnScrolled() {
  if (CanLayout()) ReloadData();
  CScrollView::OnScrolled();
}

void CListBody::RecycleItems() {
  recycle_.clear();
  visible_items_.clear();
  // Only the rows that are hovered or held now keep that look through the reload; a state
  // the pointer left meanwhile (a drag's loop takes the leave and the release) is not revived.
  hovered_index_ = -1;
  pressed_index_ = -1;
  for (const ViewPtr& child : GetChildren()) {
    auto* item = dynamic_cast<CItem*>(child.get());
    if (item == nullptr) continue;  // the scroll bar of a bare body stays where it is
    // The flags have to be read before ClearStateFlags below wipes them; the row index is kept
    // because another view may show that row after the reload.
    if (item->IsHover()) hovered_index_ = item->GetIndex();
    if (item->IsPushed()) pressed_index_ = item->GetIndex();
    recycle_.push_back(item);
    // An item the source does not hand back stays a hidden child.
    item->SetVisible(false);
    item->ClearStateFlags();
  }
  SetHoveredChild(nullptr);
  SetLeftPressedChild(nullptr);
}

CItem* CListBody::DequeueReusableItem() {
  if (recycle_.empty()) return nullptr;
  CItem* item = recycle_.front();
  recycle_.pop_front();
  return item;
}

void CListBody::VisibleRange(int count_rows, int* first, int* visible) const {
  const int step = item_height_ + row_gap_;
  if (step <= 0) {
    *first = 0;
    *visible = 0;
    return;
  }
  // With rows of 20, a gap of 5, an offset of 60 and a frame height of 100, the first row is 65 /
  // 25 = 2 and the end is 160, so 160 / 25 - 2 + 1 = 5 rows show, the last one partly. Adding the
  // gap skips a row of which only the gap below it is left.
  const int y0 = std::abs(GetBounds().y);
  *first = (y0 + row_gap_) / step;
  const int end = y0 + GetFrame().height;
  *visible = end / step - *first + (end % step != 0 ? 1 : 0);
  *visible = std::max(0, std::min(*visible, count_rows - *first));
}

CItem* CListBody::BuildItem(int index) {
  CItem* item = source_->GetItemView(this, index);
  // The source must return an item that is already a direct child of this body; otherwise the
  // index is skipped.
  if (item == nullptr || item->GetParent() != this) return nullptr;
  item->SetIndex(index);
  return item;
}

void CListBody::LayoutList() {
  if (source_ == nullptr) return;
  RecycleItems();
  const int count = std::max(0, source_->GetItemCount(this));
  const int step = item_height_ + row_gap_;
  // The content size comes before the range, because setting it can clamp the offset that
  // VisibleRange reads.
  SetContentSize(GetFrame().width, count * step - row_gap_);
  VisibleRange(count, &first_row_, &visible_rows_);
  for (int i = first_row_; i < std::min(count, first_row_ + visible_rows_); ++i) {
    CItem* item = BuildItem(i);
    if (item == nullptr) continue;
    item->GetLayout().height = item_height_;
    item->GetLayout().margin_top = i * step;
    // Column widths go in before the layout request, so that the request covers them.
    if (item_layout_ != nullptr) item_layout_->LayoutItem(item);
    item->RequestLayout();
    if (i == hovered_index_) {
      item->SetHover(true);
      SetHoveredChild(item);
    }
    if (i == pressed_index_) {
      item->SetPushed(true);
      SetLeftPressedChild(item);
    }
    item->SetVisible(true);
    visible_items_.push_back(item);
  }
}

void CListBody::LayoutGrid() {
  if (source_ == nullptr) return;
  RecycleItems();
  const int count = std::max(0, source_->GetItemCount(this));
  if (count == 0) return;
  const int width = GetFrame().width;
  // As many columns as fit: a width of 350 with items of 100 and a gap of 10 gives 360 / 110 = 3.
  // The leftover is then spread between them, (350 - 300) / 2 = 25, so the columns start at 0, 125
  // and 250. An item width of 0 means one column and leaves the item's horizontal layout alone.
  const int columns =
      item_width_ == 0 ? 1 : (width + column_gap_) / std::max(1, item_width_ + column_gap_);
  if (columns <= 0) return;
  const int rows = (count + columns - 1) / columns;
  SetContentSize(width, rows * item_height_ + (rows - 1) * row_gap_);
  VisibleRange(rows, &first_row_, &visible_rows_);
  const int step = item_height_ + row_gap_;
  const int gap = columns >= 2 ? (width - columns * item_width_) / (columns - 1) : 0;
  for (int r = first_row_; r < first_row_ + visible_rows_; ++r) {
    for (int k = 0; k < columns; ++k) {
      const int j = r * columns + k;
      if (j >= count) break;
      CItem* item = BuildItem(j);
      if (item == nullptr) continue;
      LayoutParams& layout = item->GetLayout();
      layout.margin_top = r * step;
      layout.height = item_height_;
      if (item_width_ != 0) {
        layout.margin_left = k * (gap + item_width_);
        layout.align_h = LayoutParams::kAlignNear;
        layout.width = item_width_;
      }
      if (item_layout_ != nullptr) item_layout_->LayoutItem(item);
      item->RequestLayout();
      if (j == hovered_index_) {
        item->SetHover(true);
        SetHoveredChild(item);
      }
      if (j == pressed_index_) {
        item->SetPushed(true);
        SetLeftPressedChild(item);
      }
      item->SetVisible(true);
      visible_items_.push_back(item);
    }
  }
}

CItem* CListBody::PressedItem() const {
  // The press may have landed on a child inside the item, so the search climbs from there and
  // stops at the body.
  for (CView* v = GetLeftPressedChild(); v != nullptr && v != this; v = v->GetParent()) {
    if (v->IsClass(CItem::kClassName)) return dynamic_cast<CItem*>(v);
  }
  return nullptr;
}

void CListBody::OnMouseDrag(int x, int y) {
  if (!drag_enabled_) {
    CScrollView::OnMouseDrag(x, y);
    return;
  }
  // The flag stays set during DragListItem, so drag events arriving within that call do not start
  // a second drag.
  if (dragging_) return;
  CItem* item = PressedItem();
  if (item == nullptr) return;
  dragging_ = true;
  const Point item_origin = item->ConvertPoint(this, item->GetBounds().x, item->GetBounds().y);
  dragdrop::DragListItem(this, item, Point{x - item_origin.x, y - item_origin.y});
  dragging_ = false;
}

void CListBody::OnDropData(DragFormat tag, int x, int y) {
  if (tag != dragdrop::ListItemDragTag()) return;
  CView* target_view = ChildAtPoint(x, y);
  auto* target = dynamic_cast<CItem*>(target_view);
  CItem* source = PressedItem();
  // A drop from another list body finds no pressed item here and is ignored.
  if (delegate_ == nullptr || target == nullptr || source == nullptr) return;
  // The body only reports the indices; the order of the rows is left to the delegate.
  delegate_->OnItemsMoved({source->GetIndex()}, target->GetIndex());
}

CListBodyContainer::CListBodyContainer() {
  GetLayout().align_h = LayoutParams::kAlignStretch;
  GetLayout().align_v = LayoutParams::kAlignStretch;
}

CList::CList()
    : container_(std::make_shared<CListBodyContainer>()), body_(std::make_shared<CListBody>()) {
  container_->AddChild(body_);
  CChildLayoutContainer::InsertChild(container_, 0);
}

void CList::InsertChild(ViewPtr child, int index) {
  if (child && child->GetClassName() == std::wstring_view(CListHeader::kClassName)) {
    if (header_ != nullptr) return;
    // Only the first header is accepted. The raw pointer is taken before the move below empties
    // the child pointer.
    header_ = static_cast<CListHeader*>(child.get());
    CChildLayoutContainer::InsertChild(std::move(child), 0);
    SetChildLayout(kLayoutColumn);
    body_->SetItemLayout(this);
    return;
  }
  CChildLayoutContainer::InsertChild(std::move(child), index);
}

void CList::LayoutItem(CView* row) {
  if (header_ == nullptr || row == nullptr) return;
  // A row and the header may differ in length; cells beyond the shorter one keep their layout.
  const int n = std::min(row->GetChildCount(), header_->GetChildCount());
  for (int i = 0; i < n; ++i) {
    const ViewPtr cell = row->GetChildAt(i);
    const ViewPtr head = header_->GetChildAt(i);
    cell->GetLayout().width = head->GetFrame().width;
    cell->GetLayout().margin_left = head->GetFrame().x;
    cell->SetVisible(head->IsVisible());
  }
}

void CList::ReloadData() {
  if (body_->IsVisible() && container_->IsVisible()) body_->ReloadData();
}

void CList::SetScrollBar(std::shared_ptr<CScrollBar> bar) {
  if (bar_) container_->RemoveChild(bar_);
  bar_ = std::move(bar);
  // The body holds a plain pointer while the list shares ownership, so a null bar is passed on too
  // and the body drops the old one.
  body_->SetScrollBar(bar_.get());
  if (!bar_) return;
  bar_->SetDelegate(body_.get());
  container_->AddChild(bar_);
}

}  // namespace gui
