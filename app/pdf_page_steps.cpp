/*
 * Prepares a PDF for local work: it refuses one that cannot be read, gets a missing password and
 * finds an output path that is not taken. CheckPdfReadable and ReserveOutputPath answer at once,
 * while EnsurePdfPassword goes on in callbacks that must lock the task again.
 */
#include "app/pdf_page_steps.h"

#include <utility>

#include "app/convert_controller.h"
#include "app/my_base_controllers.h"
#include "app/password_set_controller.h"
#include "app/pdf_page_rules.h"
#include "engine/convert_task.h"

namespace {

constexpr const wchar_t* kWrongPasswordText = L"密码错误，请重新输入！";
constexpr const wchar_t* kTooManyNamesText = L"输出路径中同名文件过多，请更换输出路径";

}  // namespace

bool CheckPdfReadable(CConvertController& page, const ConvertTaskPtr& task) {
  if (task == nullptr) return false;
  // An unfinished probe passes, so true does not yet mean that the file opened.
  if (task->IsProbeDone() && task->IsUnreadablePdf()) {
    page.ShowOKAlert(task->GetFileName() + L"不是有效的PDF文档");
    return false;
  }
  return true;
}

void EnsurePdfPassword(CConvertController& page, const std::shared_ptr<const int>& alive,
                       const ConvertTaskPtr& task, std::function<void()> next,
                       std::function<void()> cancel, std::weak_ptr<CPasswordSetController>* shown) {
  // Held weakly so that waiting does not keep a removed task alive; once it is gone, neither
  // callback is run from here.
  const std::weak_ptr<CKMConvertTask> weak = task;
  CConvertController* owner = &page;
  task->WhenProbed([owner, alive, weak, shown, next = std::move(next),
                    cancel = std::move(cancel)](bool needs_password) mutable {
    RunOnUiThreadWhileAlive(alive, [owner, weak, shown, needs_password, next, cancel] {
      const ConvertTaskPtr probed = weak.lock();
      if (!probed) return;
      if (!needs_password || !probed->GetPassword().empty()) {
        if (next) next();
        return;
      }
      auto popup = ShowPasswordSet(
          owner->GetHWND(), probed->GetFileName(),
          [owner, weak, next](const std::wstring& password) {
            const ConvertTaskPtr asked = weak.lock();
            if (!asked) return true;
            if (!asked->SetPassword(password)) {
              owner->ShowOKAlert(kWrongPasswordText);
              return false;
            }
            if (next) next();
            return true;
          },
          cancel);
      // `shown` is a plain address written after the wait, so it must live as long as `alive`;
      // null means the caller does not want the popup.
      if (shown != nullptr) *shown = popup;
    });
  });
}

std::optional<std::wstring> ReserveOutputPath(CConvertController& page, const std::wstring& folder,
                                              const std::wstring& stem,
                                              const std::wstring& extension,
                                              const std::set<std::wstring>& given) {
  // Starts from the names the caller already gave out and adds those of running tasks, whose files
  // may not be on disk yet.
  std::set<std::wstring> taken = given;
  if (CConvertTaskList* list = page.GetTaskList()) {
    for (size_t i = 0, n = list->GetCount(); i < n; ++i) {
      const ConvertTaskPtr task = list->GetAt(static_cast<long>(i));
      if (task && task->IsRunning() && !task->GetOutputPath().empty())
        taken.insert(task->GetOutputPath());
    }
  }
  std::optional<std::wstring> path = MakeFreeOutputPath(folder, stem, extension, taken);
  // The caller gets nothing after the alert and must not start the task.
  if (!path) page.ShowOKAlert(kTooManyNamesText);
  return path;
}
