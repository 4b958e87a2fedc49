// PDF to Word: converted locally by the local conversion library; a document the library
// cannot convert, or a local conversion that fails, goes the online road instead, with an
// unprotected copy when the PDF helper program can make one. A conversion whose output
// could not be written, or that gets no local job because another task's job holds its
// source, fails and never goes online.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "core/lock.h"
#include "engine/local_task.h"
#include "localconvert/travinex.h"

class CPDF2Word : public CLocalTask {
 public:
  CPDF2Word(const std::wstring& file_path, ConvertTypeCode code, uint64_t file_size);
  ~CPDF2Word() override;

  // Nothing while running; otherwise the local job runs on a thread of its own.
  void Start(const std::wstring& output_path, const TaskOptions& options) override;
  // Pauses or cancels the library's job while the conversion is local, else the online
  // requests.
  bool Pause() override;
  void Stop() override;
  void Upload(NextStep next) override;
  void OnFinished() override;
  void OnConvertEvent(int32_t event, int32_t code, const wchar_t* data) override;
  // Goes online, on a thread of its own: the library's event must not wait for the helper.
  // An output that could not be written fails the task instead.
  void OnLocalFailed(int32_t code) override;

  // Decides between the library and the online road, and starts the one chosen.
  void RunLocalJob(const PDF2WordOptions& options, const std::wstring& output_path,
                   LOCAL_CONVERT_TYPE kind, uint32_t run);

  bool IsLocal() const { return local_.load(); }

  // Files larger than this count as convertible without asking the library.
  static constexpr uint64_t kAskConvertibleLimit = 31457280;
  // The Word format that an output path asks for.
  static LOCAL_CONVERT_TYPE KindOfOutput(const std::wstring& output_path);

 protected:
  // Drops the unprotected copy before the failure is reported.
  void OnStepFailed(CONVERT_ERROR code, const std::wstring& text) override;

 private:
  // Where the end reports of the library stand for the current run.
  enum AddPhase : int { kBeforeAdd, kAdding, kAfterAdd };

  void RunOnlineFallback(uint32_t run, const std::wstring& password);
  // The library registered our request without a job: the registration goes. Under the job
  // lock.
  void DropJoblessRequest();
  // Removes the library's ended job of this task, so that the next add converts anew.
  // Under the job lock.
  void ReleaseEndedJob();
  void KeepTempCopy(const std::wstring& copy);
  void DropTempCopy();
  bool IsCurrentRun(uint32_t run) const { return IsRunning() && run_.load() == run; }

  std::atomic<bool> local_{false};
  // Bumped by every start, pause and stop: work of an older run finds itself outdated.
  std::atomic<uint32_t> run_{0};
  std::atomic<int> add_phase_{kBeforeAdd};
  std::atomic<std::thread::id> adding_thread_{};
  // Our own add reported our job (event 0): the library holds one for this task.
  std::atomic<bool> reported_in_add_{false};
  // The library still holds this task's job, and that job has ended: the library keeps it
  // until it is removed, and an add of this task would only repeat the old end.
  std::atomic<bool> job_ended_{false};
  // Orders the local decision against pause and stop; never taken inside a library event.
  utils::CriticalSection job_lock_;
  // Taken only for moments, also inside library events.
  utils::CriticalSection state_lock_;
  std::wstring run_password_;
  std::wstring temp_copy_;
};
