// The support contacts popup: the chat contact opens with the desktop's handler, the chat
// number, phone number and e-mail address can be copied.
#pragma once

#include <memory>
#include <string>

#include "app/common/popup_controller.h"

class CContactController : public CPopupController {
 public:
  static constexpr const wchar_t* kLayout = L"contact.xml";

  // Creates the popup over `owner`, shows the configured contacts and keeps itself alive
  // until it closes.
  static std::shared_ptr<CContactController> ShowOver(os::HWND owner);

  void OnClick(gui::CView* view) override;
};

// Puts `text` on the clipboard as Unicode text; nothing when the clipboard is busy or there
// is no window to own it.
void CopyTextToClipboard(os::HWND owner, const std::wstring& text);

// The configured support contact `key` of [contact] ("chat_link", "chat_number", "phone",
// "email").
std::wstring ContactSetting(const char* key);
