// Small controls: gui::CProgress fills its image over the done fraction of its width,
// gui::CLine is a one-pixel rule, gui::CCaptionBar marks the area that moves its window.
#pragma once

#include <utility>

#include "components/render/kelm_render.h"
#include "gui/frame.h"

namespace gui {

class CProgress : public CView {
 public:
  KELM_VIEW_CLASS(L"Progress", CView)

  void PaintContent(IGUIRender* render) override;
  void ReleaseResources() override;

  void SetMaxValue(int max) { max_ = max; }
  int GetMaxValue() const { return max_; }
  // Invalidates when the value changed.
  void SetValue(int value);
  int GetValue() const { return value_; }
  void SetProgressImage(GUIImagePtr image) { image_ = std::move(image); }
  IGUIImage* GetProgressImage() const { return image_.get(); }
  // Where the filled part ends, in the parent's coordinates.
  int FilledEnd() const;

 private:
  GUIImagePtr image_;
  int max_ = 100;
  int value_ = 0;
};

class CLine : public CView {
 public:
  KELM_VIEW_CLASS(L"Line", CView)
  CLine();
  void PaintBackground(IGUIRender* render) override;
};

class CCaptionBar : public CFrame {
 public:
  KELM_VIEW_CLASS(L"Caption", CFrame)
  CCaptionBar();
};

}  // namespace gui
