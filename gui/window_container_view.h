// gui::CWindowContainerView: the view a "Window" layout element makes; it hosts a sub-window,
// keeps it at its own place and size, and shows it exactly while it and its parent are shown.
#pragma once

#include <memory>
#include <vector>

#include "core/lifetime.h"
#include "gui/frame.h"
#include "gui/view_observers.h"

namespace gui {

class CWindow;

class CWindowContainerView : public CFrame, public IViewStatusObserver {
 public:
  KELM_VIEW_CLASS(L"Window", CFrame)

  CWindowContainerView();
  ~CWindowContainerView() override;

  // Searches the hosted window's tree, not the host's own children.
  ViewPtr FindView(std::wstring_view name) const override;
  void SetSize(int parent_width, int parent_height) override;
  void SetVisible(bool visible) override;
  // Also closes the hosted window.
  void ReleaseResources() override;

  // The hosted window (its native window is made by the layout loader).
  const std::shared_ptr<CWindow>& GetHostedWindow() const { return window_; }
  // Registers as status observer of every ancestor, so the window follows their visibility.
  void ObserveAncestors();
  void OnViewVisibilityChanged(CView* view, bool visible) override;

 private:
  void SyncWindowVisibility();

  std::shared_ptr<CWindow> window_;
  struct Observed {
    CView* view;
    utils::LifeToken alive;
  };
  std::vector<Observed> observed_;
};

}  // namespace gui
