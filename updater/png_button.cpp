/*
 * Keeps a button's hover and pressed state from the mouse events its parent passes in, and draws
 * the matching frame of the picture strip. A state change asks the parent for a repaint; entering
 * the button posts kHoverMessage and a completed click sends WM_COMMAND, both with the button's
 * id. SetRect comes before SetImage, which derives the size from the rectangle's corner.
 */
#include "updater/png_button.h"

namespace updater {

void CPngButton::Invalidate(bool erase) {
  if (parent_) os::InvalidateRect(parent_, &rect_, erase ? TRUE : FALSE);
}

void CPngButton::SetRect(os::HWND parent, const os::RECT& rect, int id) {
  parent_ = parent;
  rect_ = rect;
  id_ = id;
}

void CPngButton::SetImage(cairo_surface_t* image, int frames, int /*stretch*/) {
  image_ = image;
  frames_ = frames > 0 ? frames : 1;
  if (!image_) return;
  rect_.right = rect_.left + cairo_image_surface_get_width(image_) / frames_;
  rect_.bottom = rect_.top + cairo_image_surface_get_height(image_);
}

void CPngButton::SetFrames(int normal, int pressed, int hover, int disabled) {
  normal_ = normal;
  pressed_ = pressed < 0 ? normal : pressed;
  hover_ = hover < 0 ? normal : hover;
  disabled_ = disabled < 0 ? normal : disabled;
}

void CPngButton::Draw(cairo_t* cr) const {
  if (!image_ || !visible_) return;
  int frame = normal_;
  // Disabled outranks pressed, and pressed outranks hover, when several bits are set.
  if (state_ & kDisabled) {
    frame = disabled_;
  } else if (state_ & kPressed) {
    frame = pressed_;
  } else if (state_ & kHover) {
    frame = hover_;
  }
  const int width = cairo_image_surface_get_width(image_);
  // In a 300-pixel strip of 3 frames, frame 2 starts at 200. The strip is shifted left by that
  // much and the clip hides the other frames.
  const int x = width * frame / frames_;
  const int frame_width = width / frames_;
  cairo_save(cr);
  cairo_rectangle(cr, rect_.left, rect_.top, frame_width, rect_.bottom - rect_.top);
  cairo_clip(cr);
  cairo_set_source_surface(cr, image_, rect_.left - x, rect_.top);
  cairo_paint(cr);
  cairo_restore(cr);
}

bool CPngButton::Contains(os::POINT pt) const {
  return pt.x >= rect_.left && pt.x < rect_.right && pt.y >= rect_.top && pt.y < rect_.bottom;
}

bool CPngButton::OnMouseMove(os::POINT pt) {
  if (!Usable()) return false;
  if (Contains(pt)) {
    if ((state_ & kHover) == 0) {
      state_ |= kHover;
      Invalidate(false);
      os::PostMessage(parent_, kHoverMessage, static_cast<WPARAM>(id_), 0);
    }
    return true;
  }
  // Leaving also drops the press, so dragging out and back before the release sends no command.
  if (state_ & (kHover | kPressed)) {
    state_ &= ~(kHover | kPressed);
    Invalidate(false);
  }
  return false;
}

bool CPngButton::OnButtonDown(os::POINT pt) {
  if (!Usable() || !Contains(pt)) return false;
  state_ |= kPressed;
  Invalidate(false);
  return true;
}

bool CPngButton::OnButtonUp(os::POINT pt, bool notify) {
  if (!Usable() || !Contains(pt)) return false;
  if (state_ & kPressed) {
    state_ &= ~kPressed;
    Invalidate(false);
    if (notify) os::SendMessage(parent_, os::WM_COMMAND, static_cast<WPARAM>(id_), 0);
  }
  return true;
}

void CPngButton::OnMouseLeave() {
  state_ = 0;
  Invalidate(false);
}

}  // namespace updater
