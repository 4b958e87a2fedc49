/*
 * Carries one file through a server-side conversion in four asynchronous steps: upload, pay order,
 * convert and download. The caller starts each step, and the answers kept feed later ones: the
 * upload gives the conversion host and file id, the pay order the balances, the conversion the
 * download address. An unfinished conversion is followed by a polling cycle that ends in the poll
 * callback. lock_ guards the shared fields and is released before a caller's callback runs. Cancel
 * raises epoch_ and poll_generation_, so answers to earlier requests are recognised as stale and
 * dropped.
 */
#include "engine/convert_http_api.h"

#include <cJSON.h>

#include <algorithm>
#include <ctime>

#include "core/http_client.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "core/thread.h"
#include "engine/convert_request.h"
#include "engine/convert_session.h"
#include "engine/engine_settings.h"
#include "engine/output_failure.h"
#include "engine/signed_params.h"

namespace {

constexpr int kHttpOk = 200;

bool IsHttpUrl(const std::string& text) {
  return text.rfind("https://", 0) == 0 || text.rfind("http://", 0) == 0;
}

// A text of digits only goes out as the number the server gave; anything else as a JSON
// string, so that no server text can change the shape of the request.
std::string MakeStatusBody(const std::string& file_id) {
  cJSON* body = cJSON_CreateObject();
  cJSON* ids = cJSON_AddArrayToObject(body, "fileIds");
  const bool digits =
      !file_id.empty() && file_id.size() <= 19 &&
      std::all_of(file_id.begin(), file_id.end(), [](char c) { return c >= '0' && c <= '9'; });
  // The digits are written raw because cJSON holds numbers as doubles, which are exact for
  // integers only up to 2^53. "123" gives {"fileIds":[123]} and "a1" gives {"fileIds":["a1"]}.
  cJSON_AddItemToArray(
      ids, digits ? cJSON_CreateRaw(file_id.c_str()) : cJSON_CreateString(file_id.c_str()));
  std::string text;
  if (char* printed = cJSON_PrintUnformatted(body)) {
    text = printed;
    cJSON_free(printed);
  }
  cJSON_Delete(body);
  return text;
}

}  // namespace

std::shared_ptr<CConvertHttpAPI> CConvertHttpAPI::Create(ConvertTypeCode code,
                                                         const std::wstring& file_path,
                                                         uint64_t file_size) {
  // The steps call shared_from_this, which needs a shared_ptr as owner, so an object on the stack
  // would not work.
  return std::shared_ptr<CConvertHttpAPI>(new CConvertHttpAPI(code, file_path, file_size));
}

CConvertHttpAPI::CConvertHttpAPI(ConvertTypeCode code, const std::wstring& file_path,
                                 uint64_t file_size)
    : code_(code),
      http_(std::make_unique<HttpClient>()),
      file_path_(file_path),
      file_size_(file_size) {}

CConvertHttpAPI::~CConvertHttpAPI() = default;

// The order of the tests decides the error. Callers pass `parsed` as false for any status other
// than 200, so testing the status first keeps a 404 an HTTP error rather than a bad response. On
// success `error` and `text` are left alone.
bool CConvertHttpAPI::Judge(const HttpResult& result, bool parsed, const BaseResponse& answer,
                            CONVERT_ERROR& error, std::wstring& text) {
  if (result.http_status != kHttpOk) {
    error = CONVERT_ERROR_HTTP;
    text = kTextNetworkError;
    return false;
  }
  if (!parsed) {
    error = CONVERT_ERROR_BAD_RESPONSE;
    text = kTextNetworkError;
    return false;
  }
  if (!answer.IsSuccess()) {
    error = CONVERT_ERROR_SERVER;
    // A refusal without a message still tells the user something.
    text = answer.GetErrorMsg().empty() ? kTextNetworkError : Utf8ToWide(answer.GetErrorMsg());
    return false;
  }
  return true;
}

// Claims a finished request; the caller holds lock_. The slot is emptied as its callbacks move
// out, so a repeated answer, or one from before a Cancel, gets false, and the step can be started
// again at once.
bool CConvertHttpAPI::TakePending(uint32_t epoch, Pending& step, Pending& out) {
  if (epoch != epoch_ || !step.in_flight) return false;
  out = std::move(step);
  step = Pending{};
  return true;
}

