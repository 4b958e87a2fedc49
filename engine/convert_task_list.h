// The tasks of one list of a conversion page (one conversion code, normal or big files):
// made through the task factory, at most one per file path, observed by the page, and for
// online conversions completed by the member's unfinished conversions that the server holds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/lock.h"
#include "core/safe_array.h"
#include "core/safe_map.h"
#include "engine/convert_type.h"

class CKMConvertTask;
class CPDFCombin;
class HttpClient;
struct HttpResult;

using ConvertTaskPtr = std::shared_ptr<CKMConvertTask>;

// A new task of the class the code asks for. A task ends when its last owner lets it go: the
// lists, the screens, a worker that is reporting, the local library while it holds the task.
ConvertTaskPtr CreateConvertTask(const std::wstring& file_path, ConvertTypeCode code,
                                 uint64_t file_size);

class CConvertTaskList {
 public:
  explicit CConvertTaskList(ConvertTypeCode code);
  ~CConvertTaskList();
  CConvertTaskList(const CConvertTaskList&) = delete;
  CConvertTaskList& operator=(const CConvertTaskList&) = delete;

  ConvertTypeCode GetCode() const { return code_; }

  // The list's task for this path, made and appended (observers told) when there is none.
  ConvertTaskPtr GetOrCreateTask(const std::wstring& file_path);
  // Appends the task unless it is in the list already.
  void AddTask(const ConvertTaskPtr& task);
  // A new task of the list's code, not added.
  ConvertTaskPtr CreateTask(const std::wstring& file_path);
  // A new merge task for the merge output, not added.
  std::shared_ptr<CPDFCombin> CreateCombineTask(const std::wstring& output_path, uint64_t size);
  // Detaches the task's delegate, stops it and forgets it; it ends once its other owners
  // (workers, the local library) let it go.
  void RemoveTask(const ConvertTaskPtr& task);
  // Cancels the records query, detaches and stops every task and empties the list.
  void Clear();
  // Moves a task to another place; a place past the end means the end.
  void MoveTask(long from, long to);

  size_t GetCount() const { return tasks_.GetCount(); }
  // Null outside the list.
  ConvertTaskPtr GetAt(long index) const { return tasks_.GetAt(index); }
  ConvertTaskPtr FindTaskByPath(const std::wstring& file_path) const;
  // A task restored from the server record of this id; null when none.
  ConvertTaskPtr FindTaskByRecordId(const std::string& record_id) const;
  // The server record id of a restored task; empty for any other.
  std::string GetRecordId(const CKMConvertTask* task) const;

  // The list keeps nothing on disk: always true.
  bool SaveTasks();

  void AddObserver(utils::SafeArrayObserver* observer) { tasks_.AddObserver(observer); }
  // Called on the list's HTTP worker after a records answer has been applied.
  void SetRestoreDoneCallback(std::function<void()> callback);
  // Asks the server for the member's unfinished conversions of this code and follows each
  // one as a task. Nothing for the PDF tools or without a signed-in member.
  void RestoreOnlineRecords();

 private:
  void ApplyRecords(const HttpResult& result, const std::string& body);

  const ConvertTypeCode code_;
  SafeArray<ConvertTaskPtr> tasks_;
  SafeMap<std::wstring, ConvertTaskPtr> path_map_;
  std::unique_ptr<HttpClient> http_;
  utils::CriticalSection callback_lock_;
  std::function<void()> restore_done_;
  SafeMap<const CKMConvertTask*, std::string> record_ids_;
  utils::CriticalSection lock_;  // held while a records answer is applied
};
