/*
 * Carries one input file through upload, pay order, convert and download, and probes PDF sources
 * in the background. Each online step hands the next one to the API object as its success
 * function, and failures come back through OnStepFailed to Fail, which picks the delegate call.
 * Work passed to the API object is wrapped by WhileAlive, so it is dropped once the task is gone.
 * The probe works on its own shared state instead. The running flag is checked between the steps
 * of the chain, so clearing it ends the chain at the next step.
 */
#include "engine/convert_task.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/file_util.h"
#include "core/path_util.h"
#include "core/thread.h"
#include "core/xml_document.h"
#include "engine/convert_http_api.h"
#include "engine/convert_task_delegate.h"

namespace {

// PDFs are probed a few at a time on short-lived workers: a drop of a thousand files must not
// start a thousand threads. The state is shared with the workers, so it outlives them.
class ProbeRunner {
 public:
  static constexpr int kMaxWorkers = 2;

  static void Post(std::function<void()> probe) {
    static const std::shared_ptr<State> state = std::make_shared<State>();
    {
      const std::lock_guard<std::mutex> hold(state->lock);
      state->queue.push_back(std::move(probe));
      // The push and the worker count change under one lock, so a queued probe has either a live
      // worker that will still look at the queue or a new one. Five quick posts start two workers;
      // the other three only wait in the queue.
      if (state->workers >= kMaxWorkers) return;
      ++state->workers;
    }
    // The init-capture makes a real copy of the pointer: a static variable cannot be captured by
    // its plain name, and the worker needs its own share.
    utils::RunAsync([state = state] { Drain(*state); });
  }

 private:
  struct State {
    std::mutex lock;
    std::deque<std::function<void()>> queue;
    int workers = 0;
  };

  static void Drain(State& state) {
    for (;;) {
      std::function<void()> probe;
      {
        const std::lock_guard<std::mutex> hold(state.lock);
        if (state.queue.empty()) {
          // The worker signs off under the same lock that found the queue empty. Were the lock
          // released in between, a probe posted then could count this worker as live and never be
          // run.
          --state.workers;
          return;
        }
        probe = std::move(state.queue.front());
        state.queue.pop_front();
      }
      // Runs without the lock, so a slow PDF holds up neither Post nor the other worker.
      probe();
    }
  }
};

// Process-wide; starts at 1 and each task takes the incremented value, so the first is 2.
int32_t NextTaskId() {
  static std::atomic<int32_t> counter{1};
  return ++counter;
}

std::atomic<size_t>& LiveTasks() {
  static std::atomic<size_t> count{0};
  return count;
}

}  // namespace

// Members are initialised in declaration order, which puts file_path_ and file_size_ before api_.
// The API object therefore receives the size already read from the file when the caller passed 0.
CKMConvertTask::CKMConvertTask(const std::wstring& file_path, ConvertTypeCode code,
                               uint64_t file_size)
    : id_(NextTaskId()),
      code_(code),
      file_path_(file_path),
      file_size_(file_size != 0 ? file_size : GetFileSize64(file_path)),
      probe_(std::make_shared<ProbeState>()),
      api_(CConvertHttpAPI::Create(code, file_path, file_size_)) {
  ++LiveTasks();
  if (IsPdfSource() && FileExists(file_path_)) StartProbe();
}

CKMConvertTask::~CKMConvertTask() {
  // The API object may still finish a request on its worker; it finds the task gone.
  api_->SetCallback(nullptr);
  api_->Cancel();
  --LiveTasks();
}

size_t CKMConvertTask::GetLiveCount() { return LiveTasks().load(); }

// OnStepFailed is virtual, so a derived task can answer a failed step in its own way, while the
// steps here all pass on the same function.
CKMConvertTask::FailureFunction CKMConvertTask::Failure() {
  return WhileAlive(
      [this](CONVERT_ERROR code, const std::wstring& text) { OnStepFailed(code, text); });
}

void CKMConvertTask::ArmPollCallback() {
  api_->SetCallback(WhileAlive([this](bool ready) { OnPollResult(ready); }));
}

// ---- Virtual operations ----

void CKMConvertTask::Start(const std::wstring& /*output_path*/, const TaskOptions& /*options*/) {}

bool CKMConvertTask::Pause() { return false; }

void CKMConvertTask::Stop() { api_->Cancel(); }

bool CKMConvertTask::IsOnline() const { return true; }

XmlElement CKMConvertTask::Save(XmlDocument& document) {
  XmlElement item = document.CreateElement(L"Item");
  item.SetAttribute(L"password", GetPassword());
  return item;
}

void CKMConvertTask::Load(const XmlElement& element) {
  SetPassword(element.GetAttributeStringOr(L"password", L""));
}

