/*
 * Keeps the tasks of one conversion code in order, with two side indexes: by file path for tasks
 * made by GetOrCreateTask, and by server record id for tasks restored from the server. Restoring
 * posts a query for the signed-in member's records, and ApplyRecords turns the unfinished ones
 * into tasks that follow the server's work. The indexes do not follow the array by themselves, so
 * code that removes a task must clear its entries in them too.
 */
#include "engine/convert_task_list.h"

#include <memory>
#include <vector>

#include "core/http_client.h"
#include "engine/convert_record.h"
#include "engine/convert_session.h"
#include "engine/local_task.h"
#include "engine/online_converter.h"
#include "engine/pdf2word_task.h"

namespace {

// ApplyRecords makes no task for a record in either of these two states.
constexpr int32_t kRecordFinished = 3;
constexpr int32_t kRecordUnconvertible = 4;

}  // namespace

// Tasks must be made as shared_ptr, because the work they hand to other threads runs only for a
// task that has such an owner. Decrypt, encrypt and split ignore the given size and pass 0, which
// the base class takes as a request to read it from the file.
ConvertTaskPtr CreateConvertTask(const std::wstring& file_path, ConvertTypeCode code,
                                 uint64_t file_size) {
  switch (code) {
    case kConvertPdfToWord:
      return std::make_shared<CPDF2Word>(file_path, code, file_size);
    case kConvertJpgToPdf:
      return std::make_shared<CImage2PDF>(file_path, code, file_size);
    case kConvertPdfDecrypt:
      return std::make_shared<CPDFDecrypt>(file_path, code, 0);
    case kConvertPdfMerge:
      return std::make_shared<CPDFCombin>(file_path, code, file_size);
    case kConvertPdfEncrypt:
      return std::make_shared<CPDFEncrypt>(file_path, code, 0);
    case kConvertPdfSplit:
      return std::make_shared<CPDFSplit>(file_path, code, 0);
    default:
      return std::make_shared<COnlineConverter>(file_path, code, file_size);
  }
}

CConvertTaskList::CConvertTaskList(ConvertTypeCode code)
    : code_(code), http_(std::make_unique<HttpClient>()) {}

CConvertTaskList::~CConvertTaskList() = default;

ConvertTaskPtr CConvertTaskList::GetOrCreateTask(const std::wstring& file_path) {
  if (ConvertTaskPtr task = path_map_.Get(file_path)) return task;
  ConvertTaskPtr task = CreateConvertTask(file_path, code_, 0);
  tasks_.Add(task);
  path_map_.Set(file_path, task);
  return task;
}

// The path index is left alone, so FindTaskByPath does not find a task added this way.
void CConvertTaskList::AddTask(const ConvertTaskPtr& task) {
  if (task != nullptr) tasks_.Add(task);
}

ConvertTaskPtr CConvertTaskList::CreateTask(const std::wstring& file_path) {
  return CreateConvertTask(file_path, code_, 0);
}

std::shared_ptr<CPDFCombin> CConvertTaskList::CreateCombineTask(const std::wstring& output_path,
                                                                uint64_t size) {
  return std::make_shared<CPDFCombin>(output_path, code_, size);
}

void CConvertTaskList::RemoveTask(const ConvertTaskPtr& task) {
  if (task == nullptr) return;
  // Detached before the stop, so that reports made while stopping find no delegate.
  task->SetDelegate(nullptr);
  task->Stop();
  tasks_.Remove(task);
  const std::wstring path = task->GetFilePath();
  // A restored task shares no entry: only the path's own task is forgotten.
  if (path_map_.Get(path) == task) path_map_.Erase(path);
  // The key is a bare address. Left behind, the entry could give its record id to a later task
  // allocated at the same place.
  record_ids_.Erase(task.get());
}

