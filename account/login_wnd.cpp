/*
 * Turns clicks, focus changes and the Enter key of the sign-in dialog into actions. SignIn,
 * reached from the button or from Enter in the password box, reads both fields, refuses bad input
 * and passes good input to the member service. The other buttons post a message to the frame,
 * which opens the next window, and hide this one.
 */
#include "account/login_wnd.h"

#include "account/frame_wnd.h"
#include "components/member/netsdk.h"
#include "components/windowkit/controls.h"
#include "gui/view.h"

namespace account {

void CLoginWnd::OnClickNamed(const std::wstring& name, gui::CView*) {
  if (name == L"close") {
    Hide(HideNotice::kTellFrame);
  } else if (name == L"maillgn") {
    SignIn(Trigger::kButton);
  } else {
    // The next window tells the frame when it hides.
    struct Handover {
      const wchar_t* name;
      UINT message;
    };
    static constexpr Handover kHandovers[] = {{L"qqlgn", kMsgQqSignIn},
                                              {L"wxlgn", kMsgWeChatSignIn},
                                              {L"forgotpw", kMsgShowReset},
                                              {L"register", kMsgShowRegister}};
    // A name outside the table ends the loop with nothing done.
    for (const Handover& handover : kHandovers) {
      if (name != handover.name) continue;
      PostToFrame(handover.message);
      Hide(HideNotice::kSilent);
      return;
    }
  }
}

void CLoginWnd::Notify(const windowkit::TNotifyUI& msg) {
  const std::wstring& name = msg.sender->GetName();
  // Only the two edit boxes have an underline; for another sender line stays null and focus
  // changes pass unmarked.
  const wchar_t* line = name == L"mail" ? L"line1" : name == L"pw" ? L"line2" : nullptr;
  if (msg.type == windowkit::kNoticeSetFocus && line != nullptr) {
    MarkLine(line, kFocusLineColor);
  } else if (msg.type == windowkit::kNoticeKillFocus && line != nullptr) {
    MarkLine(line, 0);
  } else if (msg.type == windowkit::kNoticeReturn && name == L"pw") {
    SignIn(Trigger::kEnter);
  }
}

void CLoginWnd::MarkLine(const wchar_t* line, std::uint32_t color) {
  if (gui::CView* view = FindControl(line)) {
    view->SetBackgroundColor(color);
    view->Invalidate();
  }
}

void CLoginWnd::SignIn(Trigger trigger) {
  std::wstring email;
  std::wstring password;
  // When either box cannot be read, the button still puts the dialog away, while Enter leaves it
  // as it is.
  if (!ReadEditText(*this, L"mail", email) || !ReadEditText(*this, L"pw", password)) {
    if (trigger == Trigger::kButton) Hide(HideNotice::kTellFrame);
    return;
  }
  // The address is checked as typed, so blanks alone fail as an invalid address.
  std::wstring refusal = CheckEmail(email);
  // The first refusal stands, so a bad address hides a bad password. "12345" is refused for its
  // length and "123456" passes.
  if (refusal.empty() && password.empty()) refusal = L"密码不能为空！";
  if (refusal.empty() && password.size() <= 5) refusal = L"密码最少为6位！";
  if (!refusal.empty()) {
    Refuse(refusal);
    return;
  }
  // The address is trimmed only now, after its check; the password goes as typed, blanks included.
  NetSDK_Login(TrimBlanks(email).c_str(), password.c_str());
  Hide(HideNotice::kTellFrame);
}

}  // namespace account
