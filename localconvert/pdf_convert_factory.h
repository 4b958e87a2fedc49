// The PDF-to-Word scheduler: one job per source PDF with a work per Word format, a pending
// list and a dispatcher that runs at most "workcount" conversions at once, each on a runner
// thread of its own; plus a watchdog over the conversions' progress and the settings file.
//
// Locks: the library's event lock, when held, comes before the job lock, and the job lock
// before a work's state lock; the pending, id and watch locks are innermost. No report to the
// host is made under the job lock or a state lock, so a slow host callback never stops the
// dispatcher or the scheduling calls of other threads.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/lock.h"
#include "localconvert/pdf2word_work.h"
#include "localconvert/travinex.h"
#include "platform/event.h"
#include "platform/thread.h"

// "config.ini" of the folder "KelmPdfToWord" in the application-data folder.
struct P2WSettings {
  int workcount = 5;     // most conversions running at once, 1 to 20
  int timeout = 300000;  // ms of silence after which the watchdog forgets a conversion
};
// Reads section "config" of `path` with the defaults and clamps; defaults for an empty path.
P2WSettings ReadSettings(const std::wstring& path);
// The settings file's path (its folder is created); empty without an application-data folder.
std::wstring SettingsPath();

struct Pdf2WordJob {
  std::array<std::shared_ptr<CPdf2WordWork>, 3> works;  // indexed by kind
  int active = LOCAL_CONVERT_DOCX;
  std::wstring source;
  CPdf2WordWork* ActiveWork() const { return works[static_cast<size_t>(active)].get(); }
};

struct PendingStart {
  int job_id;
  int index;  // the kind of the work to start, fixed when the entry is made
};

// Gives each source path a job id; ids are never reused.
class CIDManager {
 public:
  int FindId(const std::wstring& source);
  // -1 when the source already has an id.
  int AllocateId(const std::wstring& source);
  void ReleaseId(int id);

 private:
  std::mutex id_lock_;  // innermost
  int counter_ = 0;
  std::map<int, std::wstring> id_to_source_;
  std::map<std::wstring, int> source_to_id_;
};

class CPdfConvertFactory : public CIDManager, public ITimeoutHandler {
 public:
  static constexpr DWORD kWatchdogPeriodMs = 10000;

  // Reads the settings file now; `settings` instead of the file for the second form. The
  // watchdog looks every `watchdog_period_ms` while a conversion is watched, never otherwise.
  CPdfConvertFactory();
  explicit CPdfConvertFactory(const P2WSettings& settings,
                              DWORD watchdog_period_ms = kWatchdogPeriodMs);
  // Removes every job and stops (see Stop).
  ~CPdfConvertFactory() override;
  CPdfConvertFactory(const CPdfConvertFactory&) = delete;
  CPdfConvertFactory& operator=(const CPdfConvertFactory&) = delete;

  // The job list that owns the works of new jobs and receives their reports.
  void SetReportTarget(IWorkReporter* target);
  void ClearReportTarget(IWorkReporter* target);
  // Starts the dispatcher and the watchdog, once per scheduler.
  void StartThreads();
  // Stops the dispatcher and the watchdog and waits until every runner has ended; removed
  // works end at their next progress event, a runner inside the host's password removal once
  // the host returns. Starts nothing afterwards. Must not be called on a runner, nor under the
  // library's event lock (an ending runner may still take it).
  void Stop();
  // Threads of every scheduler of the process still running: dispatchers, watchdogs and
  // runners (tests check that a stopped scheduler leaves none).
  static int LiveThreadCount();

  // -1 for an empty source or one that already has a job.
  int CreateJob(const std::wstring& source, LOCAL_CONVERT_TYPE kind);
  bool ApplyPageRange(int job_id, int first, int last);
  bool SetPassword(int job_id, const std::wstring& password);
  // The report pass: every job, in id order, reports its work of `kind`. Only the job
  // `started_job` makes that work its active one: the others keep acting on their own work.
  void SetActiveKindForAll(LOCAL_CONVERT_TYPE kind, int started_job);
  bool Start(int job_id, const std::wstring& target);
  bool Pause(int job_id);
  bool Remove(int job_id);
  void DestroyAll();

  // ITimeoutHandler.
  void Watch(int job_id) override;
  void Unwatch(int job_id) override;
  // The watchdog's round: forgets converting works silent for longer than the timeout and
  // returns their job ids. A stalled conversion is left running: the component may be slow
  // on a heavy page, and cancelling it would lose work that might still finish.
  std::vector<int> CheckStalled();

  const P2WSettings& settings() const { return settings_; }
  // Diagnostics for tests: slots held now and the most ever held at once.
  int running_count();
  int peak_running_count();
  bool IsWatched(int job_id);
  // Rounds the watchdog has made so far.
  int watchdog_rounds() const { return watchdog_rounds_.load(); }
  // The state of the job's work of `kind`; -1 when there is no such job.
  int WorkState(int job_id, LOCAL_CONVERT_TYPE kind);

 private:
  using WorkPtr = std::shared_ptr<CPdf2WordWork>;
  Pdf2WordJob* FindJob(int job_id);
  void AddPending(PendingStart entry, bool front);
  void RemoveLocked(Pdf2WordJob& job, int job_id);
  void DispatchThread();
  // One entry of the pending list; false when the list is empty or no slot is free.
  bool DispatchOne();
  void RunnerThread(const WorkPtr& work, const std::shared_ptr<bool>& slot);
  void TakeSlot(bool& slot);
  void GiveBackSlot(bool& slot);
  void WatchdogThread();

  const P2WSettings settings_;
  const DWORD watchdog_period_ms_;
  utils::CriticalSection job_lock_;
  std::map<int, Pdf2WordJob> jobs_;         // under the job lock
  int running_ = 0;                         // under the job lock
  int peak_running_ = 0;                    // under the job lock
  IWorkReporter* report_target_ = nullptr;  // under the job lock

  std::mutex pending_lock_;  // innermost
  std::deque<PendingStart> pending_;

  os::Event dispatch_event_{false, false};
  std::atomic<bool> stopping_{false};
  std::once_flag threads_started_;
  os::ThreadPtr dispatcher_;
  os::ThreadPtr watchdog_;
  std::vector<os::ThreadPtr> runners_;  // under the job lock; ended ones pruned at each start

  std::mutex watch_lock_;                  // innermost
  std::condition_variable watch_changed_;  // a first watch, or the stop
  std::set<int> watched_;                  // under the watch lock
  std::atomic<int> watchdog_rounds_{0};
};
