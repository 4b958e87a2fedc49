/*
 * Hands a control's notice to the window handling its events through the UI queue, holding both
 * only weakly, so a queued notice prolongs neither's life.
 */
#include "components/windowkit/notify.h"

#include "gui/gui_app.h"
#include "gui/view.h"

namespace windowkit {

void PostNotice(gui::CView* sender, const wchar_t* type) {
  if (sender == nullptr) return;
  auto* receiver = dynamic_cast<INotifyUI*>(sender->GetEventHandler());
  if (receiver == nullptr) return;
  std::weak_ptr<gui::CView> view = sender->weak_from_this();
  std::weak_ptr<void> token = receiver->GetNoticeToken();
  PostToUiThread(
      [receiver, view = std::move(view), token = std::move(token), notice = std::wstring(type)] {
        const std::shared_ptr<gui::CView> alive = view.lock();
        // The token is tested before the raw `receiver` is used.
        if (!alive || token.expired()) return;
        receiver->Notify(TNotifyUI{notice, alive.get()});
      });
}

}  // namespace windowkit
