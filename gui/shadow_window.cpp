/*
 * Surrounds another window with a larger, non-opaque one that paints around it and takes the mouse
 * along its edges. Attach must come first: it stores the surrounded window and creates the native
 * one, and PlaceAround does nothing before that. Mouse moves and presses share one hit test, which
 * picks the cursor or starts a resize of the surrounded window.
 */
#include "gui/shadow_window.h"

#include <cairo.h>

#include "gui/cursor.h"
#include "gui/resize_zone.h"

namespace gui {

CShadowWindow::CShadowWindow() { GetRootView()->SetOpaque(false); }

void CShadowWindow::Attach(CWindow* window) {
  if (window == nullptr || window->GetHWND() == 0) return;
  surrounded_ = window;
  SetBorder(window->GetBorder());
  SetMovable(window->IsMovable());
  os::RECT rect;
  os::GetWindowRect(window->GetHWND(), &rect);
  const int w = shadow_width_;
  // Reaches w past each side: a 400 x 300 window at (100, 100) with w 8 gives 416 x 316 at (92,
  // 92).
  Create(window->GetHWND(), rect.left - w, rect.top - w, rect.right - rect.left + 2 * w,
         rect.bottom - rect.top + 2 * w, L"", os::WS_POPUP | os::WS_CLIPCHILDREN,
         os::WS_EX_LAYERED | os::WS_EX_TOOLWINDOW);
}

void CShadowWindow::SetShadowWidth(int width) {
  if (width == shadow_width_) return;
  shadow_width_ = width;
  PlaceAround();
}

void CShadowWindow::PlaceAround() {
  if (surrounded_ == nullptr || GetHWND() == 0) return;
  os::RECT rect;
  if (!os::GetWindowRect(surrounded_->GetHWND(), &rect)) return;
  const int w = shadow_width_;
  os::SetWindowPos(GetHWND(), 0, rect.left - w, rect.top - w, rect.right - rect.left + 2 * w,
                   rect.bottom - rect.top + 2 * w, os::SWP_NOZORDER | os::SWP_NOACTIVATE);
}

void CShadowWindow::ShowAround(bool show) {
  if (!show) {
    os::ShowWindow(GetHWND(), os::SW_HIDE);
    return;
  }
  if (first_show_) {
    first_show_ = false;
    // The first show is left to OnTimer; later ones take effect at once.
    os::SetTimer(GetHWND(), kFirstShowTimer, kFirstShowDelayMs);
    return;
  }
  os::ShowWindow(GetHWND(), os::SW_SHOWNA);
}

int CShadowWindow::HitTestResizeBorder(int x, int y) {
  if (!IsMovable() || os::IsZoomed(GetHWND())) return kZoneNone;
  // Shifts to a frame that reaches one border past the window. With shadow 8 and border 5, d is
  // -3: x 7 becomes 4, in the left zone, and x 8, the window's own first column, becomes 5,
  // outside it.
  const int d = GetBorder() - shadow_width_;
  const Size size = GetSize();
  return ZoneUnderPoint(size.cx + 2 * d, size.cy + 2 * d, x + d, y + d, GetBorder());
}

LRESULT CShadowWindow::OnPaint(UINT, WPARAM, LPARAM, bool&) {
  os::PAINTSTRUCT ps;
  os::HDC hdc = os::BeginPaint(GetHWND(), &ps);
  PaintAndPresent(hdc);
  const Size size = GetSize();
  const int w = shadow_width_;
  if (hdc != nullptr && size.cx > 2 * w && size.cy > 2 * w) {
    // Clears the inside after painting, so the shadow does not cover the window; a shadow too
    // small to have an inside skips this.
    cairo_save(hdc);
    cairo_set_operator(hdc, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(hdc, w, w, size.cx - 2 * w, size.cy - 2 * w);
    cairo_fill(hdc);
    cairo_restore(hdc);
  }
  os::EndPaint(GetHWND(), &ps);
  return 0;
}

LRESULT CShadowWindow::OnMouseMove(UINT, WPARAM, LPARAM lParam, bool&) {
  GetRootView()->SetCursor(
      ZoneCursor(HitTestResizeBorder(os::GET_X_LPARAM(lParam), os::GET_Y_LPARAM(lParam))));
  return 0;
}

LRESULT CShadowWindow::OnLButtonDown(UINT, WPARAM, LPARAM lParam, bool&) {
  if (!IsMovable() || surrounded_ == nullptr) return 0;
  const int zone = HitTestResizeBorder(os::GET_X_LPARAM(lParam), os::GET_Y_LPARAM(lParam));
  if (zone != kZoneNone) surrounded_->StartResize(zone);
  return 0;
}

LRESULT CShadowWindow::OnMouseLeave(UINT, WPARAM, LPARAM, bool&) { return 0; }

// Claims the whole area as client, so moves and presses arrive as the client messages handled
// above.
LRESULT CShadowWindow::OnNcHitTest(UINT, WPARAM, LPARAM, bool&) { return os::HTCLIENT; }

LRESULT CShadowWindow::OnTimer(UINT, WPARAM wParam, LPARAM, bool& handled) {
  if (wParam != kFirstShowTimer) {
    handled = false;
    return 0;
  }
  // A system timer repeats until it is killed, and this one is needed once.
  os::KillTimer(GetHWND(), kFirstShowTimer);
  os::ShowWindow(GetHWND(), os::SW_SHOWNA);
  return 0;
}

}  // namespace gui
