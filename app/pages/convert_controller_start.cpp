// CConvertController, continued: starting ticked documents, the cost question, which task runs
// next, and what the list does with its tasks' reports.
#include <memory>
#include <utility>

#include "app/common/alert_controllers.h"
#include "app/common/alert_file_name.h"
#include "app/common/task_event_relay.h"
#include "app/pages/convert_controller.h"
#include "app/pages/cost_question.h"
#include "app/pages/output_controller.h"
#include "app/pages/pdf_task_checks.h"
#include "app/pages/tf_item_ui.h"
#include "core/file_util.h"
#include "core/format_util.h"
#include "core/path_util.h"
#include "gui/gui_app.h"
#include "gui/list_body.h"

namespace {

constexpr const wchar_t* kNothingTickedText = L"请先选择要转换的文档!";
constexpr const wchar_t* kUnconvertibleText = L"该文档无法转换,请选择其他文件";
constexpr const wchar_t* kSucceededText = L"转换成功";
constexpr DWORD kEventAlertMs = 3000;

}  // namespace

// ---------------------------------------------------------------------------------------
// Helpers for the PDF pages

bool CConvertController::CheckPdfValid(const ConvertTaskPtr& task) {
  return task != nullptr && ::CheckPdfValid(*this, *task);
}

void CConvertController::EnsurePassword(const ConvertTaskPtr& task, Action ready, Action cancel) {
  if (task) ::EnsurePassword(*this, *task, std::move(ready), std::move(cancel));
}

// ---------------------------------------------------------------------------------------
// Starting

CTaskEventRelay* CConvertController::GetRelay() {
  if (relay_ == nullptr) {
    relay_ = CTaskEventRelay::Create(this);
    // Restored conversions download here when they have no output path of their own.
    const std::wstring folder = DefaultOutputFolder(GetCode());
    MakeDirectories(folder);
    relay_->SetOutputFolder(folder);
  }
  return relay_;
}

CConvertController::Action CConvertController::OnUiThread(Action fn) const {
  return [alive = GetAliveToken(), fn = std::move(fn)] {
    if (fn) RunOnUiThreadWhileAlive(alive, fn);
  };
}

void CConvertController::StartAll() {
  if (!shell().IsLoggedIn()) {
    shell().ShowUserCenterOrLogin();
    return;
  }
  if (!CheckOutputFolder()) return;
  if (checked_.IsEmpty()) {
    ShowOKAlert(kNothingTickedText);
    return;
  }
  TaskVector collected;
  TaskVector resumable;
  for (const ConvertTaskPtr& task : GetCheckedTasks()) {
    if (IsBusy(task.get()) || IsQueued(task)) continue;
    if (!task->IsProbeDone()) {
      ShowOKAlert(kTextProbing + AlertFileName(task->GetFileName()));
      continue;
    }
    if (task->IsResumable()) {
      resumable.push_back(task);
    } else if (CanStartTask(task)) {
      start_queue_.AddNoNotify(task);
      SetBusy(task, true);
      collected.push_back(task);
    }
  }
  for (const ConvertTaskPtr& task : resumable) checked_.Erase(task->GetId());
  if (!resumable.empty()) ReloadList();
  if (collected.empty()) return;
  // Declining gives back only what this start took: a task of an earlier start that runs
  // keeps its flag, so its row cannot be started twice.
  StartTasks(collected, OnUiThread([this] { StartNext(); }), OnUiThread([this, collected] {
               for (const ConvertTaskPtr& task : collected) {
                 start_queue_.Remove(task);
                 SetBusy(task, false);
               }
             }));
}

void CConvertController::OnItemStart(gui::CView* view) {
  const ConvertTaskPtr task = TaskFromItem(view);
  if (!task) return;
  if (!shell().IsLoggedIn()) {
    shell().ShowUserCenterOrLogin();
    return;
  }
  if (!CheckOutputFolder()) return;
  if (task->IsResumable()) {
    ShowResumableAlert();
    return;
  }
  if (!CanStartTask(task) || IsBusy(task.get())) return;
  if (!task->IsProbeDone()) {
    ShowOKAlert(kTextProbing + AlertFileName(task->GetFileName()));
    return;
  }
  SetBusy(task, true);
  if (IsQueued(task)) return;
  RequestTaskStart(task, OnUiThread([this, task] {
                     // Deleted while the question was open: nothing to start.
                     if (FindTask(task.get()) != task) {
                       SetBusy(task, false);
                       return;
                     }
                     start_queue_.AddNoNotify(task);
                     StartNext();
                   }),
                   OnUiThread([this, task] { SetBusy(task, false); }));
}

void CConvertController::RequestTaskStart(const ConvertTaskPtr& task, Action confirm,
                                          Action abort) {
  ConfirmTaskStart(task, std::move(confirm), std::move(abort));
}

void CConvertController::ConfirmTaskStart(const ConvertTaskPtr& task, Action confirm,
                                          Action abort) {
  // A task that holds its pay order was priced and paid already.
  if (task && task->HasPayResponse()) {
    if (confirm) confirm();
    return;
  }
  StartTasks({task}, std::move(confirm), std::move(abort));
}

void CConvertController::StartTasks(const TaskVector& tasks, Action confirm, Action abort) {
  if (tasks.empty()) {
    if (abort) abort();
    return;
  }
  // Conversions of the local library are not priced.
  if (RunsLocally()) {
    if (confirm) confirm();
    return;
  }
  std::vector<CKMConvertTask*> priced;
  priced.reserve(tasks.size());
  for (const ConvertTaskPtr& task : tasks)
    if (task) priced.push_back(task.get());
  AskConversionCost(*this, priced, {std::move(confirm), std::move(abort), [shell = shell()] {
                                      shell.ShowUserCenter();
                                    }});
}

