#include "app/common/task_event_relay.h"

#include <utility>

#include "engine/convert_task.h"
#include "gui/gui_app.h"

namespace {

// Every relay ever made: tasks may point at one until the process ends.
struct RelayKeeper {
  std::mutex mutex;
  std::vector<std::unique_ptr<CTaskEventRelay>> relays;
};

RelayKeeper& GetKeeper() {
  static RelayKeeper keeper;
  return keeper;
}

}  // namespace

CTaskEventRelay* CTaskEventRelay::Create(CKMConvertTaskDelegate* target,
                                         utils::LifeToken target_alive) {
  auto relay = std::make_unique<CTaskEventRelay>(target, std::move(target_alive));
  CTaskEventRelay* result = relay.get();
  RelayKeeper& keeper = GetKeeper();
  std::lock_guard<std::mutex> lock(keeper.mutex);
  keeper.relays.push_back(std::move(relay));
  return result;
}

void CTaskEventRelay::SetOutputFolder(const std::wstring& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  output_folder_ = folder;
}

CKMConvertTaskDelegate* CTaskEventRelay::TargetFor(const CKMConvertTask* task) const {
  if (!target_alive_.IsAlive() || task->GetDelegate() != this) return nullptr;
  return target_;
}

template <typename Deliver>
void CTaskEventRelay::Post(CKMConvertTask* task, Deliver deliver) {
  // The task is alive during its own report; afterwards only a weak hold: a task that ended
  // meanwhile has nothing left to show.
  PostToUiThread([this, weak = task->weak_from_this(), deliver = std::move(deliver)]() mutable {
    const std::shared_ptr<CKMConvertTask> live = weak.lock();
    if (!live) return;
    if (CKMConvertTaskDelegate* target = TargetFor(live.get())) deliver(*target, live.get());
  });
}

void CTaskEventRelay::OnTaskProgress(CKMConvertTask* task, float progress) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool posted = pending_progress_.count(task) != 0;
    pending_progress_[task] = progress;
    if (posted) return;
  }
  PostToUiThread(
      [this, key = static_cast<const CKMConvertTask*>(task), weak = task->weak_from_this()] {
        float latest = 0;
        {
          // Taken off whatever follows, so the next report posts again.
          std::lock_guard<std::mutex> lock(mutex_);
          const auto it = pending_progress_.find(key);
          if (it == pending_progress_.end()) return;
          latest = it->second;
          pending_progress_.erase(it);
        }
        const std::shared_ptr<CKMConvertTask> live = weak.lock();
        if (!live) return;
        if (CKMConvertTaskDelegate* target = TargetFor(live.get()))
          target->OnTaskProgress(live.get(), latest);
      });
}

void CTaskEventRelay::OnTaskOutputs(CKMConvertTask* task,
                                    std::shared_ptr<std::vector<std::wstring>> outputs) {
  // A copy: the reporter may go on changing its list.
  auto copy =
      std::make_shared<std::vector<std::wstring>>(outputs ? *outputs : std::vector<std::wstring>());
  Post(task, [copy](CKMConvertTaskDelegate& target, CKMConvertTask* live) {
    target.OnTaskOutputs(live, copy);
  });
}

void CTaskEventRelay::OnTaskOutput(CKMConvertTask* task, const std::wstring& path) {
  Post(task, [path](CKMConvertTaskDelegate& target, CKMConvertTask* live) {
    target.OnTaskOutput(live, path);
  });
}

void CTaskEventRelay::OnTaskError(CKMConvertTask* task, const std::wstring& text) {
  Post(task, [text](CKMConvertTaskDelegate& target, CKMConvertTask* live) {
    target.OnTaskError(live, text);
  });
}

void CTaskEventRelay::OnTaskKnotty(CKMConvertTask* task) {
  Post(task,
       [](CKMConvertTaskDelegate& target, CKMConvertTask* live) { target.OnTaskKnotty(live); });
}

void CTaskEventRelay::OnTaskUnconvertible(CKMConvertTask* task) {
  Post(task, [](CKMConvertTaskDelegate& target, CKMConvertTask* live) {
    target.OnTaskUnconvertible(live);
  });
}

std::wstring CTaskEventRelay::GetOutputFolder(CKMConvertTask*) {
  // A list that has gone takes no more downloads, like a list that let its task go.
  if (!target_alive_.IsAlive()) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  return output_folder_;
}
