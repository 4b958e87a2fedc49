/*
 * Asks one question at a time: the typed text goes through Offer, only an accepted answer reaches
 * the base class's close, and the field is emptied after that.
 */
#include "app/common/password_popup_controller.h"

#include <memory>

CPasswordPopupController::~CPasswordPopupController() = default;

gui::CEdit* CPasswordPopupController::GetEdit() const {
  return dynamic_cast<gui::CEdit*>(FindView(L"edit"));
}

void CPasswordPopupController::OnOk() {
  // A second "ok" while the caller still decides, or after the popup closed, asks nothing.
  if (IsClosed() || asking_) return;
  // Offer and the callbacks may drop the last outside pointer, yet members are still used after
  // them.
  const std::shared_ptr<CPopupController> self = weak_from_this().lock();
  const gui::CEdit* edit = GetEdit();
  const std::wstring password = edit != nullptr ? edit->GetText() : std::wstring();
  asking_ = true;
  const bool accepted = Offer(password);
  asking_ = false;
  // Offer may pump messages, so a cancel can close the popup before the answer arrives.
  if (!accepted || IsClosed()) return;
  CPopupController::OnOk();
  ForgetPassword();
}

void CPasswordPopupController::OnCancel() {
  if (IsClosed()) return;
  const std::shared_ptr<CPopupController> self = weak_from_this().lock();
  CPopupController::OnCancel();
  ForgetPassword();
}

void CPasswordPopupController::ForgetPassword() {
  if (gui::CEdit* edit = GetEdit()) edit->SetText(L"");
}
