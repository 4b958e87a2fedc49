// Carries what conversion tasks report, from the threads that report it to a list on the UI
// thread. A task keeps a plain pointer to its delegate and a worker may be inside a call just
// as the list goes, so a relay outlives its list: Detach cuts it from the list and it stays,
// inert, until the process ends. A list gives its tasks its relay as their delegate.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/convert_task_delegate.h"

class CTaskEventRelay final : public CKMConvertTaskDelegate {
 public:
  // UI thread. `target` gets every report again on the UI thread, while the relay is
  // attached, the task lives and the task still reports to this relay; its GetOutputFolder is
  // never called (see SetOutputFolder). The relay is the process's; the pointer never owns.
  static CTaskEventRelay* Create(CKMConvertTaskDelegate* target);

  // UI thread. Nothing reaches the target any more, also of what was posted before.
  void Detach();
  bool IsAttached() const { return target_ != nullptr; }
  // Any thread: what GetOutputFolder answers a task that has no output path.
  void SetOutputFolder(const std::wstring& folder);

  // Any thread: each copies what it needs and posts.
  void OnTaskProgress(CKMConvertTask* task, float progress) override;
  void OnTaskOutputs(CKMConvertTask* task,
                     std::shared_ptr<std::vector<std::wstring>> outputs) override;
  void OnTaskOutput(CKMConvertTask* task, const std::wstring& path) override;
  void OnTaskError(CKMConvertTask* task, const std::wstring& text) override;
  void OnTaskKnotty(CKMConvertTask* task) override;
  void OnTaskUnconvertible(CKMConvertTask* task) override;
  std::wstring GetOutputFolder(CKMConvertTask* task) override;

  explicit CTaskEventRelay(CKMConvertTaskDelegate* target) : target_(target) {}

 private:
  // Any thread: `deliver` runs on the UI thread with the target and the live task.
  template <typename Deliver>
  void Post(CKMConvertTask* task, Deliver deliver);
  // UI thread: the target when the task still reports to this attached relay.
  CKMConvertTaskDelegate* TargetFor(const CKMConvertTask* task) const;

  CKMConvertTaskDelegate* target_;  // UI thread only
  mutable std::mutex mutex_;
  std::wstring output_folder_;
  // Progress waiting for the UI thread, newest value per task: a transfer reports far more
  // often than a row can show, so one post carries whatever arrived until it runs.
  std::map<const CKMConvertTask*, float> pending_progress_;
};
