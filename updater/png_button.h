// An image button of the update windows: one picture of equal frames side by side (normal,
// hover, pressed), drawn by its parent window, which passes it the mouse.
#pragma once

#include <cairo.h>

#include "platform/window.h"

namespace updater {

class CPngButton {
 public:
  static constexpr UINT kHoverMessage = 0x0400 + 201;  // posted to the parent on hover
  static constexpr int kPressed = 2;
  static constexpr int kHover = 4;
  static constexpr int kDisabled = 8;

  CPngButton() = default;
  virtual ~CPngButton() = default;
  CPngButton(const CPngButton&) = delete;
  CPngButton& operator=(const CPngButton&) = delete;

  virtual void Invalidate(bool erase);

  void SetRect(os::HWND parent, const os::RECT& rect, int id);
  // The button takes the size of one frame; the image stays with the skin. `stretch` is
  // unused.
  void SetImage(cairo_surface_t* image, int frames, int stretch = 0);
  // Frame indexes; -1 means the normal frame.
  void SetFrames(int normal, int pressed, int hover, int disabled);
  void Draw(cairo_t* cr) const;

  bool OnMouseMove(os::POINT pt);
  bool OnButtonDown(os::POINT pt);
  // True when the release counts as a click: any release inside, pressed before or not.
  bool OnButtonUp(os::POINT pt, bool notify);
  void OnMouseLeave();

  const os::RECT& rect() const { return rect_; }
  int state() const { return state_; }
  void SetVisible(bool visible) { visible_ = visible; }

 private:
  bool Usable() const { return visible_ && (state_ & kDisabled) == 0; }
  bool Contains(os::POINT pt) const;

  int id_ = 0;
  os::RECT rect_;
  int frames_ = 3;
  cairo_surface_t* image_ = nullptr;
  bool visible_ = true;
  os::HWND parent_ = 0;
  int normal_ = 0;
  int hover_ = 1;
  int pressed_ = 2;
  int disabled_ = 0;
  int state_ = 0;
};

}  // namespace updater
