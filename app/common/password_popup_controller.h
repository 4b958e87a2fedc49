// The base of the popups that collect a password in their "edit" field: "ok" hands what was
// typed to the popup's caller, who accepts it (the popup closes) or refuses it (it stays open
// with the text still typed); cancelling closes it. Either way the field is emptied once the
// popup closes, so a password lives no longer than the popup is open.
#pragma once

#include <string>

#include "app/common/popup_controller.h"
#include "gui/edit.h"

class CPasswordPopupController : public CPopupController {
 public:
  ~CPasswordPopupController() override;

  // "ok": the typed text, also when empty, goes to the caller; closes only when accepted.
  void OnOk() override;
  // "close" and "cancel": the cancel callback, then closed.
  void OnCancel() override;

  gui::CEdit* GetEdit() const;

 protected:
  // The caller's answer to `password`: true accepts it. It may show a message and pump.
  virtual bool Offer(const std::wstring& password) = 0;

 private:
  void ForgetPassword();

  // True while the caller decides: a second "ok" meanwhile asks nothing.
  bool asking_ = false;
};