// Common ending of the upload and pay steps. A failure clears `kept`, so the next call of the step
// sends a new request instead of succeeding from the stored answer.
template <typename Answer>
void CConvertHttpAPI::SettleStep(uint32_t epoch, Pending& slot, std::shared_ptr<Answer>& kept,
                                 std::shared_ptr<Answer> answer, bool ok, CONVERT_ERROR error,
                                 const std::wstring& text) {
  Pending step;
  {
    utils::AutoLock lock(lock_);
    if (!TakePending(epoch, slot, step)) return;
    kept = ok ? std::move(answer) : nullptr;
  }
  // lock_ is free again here, so a callback may start the next step, which takes it.
  if (ok) {
    if (step.success) step.success();
  } else if (step.failure) {
    step.failure(error, text);
  }
}

// `step` refers to a slot of this object, so it may be read only under lock_. The callback is
// copied, not moved, since more reports may follow.
void CConvertHttpAPI::ReportProgress(uint32_t epoch, const Pending& step, int64_t total,
                                     int64_t done) {
  ProgressCallback progress;
  {
    utils::AutoLock lock(lock_);
    if (epoch != epoch_ || !step.in_flight) return;
    progress = step.progress;
  }
  if (progress) progress(total, done);
}

// ---- Step 1: upload ----

void CConvertHttpAPI::Upload(ProgressCallback progress, SuccessCallback success,
                             FailureCallback failure) {
  {
    utils::AutoLock lock(lock_);
    // While halted the call ends without either callback.
    if (halted_) return;
    if (!upload_ && !record_) {
      // Stored before the in_flight test: a second call during a running upload sends nothing, but
      // its callbacks replace the earlier ones and get the answer.
      upload_step_.progress = std::move(progress);
      upload_step_.success = std::move(success);
      upload_step_.failure = std::move(failure);
      if (upload_step_.in_flight) return;
      upload_step_.in_flight = true;

      const std::string file_name = WideToUtf8(GetFileName(file_path_));
      HttpFormFields fields;
      BuildSignedMemberParams(fields, file_name);
      const std::string url = GetEngineSettings().convert_base_url +
                              (code_ == kConvertPdfToWord ? "/ocrs/ocr/file/upload/v1"
                                                          : "/convertors/convert/file/upload/v1");
      // The captured pointer keeps this object alive until the client drops the callbacks; the
      // captured epoch ties the answer to the time before any later Cancel.
      auto self = shared_from_this();
      const uint32_t epoch = epoch_;
      http_->Upload(
          url, file_path_, file_name, fields,
          [self, epoch](int64_t total, int64_t done) {
            self->ReportProgress(epoch, self->upload_step_, total, done);
          },
          [self, epoch](const HttpResult& result, const std::string& body) {
            self->OnUploadResponse(epoch, result, body);
          });
      return;
    }
  }
  // Uploaded before (or the server already holds the conversion).
  if (success) success();
}

void CConvertHttpAPI::OnUploadResponse(uint32_t epoch, const HttpResult& result,
                                       const std::string& body) {
  auto answer = std::make_shared<CUploadResponse>();
  const bool parsed = result.http_status == kHttpOk && answer->Parse(body);
  CONVERT_ERROR error = 0;
  std::wstring text;
  const bool ok = Judge(result, parsed, *answer, error, text);
  SettleStep(epoch, upload_step_, upload_, std::move(answer), ok, error, text);
}

// ---- Step 2: pay order ----

void CConvertHttpAPI::QueryPayOrder(int32_t file_flag, SuccessCallback success,
                                    FailureCallback failure) {
  {
    utils::AutoLock lock(lock_);
    if (halted_) return;
    // With a resumed record no order is asked for; the step succeeds at once.
    if (!pay_ && !record_) {
      pay_step_.success = std::move(success);
      pay_step_.failure = std::move(failure);
      if (pay_step_.in_flight) return;
      pay_step_.in_flight = true;

      const CPayPackage package(GetServerConvertType(code_),
                                static_cast<int32_t>(static_cast<uint32_t>(file_size_)), file_flag);
      const std::string url =
          GetEngineSettings().pay_base_url + "/qvuser_payOrder?userInfo=" + package.Build();
      auto self = shared_from_this();
      const uint32_t epoch = epoch_;
      http_->Get(url, [self, epoch](const HttpResult& result, const std::string& body) {
        self->OnPayResponse(epoch, result, body);
      });
      return;
    }
  }
  if (success) success();
}

