/*
 * Builds buttons from an inner image view and, for those with text, an inner label that is told of
 * each enabled, hover and pushed change. The image is not told: its cell is chosen from the
 * current state when the button paints. A click on a check box ends in SetSelected, which a tab
 * item extends to show or hide its page.
 */
#include "gui/button.h"

namespace gui {

// The strongest state is tested first, so a button both hovered and pushed gives 2.
int StateColumn(std::uint32_t state) {
  if ((state & kStateDisabled) != 0) return 3;
  if ((state & kStatePushed) != 0) return 2;
  if ((state & kStateHover) != 0) return 1;
  return 0;
}

CButton::CButton() : image_view_(std::make_shared<CImageView>()) {
  image_view_->GetLayout().align_h = LayoutParams::kAlignCenter;
  image_view_->GetLayout().align_v = LayoutParams::kAlignCenter;
  image_view_->SetAutoSize(true);
  SetCursor(kHandCursor);
  AddChild(image_view_);
}

void CButton::PaintContent(IGUIRender* render) {
  if (IGUIImage* image = image_view_->GetImage()) image->SelectCell(StateColumn(GetState()), 0);
}

void CButton::SetImage(const std::wstring& path, int columns) {
  GUIImagePtr image(GUIRenderCreateImage());
  image->Load(path);
  image->SetColumns(columns);
  image_view_->SetImage(std::move(image));
}

CButtonText::CButtonText() : label_(std::make_shared<CLabel>()) {
  label_->GetLayout().align_h = LayoutParams::kAlignStretch;
  label_->GetLayout().align_v = LayoutParams::kAlignStretch;
  label_->SetAlignment(CLabel::kAlignCenter);
  AddChild(label_);
}

void CButtonText::SetEnabled(bool enabled) {
  CButton::SetEnabled(enabled);
  label_->SetEnabled(enabled);
}

void CButtonText::SetHover(bool hover) {
  CButton::SetHover(hover);
  label_->SetHover(hover);
}

void CButtonText::SetPushed(bool pushed) {
  CButton::SetPushed(pushed);
  label_->SetPushed(pushed);
}

CCheckBox::CCheckBox() {
  label_->GetLayout().margin_left = 10;
  image_view_->GetLayout().align_h = LayoutParams::kAlignNear;
}

void CCheckBox::PaintContent(IGUIRender* render) {
  if (IGUIImage* image = image_view_->GetImage())
    image->SelectCell(StateColumn(GetState()), IsSelected() ? 1 : 0);
}

void CCheckBox::OnLButtonUp(int x, int y) {
  // The release must fall inside the bounds, so dragging off the control before letting go leaves
  // the selection alone.
  if (IsVisible() && IsEnabled() && GetBounds().Contains(x, y))
    SetSelected(toggle_ ? !IsSelected() : true);
  CButtonText::OnLButtonUp(x, y);
}

void CCheckBox::SetImage(const std::wstring& path, int columns) {
  CButton::SetImage(path, columns);
  // PaintContent picks row 1 for a selected box, so each new image needs its two rows set again.
  if (IGUIImage* image = image_view_->GetImage()) image->SetRows(2);
}

CTabItem::CTabItem() { SetToggle(false); }

void CTabItem::SetSelected(bool selected) {
  CCheckBox::SetSelected(selected);
  // The page is searched by name at the first selection change that needs it, and a failed search
  // is repeated at the next. The pointer found is kept without ownership.
  if (related_ == nullptr && !relation_name_.empty()) {
    if (CView* root = GetRootView()) related_ = root->FindViewByName(relation_name_);
  }
  if (related_ != nullptr) related_->SetVisible(selected);
}

}  // namespace gui
