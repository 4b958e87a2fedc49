// Carries what conversion tasks report, from the threads that report it to a list on the UI
// thread. A task keeps a plain pointer to its delegate and a worker may be inside a call just
// as the list goes, so a relay outlives its list: it delivers only while the list's life token
// says the list lives (checked on the UI thread, where the list is destroyed), and stays,
// inert, until the process ends. A list gives its tasks its relay as their delegate.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/lifetime.h"
#include "engine/convert_task_delegate.h"

class CTaskEventRelay final : public CKMConvertTaskDelegate {
 public:
  // UI thread. `target` gets every report again on the UI thread, while `target_alive` lives,
  // the task lives and the task still reports to this relay; its GetOutputFolder is never
  // called (see SetOutputFolder). Once the target is gone nothing reaches it, also of what was
  // posted before. The relay is the process's; the pointer never owns.
  static CTaskEventRelay* Create(CKMConvertTaskDelegate* target, utils::LifeToken target_alive);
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

  CTaskEventRelay(CKMConvertTaskDelegate* target, utils::LifeToken target_alive)
      : target_(target), target_alive_(std::move(target_alive)) {}

 private:
  // Any thread: `deliver` runs on the UI thread with the target and the live task.
  template <typename Deliver>
  void Post(CKMConvertTask* task, Deliver deliver);
  // UI thread: the target when it lives and the task still reports to this relay.
  CKMConvertTaskDelegate* TargetFor(const CKMConvertTask* task) const;

  CKMConvertTaskDelegate* const target_;  // used on the UI thread only
  const utils::LifeToken target_alive_;
  mutable std::mutex mutex_;
  std::wstring output_folder_;
  // Progress waiting for the UI thread, newest value per task: a transfer reports far more
  // often than a row can show, so one post carries whatever arrived until it runs.
  std::map<const CKMConvertTask*, float> pending_progress_;
};
