// The program's alerts: a question with OK and Cancel, an OK alert that may close itself, and
// the single "completed" alert of a finished conversion. Each puts its text into the layout's
// "message" label. The free functions run on the UI thread and return the alert shown.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/common/popup_controller.h"

class CAlertController : public CPopupController {
 public:
  static constexpr const wchar_t* kLayout = L"alert.xml";
};

// Timer 1 confirms, as a click on "ok" would.
class COKAlertController : public CPopupController {
 public:
  static constexpr const wchar_t* kLayout = L"alert_ok.xml";

 protected:
  LRESULT OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
};

// Timer 1 cancels, as a click on "cancel" would; "ok" opens the result.
class CCompletedAlertController : public CPopupController {
 public:
  static constexpr const wchar_t* kLayout = L"alert_completed.xml";
  static constexpr DWORD kDefaultAutoCloseMs = 5000;

  void OnClosed() override;

 protected:
  LRESULT OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
};

inline constexpr std::uintptr_t kAlertTimerId = 1;

std::shared_ptr<CAlertController> ShowAlert(os::HWND owner, const std::wstring& text,
                                            std::function<void()> on_ok,
                                            std::function<void()> on_cancel);
// `auto_close_ms` 0: no timer, the alert stays until clicked.
std::shared_ptr<COKAlertController> ShowOKAlert(os::HWND owner, const std::wstring& text,
                                                DWORD auto_close_ms, std::function<void()> on_ok);
// Only one completed alert shows at a time. While one is open, the open one is returned
// unchanged and the new request is answered at once with its own Cancel, so whoever waits
// for the alert to close goes on.
std::shared_ptr<CCompletedAlertController> ShowCompletedAlert(os::HWND owner,
                                                              const std::wstring& text,
                                                              std::function<void()> on_ok,
                                                              std::function<void()> on_cancel,
                                                              DWORD auto_close_ms);
std::shared_ptr<CCompletedAlertController> ShowCompletedAlert(os::HWND owner,
                                                              const std::wstring& text,
                                                              std::function<void()> on_ok,
                                                              std::function<void()> on_cancel);
