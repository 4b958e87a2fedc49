// CConvertController, continued: how a task of the list starts, and what the list does with
// its tasks' reports.
#include <memory>
#include <utility>

#include "app/common/alert_controllers.h"
#include "app/pages/convert_controller.h"
#include "app/pages/pdf_task_checks.h"
#include "app/pages/tf_item_ui.h"
#include "core/file_util.h"
#include "core/format_util.h"
#include "gui/list_body.h"

namespace {

constexpr const wchar_t* kUnconvertibleText = L"该文档无法转换,请选择其他文件";
constexpr const wchar_t* kSucceededText = L"转换成功";
constexpr DWORD kEventAlertMs = 3000;

}  // namespace

void CConvertController::StartTask(const ConvertTaskPtr& task) {
  // Named from the output field at every start: a folder chosen since an earlier try is
  // honoured, and a file that appeared there meanwhile is never written over. Only a paused
  // task, which still holds its name, resumes into it.
  const std::wstring path = starter_.ReserveOutputFor(task);
  if (path.empty()) {
    starter_.GiveUpStart(task);
    return;
  }
  task->Start(path, {});
  if (auto* row = static_cast<CTFItemUI*>(task->GetItemUI()); row != nullptr && list_ != nullptr) {
    for (gui::CItem* shown : list_->GetListBody()->GetVisibleItems())
      if (shown == row && row->GetUserData() == task.get()) row->SetRunning(task->IsRunning());
  }
}

// ---------------------------------------------------------------------------------------
// Task events: the relay calls these on the UI thread while the list lives and the task still
// reports to it.

void CConvertController::OnTaskProgress(CKMConvertTask* task, float progress) {
  if (list_ == nullptr || task == nullptr) return;
  // A recycled row may show another task by now; only a row that carries this one moves.
  const gui::CItem* row = task->GetItemUI();
  for (gui::CItem* shown : list_->GetListBody()->GetVisibleItems()) {
    if (shown != row || shown->GetUserData() != task) continue;
    if (auto* item = dynamic_cast<CTFItemUI*>(shown)) item->SetProgress(progress);
  }
}

void CConvertController::OnTaskOutputs(CKMConvertTask* task,
                                       std::shared_ptr<std::vector<std::wstring>> outputs) {
  if (const ConvertTaskPtr own = FindTask(task); own && outputs) OnTaskSucceededMany(own, *outputs);
}

void CConvertController::OnTaskOutput(CKMConvertTask* task, const std::wstring& path) {
  if (const ConvertTaskPtr own = FindTask(task)) OnTaskSucceeded(own, path);
}

void CConvertController::OnTaskError(CKMConvertTask* task, const std::wstring& text) {
  if (const ConvertTaskPtr own = FindTask(task)) OnTaskFailed(own, text);
  shell().RefreshUserInfo();
}

void CConvertController::OnTaskKnotty(CKMConvertTask* task) {
  const ConvertTaskPtr own = FindTask(task);
  if (!own) return;
  ShowOKAlert(kTextKnottyConverting, kEventAlertMs);
  // It goes on polling and keeps its output name for the download that will follow.
  starter_.SetBusy(own, false);
  starter_.StartNext();
  checked_.Erase(own->GetId());
  ReloadList();
}

void CConvertController::OnTaskUnconvertible(CKMConvertTask* task) {
  const ConvertTaskPtr own = FindTask(task);
  if (!own) return;
  ShowOKAlert(kUnconvertibleText, kEventAlertMs);
  checked_.Erase(own->GetId());
  RemoveTask(own, true);
  starter_.EndTask(own);
  starter_.StartNext();
}

void CConvertController::OnTaskSucceeded(const ConvertTaskPtr& task, const std::wstring& path) {
  OnTaskSucceededMany(task, {path});
}

void CConvertController::OnTaskSucceededMany(const ConvertTaskPtr& task,
                                             const std::vector<std::wstring>& paths) {
  const std::wstring time = GetLocalTimeText();
  for (const std::wstring& path : paths) {
    auto item = std::make_shared<CompletedItem>();
    item->file = path;
    item->size = FormatFileSize(static_cast<int64_t>(GetFileSize64(path)));
    item->time = time;
    if (delegate_ != nullptr) delegate_->OnCompletedItemsAdded(this, item);
  }
  RemoveTask(task, true);
  // The outputs are on disk now: their names need no holding.
  starter_.ReleaseOutputFor(task.get());
  // However the alert ends, and at once when another one is showing, the next task starts:
  // confirmed and priced tasks never wait for a click.
  ::ShowCompletedAlert(GetHWND(), kSucceededText, WhileAlive([this, task] {
                         if (delegate_ != nullptr) delegate_->ShowCompletedPage(this);
                         starter_.SetBusy(task, false);
                         starter_.StartNext();
                       }),
                       WhileAlive([this, task] {
                         starter_.SetBusy(task, false);
                         starter_.StartNext();
                       }));
  shell().RefreshUserInfo();
}

void CConvertController::OnTaskFailed(const ConvertTaskPtr& task, const std::wstring& text) {
  ShowAlert(text, {}, {});
  ReloadList();
  // It stays in the list; its name is given back, and a restart names its output anew.
  starter_.EndTask(task);
  starter_.StartNext();
}
