/*
 * Drives the registration form, from the first look at the address to the request sent to the
 * member service. Moving the focus to the password box tests the address: a malformed one gets a
 * tip at once, a well-formed one goes to the service, and kMsgEmailChecked brings the verdict for
 * the tip picture. The "agree" box switches the register button on and off. Register checks
 * everything again locally, sends the request and hides the dialog without waiting for the
 * outcome.
 */
#include "account/register_wnd.h"

#include "components/member/netsdk.h"
#include "components/windowkit/controls.h"
#include "core/app_config.h"
#include "core/open_url.h"
#include "core/text_util.h"
#include "gui/image_view.h"
#include "gui/label.h"
#include "gui/xml_attributes.h"

namespace account {

void CRegisterWnd::InitWindow() {
  // The account is asked for only once the licence is agreed to.
  if (gui::CView* agree = FindControl(L"agree")) {
    // The button starts from the state the skin gives the box; Notify keeps the two in step
    // afterwards.
    if (gui::CView* button = FindControl(L"register")) button->SetEnabled(agree->IsSelected());
  }
}

void CRegisterWnd::ShowFresh() {
  for (const wchar_t* name : {L"account_edit", L"password_edit", L"ack_edit"}) {
    SetEditText(*this, name, L"");
  }
  if (auto* tip = dynamic_cast<gui::CLabel*>(FindControl(L"mailtip"))) tip->SetText(L"");
  ShowCentred();
}

void CRegisterWnd::SetTip(const std::wstring& text, const std::wstring& image) {
  if (auto* tip = dynamic_cast<gui::CLabel*>(FindControl(L"mailtip"))) {
    tip->SetTextColor(kTipColor);
    tip->SetText(text);
  }
  // Recorded before the control is looked up, so tip_image() answers even where the skin has no
  // picture.
  tip_image_ = image;
  auto* picture = dynamic_cast<gui::CImageView*>(FindControl(L"mailtippic"));
  if (picture == nullptr) return;
  if (image.empty()) {
    picture->SetImage(nullptr);
    return;
  }
  // Declared ahead of the lookup so that it is still in scope while the file name is resolved and
  // loaded.
  gui::ScopedImageFolder images(windowkit::GetResourcePath());
  picture->SetImageFile(gui::ResolveImageFile(image), 0);
}

void CRegisterWnd::TestEmail() {
  std::wstring email;
  if (!ReadEditText(*this, L"account_edit", email)) return;
  // An empty string from CheckEmail means the address passed; anything else is the text to show.
  const std::wstring refusal = CheckEmail(email);
  if (refusal.empty()) {
    NetSDK_CheckEmail(email.c_str());
    return;
  }
  // The tip drops the box's exclamation mark.
  SetTip(refusal.substr(0, refusal.size() - 1), L"mailtipno.png");
}

void CRegisterWnd::Notify(const windowkit::TNotifyUI& msg) {
  const std::wstring& name = msg.sender->GetName();
  if (msg.type == windowkit::kNoticeSetFocus && name == L"password_edit") {
    TestEmail();
  } else if (msg.type == windowkit::kNoticeSetFocus && name == L"account_edit") {
    // Going back to the address makes the last verdict stale, so picture, its record and text are
    // all cleared until the next test.
    tip_image_.clear();
    if (auto* picture = dynamic_cast<gui::CImageView*>(FindControl(L"mailtippic"))) {
      picture->SetImage(nullptr);
    }
    if (auto* tip = dynamic_cast<gui::CLabel*>(FindControl(L"mailtip"))) tip->SetText(L"");
  } else if (msg.type == windowkit::kNoticeSelectChanged && name == L"agree") {
    if (gui::CView* button = FindControl(L"register")) {
      button->SetEnabled(msg.sender->IsSelected());
    }
  }
}

LRESULT CRegisterWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM, bool& handled) {
  if (msg != kMsgEmailChecked) {
    handled = false;
    return 0;
  }
  // 0 marks the address as free and changes only the picture; 1 means it is taken and sets text
  // and picture. Other values change nothing, yet the message still counts as handled.
  if (wParam == 0) {
    tip_image_ = L"mailtipok.png";
    if (auto* picture = dynamic_cast<gui::CImageView*>(FindControl(L"mailtippic"))) {
      gui::ScopedImageFolder images(windowkit::GetResourcePath());
      picture->SetImageFile(gui::ResolveImageFile(tip_image_), 0);
    }
  } else if (wParam == 1) {
    SetTip(L"邮箱已被注册", L"mailtipno.png");
  }
  return 0;
}

void CRegisterWnd::OnClickNamed(const std::wstring& name, gui::CView*) {
  if (name == L"close") {
    Hide(HideNotice::kTellFrame);
  } else if (name == L"register") {
    Register();
  } else if (name == L"goto_login") {
    Hide(HideNotice::kSilent);
    PostToFrame(kMsgShowLogin);
  } else if (name == L"agree_link") {
    const std::string site =
        utils::AppConfig::Current()->GetString("account", "site_url", std::string());
    // Without a configured site the link does nothing.
    if (!site.empty()) utils::OpenUrl::GetInstance().Open(Utf8ToWide(site) + L"/license.html");
  }
}

void CRegisterWnd::Register() {
  std::wstring email;
  std::wstring password;
  std::wstring again;
  if (!ReadEditText(*this, L"account_edit", email) ||
      !ReadEditText(*this, L"password_edit", password) ||
      !ReadEditText(*this, L"ack_edit", again)) {
    // A box that can't be read closes the dialog instead of producing a refusal.
    Hide(HideNotice::kTellFrame);
    return;
  }
  std::wstring refusal = CheckEmail(email);
  // Each test runs only while refusal is empty, so the user sees the first problem alone, in the
  // order address, password, confirmation.
  if (refusal.empty() && password.empty()) refusal = L"密码不能为空！";
  // Five characters are refused, six pass.
  if (refusal.empty() && password.size() <= 5) refusal = L"密码最少为6位！";
  // Exactly the same text: a confirmation that differs in letter case is no confirmation.
  if (refusal.empty() && again != password) refusal = L"重复密码错误！";
  if (!refusal.empty()) {
    Refuse(refusal);
    return;
  }
  NetSDK_Register(email.c_str(), password.c_str(), email.c_str());
  // The host hears of the hide twice, as it always has.
  Hide(HideNotice::kTellFrame);
  PostToFrame(kMsgWindowHidden);
}

}  // namespace account