void CConvertHttpAPI::OnPayResponse(uint32_t epoch, const HttpResult& result,
                                    const std::string& body) {
  CONVERT_ERROR error = 0;
  std::wstring text;
  bool ok = false;
  auto answer = std::make_shared<CPayResponse>();
  // Tested before the status and the parser, so this one-character body is not reported as a
  // network or format error.
  if (body == "2") {
    // The pay service's word for an empty purse, whatever the status.
    error = CONVERT_ERROR_NO_BALANCE;
    text = kTextNoBalance;
  } else {
    const bool parsed = result.http_status == kHttpOk && answer->Parse(body);
    ok = Judge(result, parsed, *answer, error, text);
  }
  SettleStep(epoch, pay_step_, pay_, std::move(answer), ok, error, text);
}

// ---- Step 3: convert ----

void CConvertHttpAPI::Convert(SuccessCallback success, FailureCallback failure) {
  // The branch is chosen under lock_ and carried out after its release, because PollStatus takes
  // the lock itself and the callbacks may start another step.
  enum class Next { kNothing, kSucceed, kPoll, kFail } next = Next::kNothing;
  CONVERT_ERROR error = CONVERT_ERROR_BAD_RESPONSE;
  {
    utils::AutoLock lock(lock_);
    if (halted_) return;
    if (convert_) {
      // A result that is ready is fetched; a conversion still running is polled again
      // rather than left without any request.
      next = convert_->convertStatus == kConvertStatusDone ? Next::kSucceed : Next::kPoll;
    } else if (record_ && !upload_) {
      // A resumed conversion has a record but no upload answer, so there is nothing to submit. The
      // callbacks given to this call are not kept on the polling paths; the poll callback brings
      // the outcome.
      next = Next::kPoll;
    } else if (!upload_ || !pay_ || !IsHttpUrl(upload_->host)) {
      // Without a usable conversion host the upload answer is worthless: upload again.
      upload_.reset();
      // A missing upload or pay answer ends here as well. The retry has to begin with Upload,
      // while a pay answer already held is reused.
      next = Next::kFail;
    } else {
      convert_step_.success = std::move(success);
      convert_step_.failure = std::move(failure);
      if (convert_step_.in_flight) return;
      convert_step_.in_flight = true;

      const auto member = GetConvertSession().Get();
      CConvertRequest request;
      // The option fields below are copied under lock_ at this moment, so a setter called later
      // affects only a later request.
      request.fileId = upload_->fileId;
      request.email = member.memberEmail;
      request.balance = pay_->balance;
      request.bonus = pay_->bonus;
      request.extraPoint = pay_->extraPoint;
      request.packagePoint = pay_->packgePoint;
      request.filePassword = WideToAnsi(file_password_);
      request.startPage = start_page_;
      request.endPage = end_page_;
      request.pages = pages_;
      request.suffix = suffix_;
      std::string body;
      request.ToJson(body);
      const std::string url = GetConvertUrl(upload_->host, GetServerConvertType(code_));
      auto self = shared_from_this();
      const uint32_t epoch = epoch_;
      http_->PostJson(url, body,
                      [self, epoch](const HttpResult& result, const std::string& answer) {
                        self->OnConvertResponse(epoch, result, answer);
                      });
      return;
    }
  }
  switch (next) {
    case Next::kSucceed:
      if (success) success();
      break;
    case Next::kPoll:
      PollStatus();
      break;
    case Next::kFail:
      if (failure) failure(error, kTextNetworkError);
      break;
    case Next::kNothing:
      break;
  }
}

