#include "localconvert/local_convert_action.h"

#include <sstream>
#include <utility>

#include "core/file_util.h"
#include "localconvert/pdf2word_work.h"
#include "localconvert/pdf_convert_factory.h"

std::wstring PercentText(int current, int total) {
  std::wostringstream text;
  text << static_cast<double>(current) / static_cast<double>(total) * 100.0;
  return text.str();
}

LocalConvertAction::LocalConvertAction(travinex::EventSink sink,
                                       std::unique_ptr<CPdfConvertFactory> factory)
    : factory_(std::move(factory)), sink_(sink) {
  factory_->SetReportTarget(this);
  factory_->StartThreads();
}

LocalConvertAction::~LocalConvertAction() {
  {
    // Under the event lock, so no report of a work is on its way to the host meanwhile and
    // none follows: every work is removed before the lock is released.
    utils::AutoLock events(travinex::EventLock());
    factory_->DestroyAll();
    factory_->ClearReportTarget(this);
    {
      utils::AutoLock lock(list_lock_);
      tasks_.clear();
    }
    sink_ = nullptr;
  }
  // Outside the event lock: a removed work's runner passes through it on its way out.
  factory_->Stop();
}

bool LocalConvertAction::AddConvertTask(const std::wstring& source, const std::wstring& password,
                                        const std::wstring& target, LOCAL_CONVERT_TYPE kind,
                                        int first_page, int last_page, void* user) {
  // A missing source, or one that is no regular file, still gets a job: its run fails on
  // the library's runner thread and the host hears of it in an end event.
  if (Find(user)) return false;
  CPdfConvertFactory& factory = *factory_;
  const int job_id = factory.CreateJob(source, kind);
  if (job_id != -1) {
    factory.SetPassword(job_id, password);
    factory.ApplyPageRange(job_id, first_page, last_page);
  }
  utils::AutoLock lock(list_lock_);
  tasks_.push_back({source, target, kind, password, user, job_id});
  return true;
}

void LocalConvertAction::ReportAndStart(void* user) {
  // The whole pass runs under the event lock, so its reports reach the host together, in
  // job order, and no removal or end report of another thread falls in between.
  utils::AutoLock events(travinex::EventLock());
  const std::optional<ConvertTaskInfo> task = Find(user);
  if (!task) return;
  CPdfConvertFactory& factory = *factory_;
  factory.SetActiveKindForAll(task->kind, task->job_id);
  if (task->job_id == -1) {
    // Another job holds this source: the host hears of the failure instead of nothing.
    Send(TRAVINEX_EVENT_P2W_END, PDF_CONVERT_P2W_FAILED,
         reinterpret_cast<void*>(static_cast<intptr_t>(kWorkFailed)), user);
    return;
  }
  factory.Start(task->job_id, task->target);
}

bool LocalConvertAction::SetStatus(STATUS_P2W_TYPE status, void* user) {
  const std::optional<ConvertTaskInfo> task = Find(user);
  if (!task) return false;
  CPdfConvertFactory& factory = *factory_;
  switch (status) {
    case STATUS_P2W_REMOVE: {
      // Under the event lock: once this returns, no event names the user pointer again.
      utils::AutoLock events(travinex::EventLock());
      if (task->job_id != -1) factory.Remove(task->job_id);
      utils::AutoLock lock(list_lock_);
      for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        if (it->user == user) {
          tasks_.erase(it);
          break;
        }
      }
      break;
    }
    case STATUS_P2W_START:
      factory.Start(task->job_id, task->target);
      break;
    case STATUS_P2W_PAUSE:
      factory.Pause(task->job_id);
      break;
    default:
      break;
  }
  return true;
}

std::optional<ConvertTaskInfo> LocalConvertAction::Find(void* user) {
  utils::AutoLock lock(list_lock_);
  for (const ConvertTaskInfo& task : tasks_) {
    if (task.user == user) return task;
  }
  return std::nullopt;
}

void* LocalConvertAction::UserOf(int job_id) {
  utils::AutoLock lock(list_lock_);
  for (const ConvertTaskInfo& task : tasks_) {
    if (task.job_id == job_id) return task.user;
  }
  return nullptr;
}

void LocalConvertAction::Send(std::int32_t event, PDFConvertErrorCode code, void* data,
                              void* user) {
  travinex::SendEvent(sink_.load(), event, code, data, user);
}

void LocalConvertAction::OnWorkInfo(int job_id, P2WWorkState /*state*/, int /*first_page*/,
                                    int /*last_page*/, int /*total_pages*/,
                                    LOCAL_CONVERT_TYPE /*kind*/) {
  utils::AutoLock events(travinex::EventLock());
  if (void* user = UserOf(job_id)) {
    Send(TRAVINEX_EVENT_P2W_REPORT, PDF_CONVERT_PENDING, travinex::EmptyText(), user);
  }
}

void LocalConvertAction::OnWorkProgress(int job_id, int current, int total,
                                        LOCAL_CONVERT_TYPE /*kind*/) {
  if (current <= 0 || total <= 0) return;
  utils::AutoLock events(travinex::EventLock());
  if (void* user = UserOf(job_id)) {
    std::wstring text = PercentText(current, total);
    Send(TRAVINEX_EVENT_P2W_PROGRESS, PDF_CONVERT_PENDING, text.data(), user);
  }
}

namespace {

PDFConvertErrorCode P2WEndCode(P2WWorkState state, int result) {
  if (state == kWorkDone) return PDF_CONVERT_OK;
  // An output that could not be written is no fault of the document: the host is told why.
  switch (static_cast<HRESULT>(result)) {
    case pdf2word::P2W_E_WRITE:
      return PDF_CONVERT_WRITE_FAILED;
    case pdf2word::P2W_E_DISK_FULL:
      return PDF_CONVERT_DISK_FULL;
    case pdf2word::P2W_E_TARGET_NAME:
      return PDF_CONVERT_TARGET_NAME;
    default:
      return PDF_CONVERT_P2W_FAILED;
  }
}

}  // namespace

void LocalConvertAction::OnWorkState(int job_id, P2WWorkState state, int code,
                                     LOCAL_CONVERT_TYPE /*kind*/) {
  if (state != kWorkDone && state != kWorkFailed) return;
  utils::AutoLock events(travinex::EventLock());
  if (void* user = UserOf(job_id)) {
    Send(TRAVINEX_EVENT_P2W_END, P2WEndCode(state, code),
         reinterpret_cast<void*>(static_cast<intptr_t>(state)), user);
  }
}
