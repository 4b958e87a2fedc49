/*
 * Gives the controllers short ways to show alerts from any thread and to run work on the UI thread
 * only while its owner lives. The shorter overloads fill in defaults and end in the longest form,
 * which moves to the UI thread and calls the global function that builds the alert.
 */
#include "app/common/my_base_controllers.h"

#include <utility>

#include "app/common/alert_controllers.h"
#include "gui/gui_app.h"

void RunOnUiThreadWhileAlive(const utils::LifeToken& alive, std::function<void()> fn) {
  // On the UI thread fn runs before this call returns, or is dropped if the owner is gone; from
  // other threads it is queued.
  if (IsUiThread()) {
    if (alive.IsAlive()) fn();
    return;
  }
  PostToUiThreadWhileAlive(alive, std::move(fn));
}

void PostToUiThreadWhileAlive(const utils::LifeToken& alive, std::function<void()> fn) {
  // The token travels with fn because the owner may go away between posting and running.
  PostToUiThread(alive.Bind(std::move(fn)));
}

CMyBaseViewController::~CMyBaseViewController() = default;

void CMyBaseViewController::ShowAlert(const std::wstring& text, std::function<void()> on_ok,
                                      std::function<void()> on_cancel) {
  // The text is captured by value, since the caller's string may be gone when the lambda runs.
  // Without mutable the captured callbacks would be const and std::move would copy them. The
  // leading :: is needed because the member function hides the global one.
  RunOnUiThread([this, text, on_ok = std::move(on_ok), on_cancel = std::move(on_cancel)]() mutable {
    ::ShowAlert(GetHWND(), text, std::move(on_ok), std::move(on_cancel));
  });
}

void CMyBaseViewController::ShowAlert(const std::wstring& text, std::function<void()> on_ok) {
  ShowAlert(text, std::move(on_ok), {});
}

void CMyBaseViewController::ShowOKAlert(const std::wstring& text, DWORD auto_close_ms,
                                        std::function<void()> on_ok) {
  RunOnUiThread([this, text, auto_close_ms, on_ok = std::move(on_ok)]() mutable {
    ::ShowOKAlert(GetHWND(), text, auto_close_ms, std::move(on_ok));
  });
}

void CMyBaseViewController::ShowOKAlert(const std::wstring& text, DWORD auto_close_ms) {
  ShowOKAlert(text, auto_close_ms, {});
}

void CMyBaseViewController::ShowOKAlert(const std::wstring& text) { ShowOKAlert(text, 0, {}); }

void CMyBaseViewController::HoldPopup(CPopupHandle<CPopupController> popup) {
  // The closed ones are let go, so a long session keeps no pile.
  std::erase_if(popups_, [](const CPopupHandle<CPopupController>& held) {
    // Empty handles are dropped along with the closed ones.
    return !held || held->IsClosed();
  });
  popups_.push_back(std::move(popup));
}

CMyBaseWindowController::~CMyBaseWindowController() = default;

void CMyBaseWindowController::ShowTip(const std::wstring& text) {
  // The 0 means no timer, so the tip stays until it is clicked.
  RunOnUiThread([this, text] { ::ShowOKAlert(GetHWND(), text, 0, {}); });
}
