#include "app/pdf/encode_set_controller.h"

#include <utility>

#include "gui/view.h"

CPDFEncodeSetController::~CPDFEncodeSetController() = default;

gui::CEdit* CPDFEncodeSetController::GetEdit() const {
  return dynamic_cast<gui::CEdit*>(FindView(L"edit"));
}

bool CPDFEncodeSetController::IsBoxSelected(const wchar_t* name) const {
  const gui::CView* box = FindView(name);
  return box != nullptr && box->IsSelected();
}

void CPDFEncodeSetController::OnOk() {
  // A second "ok" while the callback decides (it may show an alert and pump) asks nothing.
  if (IsClosed() || asking_) return;
  const std::shared_ptr<CPopupController> self = weak_from_this().lock();
  const gui::CEdit* edit = GetEdit();
  const std::wstring password = edit != nullptr ? edit->GetText() : std::wstring();
  const bool forbid_print = IsBoxSelected(L"disablePrint");
  const bool forbid_edit = IsBoxSelected(L"disableEdit");
  bool accepted = true;
  if (on_set_) {
    asking_ = true;
    const OkCallback fn = on_set_;
    accepted = fn(password, forbid_print, forbid_edit);
    asking_ = false;
  }
  if (!accepted || IsClosed()) return;
  CPopupController::OnOk();
  ForgetPassword();
}

void CPDFEncodeSetController::OnCancel() {
  if (IsClosed()) return;
  const std::shared_ptr<CPopupController> self = weak_from_this().lock();
  CPopupController::OnCancel();
  ForgetPassword();
}

void CPDFEncodeSetController::ForgetPassword() {
  if (gui::CEdit* edit = GetEdit()) edit->SetText(L"");
}

std::shared_ptr<CPDFEncodeSetController> ShowEncodeSet(os::HWND parent,
                                                       CPDFEncodeSetController::OkCallback on_ok,
                                                       std::function<void()> on_cancel,
                                                       const std::wstring& layout) {
  auto popup = std::make_shared<CPDFEncodeSetController>();
  popup->on_set_ = std::move(on_ok);
  popup->SetCancelCallback(std::move(on_cancel));
  popup->CenterOver(parent);
  if (popup->LoadLayout(layout)) {
    // Masked whatever the layout says: the new password is never shown.
    if (gui::CEdit* edit = popup->GetEdit()) edit->SetPassword(true);
  }
  popup->KeepAlive();
  popup->Show();
  return popup;
}
