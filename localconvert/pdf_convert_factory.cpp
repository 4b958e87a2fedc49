/*
 * Turns start, pause and remove calls on jobs into conversions on runner threads. A start changes
 * the active work's state and adds a pending entry; the dispatcher then takes entries from the
 * front while a slot is free, starting a runner for a queued work or waking the waiting runner of
 * a resumed one. A pause or an ending runner gives its slot back, which wakes the dispatcher
 * again. Jobs, slot flags and the runner list share the job lock. StartThreads must have run
 * before anything pending moves, and teardown removes the jobs before it waits for the threads.
 */
#include "localconvert/pdf_convert_factory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <utility>

#include "core/file_util.h"
#include "core/ini_file.h"
#include "platform/folders.h"
#include "platform/tick.h"

namespace {

std::atomic<int> g_live_threads{0};

// Starts `body` on a thread of the scheduler, counted in g_live_threads until it returns.
os::ThreadPtr StartCountedThread(std::function<void()> body) {
  // Counted before the thread exists, so a body that returns at once cannot take the count below
  // zero; a failed creation takes the one back.
  ++g_live_threads;
  os::ThreadPtr thread = os::CreateThread([body = std::move(body)]() -> DWORD {
    body();
    --g_live_threads;
    return 0;
  });
  if (!thread) --g_live_threads;
  return thread;
}

}  // namespace

// Out-of-range values are pulled to the nearest bound: a workcount of 50 becomes 20 and 0 becomes
// 1, a timeout of 500 becomes 1000 and 900000 becomes 600000.
P2WSettings ReadSettings(const std::wstring& path) {
  P2WSettings settings;
  if (path.empty()) return settings;
  const IniFile file(path, L"config");
  settings.workcount = std::clamp(file.ReadInt(L"workcount", settings.workcount), 1, 20);
  const int timeout = file.ReadInt(L"timeout", settings.timeout);
  settings.timeout = timeout <= 1000 ? 1000 : std::min(timeout, 600000);
  return settings;
}

std::wstring SettingsPath() {
  const std::wstring data = os::AppDataDir();
  if (data.empty()) return {};
  const std::wstring folder = data + L"/KelmPdfToWord";
  os::CreateDirectories(folder);
  return folder + L"/config.ini";
}

int CIDManager::FindId(const std::wstring& source) {
  std::lock_guard lock(id_lock_);
  auto it = source_to_id_.find(source);
  return it == source_to_id_.end() ? -1 : it->second;
}

// Ids count up from 0, so -1 can never be a real id.
int CIDManager::AllocateId(const std::wstring& source) {
  std::lock_guard lock(id_lock_);
  if (source_to_id_.count(source) != 0) return -1;
  const int id = counter_++;
  id_to_source_[id] = source;
  source_to_id_[source] = id;
  return id;
}

// An unknown id is ignored. The source entry goes first, because its key is read through the
// iterator that the second erase invalidates.
void CIDManager::ReleaseId(int id) {
  std::lock_guard lock(id_lock_);
  auto it = id_to_source_.find(id);
  if (it == id_to_source_.end()) return;
  source_to_id_.erase(it->second);
  id_to_source_.erase(it);
}

CPdfConvertFactory::CPdfConvertFactory() : CPdfConvertFactory(ReadSettings(SettingsPath())) {}

CPdfConvertFactory::CPdfConvertFactory(const P2WSettings& settings, DWORD watchdog_period_ms)
    : settings_(settings), watchdog_period_ms_(watchdog_period_ms) {}

// The order matters: removing the jobs wakes paused runners, and without that Stop would wait for
// ever on a runner asleep in a progress event.
CPdfConvertFactory::~CPdfConvertFactory() {
  DestroyAll();
  Stop();
}

int CPdfConvertFactory::LiveThreadCount() { return g_live_threads.load(); }

void CPdfConvertFactory::SetReportTarget(IWorkReporter* target) {
  utils::AutoLock lock(job_lock_);
  report_target_ = target;
}

// Clears only its own registration, so a list that goes away late does not unhook its successor.
// Works made earlier keep the owner they were created with.
void CPdfConvertFactory::ClearReportTarget(IWorkReporter* target) {
  utils::AutoLock lock(job_lock_);
  if (report_target_ == target) report_target_ = nullptr;
}

void CPdfConvertFactory::StartThreads() {
  std::call_once(threads_started_, [this] {
    if (stopping_) return;
    dispatcher_ = StartCountedThread([this] { DispatchThread(); });
    watchdog_ = StartCountedThread([this] { WatchdogThread(); });
  });
}

