#include "gui/root_view.h"

#include "gui/window.h"

namespace gui {

CRootView::CRootView(CWindow* window) : window_(window) {
  GetLayout().align_h = LayoutParams::kAlignStretch;
  GetLayout().align_v = LayoutParams::kAlignStretch;
}

WindowHandle CRootView::GetHWND() { return window_ != nullptr ? window_->GetHWND() : 0; }

IEventHandler* CRootView::GetEventHandler() {
  if (IEventHandler* own = GetOwnEventHandler()) return own;
  if (window_ == nullptr || window_->GetOwner() == nullptr) return nullptr;
  CWindow* top = window_->GetTopOwner();
  if (top == nullptr || top == window_ || top->IsShadowWindow()) return nullptr;
  return top->GetRootView()->GetOwnEventHandler();
}

void CRootView::Invalidate() {
  dirty_.store(true);
  if (window_ != nullptr) window_->RequestPaint();
}

void CRootView::Repaint() {
  render_.reset();
  const Rect& frame = GetFrame();
  if (frame.width <= 0 || frame.height <= 0) return;
  render_.reset(GUIRenderCreateRender(opaque_ ? 0 : 1, frame.width, frame.height));
  if (!render_) return;
  if (backdrop_) backdrop_(render_.get());
  Paint(render_.get());
  dirty_.store(false);
}

}  // namespace gui