void CKMConvertTask::Upload(NextStep next) {
  api_->Upload(WhileAlive([this](int64_t total, int64_t done) {
                 // Upload fills the first half of the progress: 50 of 200 bytes give 0.125. An
                 // unknown total of 0 is skipped, which also avoids dividing by zero.
                 if (total > 0)
                   SetProgress(static_cast<float>(static_cast<double>(done) / total * 0.5));
               }),
               WhileAlive(std::move(next)), Failure());
}

void CKMConvertTask::PayOrder(NextStep next) {
  // The argument is 0 for an online task and 1 for a class that overrides IsOnline to return
  // false.
  api_->QueryPayOrder(IsOnline() ? 0 : 1, WhileAlive(std::move(next)), Failure());
}

void CKMConvertTask::Convert(NextStep next) {
  api_->Convert(WhileAlive(std::move(next)), Failure());
}

void CKMConvertTask::Download() {
  std::wstring output = GetOutputPath();
  if (output.empty()) {
    // A removed task has no delegate and so nowhere to put the result: it fetches nothing.
    CKMConvertTaskDelegate* delegate = GetDelegate();
    if (!delegate) return;
    output = delegate->GetOutputFolder(this);
    if (output.empty()) return;
    AppendBackslash(output);
    // Until the download ends, the output path is only the folder with its trailing backslash; the
    // success function below replaces it with the path of the written file.
    SetOutputPath(output);
  }
  api_->Download(output, WhileAlive([this](int64_t total, int64_t done) {
                   ReportDownloadProgress(total, done);
                 }),
                 WhileAlive([this] {
                   const std::wstring written = api_->GetDownloadedPath();
                   if (written.empty()) {
                     // The server answered with a message instead of a file: nothing was converted.
                     Fail(CONVERT_ERROR_BAD_RESPONSE, kTextNetworkError);
                     return;
                   }
                   SetOutputPath(written);
                   SetProgress(1.0f);
                   OnFinished();
                 }),
                 Failure());
}

// Both flags are settled before the delegate hears of the output, so a screen that asks the task
// from inside the call sees it as ended.
void CKMConvertTask::OnFinished() {
  running_ = false;
  failed_ = false;
  if (CKMConvertTaskDelegate* delegate = GetDelegate())
    delegate->OnTaskOutput(this, GetOutputPath());
}

// ---- Fields ----

std::wstring CKMConvertTask::GetFileName() const { return ::GetFileName(file_path_); }

std::wstring CKMConvertTask::GetOutputPath() const {
  utils::AutoLock lock(lock_);
  return output_path_;
}

void CKMConvertTask::SetOutputPath(const std::wstring& path) {
  utils::AutoLock lock(lock_);
  output_path_ = path;
}

int32_t CKMConvertTask::GetPageCount() const {
  utils::AutoLock lock(probe_->lock);
  return probe_->info.page_count;
}

std::wstring CKMConvertTask::GetPassword() const {
  utils::AutoLock lock(probe_->lock);
  return probe_->info.password;
}

PdfProbeInfo CKMConvertTask::GetProbeInfo() const {
  utils::AutoLock lock(probe_->lock);
  return probe_->info;
}

void CKMConvertTask::SetProgress(float progress) {
  progress_ = progress;
  if (CKMConvertTaskDelegate* delegate = GetDelegate()) delegate->OnTaskProgress(this, progress);
}

void CKMConvertTask::ReportDownloadProgress(int64_t total, int64_t done) {
  // The second half of the progress, continuing where Upload stops: 50 of 200 bytes give 0.5 +
  // 0.125 = 0.625.
  if (total > 0) SetProgress(static_cast<float>(0.5 + static_cast<double>(done) / total * 0.5));
}

// ---- PDF probe ----

bool CKMConvertTask::IsPdfSource() const {
  const uint16_t source = GetSourceKind(code_);
  return source == kDocPdf || source == kDocEncryptedPdf || source == kDocPdfSet;
}

bool CKMConvertTask::IsProbeDone() const {
  if (!IsPdfSource()) return true;
  utils::AutoLock lock(probe_->lock);
  return probe_->info.probed;
}

bool CKMConvertTask::IsUnreadablePdf() const {
  // Only the plain PDF kind is judged; the encrypted and set kinds give false whatever the probe
  // found.
  if (GetSourceKind(code_) != kDocPdf) return false;
  utils::AutoLock lock(probe_->lock);
  return !probe_->info.opened;
}