void CPdfConvertFactory::Stop() {
  stopping_ = true;
  dispatch_event_.Set();
  {
    // Taken so the watchdog cannot miss the stop between its check and its wait.
    std::lock_guard lock(watch_lock_);
  }
  watch_changed_.notify_all();
  // Waited for without a lock, since both threads may need the job lock to finish their round.
  for (const os::ThreadPtr& thread : {dispatcher_, watchdog_}) {
    if (thread) thread->Wait(INFINITE);
  }
  // The dispatcher has ended, so no runner starts any more.
  std::vector<os::ThreadPtr> runners;
  {
    utils::AutoLock lock(job_lock_);
    // Swapped out and waited for after the lock is released: an ending runner takes the job lock
    // to give its slot back, so waiting under it would deadlock.
    runners.swap(runners_);
  }
  for (const os::ThreadPtr& runner : runners) runner->Wait(INFINITE);
}

// The caller holds the job lock; the pointer is good only until the job is erased or the lock is
// released.
Pdf2WordJob* CPdfConvertFactory::FindJob(int job_id) {
  auto it = jobs_.find(job_id);
  return it == jobs_.end() ? nullptr : &it->second;
}

int CPdfConvertFactory::CreateJob(const std::wstring& source, LOCAL_CONVERT_TYPE kind) {
  // The lookup is only an early way out. When two threads add one source together, AllocateId
  // tests and inserts under one lock, so one gets an id and the other -1.
  if (source.empty() || FindId(source) != -1) return -1;
  const int id = AllocateId(source);
  if (id == -1) return -1;
  IWorkReporter* owner = nullptr;
  {
    utils::AutoLock lock(job_lock_);
    owner = report_target_;
  }
  // The source is not read here, on the host's thread, where a large file would hold the
  // add for as long as it takes to read: a work without a range converts every page, and
  // learns their number when it runs.
  Pdf2WordJob job;
  job.source = source;
  // The kind doubles as the array index, so the kinds must stay consecutive and within 0 to 2.
  for (int k = LOCAL_CONVERT_DOC; k <= LOCAL_CONVERT_RTF; ++k) {
    auto work = std::make_shared<CPdf2WordWork>(id, static_cast<LOCAL_CONVERT_TYPE>(k), source, 0,
                                                owner, this);
    work->SetPageRange(1, kToLastPage);
    job.works[static_cast<size_t>(k)] = std::move(work);
  }
  // With any other kind the job is still created, keeps DOCX as its active kind and reports
  // nothing.
  if (kind >= LOCAL_CONVERT_DOC && kind <= LOCAL_CONVERT_RTF) {
    job.active = kind;
    job.ActiveWork()->Report();
  }
  utils::AutoLock lock(job_lock_);
  jobs_.emplace(id, std::move(job));
  return id;
}

bool CPdfConvertFactory::ApplyPageRange(int job_id, int first, int last) {
  WorkPtr work;
  {
    utils::AutoLock lock(job_lock_);
    Pdf2WordJob* job = FindJob(job_id);
    if (job == nullptr) return false;
    // The shared pointer keeps the work alive if another thread removes the job once the lock is
    // released.
    work = job->works[static_cast<size_t>(job->active)];
  }
  // Outside the job lock: the range change reports to the owner under the event lock.
  if (first < 1 || !work->SetPageRange(first, last)) return false;
  // Reached only when the work took the new range; a refused range leaves a running conversion
  // alone.
  work->StopRequest();
  return true;
}

bool CPdfConvertFactory::SetPassword(int job_id, const std::wstring& password) {
  utils::AutoLock lock(job_lock_);
  Pdf2WordJob* job = FindJob(job_id);
  if (job == nullptr) return false;
  // All three works get it, so a later change of the active kind needs no new password.
  for (const auto& work : job->works) work->SetPassword(password);
  return true;
}

void CPdfConvertFactory::SetActiveKindForAll(LOCAL_CONVERT_TYPE kind, int started_job) {
  if (kind < LOCAL_CONVERT_DOC || kind > LOCAL_CONVERT_RTF) return;
  std::vector<WorkPtr> reporting;
  {
    utils::AutoLock lock(job_lock_);
    for (auto& [id, job] : jobs_) {
      if (id == started_job) job.active = kind;
      reporting.push_back(job.works[static_cast<size_t>(kind)]);
    }
  }
  // Reported after the job lock is released: a host callback never runs under it.
  for (const WorkPtr& work : reporting) work->Report();
}

// The event is set after the entry is in the list, so the woken dispatcher finds it.
void CPdfConvertFactory::AddPending(PendingStart entry, bool front) {
  {
    std::lock_guard lock(pending_lock_);
    if (front) {
      pending_.push_front(entry);
    } else {
      pending_.push_back(entry);
    }
  }
  dispatch_event_.Set();
}

