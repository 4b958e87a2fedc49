#include "localconvert/pdf2word_work.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/file_util.h"
#include "localconvert/pdf2word_loader.h"
#include "localconvert/travinex_events.h"
#include "platform/folders.h"
#include "platform/text_codec.h"
#include "platform/tick.h"

namespace {

namespace fs = std::filesystem;

constexpr HRESULT kComponentMissing = static_cast<HRESULT>(0x80040154u);  // class not registered

bool IsProtectionResult(HRESULT result) {
  return result == pdf2word::P2W_E_PASSWORD || result == pdf2word::P2W_E_COPY_FORBIDDEN;
}

// The text of `source` after its last separator, "\" and "/" alike.
std::wstring SourceName(const std::wstring& source) {
  const size_t slash = source.find_last_of(L"\\/");
  return slash == std::wstring::npos ? source : source.substr(slash + 1);
}

// The private folder of one protection retry: "KelmPdfToWord/<unique>" under the temporary
// folder, mode 0700, with the copy in it and the unprotected copy in its "tmp" folder. Two
// works whose sources share a name never meet here, no other user can read the unprotected
// copy, and everything goes when the run ends.
class RetryFolder {
 public:
  RetryFolder() = default;
  RetryFolder(const RetryFolder&) = delete;
  RetryFolder& operator=(const RetryFolder&) = delete;
  ~RetryFolder() {
    if (folder_.empty()) return;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Makes the folder; the copy and unprotected paths for `source`'s name; false on failure.
  bool Make(const std::wstring& source) {
    const std::string temp = os::WideToUtf8(os::TempDir());
    if (temp.empty()) return false;  // no private folder for the unprotected copy
    const fs::path base = fs::path(temp) / "KelmPdfToWord";
    std::error_code error;
    fs::create_directories(base, error);
    std::string pattern = (base / "run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return false;  // mode 0700
    folder_ = pattern;
    if (mkdir((folder_ / "tmp").c_str(), 0700) != 0) return false;
    const std::string name = os::WideToUtf8(SourceName(source));
    if (name.empty() || name == "." || name == "..") return false;
    copy_ = folder_ / name;
    unprotected_ = folder_ / "tmp" / name;
    return true;
  }
  const fs::path& copy() const { return copy_; }
  const fs::path& unprotected() const { return unprotected_; }

 private:
  fs::path folder_;
  fs::path copy_;
  fs::path unprotected_;
};

// Asks the host, outside every library lock, for an unprotected copy of `source`; the
// unprotected path when the host wrote one, else empty.
std::wstring RemoveProtection(const std::wstring& source, const std::wstring& password,
                              RetryFolder& folder) {
  if (!folder.Make(source)) return {};
  std::error_code error;
  fs::copy_file(os::WideToUtf8(source), folder.copy(), fs::copy_options::overwrite_existing, error);
  if (error) return {};
  const std::wstring copy = os::Utf8ToWide(folder.copy().string());
  const std::wstring unprotected = os::Utf8ToWide(folder.unprotected().string());
  if (TravinexRemovePasswordCallback remove = travinex::RemovePasswordCallback()) {
    remove(copy.c_str(), password.c_str(), unprotected.c_str());
  }
  fs::remove(folder.copy(), error);
  return fs::exists(folder.unprotected(), error) ? unprotected : std::wstring();
}

}  // namespace

bool CPdf2WordEvent::Connect(std::unique_ptr<pdf2word::IPdf2WordConverter> component) {
  Disconnect();
  if (!component) return false;
  component_ = std::move(component);
  component_->Advise(this);
  return true;
}

void CPdf2WordEvent::Disconnect() {
  if (!component_) return;
  component_->Advise(nullptr);
  component_.reset();
}

CPdf2WordWork::CPdf2WordWork(int job_id, LOCAL_CONVERT_TYPE kind, std::wstring source,
                             int total_pages, IWorkReporter* owner, ITimeoutHandler* timeouts)
    : job_id_(job_id),
      kind_(kind),
      owner_(owner),
      timeouts_(timeouts),
      source_(std::move(source)),
      total_pages_(total_pages) {}

P2WWorkState CPdf2WordWork::state() const {
  utils::AutoLock lock(state_lock_);
  return state_;
}

bool CPdf2WordWork::ChangeState(P2WWorkState state) {
  utils::AutoLock lock(state_lock_);
  const bool changed = state != state_ && state_ != kWorkRemoved;
  if (changed) state_ = state;
  return changed;
}

void CPdf2WordWork::SetState(P2WWorkState state) {
  int code = 0;
  bool changed = false;
  {
    utils::AutoLock lock(state_lock_);
    changed = ChangeState(state);
    code = last_result_;
    last_result_ = 0;
  }
  if (changed) ReportState(state, code);
}

void CPdf2WordWork::ReportState(P2WWorkState state, int code) {
  // The owner passes on nothing but the two end states; other changes need no event lock.
  if (state != kWorkDone && state != kWorkFailed) return;
  TellOwner([&](IWorkReporter& owner) { owner.OnWorkState(job_id_, state, code, kind_); });
}

template <typename Tell>
void CPdf2WordWork::TellOwner(Tell tell) {
  // Under the event lock a removal cannot slip in between the check and the report, so a
  // removed work, whose host object may be gone, never reaches the host again.
  utils::AutoLock events(travinex::EventLock());
  if (owner_ == nullptr || state() == kWorkRemoved) return;
  tell(*owner_);
}

void CPdf2WordWork::StopRequest() {
  ChangeState(kWorkStopRequested);
  Resume();
}

void CPdf2WordWork::Resume() {
  {
    utils::AutoLock lock(state_lock_);
    if (state_ == kWorkPaused || state_ == kWorkResumeRequested) ChangeState(kWorkConverting);
  }
  pause_event_.Set();
}

void CPdf2WordWork::PauseWork() {
  utils::AutoLock lock(state_lock_);
  if (state_ == kWorkConverting || state_ == kWorkResumeRequested) {
    pause_event_.Reset();
    ChangeState(kWorkPaused);
  } else if (state_ == kWorkQueued) {
    ChangeState(kWorkIdle);
  }
}

bool CPdf2WordWork::SetPageRange(int first, int last) {
  {
    utils::AutoLock lock(state_lock_);
    if (last < first) return false;
    if (first == first_page_ && last == last_page_) return true;
    first_page_ = first;
    last_page_ = last;
    current_page_ = 0;
    if (state_ != kWorkIdle) ChangeState(kWorkIdle);
  }
  Report();
  return true;
}

void CPdf2WordWork::SetTarget(const std::wstring& target) {
  utils::AutoLock lock(state_lock_);
  if (target_.empty()) target_ = target;
}

void CPdf2WordWork::SetPassword(const std::wstring& password) {
  utils::AutoLock lock(state_lock_);
  password_ = password;
}

CPdf2WordWork::Snapshot CPdf2WordWork::TakeSnapshot() const {
  utils::AutoLock lock(state_lock_);
  return {state_, current_page_, total_pages_, first_page_, last_page_};
}

void CPdf2WordWork::Report() {
  TellOwner([&](IWorkReporter& owner) {
    const Snapshot now = TakeSnapshot();
    owner.OnWorkInfo(job_id_, now.state, now.first, now.last, now.total, kind_);
    owner.OnWorkProgress(job_id_, now.current - now.first, now.last - now.first + 1, kind_);
    owner.OnWorkState(job_id_, now.state, 0, kind_);
  });
}

HRESULT CPdf2WordWork::Run() {
  std::lock_guard run(run_lock_);
  std::wstring source;
  std::wstring target;
  std::wstring password;
  int first = 1;
  int last = 3;
  {
    utils::AutoLock lock(state_lock_);
    source = source_;
    target = target_;
    password = password_;
    first = first_page_;
    last = last_page_;
  }
  const HRESULT result = Convert(source, target, password, first, last);
  if (result < 0) {
    {
      // The failure reported is that of the last conversion, whatever the component said.
      utils::AutoLock lock(state_lock_);
      last_result_ = static_cast<int>(result);
    }
    SetState(kWorkFailed);
    return result;
  }
  bool done = false;
  int code = 0;
  {
    utils::AutoLock lock(state_lock_);
    if (state_ != kWorkDone && state_ != kWorkRemoved) done = ChangeState(kWorkDone);
    code = last_result_;
    last_result_ = 0;
  }
  if (done) ReportState(kWorkDone, code);
  return result;
}

HRESULT CPdf2WordWork::Convert(const std::wstring& source, const std::wstring& target,
                               const std::wstring& password, int first, int last) {
  // Missing, or a FIFO, folder or device, which the component's open would wait on.
  if (!IsRegularFile(source)) return pdf2word::P2W_E_DAMAGED;
  if (!Connect(travinex::CreatePdf2WordComponent(pdf2word::kProgId))) return kComponentMissing;
  const std::wstring password_argument =
      password.empty() ? std::wstring(pdf2word::kMissingPassword) : password;
  RetryFolder retry_folder;  // removes both temporary copies however the run ends
  std::wstring current = source;
  bool retried = false;
  HRESULT result = pdf2word::P2W_E_UNEXPECTED;
  for (;;) {
    result = component()->Convert(current, target, password_argument, first, last);
    if (!IsProtectionResult(result) || retried) break;
    retried = true;
    const std::wstring unprotected = RemoveProtection(current, password, retry_folder);
    if (unprotected.empty()) break;
    current = unprotected;
  }
  Disconnect();
  return result;
}

int CPdf2WordWork::OnProgressEvent(long current, long total, const std::wstring& /*text*/) {
  {
    utils::AutoLock lock(event_lock_);
    last_progress_tick_ = os::GetTickCount();
    if (timeouts_ != nullptr) timeouts_->Watch(job_id_);
  }
  auto cancelled = [this] {
    const int now = state();
    return now == kWorkStopRequested || now == kWorkRemoved;
  };
  if (cancelled()) return -1;
  pause_event_.Wait(INFINITE);
  if (cancelled()) return -1;
  {
    utils::AutoLock lock(state_lock_);
    current_page_ = static_cast<int>(current);
    total_pages_ = static_cast<int>(total);
    // A range to the document's end ends where the conversion found the last page.
    if (last_page_ == kToLastPage && total > 0) last_page_ = first_page_ + total_pages_ - 1;
  }
  TellOwner([&](IWorkReporter& owner) {
    owner.OnWorkProgress(job_id_, static_cast<int>(current), static_cast<int>(total), kind_);
  });
  return 0;
}

void CPdf2WordWork::OnFinishedEvent(long result) {
  {
    utils::AutoLock lock(event_lock_);
    if (timeouts_ != nullptr) timeouts_->Unwatch(job_id_);
  }
  utils::AutoLock lock(state_lock_);
  last_result_ = static_cast<int>(result);
}
