/*
 * Keeps a scroll position between 0 and content minus page, and converts it to and from the
 * thumb's place. A change of position or page updates the thumb or hides the bar; a drag goes the
 * other way, from the thumb's top to a position that is reported to the delegate. A new content
 * height is just stored, so the thumb follows at the next change of position or page, or at a
 * layout.
 */
#include "gui/scroll_bar.h"

#include <algorithm>
#include <utility>

namespace gui {

CScrollBar::CScrollBar() : timer_(this) {
  SetVisible(false);
  SetMouseEnabled(true);
}

CScrollBar::~CScrollBar() {
  // The thumb is shared and may outlive the bar, so it must not keep a pointer to it.
  if (thumb_) thumb_->RemoveUIEventObserver(this);
}

void CScrollBar::SetThumb(std::shared_ptr<CButton> thumb) {
  if (thumb_) {
    thumb_->RemoveUIEventObserver(this);
    RemoveChild(thumb_);
  }
  thumb_ = std::move(thumb);
  if (!thumb_) return;
  thumb_->SetMovable(true);
  thumb_->AddUIEventObserver(this);
  AddChild(thumb_);
}

void CScrollBar::OnLayout() {
  if (thumb_) thumb_->SetDragBounds(0, 0, GetFrame().width, GetFrame().height);
  // The thumb's length depends on the bar's own height, known only now.
  if (Range() > 0) UpdateThumb();
}

void CScrollBar::ShowForRange() {
  if (Range() <= 0) {
    SetVisible(false);
  } else {
    UpdateThumb();
    SetVisible(true);
  }
}

void CScrollBar::SetPosition(int position) {
  position = std::min(position, Range());
  // Runs after the upper limit, so a negative range still ends at 0: content 50 and page 80 turn
  // 10 into -30, then 0.
  position = std::max(position, 0);
  if (position == position_) return;
  position_ = position;
  ShowForRange();
}

void CScrollBar::SetPageHeight(int height) {
  height = std::max(height, 0);
  if (height == page_) return;
  page_ = height;
  if (content_ < height + position_) SetPosition(content_ - height);
  ShowForRange();
}

int CScrollBar::OnMouseDrag(CView* view) {
  // The second test stops a null view from matching a missing thumb.
  if (view != thumb_.get() || !thumb_) return 0;
  dragging_ = true;
  auto* vertical = dynamic_cast<CScrollBarV*>(this);
  const int position =
      vertical != nullptr ? vertical->PositionForThumbTop(thumb_->GetFrame().y) : 0;
  SetPosition(position);
  if (delegate_ != nullptr) delegate_->OnScroll(this, position_);
  return 0;
}

CScrollBarV::CScrollBarV() = default;

void CScrollBarV::SetButtons(std::shared_ptr<CButton> top, std::shared_ptr<CButton> bottom) {
  top_ = std::move(top);
  bottom_ = std::move(bottom);
  if (top_) AddChild(top_);
  if (bottom_) AddChild(bottom_);
}

int CScrollBarV::ThumbTopFor(int position) const {
  if (!thumb_ || Range() <= 0) return 0;
  const int height = GetFrame().height;
  // Bar 200, thumb 50, range 750 and position 375 give 150 * 375 / 750 = 75. The product is taken
  // in long long, as it could overflow an int.
  return static_cast<int>(static_cast<long long>(height - thumb_->GetLayout().height) * position /
                          Range());
}

int CScrollBarV::PositionForThumbTop(int top) const {
  if (!thumb_) return 0;
  // A thumb as long as the bar cannot move: every top is position 0.
  const int travel = GetFrame().height - thumb_->GetFrame().height;
  if (travel <= 0 || Range() <= 0) return 0;
  return static_cast<int>(static_cast<long long>(top) * Range() / travel);
}

void CScrollBarV::UpdateThumb() {
  if (!thumb_ || content_ <= 0) return;
  const int height = GetFrame().height;
  const int length =
      std::max(static_cast<int>(static_cast<double>(height) * page_ / content_), min_thumb_);
  // Must come before the margin: ThumbTopFor reads this layout height, while the frame may keep
  // the old length until the next layout.
  thumb_->GetLayout().height = length;
  thumb_->GetLayout().margin_top = ThumbTopFor(position_);
  thumb_->RequestLayout();
  Invalidate();
}

}  // namespace gui
