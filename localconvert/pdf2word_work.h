// One PDF-to-Word conversion of one source into one Word format, run on a runner thread of
// the scheduler over the converter component "KelmWord.PDF2Word.4".
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "components/pdf2word/pdf2word.h"
#include "core/lock.h"
#include "localconvert/travinex.h"
#include "platform/event.h"
#include "platform/win_types.h"

// States of a work; one value at a time.
enum P2WWorkState : std::int32_t {
  kWorkIdle = 0,
  kWorkQueued = 1,
  kWorkConverting = 2,
  kWorkPaused = 4,
  kWorkDone = 8,
  kWorkFailed = 16,
  kWorkStopRequested = 32,  // cancelled at the next progress event
  kWorkResumeRequested = 64,
  kWorkRemoved = 128,  // final
};

// The last page of a range that runs to the document's end, whose page count is not known
// before the conversion reads the document.
inline constexpr int kToLastPage = std::numeric_limits<int>::max();

// The scheduler as a work sees it: the set of jobs whose conversions report progress.
class ITimeoutHandler {
 public:
  virtual ~ITimeoutHandler() = default;
  virtual void Watch(int job_id) = 0;
  virtual void Unwatch(int job_id) = 0;
};

// Where a work's reports go (the library's job list). Calls come under the event lock.
class IWorkReporter {
 public:
  virtual ~IWorkReporter() = default;
  virtual void OnWorkProgress(int job_id, int current, int total, LOCAL_CONVERT_TYPE kind) = 0;
  virtual void OnWorkState(int job_id, P2WWorkState state, int code, LOCAL_CONVERT_TYPE kind) = 0;
  virtual void OnWorkInfo(int job_id, P2WWorkState state, int first_page, int last_page,
                          int total_pages, LOCAL_CONVERT_TYPE kind) = 0;
};

// Receives the component's events and keeps the connected component; destroying it
// disconnects and releases the component.
class CPdf2WordEvent : public pdf2word::IPdf2WordEvents {
 public:
  CPdf2WordEvent() = default;
  ~CPdf2WordEvent() override { Disconnect(); }
  CPdf2WordEvent(const CPdf2WordEvent&) = delete;
  CPdf2WordEvent& operator=(const CPdf2WordEvent&) = delete;

  // Takes the component and becomes the receiver of its events; false for no component.
  bool Connect(std::unique_ptr<pdf2word::IPdf2WordConverter> component);
  void Disconnect();
  pdf2word::IPdf2WordConverter* component() const { return component_.get(); }

  // Event 1: 0 goes on, -1 cancels the conversion.
  virtual int OnProgressEvent(long /*current*/, long /*total*/, const std::wstring& /*text*/) {
    return 0;
  }
  // Event 2.
  virtual void OnFinishedEvent(long /*result*/) {}

 private:
  int OnProgress(long current_page, long total_pages, const std::wstring& text) final {
    return OnProgressEvent(current_page, total_pages, text);
  }
  void OnFinished(long result) final { OnFinishedEvent(result); }

  std::unique_ptr<pdf2word::IPdf2WordConverter> component_;
};

class CPdf2WordWork : public CPdf2WordEvent {
 public:
  CPdf2WordWork(int job_id, LOCAL_CONVERT_TYPE kind, std::wstring source, int total_pages,
                IWorkReporter* reporter, ITimeoutHandler* timeouts);

  int job_id() const { return job_id_; }
  LOCAL_CONVERT_TYPE kind() const { return kind_; }
  P2WWorkState state() const;

  // State changes. Only a change to done or failed reaches the owner (the only ones it
  // passes on), and never while a library lock of the caller is held: callers that hold the
  // job lock use ChangeState and report after releasing it.
  void SetState(P2WWorkState state);
  bool ChangeState(P2WWorkState state);
  void ReportState(P2WWorkState state, int code);

  void Queue() { ChangeState(kWorkQueued); }
  void RequestResume() { ChangeState(kWorkResumeRequested); }
  void StopRequest();
  // A paused or resume-requested work converts again; the pause event is set in any case.
  void Resume();
  void PauseWork();
  bool SetPageRange(int first, int last);
  // A work that already has a target keeps it.
  void SetTarget(const std::wstring& target);
  void SetPassword(const std::wstring& password);
  // Tells the owner the work's state, range and progress (events 0, 3, 1 to the host).
  void Report();

  // The runner's body: converts, retries once with an unprotected copy when the component
  // rejects the document as protected, and ends the work as done or failed.
  HRESULT Run();

  int OnProgressEvent(long current, long total, const std::wstring& text) override;
  void OnFinishedEvent(long result) override;

  DWORD last_progress_tick() const { return last_progress_tick_.load(); }

  // Whether the work's latest runner holds a running slot. Each runner has its own flag, so
  // a runner that is still ending when the next run of the work starts gives back only its
  // own slot. Read and written only under the job lock.
  std::shared_ptr<bool> slot;

 private:
  struct Snapshot {
    P2WWorkState state;
    int current, total, first, last;
  };
  Snapshot TakeSnapshot() const;
  // Calls `tell` on the owner under the event lock, unless the work was removed.
  template <typename Tell>
  void TellOwner(Tell tell);
  HRESULT Convert(const std::wstring& source, const std::wstring& target,
                  const std::wstring& password, int first, int last);

  const int job_id_;
  const LOCAL_CONVERT_TYPE kind_;
  IWorkReporter* const owner_;
  ITimeoutHandler* const timeouts_;

  os::Event pause_event_{true, true};
  mutable utils::CriticalSection state_lock_;
  // Under the state lock:
  P2WWorkState state_ = kWorkIdle;
  std::wstring password_;
  std::wstring source_;
  std::wstring target_;
  int current_page_ = 1;
  int total_pages_ = 0;
  int first_page_ = 1;
  int last_page_ = 3;
  int last_result_ = 0;

  std::mutex run_lock_;
  utils::CriticalSection event_lock_;
  std::atomic<DWORD> last_progress_tick_{0};
};