// True means that the job exists, not that something was queued: a work that is already queued,
// converting or done falls to the default case and gets no entry.
bool CPdfConvertFactory::Start(int job_id, const std::wstring& target) {
  utils::AutoLock lock(job_lock_);
  Pdf2WordJob* job = FindJob(job_id);
  if (job == nullptr) return false;
  CPdf2WordWork* work = job->ActiveWork();
  work->SetTarget(target);
  switch (work->state()) {
    case kWorkIdle:
    case kWorkFailed:
    case kWorkStopRequested:
      work->Queue();
      AddPending({job_id, job->active}, false);
      break;
    case kWorkPaused:
      work->RequestResume();
      // A resumed work goes ahead of those that have not begun, as its runner already exists: with
      // A and B pending, resuming C gives C, A, B.
      AddPending({job_id, job->active}, true);
      break;
    default:
      break;
  }
  return true;
}

// The flag makes a repeated call harmless: with two running, the first call gives three and a
// second for the same runner still three. The caller holds the job lock.
void CPdfConvertFactory::TakeSlot(bool& slot) {
  if (slot) return;
  slot = true;
  ++running_;
  peak_running_ = std::max(peak_running_, running_);
}

// A pause and the runner's end may both come here for one runner; only the first lowers the count.
void CPdfConvertFactory::GiveBackSlot(bool& slot) {
  if (!slot) return;
  slot = false;
  --running_;
  dispatch_event_.Set();
}

bool CPdfConvertFactory::Pause(int job_id) {
  utils::AutoLock lock(job_lock_);
  Pdf2WordJob* job = FindJob(job_id);
  if (job == nullptr) return false;
  CPdf2WordWork* work = job->ActiveWork();
  // Done before PauseWork, while the state still reads as converting. The paused thread stays but
  // no longer counts against workcount, so another job can start meanwhile.
  if (work->state() == kWorkConverting && work->slot) GiveBackSlot(*work->slot);
  work->PauseWork();
  return true;
}

// Leaves the map entry to the caller, because DestroyAll is iterating over the map when it calls
// this.
void CPdfConvertFactory::RemoveLocked(Pdf2WordJob& job, int job_id) {
  for (const auto& work : job.works) {
    // Set before the wake-up; a runner woken first could still see its old state and go on
    // converting.
    work->ChangeState(kWorkRemoved);
    work->Resume();  // a paused runner goes on and meets the removed state
  }
  ReleaseId(job_id);
}

bool CPdfConvertFactory::Remove(int job_id) {
  utils::AutoLock lock(job_lock_);
  Pdf2WordJob* job = FindJob(job_id);
  if (job == nullptr) return false;
  RemoveLocked(*job, job_id);
  // Pending entries of the job may remain; the dispatcher drops them when it no longer finds the
  // id. A runner holds its own reference to the work.
  jobs_.erase(job_id);
  return true;
}

void CPdfConvertFactory::DestroyAll() {
  utils::AutoLock lock(job_lock_);
  for (auto& [id, job] : jobs_) RemoveLocked(job, id);
  jobs_.clear();
  // Taken inside the job lock, the same order as Start followed by AddPending.
  std::lock_guard pending(pending_lock_);
  pending_.clear();
}

void CPdfConvertFactory::DispatchThread() {
  for (;;) {
    if (dispatch_event_.Wait(INFINITE) != WAIT_OBJECT_0 || stopping_) return;
    // One wake-up may stand for several entries, so the list is worked off until it is empty or
    // the slots are full.
    while (DispatchOne()) {
    }
  }
}