// Runs from the constructor, where no shared_ptr owns the task yet and weak_from_this would be
// empty. That is why the worker gets the state and a copy of the path and not the task itself.
void CKMConvertTask::StartProbe() {
  // The probe owns a share of its state, so it never outlives what it writes into.
  std::shared_ptr<ProbeState> state = probe_;
  const std::wstring path = file_path_;
  ProbeRunner::Post([state, path] {
    PdfProbeInfo fresh;
    // The file is read into a local record without the lock, so getters on other threads need not
    // wait for it.
    ProbePdfInfo(path, fresh);
    std::function<void(bool)> done;
    bool needs_password = false;
    {
      utils::AutoLock lock(state->lock);
      // A password given meanwhile stays, with the page count it opened.
      fresh.password = state->info.password;
      if (!fresh.password.empty()) fresh.page_count = state->info.page_count;
      state->info = fresh;
      // Copied in the same locked block that publishes the result. WhenProbed stores its callback
      // and tests for the result under this lock too, so a callback is neither missed nor called
      // from both sides.
      done = state->done;
      needs_password = fresh.needs_password != 0 && fresh.password.empty();
    }
    if (done) done(needs_password);
  });
}

void CKMConvertTask::WhenProbed(std::function<void(bool)> callback) {
  if (!IsPdfSource()) {
    if (callback) callback(false);
    return;
  }
  bool call_now = false;
  bool needs_password = false;
  {
    // Under the probe's lock: either the probe sees the callback or we see the probe done.
    utils::AutoLock lock(probe_->lock);
    // There is one slot: a later callback replaces an earlier one that is still waiting.
    probe_->done = callback;
    if (probe_->info.probed) {
      call_now = true;
      needs_password = probe_->info.needs_password != 0 && probe_->info.password.empty();
    }
  }
  if (call_now && callback) callback(needs_password);
}

// The password is tried on the file first, and a page count below 1 refuses it before anything is
// stored. On success the probe state and the API object both get it, so page lists and online
// requests use the same password.
bool CKMConvertTask::SetPassword(const std::wstring& password) {
  const int32_t pages = GetPdfPageCount(file_path_, password);
  if (pages < 1) return false;
  {
    utils::AutoLock lock(probe_->lock);
    probe_->info.password = password;
    probe_->info.page_count = pages;
  }
  api_->SetFilePassword(password);
  return true;
}

// Pages first to last are both included, each followed by a comma: a.pdf with password x and pages
// 1 to 3 gives "a.pdf##x##1,2,3,##;". If first is greater than last, the page part is empty.
std::wstring CKMConvertTask::FormatPageListText(const std::wstring& path,
                                                const std::wstring& password, int32_t first,
                                                int32_t last) {
  std::wstring text = path + L"##" + password + L"##";
  for (int32_t page = first; page <= last; ++page) text += std::to_wstring(page) + L",";
  return text + L"##;";
}

std::wstring CKMConvertTask::GetPageListText(int32_t first, int32_t last) const {
  return FormatPageListText(file_path_, GetPassword(), first, last);
}

bool CKMConvertTask::HasPayResponse() const { return api_->HasPayResponse(); }

bool CKMConvertTask::IsResumable() const { return api_->IsResumable(); }

// ---- Failures and the online chain ----

void CKMConvertTask::Fail(CONVERT_ERROR code, const std::wstring& text) {
  failed_ = true;
  running_ = false;
  CKMConvertTaskDelegate* delegate = GetDelegate();
  if (!delegate) return;
  if (code == CONVERT_ERROR_KNOTTY) {
    delegate->OnTaskKnotty(this);
    ArmPollCallback();
    api_->PollStatus();
  } else if (code == CONVERT_ERROR_UNCONVERTIBLE) {
    delegate->OnTaskUnconvertible(this);
  } else {
    delegate->OnTaskError(this, text);
  }
}

void CKMConvertTask::StartOnline() {
  // A task that is no longer running (paused, stopped) starts nothing, not even an upload.
  if (!IsRunning()) return;
  api_->Resume();
  ArmPollCallback();
  // The nested functions may use the bare task pointer because the base steps wrap them in
  // WhileAlive, which holds the task while they run. The flag is read again in each one, since the
  // task may be stopped while a request is under way.
  Upload([this] {
    if (!IsRunning()) return;
    PayOrder([this] {
      if (!IsRunning()) return;
      Convert([this] {
        if (IsRunning()) Download();
      });
    });
  });
}

void CKMConvertTask::ResumeFromRecord(const CConvertRecord& record) {
  // Set directly and not through SetProgress, so the delegate is not called. The value equals a
  // finished upload, from which the download carries on.
  progress_ = 0.5f;
  api_->Resume();
  ArmPollCallback();
  api_->ResumeFromRecord(record);
}

// Does not ask IsRunning: after a knotty answer Fail has already cleared that flag, and such a
// check would throw the result away.
void CKMConvertTask::OnPollResult(bool ready) {
  if (ready) {
    Download();
  } else {
    Fail(CONVERT_ERROR_UNCONVERTIBLE, kTextUnconvertible);
  }
}