void CConvertHttpAPI::OnConvertResponse(uint32_t epoch, const HttpResult& result,
                                        const std::string& body) {
  auto answer = std::make_shared<CConvertResponse>();
  const bool parsed = result.http_status == kHttpOk && answer->Parse(body);
  CONVERT_ERROR error = 0;
  std::wstring text;
  const bool ok = Judge(result, parsed, *answer, error, text);
  Pending step;
  {
    utils::AutoLock lock(lock_);
    if (!TakePending(epoch, convert_step_, step)) return;
    const int32_t status = answer->convertStatus;
    // What is kept steers the next Convert: done succeeds at once, converting and knotty go to
    // polling. A failed or unknown state, or done without an address, is cleared so that the next
    // call submits again.
    const bool keep = ok && (status == kConvertStatusConverting || status == kConvertStatusKnotty ||
                             (status == kConvertStatusDone && !answer->downloadUrl.empty()));
    if (keep) {
      convert_ = answer;
    } else {
      convert_.reset();
    }
  }
  if (!ok) {
    if (step.failure) step.failure(error, text);
    return;
  }
  OnConvertState(answer->convertStatus, std::move(step));
}

void CConvertHttpAPI::OnConvertState(int32_t status, Pending step) {
  switch (status) {
    case kConvertStatusConverting:
      // Neither callback runs; the poll callback reports the end.
      PollStatus();
      return;
    // Reported through the failure callback although convert_ is kept: IsResumable is true from
    // then on, and another Convert polls instead of submitting.
    case kConvertStatusKnotty:
      // The task's handling of a difficult document starts the polling.
      if (step.failure) step.failure(CONVERT_ERROR_KNOTTY, kTextKnotty);
      return;
    case kConvertStatusDone: {
      bool ready = false;
      {
        utils::AutoLock lock(lock_);
        // convert_ is null here when the answer said done but had no download address, since
        // OnConvertResponse did not keep it.
        ready = convert_ != nullptr;
      }
      if (ready) {
        if (step.success) step.success();
      } else if (step.failure) {
        step.failure(CONVERT_ERROR_BAD_RESPONSE, kTextNetworkError);
      }
      return;
    }
    case kConvertStatusFailed:
      if (step.failure) step.failure(CONVERT_ERROR_UNCONVERTIBLE, kTextKnotty);
      return;
    default:
      // A state the client does not know must not leave the task running for ever.
      if (step.failure) step.failure(CONVERT_ERROR_BAD_RESPONSE, kTextNetworkError);
      return;
  }
}

// ---- Status polling ----

void CConvertHttpAPI::PollStatus() {
  uint32_t generation = 0;
  {
    utils::AutoLock lock(lock_);
    // polling_ stays true from the first request to the end of the cycle, including the waits, so
    // repeated calls do not start a second cycle beside it.
    if (halted_ || polling_) return;
    const bool has_id = (upload_ && !upload_->fileId.empty()) || (record_ && !record_->id.empty());
    if (!has_id) return;
    polling_ = true;
    generation = poll_generation_;
  }
  SendPoll(generation);
}

void CConvertHttpAPI::SendPoll(uint32_t generation) {
  utils::AutoLock lock(lock_);
  // This also runs after a wait, when a Cancel may have ended the cycle. polling_ is not touched
  // then, since it may already belong to a newer cycle.
  if (generation != poll_generation_ || halted_) return;
  const std::string id = upload_ ? upload_->fileId : (record_ ? record_->id : std::string());
  if (id.empty()) {
    // Otherwise PollStatus would take the cycle for running and refuse to start another.
    polling_ = false;
    return;
  }
  const std::string url = GetEngineSettings().convert_base_url + "/convertors/convert/file/status";
  auto self = shared_from_this();
  const uint32_t epoch = epoch_;
  http_->PostJson(url, MakeStatusBody(id),
                  [self, epoch, generation](const HttpResult& result, const std::string& body) {
                    self->OnPollResponse(epoch, generation, result, body);
                  });
}

void CConvertHttpAPI::OnPollResponse(uint32_t epoch, uint32_t generation, const HttpResult& result,
                                     const std::string& body) {
  CPollStateResponse answer;
  const bool parsed = result.http_status == kHttpOk && answer.Parse(body);
  CONVERT_ERROR error = 0;
  std::wstring text;
  const bool ok = Judge(result, parsed, answer, error, text);
  {
    utils::AutoLock lock(lock_);
    // Both numbers must match. The lock is released afterwards, so OnPollState compares the
    // generation again before it changes anything.
    if (epoch != epoch_ || generation != poll_generation_) return;
  }
  if (!ok) {
    // A failed status request is simply asked again later.
    RepollLater(generation);
    return;
  }
  OnPollState(generation, answer);
}

