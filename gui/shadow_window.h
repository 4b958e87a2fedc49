// gui::CShadowWindow: a layered tool popup drawn around another window (its "shadow-image" is
// the root background). It paints only the band around that window: as an owned window it
// stays above it, so what lies over the window must stay clear, for the eye and the pointer.
// Pressing its edge resizes the window it surrounds.
#pragma once

#include "gui/window.h"

namespace gui {

class CShadowWindow : public CWindow {
 public:
  static constexpr std::uintptr_t kFirstShowTimer = 1;
  static constexpr UINT kFirstShowDelayMs = 150;

  CShadowWindow();

  // Creates the shadow around `window`, copying its border and movable settings.
  void Attach(CWindow* window);
  void SetShadowWidth(int width);
  int GetShadowWidth() const { return shadow_width_; }
  CWindow* GetSurrounded() const { return surrounded_; }
  // Shows (the very first time only after a 150 ms timer) or hides the shadow.
  void ShowAround(bool show);

  int HitTestResizeBorder(int x, int y) override;
  bool IsShadowWindow() const override { return true; }

 protected:
  LRESULT OnPaint(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnMouseMove(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnLButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnMouseLeave(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnNcHitTest(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  void PlaceAround();

  int shadow_width_ = 2;
  CWindow* surrounded_ = nullptr;
  bool first_show_ = true;
};

}  // namespace gui
