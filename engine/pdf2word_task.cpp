#include "engine/pdf2word_task.h"

#include <cwctype>
#include <map>
#include <memory>
#include <mutex>

#include "core/file_util.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "core/thread.h"
#include "engine/convert_http_api.h"
#include "engine/local_convert.h"
#include "localconvert/travinex.h"

namespace {

constexpr const wchar_t* kTextHelperHung = L"解除PDF密码超时,转换失败,请重试!";

// Every PDF-to-Word request of the program passes here. While one is being added, the
// library's report pass runs on the adding thread and no other add can interleave, so a
// task can tell the reports of its own add from those of others.
std::mutex& AddLock() {
  static std::mutex lock;
  return lock;
}

// The task whose ended job the library still holds, by source: the library takes one job per
// source, so another task of that source has this one let go before its own add.
class EndedJobs {
 public:
  void Note(const std::wstring& source, CPDF2Word* task, std::weak_ptr<CKMConvertTask> weak) {
    std::lock_guard lock(mutex_);
    holders_[source] = {task, std::move(weak)};
  }
  void Forget(const std::wstring& source, const CPDF2Word* task) {
    std::lock_guard lock(mutex_);
    auto it = holders_.find(source);
    if (it != holders_.end() && it->second.task == task) holders_.erase(it);
  }
  // The holder of the source other than `asking`, kept alive for the caller.
  std::shared_ptr<CPDF2Word> OtherHolder(const std::wstring& source, const CPDF2Word* asking) {
    std::lock_guard lock(mutex_);
    auto it = holders_.find(source);
    if (it == holders_.end() || it->second.task == asking) return nullptr;
    const std::shared_ptr<CKMConvertTask> holder = it->second.weak.lock();
    if (!holder) holders_.erase(it);
    return std::static_pointer_cast<CPDF2Word>(holder);
  }

