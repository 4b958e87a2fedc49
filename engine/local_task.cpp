/*
 * Runs the merge, decrypt, encrypt and split jobs in the local library and turns its events into
 * task progress and a single end. A start opens a new run before it sends the request, since the
 * end may be reported from then on. The request carries a loaned pointer, through which events
 * come back to OnConvertEvent; the first final code there leads to success or failure. Splitting
 * differs: it sends its pieces one by one from a loop thread, and the end of one piece triggers
 * the next.
 */
#include "engine/local_task.h"

#include <algorithm>
#include <cwchar>

#include "core/text_util.h"
#include "core/thread.h"
#include "engine/convert_task_delegate.h"
#include "engine/local_convert.h"
#include "engine/output_failure.h"
#include "localconvert/travinex.h"

namespace {

// The wait before the next split piece is sent.
constexpr DWORD kSplitPieceDelayMs = 50;

}  // namespace

// ---- CLocalTask ----

CLocalTask::CLocalTask(const std::wstring& file_path, ConvertTypeCode code, uint64_t file_size)
    : CKMConvertTask(file_path, code, file_size) {}

// Turns percent text into a fraction: "42.5" gives 0.425. Text that does not begin with a number
// leaves the progress as it was, and whatever follows the number is ignored.
void CLocalTask::ApplyProgressText(CKMConvertTask& task, const wchar_t* data) {
  if (data == nullptr) return;
  wchar_t* end = nullptr;
  const double percent = std::wcstod(data, &end);
  if (end == data) return;
  task.SetProgress(static_cast<float>(percent / 100.0));
}

void CLocalTask::OnConvertEvent(int32_t event, int32_t code, const wchar_t* data) {
  if (event == TRAVINEX_EVENT_P2W_PROGRESS) ApplyProgressText(*this, data);
  if (code == PDF_CONVERT_PENDING) return;
  if (!TakeEnd()) return;
  if (code == PDF_CONVERT_OK) {
    OnLocalSucceeded();
  } else {
    OnLocalFailed(code);
  }
}

// The lent pointer shares ownership with the task but points at its callback base, the same
// address GetUserPointer gives, so loans can be found by either. Without an owner the bare key is
// returned; no loan is filed under it, so its events are dropped.
void* CLocalTask::LendUserPointer(LibraryLoan loan) {
  const std::shared_ptr<CKMConvertTask> self = weak_from_this().lock();
  if (!self) return GetUserPointer();
  return LendToLibrary(std::shared_ptr<ILocallConvertCallback>(self, this), loan);
}

// The exchange returns the old flag, so of two threads reporting an end at once just one gets
// true.
bool CLocalTask::TakeEnd() { return !ended_.exchange(true); }

void CLocalTask::SendToolRequest(std::function<void()> send) {
  // Inside the library's event the previous request is still held and a request of this
  // task would be refused; from another thread the library queues it behind that event,
  // however long the event's handling takes.
  if (InLocalConvertEvent()) {
    // The request now runs after this call has returned, while the callers' lambdas hold a bare
    // `this`; hence WhileAlive.
    utils::RunAsync(WhileAlive(std::move(send)));
    return;
  }
  send();
}

void CLocalTask::OnLocalFailed(int32_t code) {
  if (FailForOutput(code, GetOutputPath())) return;
  Fail(CONVERT_ERROR_SERVER, kTextLocalFailed);
}

bool CLocalTask::FailForOutput(int32_t code, const std::wstring& output_path) {
  const std::optional<os::WriteFailure> failure = OutputFailureOfLibraryCode(code);
  if (!failure) return false;
  Fail(CONVERT_ERROR_OUTPUT, OutputFailureText(*failure, output_path));
  return true;
}

void CLocalTask::OnLocalSucceeded() { OnFinished(); }

// ---- The PDF tools ----

void CPDFCombin::Start(const std::wstring& output_path, const TaskOptions& options) {
  const auto* merge = std::get_if<PDFMergeOptions>(&options);
  SetOutputPath(output_path);
  BeginRun();
  const std::wstring list = merge ? merge->page_list : std::wstring();
  SendToolRequest([this, list, output_path] {
    Travinex_CombinFile(list.c_str(), output_path.c_str(), kUnusedValue,
                        LendUserPointer(LibraryLoan::kUntilEnd));
  });
}

void CPDFDecrypt::Start(const std::wstring& output_path, const TaskOptions& options) {
  const auto* decrypt = std::get_if<PDFDecryptOptions>(&options);
  password_ = decrypt ? decrypt->password : std::wstring();
  SetOutputPath(output_path);
  BeginRun();
  SendToolRequest([this, password = password_, output_path] {
    Travinex_DecryptFile(GetFilePath().c_str(), password.c_str(), output_path.c_str(), kUnusedValue,
                         LendUserPointer(LibraryLoan::kUntilEnd));
  });
}

