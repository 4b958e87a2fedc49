// Starts the tasks of one conversion list: the cost question before a start, the queue of
// confirmed tasks and which one runs next, the output names held while tasks run, the flags
// that keep a row from starting twice, and the relay the list's tasks report through. The
// list keeps its rows and ticks; what differs between pages (which tasks may start, how one
// starts, local or priced) it still decides through its own operations.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/pages/output_name.h"
#include "core/safe_array.h"
#include "core/safe_map.h"
#include "engine/convert_task.h"
#include "engine/convert_task_list.h"

class CConvertController;
class CTaskEventRelay;

class CTaskStarter {
 public:
  using Action = std::function<void()>;
  using TaskVector = std::vector<ConvertTaskPtr>;

  // UI thread; lives as a member of `list`.
  explicit CTaskStarter(CConvertController& list);
  CTaskStarter(const CTaskStarter&) = delete;
  CTaskStarter& operator=(const CTaskStarter&) = delete;

  // The start button: every ticked task that is free, once the member has signed in, the
  // output folder is usable and the cost is confirmed.
  void StartTicked();
  // A row's start button.
  void StartRow(const ConvertTaskPtr& task);
  // The cost question for one task, skipped for a task that holds its pay order.
  void ConfirmTaskStart(const ConvertTaskPtr& task, Action confirm, Action abort);
  // The cost question for many; a local page asks none.
  void AskCost(const TaskVector& tasks, Action confirm, Action abort);
  // The first queued task still in the list starts.
  void StartNext();
  // A start refused after the user was told why: the task is free to start again, and the
  // queue goes on with the next one.
  void GiveUpStart(const ConvertTaskPtr& task);
  // A started task ended, however: no longer busy, its output name given back.
  void EndTask(const ConvertTaskPtr& task);
  // Takes the task out of the queue and clears its flag; the next one starts when it was
  // running.
  void ForgetStart(const ConvertTaskPtr& task);
  // Everything forgotten: the list was emptied.
  void Clear();

  // UI thread: a unique output path in the list's output folder for the task's input, held
  // until the task ends; empty (and the user told) when none can be given.
  std::wstring ReserveOutputFor(const ConvertTaskPtr& task);
  // The outputs are on disk: their name needs no holding.
  void ReleaseOutputFor(const CKMConvertTask* task) { output_names_.erase(task); }

  bool IsBusy(const CKMConvertTask* task) const { return busy_.Contains(task); }
  void SetBusy(const ConvertTaskPtr& task, bool busy);
  // Waiting to be started.
  bool IsQueued(const ConvertTaskPtr& task) const { return queue_.Contains(task); }
  size_t GetQueuedTaskCount() const { return queue_.GetCount(); }

  // The list's tasks report here (the list's delegate to its tasks); made on first use.
  CTaskEventRelay* GetRelay();

 private:
  // `fn` on the UI thread, from any thread, while the list lives.
  Action OnUiThread(Action fn) const;

  CConvertController& list_;
  // Guarded: the busy flags and the queue of confirmed tasks. Tasks are held, so a removed
  // task stays valid while it is waiting here.
  SafeMap<const CKMConvertTask*, ConvertTaskPtr> busy_;
  SafeArray<ConvertTaskPtr> queue_;
  CTaskEventRelay* relay_ = nullptr;
  std::map<const CKMConvertTask*, COutputNameLease> output_names_;  // UI thread
};
