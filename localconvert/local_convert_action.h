// The library's PDF-to-Word job list: binds each host request (its user pointer) to a job of
// the scheduler and turns the works' reports into the host's events 0, 3 and 1.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/lock.h"
#include "localconvert/pdf2word_work.h"
#include "localconvert/travinex.h"
#include "localconvert/travinex_events.h"

class CPdfConvertFactory;

// One registration of the host.
struct ConvertTaskInfo {
  std::wstring source;
  std::wstring target;
  LOCAL_CONVERT_TYPE kind = LOCAL_CONVERT_DOCX;
  std::wstring password;
  void* user = nullptr;  // unique within the list
  int job_id = -1;       // -1: the scheduler made no job (its source has one already)
};

class LocalConvertAction : public IWorkReporter {
 public:
  // Owns the scheduler, becomes its report target and starts its threads.
  LocalConvertAction(travinex::EventSink sink, std::unique_ptr<CPdfConvertFactory> factory);
  // Removes every job (no event names a user pointer afterwards), then stops the scheduler:
  // returns once every runner has ended. Must not run on a runner (a host callback).
  ~LocalConvertAction() override;
  LocalConvertAction(const LocalConvertAction&) = delete;
  LocalConvertAction& operator=(const LocalConvertAction&) = delete;

  // Registers the request and makes its job; false for a known user. A job whose source is
  // missing or not a regular file fails when it runs.
  bool AddConvertTask(const std::wstring& source, const std::wstring& password,
                      const std::wstring& target, LOCAL_CONVERT_TYPE kind, int first_page,
                      int last_page, void* user);
  // After an add: the report pass over every job, then the start of the user's job.
  void ReportAndStart(void* user);
  bool SetStatus(STATUS_P2W_TYPE status, void* user);

  CPdfConvertFactory& factory() { return *factory_; }

  // IWorkReporter.
  void OnWorkProgress(int job_id, int current, int total, LOCAL_CONVERT_TYPE kind) override;
  void OnWorkState(int job_id, P2WWorkState state, int code, LOCAL_CONVERT_TYPE kind) override;
  void OnWorkInfo(int job_id, P2WWorkState state, int first_page, int last_page, int total_pages,
                  LOCAL_CONVERT_TYPE kind) override;

 private:
  std::optional<ConvertTaskInfo> Find(void* user);
  void* UserOf(int job_id);
  void Send(std::int32_t event, PDFConvertErrorCode code, void* data, void* user);

  const std::unique_ptr<CPdfConvertFactory> factory_;
  utils::CriticalSection list_lock_;
  std::vector<ConvertTaskInfo> tasks_;  // under the list lock, in registration order
  std::atomic<travinex::EventSink> sink_;
};

// The percentage text of current / total, as a wide text stream writes the double.
std::wstring PercentText(int current, int total);
