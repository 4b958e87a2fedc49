/*
 * Takes a task from the click to the list's StartTask: entry checks, busy flag, cost question,
 * queue. The flag goes up before the question is asked and comes down when the user declines, the
 * start is given up, or the task ends or is removed, so a row in between cannot be started again.
 * StartTicked queues its tasks before the question, StartRow only after the answer. StartNext
 * hands over one task per call, and the rest wait in the queue.
 */
#include "app/pages/task_starter.h"

#include <utility>

#include "app/common/alert_file_name.h"
#include "app/common/task_event_relay.h"
#include "app/pages/convert_controller.h"
#include "app/pages/cost_question.h"
#include "app/pages/output_controller.h"
#include "app/pages/pdf_task_checks.h"
#include "core/file_util.h"
#include "core/path_util.h"

namespace {

constexpr const wchar_t* kNothingTickedText = L"请先选择要转换的文档!";

}  // namespace

CTaskStarter::CTaskStarter(CConvertController& list) : list_(list) {}

CTaskEventRelay* CTaskStarter::GetRelay() {
  if (relay_ == nullptr) {
    // The tasks outlive the list: once it is gone, the relay reports to nobody.
    relay_ = CTaskEventRelay::Create(&list_, list_.GetAliveToken());
    // Restored conversions download here when they have no output path of their own.
    const std::wstring folder = DefaultOutputFolder(list_.GetCode());
    MakeDirectories(folder);
    relay_->SetOutputFolder(folder);
  }
  return relay_;
}

CTaskStarter::Action CTaskStarter::OnUiThread(Action fn) const {
  // The token is taken now and checked when the action runs. The starter is a member of the list,
  // so a late answer after the list is gone must not reach the captured `this`.
  return [alive = list_.GetAliveToken(), fn = std::move(fn)] {
    if (fn) RunOnUiThreadWhileAlive(alive, fn);
  };
}

void CTaskStarter::StartTicked() {
  if (!list_.shell().IsLoggedIn()) {
    list_.shell().ShowUserCenterOrLogin();
    return;
  }
  if (!list_.CheckOutputFolder()) return;
  if (list_.GetCheckedCount() == 0) {
    list_.ShowOKAlert(kNothingTickedText);
    return;
  }
  TaskVector collected;
  TaskVector resumable;
  for (const ConvertTaskPtr& task : list_.GetCheckedTasks()) {
    // Passed over without a message, so pressing start again while a conversion runs takes only
    // the newly ticked rows.
    if (IsBusy(task.get()) || IsQueued(task)) continue;
    if (!task->IsProbeDone()) {
      list_.ShowOKAlert(kTextProbing + AlertFileName(task->GetFileName()));
      // A document still being probed does not hold back the others that are ticked.
      continue;
    }
    if (task->IsResumable()) {
      resumable.push_back(task);
    } else if (list_.CanStartTask(task)) {
      // With A already running and A, B and C ticked, only B and C are queued and collected.
      // Confirming starts one task and leaves the others waiting; declining takes out B and C.
      queue_.AddNoNotify(task);
      SetBusy(task, true);
      collected.push_back(task);
    }
  }
  // Unticked after the walk over the ticked tasks has ended, so the ticks do not change under the
  // loop.
  for (const ConvertTaskPtr& task : resumable) list_.Untick(task);
  if (!resumable.empty()) list_.ReloadList();
  if (collected.empty()) return;
  // Declining gives back only what this start took: a task of an earlier start that runs
  // keeps its flag, so its row cannot be started twice.
  AskCost(collected, OnUiThread([this] { StartNext(); }), OnUiThread([this, collected] {
            for (const ConvertTaskPtr& task : collected) {
              queue_.Remove(task);
              SetBusy(task, false);
            }
          }));
}

void CTaskStarter::StartRow(const ConvertTaskPtr& task) {
  if (!task) return;
  if (!list_.shell().IsLoggedIn()) {
    list_.shell().ShowUserCenterOrLogin();
    return;
  }
  if (!list_.CheckOutputFolder()) return;
  if (task->IsResumable()) {
    list_.ShowResumableAlert();
    return;
  }
  if (!list_.CanStartTask(task) || IsBusy(task.get())) return;
  if (!task->IsProbeDone()) {
    list_.ShowOKAlert(kTextProbing + AlertFileName(task->GetFileName()));
    return;
  }
  // Set before the question, whose answer may come later, so a second click on the row stops at
  // the busy check above. A task that is already queued has its flag set and keeps its place
  // without being priced again.
  SetBusy(task, true);
  if (IsQueued(task)) return;
  ConfirmTaskStart(task, OnUiThread([this, task] {
                     // Deleted while the question was open: nothing to start.
                     if (list_.FindTask(task.get()) != task) {
                       SetBusy(task, false);
                       return;
                     }
                     queue_.AddNoNotify(task);
                     StartNext();
                   }),
                   OnUiThread([this, task] { SetBusy(task, false); }));
}