 private:
  struct Holder {
    CPDF2Word* task = nullptr;
    std::weak_ptr<CKMConvertTask> weak;
  };
  std::mutex mutex_;
  std::map<std::wstring, Holder> holders_;
};

EndedJobs& Ended() {
  static auto* jobs = new EndedJobs();
  return *jobs;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

}  // namespace

CPDF2Word::CPDF2Word(const std::wstring& file_path, ConvertTypeCode code, uint64_t file_size)
    : CLocalTask(file_path, code, file_size) {}

void CPDF2Word::OnStepFailed(CONVERT_ERROR code, const std::wstring& text) {
  DropTempCopy();
  Fail(code, text);
}

CPDF2Word::~CPDF2Word() { DropTempCopy(); }

LOCAL_CONVERT_TYPE CPDF2Word::KindOfOutput(const std::wstring& output_path) {
  const std::wstring extension = Lower(GetFileExtension(output_path));
  if (extension == L"docx") return LOCAL_CONVERT_DOCX;
  if (extension == L"rtf") return LOCAL_CONVERT_RTF;
  return LOCAL_CONVERT_DOC;
}

void CPDF2Word::Start(const std::wstring& output_path, const TaskOptions& options) {
  if (IsRunning()) return;
  const auto* given = std::get_if<PDF2WordOptions>(&options);
  const PDF2WordOptions run_options = given ? *given : PDF2WordOptions{};
  uint32_t run = 0;
  {
    utils::AutoLock lock(job_lock_);
    SetRunning(true);
    SetFailed(false);
    SetOutputPath(output_path);
    run = ++run_;
    BeginRun();
    add_phase_ = kBeforeAdd;
  }
  // Kept for a later online fall-back.
  GetApi()->SetPageRange(run_options.start_page, run_options.end_page);
  GetApi()->SetPages(run_options.pages);
  const std::wstring extension = GetFileExtension(output_path);
  GetApi()->SetSuffix(extension.empty() ? std::string() : WideToAnsi(L"." + extension));
  const LOCAL_CONVERT_TYPE kind = KindOfOutput(output_path);
  utils::RunAsync(WhileAlive([this, run_options, output_path, kind, run] {
    RunLocalJob(run_options, output_path, kind, run);
  }));
}

void CPDF2Word::RunLocalJob(const PDF2WordOptions& options, const std::wstring& output_path,
                            LOCAL_CONVERT_TYPE kind, uint32_t run) {
  const std::wstring path = GetFilePath();
  // Another task's ended job of this source would make the library refuse our add.
  if (const std::shared_ptr<CPDF2Word> holder = Ended().OtherHolder(path, this)) {
    utils::AutoLock lock(holder->job_lock_);
    holder->ReleaseEndedJob();
  }
  bool convertible = true;
  if (GetFileSize() <= kAskConvertibleLimit) {
    convertible = false;
    Travinex_PDFConvertible(path.c_str(), options.password.c_str(), &convertible);
  }
  {
    utils::AutoLock lock(job_lock_);
    if (!IsCurrentRun(run)) return;
    {
      utils::AutoLock state(state_lock_);
      run_password_ = options.password;
    }
    local_ = convertible;
    if (convertible) {
      ReleaseEndedJob();
      std::lock_guard adding(AddLock());
      adding_thread_ = std::this_thread::get_id();
      reported_in_add_ = false;
      add_phase_ = kAdding;
      Travinex_AddConvertPDFToWord(path.c_str(), options.password.c_str(), output_path.c_str(),
                                   kind, options.pages, options.start_page, options.end_page,
                                   kUnusedValue, LendUserPointer(LibraryLoan::kUntilRemoved));
      add_phase_ = kAfterAdd;
      // The library reports every job it holds during an add, ours among them: no report of
      // ours means it made none (another live task's job holds the source).
      if (reported_in_add_) return;
      DropJoblessRequest();
    }
  }
  if (!convertible) {
    RunOnlineFallback(run, options.password);
  } else if (IsCurrentRun(run)) {
    // A local job that cannot be had is no reason to upload the document and pay for it.
    Fail(CONVERT_ERROR_SERVER, kTextSourceBusy);
  }
}

void CPDF2Word::DropJoblessRequest() {
  local_ = false;
  const std::shared_ptr<CKMConvertTask> keep = weak_from_this().lock();
  Travinex_SetStatusPDFToWord(STATUS_P2W_REMOVE, GetUserPointer());
  EndLibraryLoans(GetUserPointer());
}

void CPDF2Word::OnConvertEvent(int32_t event, int32_t code, const wchar_t* data) {
  // Once online, the library's repeated reports no longer concern this task.
  if (!local_) return;
  const int phase = add_phase_;
  const bool own_add = phase == kAdding && adding_thread_.load() == std::this_thread::get_id();
  if (own_add && event == TRAVINEX_EVENT_P2W_REPORT) reported_in_add_ = true;
  if (code != PDF_CONVERT_PENDING) {
    // An end report of an earlier run, repeated by another task's add.
    if (phase == kBeforeAdd) return;
    // An ended job is removed before the add, so our own add reports no old end of ours;
    // a failed one still held is queued again and its old failure is no news. A failure
    // without a report of our job means the library made none for this task (another job
    // holds the source): RunLocalJob ends the task once the add has returned.
    if (own_add && code != PDF_CONVERT_OK) return;
    job_ended_ = true;
    Ended().Note(GetFilePath(), this, weak_from_this());
  }
  CLocalTask::OnConvertEvent(event, code, data);
}

void CPDF2Word::ReleaseEndedJob() {
  if (!job_ended_.exchange(false)) return;
  Ended().Forget(GetFilePath(), this);
  // Ending the library's loan may let the last owner go while this call runs.
  const std::shared_ptr<CKMConvertTask> keep = weak_from_this().lock();
  Travinex_SetStatusPDFToWord(STATUS_P2W_REMOVE, GetUserPointer());
  EndLibraryLoans(GetUserPointer());
}

void CPDF2Word::OnLocalFailed(int32_t code) {
  // The document converted, or would have: only its output could not be written, and the
  // online road would fail there too, after an upload and a paid order.
  if (FailForOutput(code, GetOutputPath())) return;
  local_ = false;
  const uint32_t run = run_;
  std::wstring password;
  {
    utils::AutoLock state(state_lock_);
    password = run_password_;
  }
  utils::RunAsync(WhileAlive([this, run, password] { RunOnlineFallback(run, password); }));
}

void CPDF2Word::RunOnlineFallback(uint32_t run, const std::wstring& password) {
  if (!IsCurrentRun(run)) return;
  std::wstring helper_password = GetPassword();
  if (helper_password.empty()) helper_password = password;
  PdfHelperOutcome outcome = PdfHelperOutcome::kNotStarted;
  const std::wstring copy = DecryptToTempCopy(*this, helper_password, &outcome);
  if (!IsCurrentRun(run)) {
    DeleteTempCopy(copy);
    return;
  }
  if (outcome == PdfHelperOutcome::kTimedOut) {
    DeleteTempCopy(copy);
    Fail(CONVERT_ERROR_SERVER, kTextHelperHung);
    return;
  }
  if (!copy.empty() && FileExists(copy)) {
    KeepTempCopy(copy);
    GetApi()->SetFilePath(copy);
  } else {
    DeleteTempCopy(copy);
    GetApi()->SetFilePath(GetFilePath());
  }
  StartOnline();
}

bool CPDF2Word::Pause() {
  {
    utils::AutoLock lock(job_lock_);
    ++run_;
    SetRunning(false);
    if (local_) {
      Travinex_SetStatusPDFToWord(STATUS_P2W_PAUSE, GetUserPointer());
    } else {
      GetApi()->Halt();
    }
  }
  DropTempCopy();
  return true;
}

void CPDF2Word::Stop() {
  // Ending the library's loan may let the last owner go: the task ends when Stop returns.
  const std::shared_ptr<CKMConvertTask> keep = weak_from_this().lock();
  {
    utils::AutoLock lock(job_lock_);
    ++run_;
    SetRunning(false);
    // A local failure that went online leaves its ended job with the library: it goes too.
    const bool held = job_ended_.exchange(false);
    if (local_ || held) {
      Ended().Forget(GetFilePath(), this);
      Travinex_SetStatusPDFToWord(STATUS_P2W_REMOVE, GetUserPointer());
      EndLibraryLoans(GetUserPointer());
    }
    if (!local_) GetApi()->Halt();
  }
  DropTempCopy();
}

void CPDF2Word::Upload(NextStep next) {
  // Once uploaded, the unprotected copy has done its work.
  CKMConvertTask::Upload([this, next = std::move(next)] {
    DropTempCopy();
    next();
  });
}

void CPDF2Word::OnFinished() {
  DropTempCopy();
  CLocalTask::OnFinished();
}

void CPDF2Word::KeepTempCopy(const std::wstring& copy) {
  std::wstring old;
  {
    utils::AutoLock state(state_lock_);
    old = temp_copy_;
    temp_copy_ = copy;
  }
  if (old != copy) DeleteTempCopy(old);
}

void CPDF2Word::DropTempCopy() {
  std::wstring copy;
  {
    utils::AutoLock state(state_lock_);
    copy.swap(temp_copy_);
  }
  DeleteTempCopy(copy);
}
