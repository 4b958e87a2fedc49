/*
 * Keeps a native sub-window in step with one view: layout moves it, and visibility changes of the
 * view or its observed ancestors show or hide it. The window object exists from construction but
 * its native handle comes later, so each of these steps checks for a handle first.
 */
#include "gui/window_container_view.h"

#include "gui/window.h"

namespace gui {

CWindowContainerView::CWindowContainerView() : window_(std::make_shared<CWindow>()) {
  SetMouseEnabled(false);
  window_->SetHostView(this);
}

CWindowContainerView::~CWindowContainerView() {
  // An ancestor may have died before this view; its token tells, so the raw pointer is not touched
  // then.
  for (const Observed& o : observed_) {
    if (o.alive.IsAlive()) o.view->RemoveStatusObserver(this);
  }
  // The window is shared and can outlive this view, so its back pointer must go.
  window_->SetHostView(nullptr);
}

ViewPtr CWindowContainerView::FindView(std::wstring_view name) const {
  return window_->GetRootView()->FindView(name);
}

void CWindowContainerView::SetSize(int parent_width, int parent_height) {
  CFrame::SetSize(parent_width, parent_height);
  if (window_->GetHWND() == 0) return;
  const Point at = LocalToWindow(GetBounds().x, GetBounds().y);
  window_->MoveTo(at.x, at.y, GetFrame().width, GetFrame().height);
}

void CWindowContainerView::SetVisible(bool visible) {
  CFrame::SetVisible(visible);
  const os::HWND hwnd = window_->GetHWND();
  if (hwnd == 0) return;
  CView* parent = GetParent();
  // Visible itself under a hidden parent, neither branch runs and the window stays as it is.
  if (IsVisible() && (parent == nullptr || parent->IsVisible()))
    os::ShowWindow(hwnd, os::SW_SHOWNA);
  else if (!IsVisible())
    os::ShowWindow(hwnd, os::SW_HIDE);
}

void CWindowContainerView::ReleaseResources() {
  CFrame::ReleaseResources();
  if (window_->GetHWND() != 0) os::SendMessage(window_->GetHWND(), os::WM_CLOSE, 0, 0);
}

void CWindowContainerView::ObserveAncestors() {
  for (CView* view = GetParent(); view != nullptr; view = view->GetParent()) {
    view->AddStatusObserver(this);
    observed_.push_back({view, view->GetLifeToken()});
  }
}

void CWindowContainerView::OnViewVisibilityChanged(CView*, bool) { SyncWindowVisibility(); }

void CWindowContainerView::SyncWindowVisibility() {
  const os::HWND hwnd = window_->GetHWND();
  if (hwnd == 0) return;
  const os::HWND above = os::GetParent(hwnd);
  if (above != 0 && !os::IsWindowVisible(above)) return;
  CView* parent = GetParent();
  const bool want = IsVisible() && (parent == nullptr || parent->IsVisible());
  // Reads the window's own style bit, since IsWindowVisible also depends on its parents.
  const bool shown = (os::GetWindowLongPtr(hwnd, os::GWL_STYLE) & os::WS_VISIBLE) != 0;
  if (want != shown) os::ShowWindow(hwnd, want ? os::SW_SHOWNA : os::SW_HIDE);
}

}  // namespace gui