void CPDFEncrypt::Start(const std::wstring& output_path, const TaskOptions& options) {
  const auto* encrypt = std::get_if<PDFEncryptOptions>(&options);
  // Options of another kind leave the task untouched: no run is opened and no request sent.
  if (encrypt == nullptr) return;
  new_password_ = WideToAnsi(encrypt->password);
  owner_password_.clear();
  SetOutputPath(output_path);
  _PDF_ENCRYPTED_DATA_INFO__ info{};
  // These pointers must outlive Start, because the request may go out later from another thread.
  // That is why the passwords sit in members and not in locals.
  info.user_password = new_password_.c_str();
  info.owner_password = owner_password_.c_str();
  info.print_permission = encrypt->forbid_print ? 2 : 0;
  info.modify_permission = encrypt->forbid_edit ? 4 : 0;
  BeginRun();
  // The library copies the passwords that `info` points at (members of this task).
  SendToolRequest([this, info, current = GetPassword(), output_path] {
    Travinex_Encrypt_PermissionFile(GetFilePath().c_str(), current.c_str(), info,
                                    output_path.c_str(), kUnusedValue,
                                    LendUserPointer(LibraryLoan::kUntilEnd));
  });
}

// ---- CPDFSplit ----

CPDFSplit::~CPDFSplit() { loop_.Stop(); }

size_t CPDFSplit::TargetCount() const {
  utils::AutoLock lock(targets_lock_);
  return targets_.size();
}

void CPDFSplit::Start(const std::wstring& /*output_path*/, const TaskOptions& options) {
  const auto* split = std::get_if<PDFSplitOptions>(&options);
  {
    utils::AutoLock lock(targets_lock_);
    targets_ = split ? split->targets : std::vector<PDFSplitTarget>();
  }
  // Both resets must come before Next, which returns at once if an earlier Stop or a used-up index
  // is still in place.
  next_index_ = 0;
  stopped_ = false;
  BeginRun();
  Next();
}

void CPDFSplit::Stop() {
  // Set first, so that a piece already waiting in the loop finds the flag and is not sent.
  stopped_ = true;
  CLocalTask::Stop();
}

// Posts the piece instead of sending it here, because this is also called from inside the
// library's end event, where a request of the same task would be refused.
void CPDFSplit::Next() {
  if (stopped_ || static_cast<size_t>(next_index_.load()) >= TargetCount()) return;
  if (!loop_.IsRunning()) loop_.StartLoop();
  loop_.PostTask(WhileAlive([this] { RunNextTarget(); }), kSplitPieceDelayMs);
}

void CPDFSplit::RunNextTarget() {
  if (stopped_) return;
  PDFSplitTarget target;
  {
    utils::AutoLock lock(targets_lock_);
    // The index moves on before the piece is sent, so it equals the number of pieces sent. The end
    // and failure handling both count on that.
    const int32_t index = next_index_.fetch_add(1);
    if (index >= 0 && static_cast<size_t>(index) < targets_.size())
      target = targets_[static_cast<size_t>(index)];
  }
  Travinex_SplitFile(target.page_list.c_str(), target.output_path.c_str(), kUnusedValue,
                     LendUserPointer(LibraryLoan::kUntilEnd));
}

// Each piece reports its own success, so the run's single end is taken only at the last: with 3
// targets, the successes seen at index 1 and 2 call Next, the one at 3 finishes. Other codes,
// pending ones included, go to the base class.
void CPDFSplit::OnConvertEvent(int32_t event, int32_t code, const wchar_t* data) {
  if (code != PDF_CONVERT_OK) {
    CLocalTask::OnConvertEvent(event, code, data);
    return;
  }
  // One piece is done: the task ends after the last one.
  if (static_cast<size_t>(next_index_.load()) >= TargetCount()) {
    if (TakeEnd()) OnLocalSucceeded();
  } else {
    Next();
  }
}

void CPDFSplit::OnLocalFailed(int32_t code) {
  // Pieces go one at a time: the one that failed is the last one sent, those before it are
  // complete and stay. The user is told how many there are.
  std::wstring failed_piece;
  size_t written = 0;
  size_t total = 0;
  {
    utils::AutoLock lock(targets_lock_);
    total = targets_.size();
    // Clamped to 0..total so that sent - 1 is a valid index. With 5 targets and an index of 3, the
    // failed piece is targets_[2] and 2 were written.
    const size_t sent = std::min(static_cast<size_t>(std::max(next_index_.load(), 0)), total);
    if (sent > 0) {
      failed_piece = targets_[sent - 1].output_path;
      written = sent - 1;
    }
  }
  const std::optional<os::WriteFailure> failure = OutputFailureOfLibraryCode(code);
  std::wstring text = failure ? OutputFailureText(*failure, failed_piece) : kTextLocalFailed;
  if (written > 0) text += SplitPiecesWrittenText(written, total);
  Fail(failure ? CONVERT_ERROR_OUTPUT : CONVERT_ERROR_SERVER, text);
}

// The running and failed states are settled before the delegate hears of the end. The paths are
// copied under the lock and handed over after its release, so the delegate's work does not hold
// it.
void CPDFSplit::OnFinished() {
  SetRunning(false);
  SetFailed(false);
  CKMConvertTaskDelegate* delegate = GetDelegate();
  if (delegate == nullptr) return;
  auto outputs = std::make_shared<std::vector<std::wstring>>();
  {
    utils::AutoLock lock(targets_lock_);
    for (const PDFSplitTarget& target : targets_) outputs->push_back(target.output_path);
  }
  delegate->OnTaskOutputs(this, outputs);
}