bool CPdfConvertFactory::DispatchOne() {
  WorkPtr failed;
  {
    utils::AutoLock lock(job_lock_);
    // Tested before an entry is taken, so a full house leaves the list as it is.
    if (stopping_ || running_ >= settings_.workcount) return false;
    PendingStart entry{};
    {
      std::lock_guard pending(pending_lock_);
      if (pending_.empty()) return false;
      entry = pending_.front();
      pending_.pop_front();
    }
    Pdf2WordJob* job = FindJob(entry.job_id);
    // True although nothing started: the stale entry is used up and the next one gets its turn.
    if (job == nullptr) return true;
    WorkPtr work = job->works[static_cast<size_t>(entry.index)];
    // Read again because the work may have changed since the entry was made; in a state other than
    // queued or resume-requested the entry is dropped.
    const int state = work->state();
    if (state == kWorkQueued) {
      // Set before the thread starts, since RunnerThread skips a work that is neither converting
      // nor paused.
      work->ChangeState(kWorkConverting);
      // The slot is counted here, not inside the new thread, so the dispatcher never
      // starts more than "workcount" runners.
      auto slot = std::make_shared<bool>(false);
      TakeSlot(*slot);
      work->slot = slot;
      os::ThreadPtr runner = StartCountedThread([this, work, slot] { RunnerThread(work, slot); });
      // A wait of zero only polls, so running threads do not hold up the dispatcher here.
      std::erase_if(runners_, [](const os::ThreadPtr& t) { return t->Wait(0) == WAIT_OBJECT_0; });
      if (runner) {
        runners_.push_back(runner);
      } else {
        // No thread will return this slot, so it is undone here. A failed work can be queued again
        // by a later Start.
        GiveBackSlot(*slot);
        work->ChangeState(kWorkFailed);
        failed = work;
      }
    } else if (state == kWorkResumeRequested) {
      // A work is paused only by its runner waiting in a progress event: that runner's slot.
      if (work->slot) TakeSlot(*work->slot);
      work->Resume();
    }
  }
  // Reported after the job lock is released: a host callback never runs under it.
  if (failed) failed->ReportState(kWorkFailed, 0);
  return true;
}

void CPdfConvertFactory::RunnerThread(const WorkPtr& work, const std::shared_ptr<bool>& slot) {
  // A work paused before its runner began still runs: it waits in its first progress event.
  const int state = work->state();
  // A work removed between dispatch and this point is not run, yet its slot is still returned
  // below.
  if (state == kWorkConverting || state == kWorkPaused) work->Run();
  utils::AutoLock lock(job_lock_);
  GiveBackSlot(*slot);
  dispatch_event_.Set();
}

void CPdfConvertFactory::Watch(int job_id) {
  std::lock_guard lock(watch_lock_);
  const bool first = watched_.empty();
  watched_.insert(job_id);
  // Only the first watch needs to notify: the watchdog sleeps without a time limit only while the
  // set is empty.
  if (first) watch_changed_.notify_all();
}

void CPdfConvertFactory::Unwatch(int job_id) {
  std::lock_guard lock(watch_lock_);
  watched_.erase(job_id);
}

bool CPdfConvertFactory::IsWatched(int job_id) {
  std::lock_guard lock(watch_lock_);
  return watched_.count(job_id) != 0;
}

// Works on a copy of the set, so the watch lock is never held while the job lock is taken.
std::vector<int> CPdfConvertFactory::CheckStalled() {
  std::set<int> watched;
  {
    std::lock_guard lock(watch_lock_);
    watched = watched_;
  }
  const DWORD now = os::GetTickCount();
  std::vector<int> stalled;
  {
    utils::AutoLock lock(job_lock_);
    for (int id : watched) {
      Pdf2WordJob* job = FindJob(id);
      if (job == nullptr) continue;
      CPdf2WordWork* work = job->ActiveWork();
      if (work->state() != kWorkConverting) continue;
      // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFF00 to 0x100 is
      // 512 ms. A silence of exactly the timeout does not count yet.
      if (now - work->last_progress_tick() > static_cast<DWORD>(settings_.timeout)) {
        stalled.push_back(id);
      }
    }
  }
  std::lock_guard lock(watch_lock_);
  for (int id : stalled) watched_.erase(id);
  return stalled;
}

void CPdfConvertFactory::WatchdogThread() {
  std::unique_lock lock(watch_lock_);
  auto stopping = [this] { return stopping_.load(); };
  for (;;) {
    // Nothing converts: sleep until a conversion is watched, so an idle host is never woken.
    watch_changed_.wait(lock, [&] { return stopping() || !watched_.empty(); });
    if (stopping()) return;
    // True only for a stop; a newly watched job does not cut the period short.
    if (watch_changed_.wait_for(lock, std::chrono::milliseconds(watchdog_period_ms_), stopping))
      return;
    // CheckStalled locks the same non-recursive mutex, so keeping it here would deadlock.
    lock.unlock();
    CheckStalled();
    ++watchdog_rounds_;
    lock.lock();
  }
}

int CPdfConvertFactory::running_count() {
  utils::AutoLock lock(job_lock_);
  return running_;
}

int CPdfConvertFactory::peak_running_count() {
  utils::AutoLock lock(job_lock_);
  return peak_running_;
}

int CPdfConvertFactory::WorkState(int job_id, LOCAL_CONVERT_TYPE kind) {
  utils::AutoLock lock(job_lock_);
  Pdf2WordJob* job = FindJob(job_id);
  // The kind is checked before it is used as an index.
  if (job == nullptr || kind < LOCAL_CONVERT_DOC || kind > LOCAL_CONVERT_RTF) return -1;
  return job->works[static_cast<size_t>(kind)]->state();
}
