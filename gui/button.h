// Buttons of the layout vocabulary. A button draws the cell of its sprite image that matches
// its state (columns: normal, hovered, pushed, disabled); a check box also picks the row
// (not selected, selected); a tab item shows its related page while it is selected.
#pragma once

#include <string>

#include "gui/frame.h"
#include "gui/image_view.h"
#include "gui/label.h"

namespace gui {

// The sprite column of a state: disabled 3, pushed 2, hovered 1, else 0.
int StateColumn(std::uint32_t state);

class CButton : public CView {
 public:
  KELM_VIEW_CLASS(L"Button", CView)

  CButton();

  void PaintContent(IGUIRender* render) override;

  // A new image from the file with that many columns, given to the inner image view.
  virtual void SetImage(const std::wstring& path, int columns);
  CImageView* GetImageView() const { return image_view_.get(); }

 protected:
  std::shared_ptr<CImageView> image_view_;
};

class CButtonText : public CButton {
 public:
  KELM_VIEW_CLASS(L"ButtonText", CButton)

  CButtonText();

  // The label's state colours follow the button.
  void SetEnabled(bool enabled) override;
  void SetHover(bool hover) override;
  void SetPushed(bool pushed) override;

  CLabel* GetLabel() const { return label_.get(); }

 protected:
  std::shared_ptr<CLabel> label_;
};

class CCheckBox : public CButtonText {
 public:
  KELM_VIEW_CLASS(L"CheckBox", CButtonText)

  CCheckBox();

  void PaintContent(IGUIRender* render) override;
  void OnLButtonUp(int x, int y) override;
  void SetImage(const std::wstring& path, int columns) override;

  // On: a click flips the selection; off: a click only selects.
  void SetToggle(bool toggle) { toggle_ = toggle; }
  bool IsToggle() const { return toggle_; }

 private:
  bool toggle_ = true;
};

class CTabItem : public CCheckBox {
 public:
  KELM_VIEW_CLASS(L"TabItem", CCheckBox)

  CTabItem();

  void SetSelected(bool selected) override;

  void SetRelatedView(CView* view) { related_ = view; }
  CView* GetRelatedView() const { return related_; }
  void SetRelationName(std::wstring_view name) { relation_name_.assign(name); }
  const std::wstring& GetRelationName() const { return relation_name_; }

 private:
  CView* related_ = nullptr;
  std::wstring relation_name_;
};

}  // namespace gui
