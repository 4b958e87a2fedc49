/*
 * Paints a window's view tree into its own render target and finds the handler for its events.
 * Invalidate sets the flag and wakes the window; Repaint makes a new target, runs the backdrop and
 * paints the tree over it. OwnerPictureBackdrop supplies a backdrop that redraws the owner and its
 * lower windows beneath a popup.
 */
#include "gui/root_view.h"

#include <cairo.h>

#include <vector>

#include "gui/window.h"
#include "platform/window_backend.h"

namespace gui {

CRootView::CRootView(CWindow* window) : window_(window) {
  GetLayout().align_h = LayoutParams::kAlignStretch;
  GetLayout().align_v = LayoutParams::kAlignStretch;
}

namespace {

// The visible windows that `owner` owns between it and `popup` in the stacking order, lowest
// first: what the user sees of the owner besides the owner itself (a popup under a box).
std::vector<os::HWND> OwnedWindowsBelow(os::HWND popup, os::HWND owner) {
  std::vector<os::HWND> below;
  for (os::HWND h : os::GetOwnedWindowsAbove(owner)) {
    if (h == popup) break;
    below.push_back(h);
  }
  return below;
}

void PaintAt(os::HWND hwnd, const os::RECT& origin, cairo_t* cr) {
  os::RECT rect;
  if (!os::GetWindowRect(hwnd, &rect)) return;
  cairo_save(cr);
  // Moves the origin to the window's place relative to the popup: left edges at 100 and 150 give a
  // shift of -50.
  cairo_translate(cr, rect.left - origin.left, rect.top - origin.top);
  os::PaintWindowTree(hwnd, cr);
  cairo_restore(cr);
}

}  // namespace

CRootView::Backdrop OwnerPictureBackdrop(WindowHandle popup, WindowHandle owner) {
  // Captures handles, not pointers, and checks them at each paint, since the owner may be gone by
  // then.
  return [popup, owner](IGUIRender* render) {
    cairo_surface_t* surface = render->GetSurface();
    os::RECT popup_rect;
    if (surface == nullptr || !os::IsWindow(owner) || !os::GetWindowRect(popup, &popup_rect)) {
      return;
    }
    cairo_t* cr = cairo_create(surface);
    PaintAt(owner, popup_rect, cr);
    for (os::HWND h : OwnedWindowsBelow(popup, owner)) PaintAt(h, popup_rect, cr);
    cairo_destroy(cr);
  };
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
  // Set before the wake-up, so the paint thread finds the root dirty.
  dirty_.store(true);
  if (window_ != nullptr) window_->RequestPaint();
}

void CRootView::Repaint() {
  // Dropped before the size check, so an empty frame leaves no stale picture behind.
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
