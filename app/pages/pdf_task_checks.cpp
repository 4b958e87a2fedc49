#include "app/pages/pdf_task_checks.h"

#include <memory>
#include <string>
#include <utility>

#include "app/common/alert_file_name.h"
#include "app/common/my_base_controllers.h"
#include "app/common/password_set_controller.h"
#include "core/lifetime.h"
#include "engine/convert_task.h"
#include "gui/gui_app.h"

namespace {

// UI thread, the probe done: asks for the password when one is missing.
void AskPassword(CMyBaseViewController& page, const std::weak_ptr<CKMConvertTask>& weak_task,
                 const std::function<void()>& ready, const std::function<void()>& cancel) {
  const std::shared_ptr<CKMConvertTask> task = weak_task.lock();
  if (!task) return;
  const utils::LifeToken alive = page.GetAliveToken();
  CMyBaseViewController* owner = &page;
  page.HoldPopup(ShowPasswordSet(
      page.GetHWND(), task->GetFileName(),
      [alive, owner, weak_task, ready](const std::wstring& password) {
        const std::shared_ptr<CKMConvertTask> live = weak_task.lock();
        if (!alive.IsAlive() || !live) return true;  // nothing left to open: let the popup go
        if (!live->SetPassword(password)) {
          owner->ShowOKAlert(kTextWrongPassword);
          return false;
        }
        if (ready) ready();
        return true;
      },
      page.WhileAlive(cancel)));
}

}  // namespace

bool CheckPdfValid(CMyBaseViewController& page, const CKMConvertTask& task) {
  if (task.IsResumable()) {
    page.ShowOKAlert(kTextKnottyConverting, kKnottyAlertMs);
    return false;
  }
  // Until its probe ends a PDF has no page count: nothing can be chosen from it yet.
  if (!task.IsProbeDone()) {
    page.ShowOKAlert(kTextProbing + AlertFileName(task.GetFileName()));
    return false;
  }
  if (task.IsUnreadablePdf()) {
    page.ShowOKAlert(AlertFileName(task.GetFileName()) + L"不是有效的PDF文档");
    return false;
  }
  return true;
}

void EnsurePassword(CMyBaseViewController& page, CKMConvertTask& task, std::function<void()> ready,
                    std::function<void()> cancel) {
  ready = page.WhileAlive(std::move(ready));
  cancel = page.WhileAlive(std::move(cancel));
  CMyBaseViewController* owner = &page;
  // The probe reports on its own thread, or here when it has ended; either way the answer is
  // acted on from the UI queue, and only while the page lives.
  task.WhenProbed([owner, alive = page.GetAliveToken(), weak_task = task.weak_from_this(), ready,
                   cancel](bool needs_password) {
    PostToUiThreadWhileAlive(alive, [owner, weak_task, ready, cancel, needs_password] {
      if (weak_task.expired()) return;
      if (!needs_password) {
        if (ready) ready();
        return;
      }
      AskPassword(*owner, weak_task, ready, cancel);
    });
  });
}
