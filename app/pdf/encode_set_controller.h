// The popup that asks for the password a PDF is to be encrypted with and for the two
// restrictions (no printing, no editing). The password field masks what is typed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/common/password_popup_controller.h"
#include "app/common/popup_handle.h"

class CPDFEncodeSetController : public CPasswordPopupController {
 public:
  static constexpr const wchar_t* kLayout = L"pdf_encrypt.xml";
  // True accepts and closes the popup; false keeps it open with what was typed.
  using OkCallback =
      std::function<bool(const std::wstring& password, bool forbid_print, bool forbid_edit)>;

  ~CPDFEncodeSetController() override;

  bool IsBoxSelected(const wchar_t* name) const;

 protected:
  // The password and the two boxes go to the callback.
  bool Offer(const std::wstring& password) override;
  void DropCallbacks() override;

 private:
  friend CPopupHandle<CPDFEncodeSetController> ShowEncodeSet(os::HWND parent, OkCallback on_ok,
                                                             std::function<void()> on_cancel,
                                                             const std::wstring& layout);
  OkCallback on_set_;
};

// Shows the popup over `parent`. Cancel runs `on_cancel` once and never `on_ok`. `layout` is
// the skin's unless a test gives another.
CPopupHandle<CPDFEncodeSetController> ShowEncodeSet(
    os::HWND parent, CPDFEncodeSetController::OkCallback on_ok, std::function<void()> on_cancel,
    const std::wstring& layout = CPDFEncodeSetController::kLayout);