void CConvertHttpAPI::OnPollState(uint32_t generation, const CPollStateResponse& state) {
  PollCallback callback;
  bool ready = false;
  {
    utils::AutoLock lock(lock_);
    if (generation != poll_generation_) return;
    if (state.status == kConvertStatusFailed) {
      polling_ = false;
      ready = false;
    } else if (state.status == kConvertStatusDone && !state.targetFileUrl.empty()) {
      // Built in the form of a convert answer, so that Convert then succeeds at once and Download
      // finds the address.
      auto done = std::make_shared<CConvertResponse>();
      done->convertStatus = kConvertStatusDone;
      done->downloadUrl = state.targetFileUrl;
      convert_ = done;
      polling_ = false;
      ready = true;
    } else {
      // Converting, knotty, unknown states and done without an address wait for another request.
      // polling_ stays true, and RepollLater does not take lock_, so it can be called while it is
      // held.
      RepollLater(generation);
      return;
    }
    callback = poll_callback_;
  }
  if (callback) callback(ready);
}

void CConvertHttpAPI::RepollLater(uint32_t generation) {
  // The wait holds only a weak pointer: when the last owner lets go meanwhile, the object is
  // destroyed and the cycle ends. A request in flight holds a strong one.
  std::weak_ptr<CConvertHttpAPI> weak = weak_from_this();
  utils::RunAsync(
      [weak, generation] {
        if (auto self = weak.lock()) self->SendPoll(generation);
      },
      GetEngineSettings().repoll_interval_ms);
}

// ---- Step 4: download ----

void CConvertHttpAPI::Download(const std::wstring& output_path, ProgressCallback progress,
                               SuccessCallback success, FailureCallback failure) {
  {
    utils::AutoLock lock(lock_);
    if (halted_) return;
    // A download does not clear convert_, so the same result can be fetched again.
    const std::string url = convert_ ? convert_->downloadUrl : std::string();
    if (!url.empty()) {
      download_step_.progress = std::move(progress);
      download_step_.success = std::move(success);
      download_step_.failure = std::move(failure);
      if (download_step_.in_flight) return;
      download_step_.in_flight = true;
      auto self = shared_from_this();
      const uint32_t epoch = epoch_;
      // output_path travels along because the path the client reports may be empty on failure,
      // while the error text needs the intended target.
      http_->Download(
          url, output_path,
          [self, epoch](int64_t total, int64_t done) {
            self->ReportProgress(epoch, self->download_step_, total, done);
          },
          [self, epoch, output_path](const HttpResult& result, const std::string& /*body*/,
                                     const std::wstring& path) {
            self->OnDownloadResponse(epoch, result, output_path, path);
          });
      return;
    }
  }
  // Nothing to fetch: say so rather than leave the task running for ever.
  if (failure) failure(CONVERT_ERROR_BAD_RESPONSE, kTextNetworkError);
}

void CConvertHttpAPI::OnDownloadResponse(uint32_t epoch, const HttpResult& result,
                                         const std::wstring& output_path,
                                         const std::wstring& path) {
  // A 2xx answer whose body was cut or could not be written is a failure, not a success
  // without a file.
  const bool ok = result.ok() && !path.empty();
  Pending step;
  {
    utils::AutoLock lock(lock_);
    if (!TakePending(epoch, download_step_, step)) return;
    // Set before the success callback runs, so GetDownloadedPath already gives the new path there.
    if (ok) downloaded_path_ = path;
  }
  if (ok) {
    if (step.success) step.success();
  } else if (step.failure && result.file_error != 0) {
    // The answer came; our disk or folder could not take it.
    const os::WriteFailure failure =
        os::ClassifyWriteFailure(result.file_error, WideToUtf8(GetDirectory(output_path)));
    step.failure(CONVERT_ERROR_OUTPUT, OutputFailureText(failure, output_path));
  } else if (step.failure) {
    step.failure(CONVERT_ERROR_HTTP, kTextNetworkError);
  }
}

// ---- Resumption, cancelling and fields ----

