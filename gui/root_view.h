// gui::CRootView: the view at the top of every window's tree. It knows its window, owns the
// render target the tree is painted into and carries the dirty flag; marking it wakes the
// window's paint thread. The flag is atomic: the UI thread writes it, the paint thread reads it.
#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "components/render/kelm_render.h"
#include "gui/frame.h"

namespace gui {

class CWindow;

class CRootView : public CFrame {
 public:
  explicit CRootView(CWindow* window);

  CView* GetRootView() override { return this; }
  WindowHandle GetHWND() override;
  CWindow* GetWindow() override { return window_; }
  // Its own handler; else, in a sub-window, the top owner's root handler (unless that owner is
  // a shadow window or the window itself); else none.
  IEventHandler* GetEventHandler() override;
  void Invalidate() override;

  void SetOpaque(bool opaque) { opaque_ = opaque; }
  bool IsOpaque() const { return opaque_; }
  bool IsDirty() const { return dirty_.load(); }

  // Painted into every fresh render target before the tree: a popup lays its owner's picture
  // and the dimming there, so the look does not depend on a compositor. Empty: nothing.
  using Backdrop = std::function<void(IGUIRender* render)>;
  void SetBackdrop(Backdrop backdrop) {
    backdrop_ = std::move(backdrop);
    Invalidate();
  }
  bool HasBackdrop() const { return static_cast<bool>(backdrop_); }

  // Paints the whole tree into a fresh render target and clears the dirty flag; with a zero
  // width or height nothing is painted and the root stays dirty.
  void Repaint();
  IGUIRender* GetRender() const { return render_.get(); }
  void ReleaseRender() { render_.reset(); }

 private:
  GUIRenderPtr render_;
  Backdrop backdrop_;
  bool opaque_ = true;
  std::atomic<bool> dirty_{false};
  CWindow* window_;
};

// A backdrop that paints `owner`'s current picture at its place under `popup`, with the
// windows `owner` owns that lie under `popup` (a box over a popup dims both); a layout's root
// colour (the dimming layer) then lies over it.
CRootView::Backdrop OwnerPictureBackdrop(WindowHandle popup, WindowHandle owner);

}  // namespace gui
