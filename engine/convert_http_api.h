// The client side of one task's conversation with the conversion server and the pay
// service: upload, pay order, convert, status polling and download. Each answer that
// succeeded is kept, so a task started again skips every step already done.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/lock.h"
#include "engine/convert_error.h"
#include "engine/convert_record.h"
#include "engine/convert_response.h"
#include "engine/convert_type.h"
#include "engine/pay_package.h"

class HttpClient;
struct HttpResult;

class CConvertHttpAPI : public std::enable_shared_from_this<CConvertHttpAPI> {
 public:
  using SuccessCallback = std::function<void()>;
  using FailureCallback = std::function<void(CONVERT_ERROR code, const std::wstring& text)>;
  using ProgressCallback = std::function<void(int64_t total, int64_t done)>;
  // true: the result is ready; false: the document cannot be converted.
  using PollCallback = std::function<void(bool ready)>;

  static std::shared_ptr<CConvertHttpAPI> Create(ConvertTypeCode code,
                                                 const std::wstring& file_path, uint64_t file_size);
  ~CConvertHttpAPI();
  CConvertHttpAPI(const CConvertHttpAPI&) = delete;
  CConvertHttpAPI& operator=(const CConvertHttpAPI&) = delete;

  // Step 1: uploads the file with the member's signed fields.
  void Upload(ProgressCallback progress, SuccessCallback success, FailureCallback failure);
  // Step 2: orders the conversion at the pay service; file flag 0 online, 1 local.
  void QueryPayOrder(int32_t file_flag, SuccessCallback success, FailureCallback failure);
  // Step 3: starts the conversion on the host the upload named. Success means the result
  // is ready; a conversion still running is polled and ends in the poll callback.
  void Convert(SuccessCallback success, FailureCallback failure);
  // One status request (unless a poll is already under way); its outcome goes to the poll
  // callback, a failed or unfinished one is asked again after the re-poll interval.
  void PollStatus();
  // Step 4: fetches the result into a file, or into a folder (path ending in a separator).
  void Download(const std::wstring& output_path, ProgressCallback progress, SuccessCallback success,
                FailureCallback failure);
  // Keeps a copy of the record and polls its status.
  void ResumeFromRecord(const CConvertRecord& record);

  // Cancels the requests in flight (they call nothing back) and ends the status polling;
  // the kept answers stay. Until Resume, no new request is sent.
  void Halt();
  void Resume();
  // Cancels the requests in flight (none of them calls back, also one whose answer is
  // arriving right now) and with them the status polling; the kept answers stay.
  void Cancel();

  void SetCallback(PollCallback callback);
  void SetFilePath(const std::wstring& path);
  void SetFilePassword(const std::wstring& password);
  void SetSuffix(const std::string& suffix);
  void SetPageRange(int32_t start_page, int32_t end_page);
  void SetPages(int32_t pages);

  std::wstring GetDownloadedPath() const;
  bool HasPayResponse() const;
  // A server record is held, or the kept convert answer reported a difficult document.
  bool IsResumable() const;
  bool IsPolling() const;

  // The pay-flag query for a batch of files, on a client of its own registered under
  // `owner` (CancelHttpRequests cancels it).
  static void QueryPayFlag(const void* owner, const std::vector<PayFileEntry>& entries,
                           std::function<void(CPayEnoughResponse)> success,
                           FailureCallback failure);

 private:
  CConvertHttpAPI(ConvertTypeCode code, const std::wstring& file_path, uint64_t file_size);

  // The callbacks of one step while its request is in flight; a second call of the step
  // meanwhile only replaces them, so no step is ever sent twice at once.
  struct Pending {
    bool in_flight = false;
    ProgressCallback progress;
    SuccessCallback success;
    FailureCallback failure;
  };

  void OnUploadResponse(uint32_t epoch, const HttpResult& result, const std::string& body);
  void OnPayResponse(uint32_t epoch, const HttpResult& result, const std::string& body);
  void OnConvertResponse(uint32_t epoch, const HttpResult& result, const std::string& body);
  void OnConvertState(int32_t status, Pending step);
  void SendPoll(uint32_t generation);
  void OnPollResponse(uint32_t epoch, uint32_t generation, const HttpResult& result,
                      const std::string& body);
  void OnPollState(uint32_t generation, const CPollStateResponse& state);
  void RepollLater(uint32_t generation);
  // `output_path` is the file or folder asked for, `path` the file written (empty if none).
  void OnDownloadResponse(uint32_t epoch, const HttpResult& result, const std::wstring& output_path,
                          const std::wstring& path);
  void ReportProgress(uint32_t epoch, const Pending& step, int64_t total, int64_t done);
  // Takes a step's callbacks when its answer belongs to the current epoch; else the
  // answer is stale (cancelled meanwhile) and is dropped.
  bool TakePending(uint32_t epoch, Pending& step, Pending& out);
  // Ends a step whose good answer is kept for later steps: takes the step's callbacks,
  // keeps `answer` in `kept` (or forgets it on failure) and reports the outcome.
  template <typename Answer>
  void SettleStep(uint32_t epoch, Pending& slot, std::shared_ptr<Answer>& kept,
                  std::shared_ptr<Answer> answer, bool ok, CONVERT_ERROR error,
                  const std::wstring& text);

  // Judges a conversion server answer: success, or the failure code and text.
  static bool Judge(const HttpResult& result, bool parsed, const BaseResponse& answer,
                    CONVERT_ERROR& error, std::wstring& text);

  const ConvertTypeCode code_;
  std::unique_ptr<HttpClient> http_;

  mutable utils::CriticalSection lock_;
  std::wstring file_path_;
  const uint64_t file_size_;
  std::wstring downloaded_path_;
  std::wstring file_password_;
  std::shared_ptr<CUploadResponse> upload_;
  std::shared_ptr<CPayResponse> pay_;
  std::shared_ptr<CConvertResponse> convert_;
  PollCallback poll_callback_;
  std::shared_ptr<CConvertRecord> record_;
  int32_t start_page_ = 0;
  int32_t end_page_ = 0;
  int32_t pages_ = 0;
  std::string suffix_;

  // Bumped by every cancel: answers of older requests are dropped.
  uint32_t epoch_ = 0;
  bool halted_ = false;
  Pending upload_step_;
  Pending pay_step_;
  Pending convert_step_;
  Pending download_step_;
  // A poll cycle (a status request in flight or a re-poll waiting) is under way.
  bool polling_ = false;
  // Bumped when a poll cycle is ended from outside: its waiting re-poll sends nothing.
  uint32_t poll_generation_ = 0;
};