void CConvertTaskList::Clear() {
  // Comes first because a records answer would add tasks to the list being emptied.
  http_->Cancel();
  std::vector<ConvertTaskPtr> tasks;
  tasks_.ForEach([&](const ConvertTaskPtr& task) {
    tasks.push_back(task);
    return true;
  });
  // Stopped outside the array's lock: a stop may wait for the local library.
  for (const ConvertTaskPtr& task : tasks) {
    task->SetDelegate(nullptr);
    task->Stop();
  }
  tasks_.Clear();
  path_map_.Clear();
  record_ids_.Clear();
}

// The target place counts in the list after the task is taken out. With A B C D, moving 0 to 2
// gives B C A D; moving 0 to 9 is cut to the remaining count of 3 and gives B C D A.
void CConvertTaskList::MoveTask(long from, long to) {
  ConvertTaskPtr task = tasks_.GetAt(from);
  if (task == nullptr || from == to) return;
  tasks_.RemoveAt(from);
  // A place past the end appends, so the task never drops out of the list.
  const long count = static_cast<long>(tasks_.GetCount());
  tasks_.Insert(task, to < 0 ? 0 : (to > count ? count : to));
}

ConvertTaskPtr CConvertTaskList::FindTaskByPath(const std::wstring& file_path) const {
  return path_map_.Get(file_path);
}

// The id index yields only a bare pointer, so the array is searched for the shared_ptr that owns
// it. A task no longer in the array gives null, and the pointer is compared but not followed.
ConvertTaskPtr CConvertTaskList::FindTaskByRecordId(const std::string& record_id) const {
  const CKMConvertTask* found = nullptr;
  record_ids_.ForEach([&](const CKMConvertTask* const& task, const std::string& id) {
    if (id != record_id) return true;
    found = task;
    return false;
  });
  if (found == nullptr) return nullptr;
  ConvertTaskPtr task;
  tasks_.ForEach([&](const ConvertTaskPtr& candidate) {
    if (candidate.get() == found) task = candidate;
    return !task;
  });
  return task;
}

std::string CConvertTaskList::GetRecordId(const CKMConvertTask* task) const {
  return record_ids_.Get(task);
}

bool CConvertTaskList::SaveTasks() { return true; }

void CConvertTaskList::SetRestoreDoneCallback(std::function<void()> callback) {
  utils::AutoLock lock(callback_lock_);
  restore_done_ = std::move(callback);
}

void CConvertTaskList::RestoreOnlineRecords() {
  if (IsPdfToolCode(code_)) return;
  const CConvertSession::Member member = GetConvertSession().Get();
  if (member.memberId.empty()) return;
  ConvertRecordsQuery query;
  // One page is asked for, so at most 200 records are requested.
  query.pageNum = 1;
  query.pageSize = 200;
  query.memberId = member.memberId;
  query.filterName = "convertType";
  query.filterValue = GetRecordConvertType(code_);
  PostConvertRecordsQuery(*http_, query, [this](const HttpResult& result, const std::string& body) {
    ApplyRecords(result, body);
  });
}

void CConvertTaskList::ApplyRecords(const HttpResult& result, const std::string& body) {
  // On any other status the list stays as it is and the restore callback is not called.
  if (result.http_status != 200) return;
  {
    utils::AutoLock lock(lock_);
    std::vector<CConvertRecord> records;
    ParseConvertRecordValues(body, records);
    for (const CConvertRecord& record : records) {
      if (record.convertStatus == kRecordFinished || record.convertStatus == kRecordUnconvertible)
        continue;
      // Makes a repeated restore harmless: a record that already has a task gets no second one.
      if (record_ids_.ContainsValue(record.id)) continue;  // restored before
      ConvertTaskPtr task =
          CreateConvertTask(record.fileName, code_, static_cast<uint64_t>(record.fileSize));
      // Done before Add, so observers of the array meet a task that already follows its record.
      task->ResumeFromRecord(record);
      tasks_.Add(task);
      record_ids_.Set(task.get(), record.id);
    }
  }
  std::function<void()> done;
  {
    utils::AutoLock lock(callback_lock_);
    // Copied and then called with neither lock held, so the callback may use the list or set
    // another callback.
    done = restore_done_;
  }
  if (done) done();
}
