/*
 * Resets a forgotten password in two dialogs that share state through the frame. The first sends a
 * code to the address, counts down before another may be requested, and has the code checked; a
 * right code hides it and asks the frame to show the second. That one sends the new password for
 * the address stored in the frame, then polls the frame's reset result on a timer until an answer
 * or the poll limit ends the wait.
 */
#include "account/reset_password_wnd.h"

#include "account/frame_wnd.h"
#include "account/msg_box.h"
#include "components/member/netsdk.h"
#include "components/windowkit/controls.h"
#include "gui/button.h"
#include "gui/label.h"

namespace account {

// The focus is set from a one-shot timer, and OnTimer skips it if the window is not visible by
// then.
void CResetPasswordWnd::InitWindow() { SetTimer(kFocusTimer, kFocusTimerMs); }

void CResetPasswordWnd::ShowFresh() {
  SetEditText(*this, L"mail", L"");
  SetEditText(*this, L"Verifcode", L"");
  FreeCodeButton();
  if (gui::CView* check = FindControl(L"resetverf")) check->SetEnabled(true);
  ShowCentred();
}

void CResetPasswordWnd::SetButtonText(const wchar_t* name, const std::wstring& text, bool enabled) {
  auto* button = dynamic_cast<gui::CButtonText*>(FindControl(name));
  if (button == nullptr) return;
  button->GetLabel()->SetText(text);
  button->SetEnabled(enabled);
  button->Invalidate();
}

// Puts the code button back to its resting state: plain caption, enabled, count at zero, timer
// stopped. Opening the dialog, a failed code request and the end of the countdown all come through
// here.
void CResetPasswordWnd::FreeCodeButton() {
  SetButtonText(L"Verif", L"获取验证码", true);
  countdown_ = 0;
  KillTimer(kCountdownTimer);
}

void CResetPasswordWnd::OnClickNamed(const std::wstring& name, gui::CView*) {
  if (name == L"close") {
    Hide(HideNotice::kTellFrame);
  } else if (name == L"Verif") {
    RequestCode();
  } else if (name == L"resetverf") {
    CheckCode();
  }
}

void CResetPasswordWnd::RequestCode() {
  std::wstring email;
  if (!ReadEditText(*this, L"mail", email)) return;
  if (const std::wstring refusal = CheckEmail(email); !refusal.empty()) {
    Refuse(refusal);
    return;
  }
  NetSDK_GetAuth(email.c_str());
  // The count is not reset here; it relies on FreeCodeButton having left countdown_ at zero.
  SetTimer(kCountdownTimer, ScaledTimerMs(kCountdownTimerMs));
}

void CResetPasswordWnd::CheckCode() {
  std::wstring email;
  std::wstring code;
  if (!ReadEditText(*this, L"mail", email) || !ReadEditText(*this, L"Verifcode", code)) {
    Hide(HideNotice::kTellFrame);
    return;
  }
  std::wstring refusal = CheckEmail(email);
  // A length floor on top of CheckEmail: three characters are refused, four pass.
  if (refusal.empty() && email.size() <= 3) refusal = L"邮箱不合法！";
  if (refusal.empty() && code.empty()) refusal = L"验证码不能为空！";
  if (!refusal.empty()) {
    Refuse(refusal);
    return;
  }
  NetSDK_Verfity(email.c_str(), code.c_str());
  // The second dialog has no address box of its own and reads this one back in SendPassword.
  if (frame_wnd_ != nullptr) frame_wnd_->SetResetEmail(email);
  if (gui::CView* button = FindControl(L"Verif")) button->SetEnabled(false);
  // Disabled while the check is under way, so the same code isn't submitted twice; a wrong code
  // enables it again.
  if (gui::CView* button = FindControl(L"resetverf")) button->SetEnabled(false);
}

LRESULT CResetPasswordWnd::HandleCustomMessage(UINT msg, WPARAM, LPARAM, bool& handled) {
  switch (msg) {
    case kMsgAuthCodeFailed:
      FreeCodeButton();
      return 0;
    case kMsgCodeRight:
      Hide(HideNotice::kSilent);
      PostToFrame(kMsgShowResetInput);
      return 0;
    case kMsgCodeWrong:
      // The box is modal, so the button comes back only after the user has dismissed it.
      ShowMsgBox(GetHWND(), false, L"验证码错误请重试", L"", L"验证失败");
      if (gui::CView* button = FindControl(L"resetverf")) button->SetEnabled(true);
      return 0;
    default:
      handled = false;
      return 0;
  }
}

LRESULT CResetPasswordWnd::OnTimer(UINT, WPARAM wParam, LPARAM, bool& handled) {
  if (wParam == kFocusTimer) {
    KillTimer(kFocusTimer);
    if (auto* mail = dynamic_cast<windowkit::CEditUI*>(FindControl(L"mail"))) {
      if (os::IsWindowVisible(GetHWND())) mail->SetFocus();
    }
  } else if (wParam == kCountdownTimer) {
    // The remaining seconds are shown before the count goes up. A limit of 3, for example, would
    // show 3, 2 and 1 on three ticks and free the button on the fourth.
    if (countdown_ >= kCountdownSeconds) {
      FreeCodeButton();
    } else {
      SetButtonText(L"Verif",
                    L"获取验证码(" + std::to_wstring(kCountdownSeconds - countdown_) + L")", false);
      ++countdown_;
    }
  } else {
    handled = false;
  }
  return 0;
}

void CResetPasswordInputWnd::ShowFresh() {
  SetEditText(*this, L"newpw", L"");
  SetEditText(*this, L"Verifpw", L"");
  // Stops a poll left from an earlier attempt, which could otherwise report its outcome over the
  // emptied form.
  KillTimer(kPollTimer);
  ShowCentred();
}

void CResetPasswordInputWnd::OnClickNamed(const std::wstring& name, gui::CView*) {
  if (name == L"close") {
    Hide(HideNotice::kTellFrame);
  } else if (name == L"resetbtn") {
    SendPassword();
  }
}

void CResetPasswordInputWnd::SendPassword() {
  std::wstring password;
  std::wstring again;
  if (!ReadEditText(*this, L"newpw", password) || !ReadEditText(*this, L"Verifpw", again)) {
    Hide(HideNotice::kTellFrame);
    return;
  }
  std::wstring refusal;
  if (password.empty()) refusal = L"密码不能为空！";
  if (refusal.empty() && password.size() <= 5) refusal = L"密码最少为6位！";
  // Exactly the same text: a confirmation that differs in letter case is no confirmation.
  if (refusal.empty() && again != password) refusal = L"重复密码错误！";
  if (!refusal.empty()) {
    Refuse(refusal);
    return;
  }
  if (frame_wnd_ == nullptr) return;
  NetSDK_ResetPWD(frame_wnd_->reset_email().c_str(), password.c_str());
  frame_wnd_->SetResetResult(ResetResult::kPending);
  // Every attempt gets the full number of polls, also when the user tries again after a failure.
  polls_ = 0;
  SetTimer(kPollTimer, ScaledTimerMs(kPollTimerMs));
}

LRESULT CResetPasswordInputWnd::OnTimer(UINT, WPARAM wParam, LPARAM, bool& handled) {
  if (wParam != kPollTimer) {
    handled = false;
    return 0;
  }
  Poll();
  return 0;
}

void CResetPasswordInputWnd::Poll() {
  // The limit is tested before the result is read. With a limit of 3, three pending ticks are
  // counted and the fourth reports the timeout.
  if (polls_ >= kMaxPolls) {
    // The timer must stop before the box opens: a modal box keeps dispatching messages, so further
    // ticks would poll again beneath it.
    KillTimer(kPollTimer);
    ShowMsgBox(GetHWND(), false, L"重置密码超时！", L"", L"重置密码失败");
    Hide(HideNotice::kTellFrame);
    return;
  }
  const ResetResult result =
      frame_wnd_ != nullptr ? frame_wnd_->reset_result() : ResetResult::kPending;
  if (result == ResetResult::kPending) {
    ++polls_;
    return;
  }
  enum class After { kHide, kClearTexts, kStay };
  struct Outcome {
    ResetResult result;
    const wchar_t* title;
    const wchar_t* text;
    After after;
  };
  // One row per final result. kHide ends the dialog, kClearTexts leaves it open and blanks two
  // labels, and kStay leaves everything as it was so the user can send again.
  static constexpr Outcome kOutcomes[] = {
      {ResetResult::kDone, L"", L"重置密码成功！", After::kHide},
      {ResetResult::kRefused, L"", L"重置密码失败！", After::kClearTexts},
      {ResetResult::kRefusedOther, L"", L"重置密码失败！", After::kClearTexts},
      {ResetResult::kRefusedUnverified, L"", L"重置密码失败！", After::kClearTexts},
      {ResetResult::kNoAccount, L"重置密码失败", L"邮箱账户不存在！", After::kStay},
      {ResetResult::kTimedOut, L"重置密码失败", L"重置密码超时，请稍候尝试！", After::kStay},
  };
  for (const Outcome& outcome : kOutcomes) {
    if (outcome.result != result) continue;
    KillTimer(kPollTimer);
    // The result is consumed before the box is shown, so this outcome is not reported a second
    // time.
    frame_wnd_->SetResetResult(ResetResult::kPending);
    ShowMsgBox(GetHWND(), false, outcome.text, L"", outcome.title);
    if (outcome.after == After::kHide) {
      Hide(HideNotice::kTellFrame);
    } else if (outcome.after == After::kClearTexts) {
      for (const wchar_t* name : {L"spdpw", L"qpw"}) {
        if (auto* text = dynamic_cast<gui::CLabel*>(FindControl(name))) text->SetText(L"");
      }
    }
    return;
  }
}

}  // namespace account