void CConvertController::StartNext() {
  while (!start_queue_.IsEmpty()) {
    const ConvertTaskPtr task = start_queue_.PopFront();
    if (task && FindTask(task.get()) == task) {
      StartTask(task);
      return;
    }
    // Left the list while it waited.
    if (task) SetBusy(task, false);
  }
}

std::wstring CConvertController::ReserveOutputFor(const ConvertTaskPtr& task) {
  const auto held = output_names_.find(task.get());
  if (held != output_names_.end()) return held->second.GetPath();
  COutputNameLease lease =
      ReserveOutputPath(GetOutputPath(), GetFileName(task->GetFilePath(), true),
                        target_ ? target_->GetOutputExtension() : std::wstring());
  if (lease.IsEmpty()) {
    ShowOKAlert(kTextTooManySameNames);
    return {};
  }
  std::wstring path = lease.GetPath();
  output_names_[task.get()] = std::move(lease);
  return path;
}

void CConvertController::StartTask(const ConvertTaskPtr& task) {
  // Named from the output field at every start: a folder chosen since an earlier try is
  // honoured, and a file that appeared there meanwhile is never written over. Only a paused
  // task, which still holds its name, resumes into it.
  const std::wstring path = ReserveOutputFor(task);
  if (path.empty()) {
    GiveUpStart(task);
    return;
  }
  task->Start(path, nullptr);
  if (auto* row = static_cast<CTFItemUI*>(task->GetItemUI()); row != nullptr && list_ != nullptr) {
    for (gui::CItem* shown : list_->GetListBody()->GetVisibleItems())
      if (shown == row && row->GetUserData() == task.get()) row->SetRunning(task->IsRunning());
  }
}

void CConvertController::GiveUpStart(const ConvertTaskPtr& task) {
  SetBusy(task, false);
  StartNext();
}

void CConvertController::EndTask(const ConvertTaskPtr& task) {
  SetBusy(task, false);
  output_names_.erase(task.get());
}

void CConvertController::ForgetStart(const ConvertTaskPtr& task) {
  if (!task) return;
  const bool was_running = task->IsRunning() && IsBusy(task.get()) && !IsQueued(task);
  start_queue_.Remove(task);
  EndTask(task);
  if (was_running) StartNext();
}

// ---------------------------------------------------------------------------------------
// Task events: the relay calls these on the UI thread while the list lives and the task still
// reports to it.

ConvertTaskPtr CConvertController::OwnTask(CKMConvertTask* task) const { return FindTask(task); }

void CConvertController::OnTaskProgress(CKMConvertTask* task, float progress) {
  if (list_ == nullptr || task == nullptr) return;
  // A recycled row may show another task by now; only a row that carries this one moves.
  const void* row = task->GetItemUI();
  for (gui::CItem* shown : list_->GetListBody()->GetVisibleItems()) {
    if (shown != row || shown->GetUserData() != task) continue;
    if (auto* item = dynamic_cast<CTFItemUI*>(shown)) item->SetProgress(progress);
  }
}

void CConvertController::OnTaskOutputs(CKMConvertTask* task,
                                       std::shared_ptr<std::vector<std::wstring>> outputs) {
  if (const ConvertTaskPtr own = OwnTask(task); own && outputs) OnTaskSucceededMany(own, *outputs);
}

void CConvertController::OnTaskOutput(CKMConvertTask* task, const std::wstring& path) {
  if (const ConvertTaskPtr own = OwnTask(task)) OnTaskSucceeded(own, path);
}

void CConvertController::OnTaskError(CKMConvertTask* task, const std::wstring& text) {
  if (const ConvertTaskPtr own = OwnTask(task)) OnTaskFailed(own, text);
  shell().RefreshUserInfo();
}

void CConvertController::OnTaskKnotty(CKMConvertTask* task) {
  const ConvertTaskPtr own = OwnTask(task);
  if (!own) return;
  ShowOKAlert(kTextKnottyConverting, kEventAlertMs);
  // It goes on polling and keeps its output name for the download that will follow.
  SetBusy(own, false);
  StartNext();
  checked_.Erase(own->GetId());
  ReloadList();
}

void CConvertController::OnTaskUnconvertible(CKMConvertTask* task) {
  const ConvertTaskPtr own = OwnTask(task);
  if (!own) return;
  ShowOKAlert(kUnconvertibleText, kEventAlertMs);
  checked_.Erase(own->GetId());
  RemoveTask(own, true);
  EndTask(own);
  StartNext();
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
  output_names_.erase(task.get());
  // However the alert ends, and at once when another one is showing, the next task starts:
  // confirmed and priced tasks never wait for a click.
  ::ShowCompletedAlert(GetHWND(), kSucceededText, WhileAlive([this, task] {
                         if (delegate_ != nullptr) delegate_->ShowCompletedPage(this);
                         SetBusy(task, false);
                         StartNext();
                       }),
                       WhileAlive([this, task] {
                         SetBusy(task, false);
                         StartNext();
                       }));
  shell().RefreshUserInfo();
}

void CConvertController::OnTaskFailed(const ConvertTaskPtr& task, const std::wstring& text) {
  ShowAlert(text, {}, {});
  ReloadList();
  // It stays in the list; its name is given back, and a restart names its output anew.
  EndTask(task);
  StartNext();
}
