#include "app/common/password_set_controller.h"

#include <utility>

#include "gui/label.h"
#include "gui/view_subscriptions.h"
#include "gui/window.h"

CPasswordSetController::~CPasswordSetController() = default;

gui::CEdit* CPasswordSetController::GetEdit() const {
  return dynamic_cast<gui::CEdit*>(FindView(L"edit"));
}

void CPasswordSetController::OnOk() {
  // A second "ok" while the callback still decides (it may show a message and pump) or
  // after the popup closed asks nothing.
  if (IsClosed() || asking_) return;
  const std::shared_ptr<CPopupController> self = weak_from_this().lock();
  gui::CEdit* edit = GetEdit();
  const std::wstring password = edit != nullptr ? edit->GetText() : std::wstring();
  bool accepted = true;
  if (on_password_) {
    asking_ = true;
    const OkCallback fn = on_password_;
    accepted = fn(password);
    asking_ = false;
  }
  if (!accepted || IsClosed()) return;
  CPopupController::OnOk();
  ForgetPassword();
}

void CPasswordSetController::OnCancel() {
  if (IsClosed()) return;
  const std::shared_ptr<CPopupController> self = weak_from_this().lock();
  CPopupController::OnCancel();
  ForgetPassword();
}

void CPasswordSetController::ForgetPassword() {
  if (gui::CEdit* edit = GetEdit()) edit->SetText(L"");
}

std::shared_ptr<CPasswordSetController> ShowPasswordSet(os::HWND parent,
                                                        const std::wstring& file_name,
                                                        CPasswordSetController::OkCallback on_ok,
                                                        std::function<void()> on_cancel,
                                                        const std::wstring& layout) {
  auto popup = std::make_shared<CPasswordSetController>();
  popup->SetPasswordCallback(std::move(on_ok));
  popup->SetCancelCallback(std::move(on_cancel));
  popup->CenterOver(parent);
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
  return popup;
}