void CConvertHttpAPI::ResumeFromRecord(const CConvertRecord& record) {
  {
    utils::AutoLock lock(lock_);
    // With record_ set, Upload and QueryPayOrder succeed without a request.
    record_ = std::make_shared<CConvertRecord>(record);
  }
  // Does nothing while halted, so Resume has to come first.
  PollStatus();
}

void CConvertHttpAPI::Cancel() {
  {
    utils::AutoLock lock(lock_);
    // Raised under the same lock that empties the slots, so an old answer can settle no new
    // request. The cancelled callbacks are dropped without being called. upload_, pay_, convert_
    // and record_ stay, so a restart goes on from the last finished step.
    ++epoch_;
    upload_step_ = Pending{};
    pay_step_ = Pending{};
    convert_step_ = Pending{};
    download_step_ = Pending{};
    // The status request in flight is gone with the others, and with it the cycle.
    polling_ = false;
    ++poll_generation_;
  }
  // Called without lock_ and after the epoch changed, so an answer delivered meanwhile can take
  // the lock and is ignored.
  http_->Cancel();
}

void CConvertHttpAPI::Halt() {
  {
    utils::AutoLock lock(lock_);
    // Set before Cancel, so that no step can start between the two.
    halted_ = true;
  }
  Cancel();
}

void CConvertHttpAPI::Resume() {
  utils::AutoLock lock(lock_);
  // Only lifts the block; nothing restarts until a step is called or a record is resumed.
  halted_ = false;
}

void CConvertHttpAPI::SetCallback(PollCallback callback) {
  utils::AutoLock lock(lock_);
  // Read when a cycle ends, so a new callback also serves a cycle already running.
  poll_callback_ = std::move(callback);
}

void CConvertHttpAPI::SetFilePath(const std::wstring& path) {
  utils::AutoLock lock(lock_);
  file_path_ = path;
}

void CConvertHttpAPI::SetFilePassword(const std::wstring& password) {
  utils::AutoLock lock(lock_);
  file_password_ = password;
}

void CConvertHttpAPI::SetSuffix(const std::string& suffix) {
  utils::AutoLock lock(lock_);
  suffix_ = suffix;
}

void CConvertHttpAPI::SetPageRange(int32_t start_page, int32_t end_page) {
  // Both ends change under one lock, so Convert cannot pair an old start with a new end.
  utils::AutoLock lock(lock_);
  start_page_ = start_page;
  end_page_ = end_page;
}

void CConvertHttpAPI::SetPages(int32_t pages) {
  utils::AutoLock lock(lock_);
  pages_ = pages;
}

std::wstring CConvertHttpAPI::GetDownloadedPath() const {
  utils::AutoLock lock(lock_);
  return downloaded_path_;
}

bool CConvertHttpAPI::HasPayResponse() const {
  utils::AutoLock lock(lock_);
  return pay_ != nullptr;
}

bool CConvertHttpAPI::IsResumable() const {
  utils::AutoLock lock(lock_);
  // A conversion that is merely converting does not count; a record does, and Cancel does not
  // remove it.
  return record_ != nullptr || (convert_ && convert_->convertStatus == kConvertStatusKnotty);
}

bool CConvertHttpAPI::IsPolling() const {
  utils::AutoLock lock(lock_);
  // Also true during the wait between two requests.
  return polling_;
}

// ---- Pay flag ----

void CConvertHttpAPI::QueryPayFlag(const void* owner, const std::vector<PayFileEntry>& entries,
                                   std::function<void(CPayEnoughResponse)> success,
                                   FailureCallback failure) {
  // Uses neither http_ nor the step slots, so Cancel and Halt do not reach this request; it is
  // started under `owner` instead.
  const std::string url = GetEngineSettings().pay_base_url +
                          "/qvuser_getPayFlag?userInfo=" + CPayEnoughPackage(entries).Build();
  HttpGetAsync(owner, url,
               [success = std::move(success), failure = std::move(failure)](
                   const HttpResult& /*result*/, const std::string& body) {
                 // The status is not examined: a transfer error leaves the body empty.
                 CPayEnoughResponse answer;
                 if (answer.Parse(body)) {
                   if (success) success(answer);
                 } else if (failure) {
                   failure(CONVERT_ERROR_HTTP, kTextNetworkError);
                 }
               });
}
