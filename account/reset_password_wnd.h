// The password reset, in two dialogs. CResetPasswordWnd mails a verification code to the
// member's address (its button counts the minute down before another may be asked for) and
// checks it; CResetPasswordInputWnd sends the new password and polls the frame for the
// service's outcome.
#pragma once

#include <string>

#include "account/account_dialog.h"

namespace account {

class CFrameWnd;

// Where the last password reset stands, kept by the frame for the input window's poll: the
// service's code 0..4 plus one, and its -1 (also ours when no code was verified) as
// kRefusedUnverified.
enum class ResetResult {
  kPending = -1,
  kDone = 1,
  kRefused = 2,
  kNoAccount = 3,
  kRefusedOther = 4,
  kTimedOut = 5,
  kRefusedUnverified = 6,
};

class CResetPasswordWnd : public CAccountDialog {
 public:
  static constexpr int kWidth = 380;
  static constexpr int kHeight = 340;
  static constexpr UINT kFocusTimer = 1001;
  static constexpr UINT kFocusTimerMs = 200;
  static constexpr UINT kCountdownTimer = 1103;
  static constexpr UINT kCountdownTimerMs = 1000;
  static constexpr int kCountdownSeconds = 60;

  CResetPasswordWnd(os::HWND frame, CFrameWnd* owner_frame)
      : CAccountDialog(frame), frame_wnd_(owner_frame) {}

  // Empties both boxes, frees both buttons and stops the countdown, then shows centred.
  void ShowFresh();
  // The code button free again: enabled, its own text, the countdown stopped at 0.
  void FreeCodeButton();
  int countdown() const { return countdown_; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"RetrieveWnd"; }
  std::wstring GetSkinFile() override { return L"register/reset_passward.xml"; }
  void InitWindow() override;
  void OnClickNamed(const std::wstring& name, gui::CView* sender) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  void RequestCode();
  void CheckCode();
  void SetButtonText(const wchar_t* name, const std::wstring& text, bool enabled);

  CFrameWnd* frame_wnd_;
  int countdown_ = 0;
};

class CResetPasswordInputWnd : public CAccountDialog {
 public:
  static constexpr int kWidth = 380;
  static constexpr int kHeight = 340;
  static constexpr UINT kPollTimer = 1105;
  static constexpr UINT kPollTimerMs = 200;
  static constexpr int kMaxPolls = 150;

  CResetPasswordInputWnd(os::HWND frame, CFrameWnd* owner_frame)
      : CAccountDialog(frame), frame_wnd_(owner_frame) {}

  // Empties both boxes and stops the poll, then shows centred.
  void ShowFresh();
  int polls() const { return polls_; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"ResetPWInput"; }
  std::wstring GetSkinFile() override { return L"register/reset_pwinput.xml"; }
  void OnClickNamed(const std::wstring& name, gui::CView* sender) override;
  LRESULT OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  void SendPassword();
  void Poll();

  CFrameWnd* frame_wnd_;
  int polls_ = 0;
};

}  // namespace account
