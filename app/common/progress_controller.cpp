/*
 * Shows a bar that the owner drives, and turns a close by the user into one call of the owner's
 * callback. ShowProgress stores that callback twice: "ok" runs the base class's copy, cancelling
 * runs on_close_. Whichever comes first marks the popup closed, which blocks the other.
 */
#include "app/common/progress_controller.h"

#include <utility>

void CProgressController::SetProgress(float value) {
  // The cast drops the fraction: 99.9 sets 99.
  if (gui::CProgress* bar = GetProgressBar()) bar->SetValue(static_cast<int>(value));
}

gui::CProgress* CProgressController::GetProgressBar() const {
  if (IsClosed() || !IsWindowAlive()) return nullptr;
  return dynamic_cast<gui::CProgress*>(progress_.lock().get());
}

void CProgressController::Close() { Dismiss(); }

void CProgressController::DropCallbacks() {
  on_close_ = nullptr;
  CPopupController::DropCallbacks();
}

void CProgressController::OnCancel() {
  if (IsClosed()) return;
  // The callback may drop the owner's last pointer to this popup.
  const std::shared_ptr<CPopupController> self = weak_from_this().lock();
  // Closes first, so the callback below already finds IsClosed true.
  CPopupController::OnCancel();
  if (on_close_) {
    // Moved out because resetting the handle inside the callback reaches DropCallbacks, which
    // would clear the function while it runs.
    auto fn = std::move(on_close_);
    on_close_ = nullptr;
    fn();
  }
}

CPopupHandle<CProgressController> ShowProgress(os::HWND parent, std::function<void()> on_close,
                                               const std::wstring& layout) {
  auto popup = std::make_shared<CProgressController>();
  popup->on_close_ = on_close;
  popup->SetOkCallback(std::move(on_close));
  popup->CenterOver(parent);
  if (popup->LoadLayout(layout)) {
    if (auto* bar = dynamic_cast<gui::CProgress*>(popup->FindView(L"progress")))
      popup->progress_ = bar->weak_from_this();
  }
  popup->KeepAlive();
  popup->Show();
  return CPopupHandle<CProgressController>(std::move(popup));
}
