/*
 * Hands an image and the view's frame to the renderer, and animates by timer. Each tick of the
 * animated view either advances an index into its frame list or, when that list is empty, asks the
 * single image for its next frame, then invalidates; painting only reads that state. A non-empty
 * frame list takes precedence over the single image both in the tick and in the paint.
 */
#include "gui/image_view.h"

#include <utility>

namespace gui {

CImageView::CImageView() { SetMouseEnabled(false); }

void CImageView::SetImage(GUIImagePtr image) {
  image_ = std::move(image);
  if (auto_size_ && image_) {
    GUISize size;
    image_->GetSize(&size);
    GetLayout().width = size.cx;
    GetLayout().height = size.cy;
  }
  Invalidate();
}

void CImageView::SetImageFile(const std::wstring& path, int mode) {
  if (path.empty()) return;
  GUIImagePtr image(GUIRenderCreateImage());
  image->Load(path);
  image->SetMode(mode);
  SetImage(std::move(image));
}

void CImageView::PaintContent(IGUIRender* render) {
  if (!image_) return;
  const Rect& f = GetFrame();
  render->DrawImage(image_.get(), {f.x, f.y, f.width, f.height});
}

void CImageView::ReleaseResources() {
  image_.reset();
  CView::ReleaseResources();
}

void CImageView::OnTimer(UINT id) {
  if (id == utils::TimerOwner::kLocalId) Invalidate();
}

CAnimateImageView::CAnimateImageView() : timer_(this) {}

CAnimateImageView::~CAnimateImageView() { timer_.StopAll(); }

void CAnimateImageView::Restart() {
  // A delay of zero or less is raised to 1, so the unsigned cast cannot turn a negative value into
  // a huge interval.
  timer_.Start(utils::TimerOwner::kLocalId, static_cast<UINT>(delay_ > 0 ? delay_ : 1));
}

void CAnimateImageView::SetImage(GUIImagePtr image) {
  const bool has_image = image != nullptr;
  CImageView::SetImage(std::move(image));
  if (has_image) Restart();
}

void CAnimateImageView::SetFrames(std::vector<GUIImagePtr> frames) {
  frames_ = std::move(frames);
  index_ = 0;
  if (!frames_.empty()) Restart();
  Invalidate();
}

void CAnimateImageView::SetDelay(int delay_ms) {
  delay_ = delay_ms;
  if (timer_.IsRunning()) Restart();
}

void CAnimateImageView::OnTimer(UINT id) {
  if (id != utils::TimerOwner::kLocalId) return;
  if (frames_.empty()) {
    if (GetImage() == nullptr) return;
    GetImage()->NextFrame();
  } else {
    // Wraps around: with 3 frames, index 2 gives (2 + 1) % 3 = 0.
    index_ = (index_ + 1) % static_cast<int>(frames_.size());
  }
  Invalidate();
}

void CAnimateImageView::PaintContent(IGUIRender* render) {
  if (frames_.empty()) {
    CImageView::PaintContent(render);
    return;
  }
  const Rect& f = GetFrame();
  render->DrawImage(frames_[static_cast<size_t>(index_)].get(), {f.x, f.y, f.width, f.height});
}

}  // namespace gui
