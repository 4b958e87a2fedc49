/*
 * Shows the support contacts from the configuration and handles the popup's buttons. ShowOver
 * builds the window, fills the labels and lets the popup hold itself. The copy buttons read the
 * setting again rather than the label, so they work even if the layout lacks that label.
 */
#include "app/companion/contact_controller.h"

#include "app/companion/app_controller.h"
#include "core/app_config.h"
#include "gui/label.h"
#include "gui/view.h"
#include "platform/clipboard.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "skin_layouts/contact.h"

std::wstring ContactSetting(const char* key) {
  return os::Utf8ToWide(utils::GetConfigString("contact", key, ""));
}

// The window is only checked for being alive; the clipboard call does not receive it.
void CopyTextToClipboard(os::HWND owner, const std::wstring& text) {
  if (!os::IsWindow(owner)) return;
  os::SetClipboardText(text);
}

std::shared_ptr<CContactController> CContactController::ShowOver(os::HWND owner) {
  auto contact = std::make_shared<CContactController>();
  contact->CenterOver(owner);
  contact->LoadLayout(kLayout);
  skin::ContactLayout views;
  if (contact->GetWindowPtr() != nullptr) views.Bind(contact->GetWindowPtr()->GetRootView());
  // Pairs each label with its setting; a label missing from the layout is skipped.
  const struct {
    gui::CLabel* label;
    const char* key;
  } rows[] = {
      {views.qq_number, "chat_number"}, {views.tel_number, "phone"}, {views.mail_address, "email"}};
  for (const auto& row : rows) {
    if (row.label != nullptr) row.label->SetText(ContactSetting(row.key));
  }
  // Without this the popup would end as soon as a caller dropped the returned pointer.
  contact->KeepAlive();
  contact->Show();
  return contact;
}

void CContactController::OnClick(gui::CView* view) {
  const std::wstring& name = view->GetName();
  if (name == L"QQ") {
    OpenSupportChat();
  } else if (name == L"QQCopy") {
    CopyTextToClipboard(GetHWND(), ContactSetting("chat_number"));
  } else if (name == L"TelCopy") {
    CopyTextToClipboard(GetHWND(), ContactSetting("phone"));
  } else if (name == L"MailCopy") {
    CopyTextToClipboard(GetHWND(), ContactSetting("email"));
  } else {
    CPopupController::OnClick(view);
  }
}