void CTaskStarter::ConfirmTaskStart(const ConvertTaskPtr& task, Action confirm, Action abort) {
  // A task that holds its pay order was priced and paid already.
  if (task && task->HasPayResponse()) {
    if (confirm) confirm();
    return;
  }
  AskCost({task}, std::move(confirm), std::move(abort));
}

void CTaskStarter::AskCost(const TaskVector& tasks, Action confirm, Action abort) {
  if (tasks.empty()) {
    // No tasks counts as declined, so the caller still gets an answer and can undo what it set.
    if (abort) abort();
    return;
  }
  // Conversions of the local library are not priced.
  if (list_.RunsLocally()) {
    if (confirm) confirm();
    return;
  }
  // Borrowed pointers: they do not keep the tasks alive while the question is open. StartTicked
  // and StartRow do that by capturing the shared pointers in their decline actions.
  std::vector<CKMConvertTask*> priced;
  priced.reserve(tasks.size());
  for (const ConvertTaskPtr& task : tasks)
    if (task) priced.push_back(task.get());
  AskConversionCost(list_, priced, {std::move(confirm), std::move(abort), [shell = list_.shell()] {
                                      shell.ShowUserCenter();
                                    }});
}

void CTaskStarter::StartNext() {
  while (!queue_.IsEmpty()) {
    // Taken out before StartTask runs, so a refusal that comes back here through GiveUpStart goes
    // on to the next task and does not meet this one again.
    const ConvertTaskPtr task = queue_.PopFront();
    if (task && list_.FindTask(task.get()) == task) {
      list_.StartTask(task);
      return;
    }
    // Left the list while it waited.
    if (task) SetBusy(task, false);
  }
}

std::wstring CTaskStarter::ReserveOutputFor(const ConvertTaskPtr& task) {
  const auto held = output_names_.find(task.get());
  // Asking twice for one task gives the same path. A fresh reservation would find the task's own
  // lease in the way and move from "a.pdf" to "a(1).pdf".
  if (held != output_names_.end()) return held->second.GetPath();
  const TFDocumentPtr& target = list_.GetTarget();
  COutputNameLease lease =
      ReserveOutputPath(list_.GetOutputPath(), GetFileName(task->GetFilePath(), true),
                        target ? target->GetOutputExtension() : std::wstring());
  if (lease.IsEmpty()) {
    list_.ShowOKAlert(kTextTooManySameNames);
    return {};
  }
  // Copied before the lease is moved into the map, because the move empties it.
  std::wstring path = lease.GetPath();
  output_names_[task.get()] = std::move(lease);
  return path;
}

void CTaskStarter::GiveUpStart(const ConvertTaskPtr& task) {
  SetBusy(task, false);
  StartNext();
}

void CTaskStarter::EndTask(const ConvertTaskPtr& task) {
  SetBusy(task, false);
  output_names_.erase(task.get());
}

void CTaskStarter::ForgetStart(const ConvertTaskPtr& task) {
  if (!task) return;
  // Read before the two calls below, which take away the queue entry and the flag it depends on. A
  // task that was only waiting, or whose cost question is still open, does not make the next one
  // start.
  const bool was_running = task->IsRunning() && IsBusy(task.get()) && !IsQueued(task);
  queue_.Remove(task);
  EndTask(task);
  if (was_running) StartNext();
}

void CTaskStarter::Clear() {
  queue_.Clear();
  busy_.Clear();
  // Destroying the leases gives their paths back to the set shared by all pages.
  output_names_.clear();
}

void CTaskStarter::SetBusy(const ConvertTaskPtr& task, bool busy) {
  if (!task) return;
  if (busy) {
    // The value holds the task, so its address, used as the key, cannot pass to a new task while
    // the flag is set.
    busy_.Set(task.get(), task);
  } else {
    busy_.Erase(task.get());
  }
}
