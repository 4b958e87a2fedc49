/*
 * Tracks the descendants that are hovered, pressed or under a drag, and forwards input to them in
 * their own coordinates. A left press fixes its target: moves and the release go to that child
 * wherever the pointer is, and hover changes wait until the button is up. Button events that hit
 * no child fall back to the frame itself. The tracking pointers do not own their views, so
 * removing a subtree has to clear them.
 */
#include "gui/frame.h"

namespace gui {
namespace {

// True when `view` is `root` or lies inside it.
bool IsInside(const CView* view, const CView* root) {
  for (const CView* v = view; v != nullptr; v = v->GetParent()) {
    if (v == root) return true;
  }
  return false;
}

}  // namespace

CFrame::CFrame() { SetMouseEnabled(false); }

std::wstring CFrame::GetTooltip() const {
  if (hovered_ != nullptr) {
    std::wstring text = hovered_->GetTooltip();
    if (!text.empty()) return text;
  }
  return CView::GetTooltip();
}

void CFrame::OnDescendantRemoved(CView* child) {
  // Nested views count too: if a button inside a removed panel is pressed, IsInside climbs from
  // the button to the panel and the pointer is cleared. This needs the parent links within the
  // subtree to be intact.
  for (CView** tracked :
       {&hovered_, &left_pressed_, &right_pressed_, &last_pressed_, &drag_hover_}) {
    if (*tracked != nullptr && IsInside(*tracked, child)) *tracked = nullptr;
  }
  CView::OnDescendantRemoved(child);
}

void CFrame::OnMouseMove(int x, int y) { RouteMouseMove(x, y); }

void CFrame::RouteMouseMove(int x, int y) {
  if (left_pressed_ != nullptr) {
    const Point p = ConvertPoint(left_pressed_, x, y);
    left_pressed_->OnMouseDrag(p.x, p.y);
    return;
  }
  CView* hit = HitTestChildren(x, y);
  if (hit == hovered_) {
    if (hit != nullptr) {
      const Point p = ConvertPoint(hit, x, y);
      hit->OnMouseMove(p.x, p.y);
    }
    return;
  }
  // The pointer is cleared before the callback, so code run by it sees no hovered child. The new
  // child gets only OnMouseEnter for this move; OnMouseMove starts with the next one.
  if (CView* old = hovered_) {
    hovered_ = nullptr;
    old->OnMouseLeave();
  }
  hovered_ = hit;
  if (hit != nullptr) hit->OnMouseEnter();
}

void CFrame::OnMouseLeave() {
  SetHover(false);
  if (CView* old = hovered_) {
    hovered_ = nullptr;
    old->OnMouseLeave();
  }
}

void CFrame::OnLButtonDown(int x, int y) {
  left_down_ = true;
  CView* hit = HitTestChildren(x, y);
  if (hit == nullptr) {
    CView::OnLButtonDown(x, y);
    return;
  }
  left_pressed_ = hit;
  last_pressed_ = hit;
  const Point p = ConvertPoint(hit, x, y);
  hit->OnLButtonDown(p.x, p.y);
}

void CFrame::OnLButtonUp(int x, int y) {
  left_down_ = false;
  if (CView* pressed = left_pressed_) {
    left_pressed_ = nullptr;
    const Point p = ConvertPoint(pressed, x, y);
    pressed->OnLButtonUp(p.x, p.y);
  } else {
    CView::OnLButtonUp(x, y);
  }
  // Hover was frozen during the drag, so the release position is routed again to find the child
  // now under the pointer.
  RouteMouseMove(x, y);
}

void CFrame::OnRButtonDown(int x, int y) {
  right_down_ = true;
  CView* hit = HitTestChildren(x, y);
  if (hit == nullptr) {
    CView::OnRButtonDown(x, y);
    return;
  }
  right_pressed_ = hit;
  last_pressed_ = hit;
  const Point p = ConvertPoint(hit, x, y);
  hit->OnRButtonDown(p.x, p.y);
}

void CFrame::OnRButtonUp(int x, int y) {
  right_down_ = false;
  if (CView* pressed = right_pressed_) {
    right_pressed_ = nullptr;
    const Point p = ConvertPoint(pressed, x, y);
    pressed->OnRButtonUp(p.x, p.y);
  } else if (IsVisible() && IsEnabled() && GetBounds().Contains(x, y)) {
    // No child took the press, so the click is the frame's own; a release outside its bounds posts
    // nothing.
    PostRightClick();
  }
  RouteMouseMove(x, y);
}

void CFrame::OnLButtonDblClk(int x, int y) {
  CView* hit = HitTestChildren(x, y);
  if (hit == nullptr) {
    PostDoubleClick();
    return;
  }
  const Point p = ConvertPoint(hit, x, y);
  hit->OnLButtonDblClk(p.x, p.y);
}

void CFrame::OnMouseWheel(int notches) {
  if (hovered_ != nullptr) hovered_->OnMouseWheel(notches);
}

void CFrame::OnDragOver(int x, int y) {
  CView* hit = HitTestChildren(x, y);
  if (hit == drag_hover_) {
    if (hit != nullptr) {
      const Point p = ConvertPoint(hit, x, y);
      hit->OnDragOver(p.x, p.y);
    }
    return;
  }
  if (CView* old = drag_hover_) {
    drag_hover_ = nullptr;
    old->OnDragLeave();
  }
  drag_hover_ = hit;
  if (hit != nullptr) hit->OnDragEnter();
}

void CFrame::OnDragLeave() {
  SetHover(false);
  if (CView* old = drag_hover_) {
    drag_hover_ = nullptr;
    old->OnDragLeave();
  }
}

void CFrame::UpdateCursor() {
  if (hovered_ != nullptr) {
    hovered_->UpdateCursor();
  } else {
    CView::UpdateCursor();
  }
}

}  // namespace gui
