/*
 * Collects a new password and two restriction boxes in a popup and passes all three to the
 * callback given to ShowEncodeSet. The callback's answer travels back through Offer and decides
 * whether the popup closes.
 */
#include "app/pdf/encode_set_controller.h"

#include <utility>

#include "gui/view.h"

CPDFEncodeSetController::~CPDFEncodeSetController() = default;

bool CPDFEncodeSetController::IsBoxSelected(const wchar_t* name) const {
  // A box the layout lacks reads as not selected, so its restriction stays off.
  const gui::CView* box = FindView(name);
  return box != nullptr && box->IsSelected();
}

bool CPDFEncodeSetController::Offer(const std::wstring& password) {
  // Calls a copy, so the function object outlives the call even if DropCallbacks clears on_set_
  // meanwhile. Without a callback the password counts as accepted.
  const OkCallback fn = on_set_;
  return !fn || fn(password, IsBoxSelected(L"disablePrint"), IsBoxSelected(L"disableEdit"));
}

void CPDFEncodeSetController::DropCallbacks() {
  on_set_ = nullptr;
  CPasswordPopupController::DropCallbacks();
}

CPopupHandle<CPDFEncodeSetController> ShowEncodeSet(os::HWND parent,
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
  return CPopupHandle<CPDFEncodeSetController>(std::move(popup));
}
