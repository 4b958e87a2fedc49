/*
 * Draws a bar by clipping its image to the done fraction, and a rule by filling its frame.
 */
#include "gui/progress.h"

namespace gui {

void CProgress::SetValue(int value) {
  if (value == value_) return;
  value_ = value;
  Invalidate();
}

// With x 10, width 200, max 100 and value 25 the end is 10 + 50 = 60. A zero max counts as nothing
// done, which avoids the division.
int CProgress::FilledEnd() const {
  const Rect& f = GetFrame();
  double fraction = 0.0;
  if (max_ == 0) {
    fraction = 0.0;
  } else if (value_ == max_) {
    fraction = 1.0;
  } else {
    fraction = static_cast<double>(value_) / max_;
  }
  // A value past either end fills all or nothing, never outside the bar.
  if (fraction < 0.0) fraction = 0.0;
  if (fraction > 1.0) fraction = 1.0;
  return f.x + static_cast<int>(f.width * fraction);
}

void CProgress::PaintContent(IGUIRender* render) {
  if (!image_) return;
  GUISize size;
  image_->GetSize(&size);
  const Rect& f = GetFrame();
  const int end = FilledEnd();
  render->Save();
  // Cuts the undone part out of the clip, so the image can span the full width and does not shift
  // as the value grows.
  render->ExcludeClipRect({end, f.y, f.x + f.width - end, f.height});
  render->FillImage(image_.get(), {f.x, f.y + (f.height - size.cy) / 2, f.width, size.cy});
  render->Restore();
}

void CProgress::ReleaseResources() {
  image_.reset();
  CView::ReleaseResources();
}

CLine::CLine() { GetLayout().height = 1; }

void CLine::PaintBackground(IGUIRender* render) {
  const Rect& f = GetFrame();
  render->FillRect(GetBackgroundColor(), {f.x, f.y, f.width, f.height});
}

CCaptionBar::CCaptionBar() { SetMouseEnabled(true); }

}  // namespace gui
