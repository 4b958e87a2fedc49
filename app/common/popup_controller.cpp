#include "app/common/popup_controller.h"

#include <set>
#include <utility>

#include "gui/gui_app.h"
#include "gui/root_view.h"
#include "gui/view.h"
#include "gui/window.h"
#include "gui/xml_load.h"

void CPopupController::CreatePopupWindow(os::HWND owner, const os::RECT& rect) {
  closed_ = false;
  covers_owner_ = false;
  auto window = std::make_shared<gui::CWindow>();
  window->Create(owner, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, L"",
                 kPopupStyle, kPopupExStyle);
  SetWindow(std::move(window));
}

void CPopupController::CenterOver(os::HWND owner) {
  os::RECT rect;
  os::GetWindowRect(owner, &rect);
  CreatePopupWindow(owner, rect);
  if (GetWindowPtr() == nullptr) return;
  covers_owner_ = true;
  // The layout's root lays the dimming layer over the owner's picture, so the popup looks the
  // same with or without a compositor.
  GetWindowPtr()->GetRootView()->SetBackdrop(gui::OwnerPictureBackdrop(GetHWND(), owner));
}

bool CPopupController::LoadLayout(const std::wstring& path) {
  if (GetWindowPtr() == nullptr) return false;
  gui::CXMLLoad loader;
  const bool loaded = loader.LoadWindow(GetWindowPtr(), gui::ResolveSkinXmlPath(path));
  // A popup over its owner paints every pixel itself (the owner's picture, then the layout),
  // so it needs no see-through window, which would only differ with and without a compositor.
  if (covers_owner_ && IsWindowAlive()) {
    const os::HWND hwnd = GetHWND();
    const auto ex = static_cast<DWORD>(os::GetWindowLongPtr(hwnd, os::GWL_EXSTYLE));
    if ((ex & os::WS_EX_LAYERED) != 0) {
      os::SetWindowLongPtr(hwnd, os::GWL_EXSTYLE,
                           static_cast<os::LONG_PTR>(ex & ~os::WS_EX_LAYERED));
    }
  }
  return loaded;
}

void CPopupController::Show() {
  if (IsWindowAlive()) os::ShowWindow(GetHWND(), os::SW_SHOW);
}

void CPopupController::OnClick(gui::CView* view) {
  const std::wstring& name = view->GetName();
  if (name == L"close" || name == L"cancel") {
    OnCancel();
  } else if (name == L"ok") {
    OnOk();
  }
}

BOOL CPopupController::ProcessWindowMessage(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                            LRESULT& result, DWORD map_id) {
  if (msg == os::WM_KEYDOWN && wParam == os::VK_ESCAPE && !closed_) {
    gui::CView* close = FindView(L"close");
    if (close != nullptr && close->IsVisible() && close->IsEnabled()) OnClick(close);
    result = 0;
    return TRUE;
  }
  return gui::CWindowController::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, map_id);
}

void CPopupController::OnOk() { Close(on_ok_); }

void CPopupController::Dismiss() {
  DropCallbacks();
  std::function<void()> none;
  Close(none);
}

void CPopupController::DropCallbacks() {
  on_ok_ = nullptr;
  on_cancel_ = nullptr;
}

void CPopupController::OnCancel() { Close(on_cancel_); }

void CPopupController::Close(std::function<void()>& callback) {
  if (closed_) return;
  closed_ = true;
  // Held across the callback: it may drop the creator's last pointer to this popup.
  std::shared_ptr<CPopupController> self = keep_alive_ ? keep_alive_ : weak_from_this().lock();
  if (callback) {
    auto fn = std::move(callback);
    fn();
  }
  RestoreParent();
  keep_alive_.reset();
  if (!self) return;
  PostToUiThreadDelayed([self = std::move(self)] { self->OnClosed(); }, kReleaseDelayMs);
}

void CPopupController::RestoreParent() {
  for (std::uintptr_t id : std::set<std::uintptr_t>(GetTimerIds())) KillTimer(id);
  if (!IsWindowAlive()) return;
  const os::HWND owner = os::GetParent(GetHWND());
  if (owner != 0) {
    os::EnableWindow(owner, TRUE);
    os::SetActiveWindow(owner);
    os::SetFocus(owner);
  }
  gui::CWindowController::Close(0);
}
