// Asynchronous HTTP client over libcurl: each client runs its requests one after another
// on a worker thread of its own and calls back there.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/lifetime.h"

// libcurl's results for the transfers the client stops itself.
// CURLE_UNSUPPORTED_PROTOCOL: a redirect that would leave https, go to another scheme than
// http or https, or carry the request's body to another origin.
inline constexpr int kHttpRedirectRefused = 1;
// CURLE_OPERATION_TIMEDOUT: the request's deadline passed, or no byte moved for the stall limit.
inline constexpr int kHttpTimedOut = 28;
// CURLE_FILESIZE_EXCEEDED: an answer held in memory grew past its cap.
inline constexpr int kHttpAnswerTooLarge = 63;
// CURLE_COULDNT_RESOLVE_HOST: the server's name did not resolve (no network, no DNS).
inline constexpr int kHttpHostNotResolved = 6;

// How a request ended: the answer's HTTP status and libcurl's result of the transfer, kept
// apart (an answer of 200 whose body could not be received is no success).
struct HttpResult {
  long http_status = 0;  // 0 when no answer came
  int curl_code = 0;     // CURLE_OK (0) when the transfer itself worked
  int file_error = 0;    // downloads: the error code (errno) when the file could not be written

  bool answered() const { return http_status != 0; }
  // A 2xx answer received whole.
  bool ok() const { return curl_code == 0 && http_status >= 200 && http_status <= 299; }
  // One number: the status when an answer came, else libcurl's result.
  int code() const { return http_status != 0 ? static_cast<int>(http_status) : curl_code; }
};

// (how it ended; body as received, empty unless the transfer worked).
using HttpResultHandler = std::function<void(const HttpResult& result, const std::string& body)>;
// (as above; the file written, empty if none).
using HttpDownloadHandler = std::function<void(const HttpResult& result, const std::string& body,
                                               const std::wstring& path)>;
// (bytes expected, bytes moved) of the upload or the download.
using HttpProgressCallback = std::function<void(int64_t total, int64_t done)>;
// Text fields of an upload, in the order they are sent.
using HttpFormFields = std::vector<std::pair<std::string, std::string>>;

struct HttpClientProperty;
struct CurlTransferState;

// One transfer: an easy handle and what it collected. Never reused.
class Curl {
 public:
  Curl();
  ~Curl();
  Curl(const Curl&) = delete;
  Curl& operator=(const Curl&) = delete;

  void* handle() const { return handle_; }
  bool IsCancelled() const { return cancelled_.load() != 0; }
  void MarkCancelled() { cancelled_ = 1; }
  // The transfer's own bookkeeping (kind, callbacks, files), opaque outside the client.
  CurlTransferState& state() { return *state_; }

  std::string body;
  std::wstring written_path;
  int result = 0;      // libcurl's result of the perform
  int file_error = 0;  // errno of a download file that could not be written

 private:
  friend class HttpClient;
  void* handle_ = nullptr;
  std::atomic<uint8_t> cancelled_{0};
  std::unique_ptr<CurlTransferState> state_;
};

class HttpClient {
 public:
  // Starts the worker.
  HttpClient();
  // Drops the requests not yet started, cancels the running one and, unless called on the
  // worker itself, waits until it ended: no callback runs after this returns.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  static bool GlobalInit();
  static void GlobalCleanup();

  // Each returns at once; the pointer names the transfer until its callback has run. A
  // cancelled transfer calls back never.
  Curl* Get(const std::string& url, HttpResultHandler handler);
  Curl* PostJson(const std::string& url, const std::string& json, HttpResultHandler handler);
  // Sends the text fields, then the file as part "file" named `file_part_name`, streamed.
  Curl* Upload(const std::string& url, const std::wstring& source,
               const std::string& file_part_name, const HttpFormFields& fields,
               HttpProgressCallback progress, HttpResultHandler handler);
  // `target` is a file path, or a folder path ending in a separator: the file is then named
  // after the URL's last segment (query included), else after the answer's
  // Content-Disposition name.
  Curl* Download(const std::string& url, const std::wstring& target, HttpProgressCallback progress,
                 HttpDownloadHandler handler);

  // Marks every active transfer cancelled: none of them calls back.
  void Cancel();

  // Process-wide settings, read when a transfer starts; they start from the settings file's
  // [http] ca_bundle, connect_timeout, stall_timeout, request_timeout, transfer_timeout and
  // max_answer_bytes. An empty CA bundle uses libcurl's own trust store.
  static void SetCaBundle(const std::string& path);
  // Connect time-out, and how long a transfer may move no byte before it fails.
  static void SetTimeouts(long connect_seconds, long stall_seconds);
  // The whole time a request may take: GET and JSON POST (`request_seconds`), uploads and
  // downloads (`transfer_seconds`); 0 is no limit.
  static void SetDeadlines(long request_seconds, long transfer_seconds);
  // The most bytes an answer held in memory may have (GET, JSON POST, upload, and the JSON
  // answer of a download); a longer one fails with kHttpAnswerTooLarge. Downloaded files
  // are written to disk and have no cap.
  static void SetMaxAnswerBytes(int64_t bytes);

 private:
  friend void HttpGetAsync(const void* owner, const std::string& url, HttpResultHandler handler);

  // Registers the transfer and queues `job` on the worker.
  Curl* Queue(std::shared_ptr<Curl> curl, std::function<void(Curl&)> job);
  // Queues a plain task behind the requests made so far.
  void PostToWorker(std::function<void()> task);

  std::shared_ptr<HttpClientProperty> property_;
};

// curl_global_init once per process; false when libcurl refuses.
bool HttpGlobalInit();
void HttpGlobalCleanup();

// From now on every request of every client goes through the debugging proxy on this
// machine (127.0.0.1, never another host), port 8888 unless told otherwise.
void EnableDebugProxy(int port = 8888);
void DisableDebugProxy();

// One GET on a client of its own, registered under `owner`; the client goes away after it.
void HttpGetAsync(const void* owner, const std::string& url, HttpResultHandler handler);
// Cancels the owner's pending HttpGetAsync requests; once this returns none of their
// callbacks runs any more.
void CancelHttpRequests(const void* owner);
// CancelHttpRequests(owner) when the subscription goes: an owner holds it as its last member,
// so its requests are cancelled before any of its other members goes.
[[nodiscard]] utils::Subscription CancelHttpRequestsWhenGone(const void* owner);
// How many temporary clients of HttpGetAsync are still alive.
size_t HttpGetAsyncPendingCount();
// Cancels every temporary client still registered (process exit); each frees itself on
// its own worker once its transfer has stopped.
void FreeHttpRegistry();
