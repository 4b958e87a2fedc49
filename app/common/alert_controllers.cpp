/*
 * Creates the three kinds of alert, gives them their callbacks and shows them through one shared
 * routine, Present. An alert with a closing time gets a timer whose OnTimer ends it as a click
 * would. The completed alert is also remembered in a static weak pointer, so that a second request
 * can find the open one; that pointer has no lock and relies on all calls coming from the UI
 * thread.
 */
#include "app/common/alert_controllers.h"

#include <utility>

#include "gui/label.h"
#include "gui/window.h"

namespace {

// The completed alert on show; forgotten when it is released.
std::weak_ptr<CCompletedAlertController>& CurrentCompletedAlert() {
  // A weak pointer does not prolong the alert's life: once the alert is released, lock() yields
  // null and the next request makes a new one.
  static std::weak_ptr<CCompletedAlertController> current;
  return current;
}

// Steps shared by every alert: the window over the owner, the layout, the text, the timer.
void Present(CPopupController& alert, const wchar_t* layout, os::HWND owner,
             const std::wstring& text, DWORD auto_close_ms) {
  alert.CenterOver(owner);
  if (alert.LoadLayout(layout)) {
    if (auto* label = dynamic_cast<gui::CLabel*>(alert.FindView(L"message"))) {
      label->SetText(text);
    }
  }
  // Counted from when the alert reaches the screen: a busy program may show it late.
  if (auto_close_ms > 0) alert.SetTimerOnceShown(kAlertTimerId, auto_close_ms);
  // Callers such as CMyBaseViewController drop the returned pointer, so the alert cannot depend on
  // them to stay alive.
  alert.KeepAlive();
  alert.Show();
}

}  // namespace

LRESULT COKAlertController::OnTimer(UINT, WPARAM wParam, LPARAM, bool&) {
  if (wParam == kAlertTimerId) {
    // A window timer repeats until it is killed. Stopping it first keeps a second tick from
    // confirming again while the callback is still running.
    KillTimer(kAlertTimerId);
    OnOk();
  }
  return 0;
}

LRESULT CCompletedAlertController::OnTimer(UINT, WPARAM wParam, LPARAM, bool&) {
  if (wParam == kAlertTimerId) {
    KillTimer(kAlertTimerId);
    OnCancel();
  }
  return 0;
}

void CCompletedAlertController::OnClosed() {
  auto& current = CurrentCompletedAlert();
  // A closed alert may already have been replaced by a newer one, which must stay remembered, so
  // only the alert's own entry is cleared.
  if (current.lock().get() == this) current.reset();
}

std::shared_ptr<CAlertController> ShowAlert(os::HWND owner, const std::wstring& text,
                                            std::function<void()> on_ok,
                                            std::function<void()> on_cancel) {
  auto alert = std::make_shared<CAlertController>();
  alert->SetOkCallback(std::move(on_ok));
  alert->SetCancelCallback(std::move(on_cancel));
  Present(*alert, CAlertController::kLayout, owner, text, 0);
  return alert;
}

std::shared_ptr<COKAlertController> ShowOKAlert(os::HWND owner, const std::wstring& text,
                                                DWORD auto_close_ms, std::function<void()> on_ok) {
  auto alert = std::make_shared<COKAlertController>();
  alert->SetOkCallback(std::move(on_ok));
  Present(*alert, COKAlertController::kLayout, owner, text, auto_close_ms);
  return alert;
}

std::shared_ptr<CCompletedAlertController> ShowCompletedAlert(os::HWND owner,
                                                              const std::wstring& text,
                                                              std::function<void()> on_ok,
                                                              std::function<void()> on_cancel,
                                                              DWORD auto_close_ms) {
  auto& current = CurrentCompletedAlert();
  // The pointer can outlast the window, so an alert that is closed or has lost its window counts
  // as none.
  if (auto open = current.lock(); open && !open->IsClosed() && open->IsWindowAlive()) {
    // The Cancel callback runs inside this call, before it returns. The new text, OK callback and
    // closing time are dropped.
    if (on_cancel) on_cancel();
    return open;
  }
  auto alert = std::make_shared<CCompletedAlertController>();
  alert->SetOkCallback(std::move(on_ok));
  alert->SetCancelCallback(std::move(on_cancel));
  Present(*alert, CCompletedAlertController::kLayout, owner, text, auto_close_ms);
  // From here on, further requests are answered with this alert until it closes.
  current = alert;
  return alert;
}

std::shared_ptr<CCompletedAlertController> ShowCompletedAlert(os::HWND owner,
                                                              const std::wstring& text,
                                                              std::function<void()> on_ok,
                                                              std::function<void()> on_cancel) {
  return ShowCompletedAlert(owner, text, std::move(on_ok), std::move(on_cancel),
                            CCompletedAlertController::kDefaultAutoCloseMs);
}
