/*
 * Builds the password popup and routes its answer to the caller's callback. ShowPasswordSet sets
 * the callbacks, creates the window, fills the layout and shows it; the caller must keep the
 * returned handle, since losing it dismisses the popup. An "ok" then reaches Offer through the
 * base class.
 */
#include "app/common/password_set_controller.h"

#include <utility>

#include "gui/label.h"
#include "gui/view_subscriptions.h"
#include "gui/window.h"

CPasswordSetController::~CPasswordSetController() = default;

bool CPasswordSetController::Offer(const std::wstring& password) {
  // A copy: the callback may replace itself while it runs.
  const OkCallback fn = on_password_;
  // With no callback set, whatever was typed is accepted and the popup closes.
  return !fn || fn(password);
}

// Reached from Dismiss, so what the password callback captured is released along with the base
// callbacks.
void CPasswordSetController::DropCallbacks() {
  on_password_ = nullptr;
  CPasswordPopupController::DropCallbacks();
}

CPopupHandle<CPasswordSetController> ShowPasswordSet(os::HWND parent, const std::wstring& file_name,
                                                     CPasswordSetController::OkCallback on_ok,
                                                     std::function<void()> on_cancel,
                                                     const std::wstring& layout) {
  auto popup = std::make_shared<CPasswordSetController>();
  popup->SetPasswordCallback(std::move(on_ok));
  popup->SetCancelCallback(std::move(on_cancel));
  popup->CenterOver(parent);
  // Needs the window made by CenterOver; if loading fails the popup is still shown, without the
  // file name.
  if (popup->LoadLayout(layout)) {
    if (auto* label = dynamic_cast<gui::CLabel*>(popup->FindView(L"file")))
      label->SetText(file_name);
    // A "frame" in a window of its own reports its clicks here too.
    if (gui::CView* frame = popup->FindView(L"frame")) {
      gui::CWindow* window = frame->GetWindow();
      if (window != nullptr && window != popup->GetWindowPtr()) {
        popup->frame_handled_ = gui::HandleEvents(*window->GetRootView(), popup.get());
      }
    }
  }
  popup->KeepAlive();
  popup->Show();
  return CPopupHandle<CPasswordSetController>(std::move(popup));
}
