#include "app/common/my_base_controllers.h"

#include <utility>

#include "app/common/alert_controllers.h"
#include "core/http_client.h"
#include "gui/gui_app.h"

void RunOnUiThreadWhileAlive(const std::shared_ptr<const int>& alive, std::function<void()> fn) {
  if (IsUiThread()) {
    fn();
    return;
  }
  PostToUiThreadWhileAlive(alive, std::move(fn));
}

void PostToUiThreadWhileAlive(const std::shared_ptr<const int>& alive, std::function<void()> fn) {
  PostToUiThread([weak = std::weak_ptr<const int>(alive), fn = std::move(fn)] {
    if (weak.lock()) fn();
  });
}

CMyBaseViewController::~CMyBaseViewController() { CancelHttpRequests(this); }

void CMyBaseViewController::ShowAlert(const std::wstring& text, std::function<void()> on_ok,
                                      std::function<void()> on_cancel) {
  RunOnUiThreadWhileAlive(
      alive_, [this, text, on_ok = std::move(on_ok), on_cancel = std::move(on_cancel)]() mutable {
        ::ShowAlert(GetHWND(), text, std::move(on_ok), std::move(on_cancel));
      });
}

void CMyBaseViewController::ShowAlert(const std::wstring& text, std::function<void()> on_ok) {
  ShowAlert(text, std::move(on_ok), {});
}

void CMyBaseViewController::ShowOKAlert(const std::wstring& text, DWORD auto_close_ms,
                                        std::function<void()> on_ok) {
  RunOnUiThreadWhileAlive(alive_, [this, text, auto_close_ms, on_ok = std::move(on_ok)]() mutable {
    ::ShowOKAlert(GetHWND(), text, auto_close_ms, std::move(on_ok));
  });
}

void CMyBaseViewController::ShowOKAlert(const std::wstring& text, DWORD auto_close_ms) {
  ShowOKAlert(text, auto_close_ms, {});
}

void CMyBaseViewController::ShowOKAlert(const std::wstring& text) { ShowOKAlert(text, 0, {}); }

std::function<void()> CMyBaseViewController::WhileAlive(std::function<void()> fn) const {
  if (!fn) return {};
  return [weak = GetAliveToken(), fn = std::move(fn)] {
    if (weak.lock()) fn();
  };
}

CMyBaseWindowController::~CMyBaseWindowController() { CancelHttpRequests(this); }

void CMyBaseWindowController::ShowTip(const std::wstring& text) {
  RunOnUiThread([this, text] { ::ShowOKAlert(GetHWND(), text, 0, {}); });
}
