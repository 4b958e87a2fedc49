/*
 * Creates menu windows and controls how long they live. Both popup calls pass a layout loader to
 * Open, which creates, fills, places, shows and focuses the window in that order. From then on
 * self_ holds the menu, and losing the focus or releasing a mouse button posts WM_CLOSE. OnClose
 * and WM_DESTROY both lead to ReleaseLater, which hands self_ to the UI queue. The entry classes
 * pass their enabled, hover and pushed states down to their children.
 */
#include "gui/menu.h"

#include "gui/gui_app.h"
#include "gui/xml_load.h"

namespace gui {

std::shared_ptr<CMenuWnd> CMenuWnd::Open(CWindow* owner, IEventHandler* handler,
                                         const std::function<bool(CMenuWnd*)>& load, int x, int y,
                                         int width, int height) {
  if (owner == nullptr || owner->GetHWND() == 0) return nullptr;
  auto menu = std::make_shared<CMenuWnd>();
  if (menu->CreateSubWindow(owner->GetHWND(), true) == 0) return nullptr;
  if (!load(menu.get())) {
    // self_ is still empty here, so WM_DESTROY posts nothing; the local pointer keeps the object
    // alive until the return.
    os::DestroyWindow(menu->GetHWND());
    return nullptr;
  }
  menu->GetRootView()->SetEventHandler(handler);
  // Taken after the load has succeeded, so a menu that failed to load holds no reference to
  // itself.
  menu->self_ = menu;
  os::SetWindowPos(menu->GetHWND(), os::HWND_TOP, x, y, width, height, os::SWP_NOACTIVATE);
  menu->Show(true);
  // The menu needs the focus, since losing it is what closes the menu when the user turns
  // elsewhere.
  os::SetFocus(menu->GetHWND());
  return menu;
}

std::shared_ptr<CMenuWnd> CMenuWnd::Popup(CWindow* owner, const std::wstring& layout_path,
                                          IEventHandler* handler, int x, int y, int width,
                                          int height) {
  return Open(
      owner, handler,
      [&](CMenuWnd* menu) { return CXMLLoad().LoadWindow(menu, ResolveSkinXmlPath(layout_path)); },
      x, y, width, height);
}

std::shared_ptr<CMenuWnd> CMenuWnd::PopupFromText(CWindow* owner, std::string_view layout,
                                                  IEventHandler* handler, int x, int y, int width,
                                                  int height) {
  return Open(
      owner, handler, [&](CMenuWnd* menu) { return CXMLLoad().LoadWindowFromText(menu, layout); },
      x, y, width, height);
}

BOOL CMenuWnd::ProcessWindowMessage(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& result, DWORD map_id) {
  // The base runs first, so a button release can queue the entry's click before WM_CLOSE is posted
  // below.
  const BOOL handled = CWindow::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, map_id);
  switch (msg) {
    case os::WM_DESTROY:
      ReleaseLater();  // destroyed without closing, with its owner for one
      break;
    case os::WM_KILLFOCUS:
    case os::WM_LBUTTONUP:
    case os::WM_RBUTTONUP:
      // The entry under the pointer has queued its click; the menu goes before it arrives.
      os::PostMessage(hwnd, os::WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
  return handled;
}

void CMenuWnd::ReleaseLater() {
  // The move empties self_, so if both WM_DESTROY and OnClose come here the second call posts
  // nothing. The task does no work: the pointer it captures keeps the menu alive until the queue
  // has run it.
  std::shared_ptr<CMenuWnd> self = std::move(self_);
  if (self) PostToUiThread([self] {});
}

LRESULT CMenuWnd::OnClose(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  // Clicks queued by the entries name views of this window: it stays alive until the UI queue
  // has delivered them, whoever else lets go of it.
  std::shared_ptr<CMenuWnd> keep_alive = self_;
  const LRESULT result = CWindow::OnClose(msg, wParam, lParam, handled);
  ReleaseLater();
  return result;
}

CMenuView::CMenuView() {
  GetLayout().align_h = LayoutParams::kAlignStretch;
  GetLayout().align_v = LayoutParams::kAlignStretch;
}

CMenuItem::CMenuItem() {
  SetMouseEnabled(true);
  GetLayout().align_h = LayoutParams::kAlignStretch;
}

void CMenuItem::SetEnabled(bool enabled) {
  CFrame::SetEnabled(enabled);
  for (const ViewPtr& child : GetChildren()) child->SetEnabled(enabled);
}

void CMenuItem::SetHover(bool hover) {
  CFrame::SetHover(hover);
  for (const ViewPtr& child : GetChildren()) child->SetHover(hover);
}

void CMenuItem::SetPushed(bool pushed) {
  CFrame::SetPushed(pushed);
  for (const ViewPtr& child : GetChildren()) child->SetPushed(pushed);
}

CMenuLabelItem::CMenuLabelItem() : label_(std::make_shared<CLabel>()) {
  label_->GetLayout().align_h = LayoutParams::kAlignStretch;
  label_->GetLayout().align_v = LayoutParams::kAlignStretch;
  AddChild(label_);
}

void CMenuLabelItem::SetEnabled(bool enabled) {
  CMenuItem::SetEnabled(enabled);
  // Reaches the label through label_, even if it has been taken out of the children the base call
  // walks.
  label_->SetEnabled(enabled);
}

void CMenuLabelItem::SetHover(bool hover) {
  CMenuItem::SetHover(hover);
  label_->SetHover(hover);
}

void CMenuLabelItem::SetPushed(bool pushed) {
  CMenuItem::SetPushed(pushed);
  label_->SetPushed(pushed);
}

}  // namespace gui
