// The popup that asks for the password of a protected PDF. It shows the file's name, collects
// the typed text in a password field and hands it to its caller, who decides: accepted closes
// the popup, refused keeps it open with the text still typed (and still masked).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/common/password_popup_controller.h"
#include "app/common/popup_handle.h"
#include "core/lifetime.h"

class CPasswordSetController : public CPasswordPopupController {
 public:
  static constexpr const wchar_t* kLayout = L"pdf_decrypt.xml";
  // True accepts the password and closes the popup; false keeps it open.
  using OkCallback = std::function<bool(const std::wstring& password)>;

  ~CPasswordSetController() override;

  void SetPasswordCallback(OkCallback fn) { on_password_ = std::move(fn); }

 protected:
  bool Offer(const std::wstring& password) override;
  void DropCallbacks() override;

 private:
  friend CPopupHandle<CPasswordSetController> ShowPasswordSet(os::HWND parent,
                                                              const std::wstring& file_name,
                                                              OkCallback on_ok,
                                                              std::function<void()> on_cancel,
                                                              const std::wstring& layout);
  OkCallback on_password_;
  // The root that gets this popup as its handler for "frame", when it is another window's.
  utils::Subscription frame_handled_;
};

// Shows `file_name` in "file" and waits for a password over `parent`. Cancel runs `on_cancel`
// once and never `on_ok`. `layout` is the skin's unless a test gives another.
CPopupHandle<CPasswordSetController> ShowPasswordSet(
    os::HWND parent, const std::wstring& file_name, CPasswordSetController::OkCallback on_ok,
    std::function<void()> on_cancel, const std::wstring& layout = CPasswordSetController::kLayout);
