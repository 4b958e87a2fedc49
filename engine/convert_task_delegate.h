// How a conversion task reports to its screen. Calls arrive on worker threads; every
// implementer posts to the UI thread itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CKMConvertTask;

class CKMConvertTaskDelegate {
 public:
  virtual ~CKMConvertTaskDelegate() = default;

  virtual void OnTaskProgress(CKMConvertTask* task, float progress) = 0;
  // Several outputs (a split).
  virtual void OnTaskOutputs(CKMConvertTask* task,
                             std::shared_ptr<std::vector<std::wstring>> outputs) = 0;
  virtual void OnTaskOutput(CKMConvertTask* task, const std::wstring& path) = 0;
  virtual void OnTaskError(CKMConvertTask* task, const std::wstring& text) = 0;
  // The server keeps converting a difficult document; polling goes on.
  virtual void OnTaskKnotty(CKMConvertTask* task) = 0;
  virtual void OnTaskUnconvertible(CKMConvertTask* task) = 0;
  // Where a download goes when the task has no output path.
  virtual std::wstring GetOutputFolder(CKMConvertTask* task) = 0;
};
