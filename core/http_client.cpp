#include "core/http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cwctype>
#include <mutex>
#include <optional>

#include "core/app_config.h"
#include "core/curl_settings.h"
#include "core/download_name.h"
#include "core/file_stream.h"
#include "core/file_util.h"
#include "core/path_util.h"
#include "core/safe_array.h"
#include "core/text_util.h"
#include "core/thread.h"
#include "platform/own_temporaries.h"

static_assert(kHttpRedirectRefused == CURLE_UNSUPPORTED_PROTOCOL);
static_assert(kHttpTimedOut == CURLE_OPERATION_TIMEDOUT);
static_assert(kHttpAnswerTooLarge == CURLE_FILESIZE_EXCEEDED);
static_assert(kHttpHostNotResolved == CURLE_COULDNT_RESOLVE_HOST);

namespace {

// Read from the settings file at first use; the setters override it.
struct TransferSettings {
  TransferSettings()
      : ca_bundle(utils::GetConfigString("http", "ca_bundle", "")),
        connect_seconds(static_cast<long>(utils::GetConfigInt("http", "connect_timeout", 30))),
        stall_seconds(static_cast<long>(utils::GetConfigInt("http", "stall_timeout", 60))),
        request_seconds(static_cast<long>(utils::GetConfigInt("http", "request_timeout", 60))),
        transfer_seconds(static_cast<long>(utils::GetConfigInt("http", "transfer_timeout", 7200))),
        max_answer_bytes(utils::GetConfigInt("http", "max_answer_bytes", kDefaultMaxAnswer)) {
    // A cap of nothing would refuse every answer: such a setting keeps the default.
    if (max_answer_bytes <= 0) max_answer_bytes = kDefaultMaxAnswer;
  }

  static constexpr int64_t kDefaultMaxAnswer = int64_t{16} * 1024 * 1024;

  std::mutex mutex;
  std::string ca_bundle;
  long connect_seconds;
  long stall_seconds;
  long request_seconds;   // GET and JSON POST, in all
  long transfer_seconds;  // uploads and downloads, in all
  int64_t max_answer_bytes;
  bool proxy = false;
  int proxy_port = 8888;
};

// Never destroyed: workers may still start transfers while the process exits.
TransferSettings& Settings() {
  static auto* settings = new TransferSettings;  // NOLINT(cppcoreguidelines-owning-memory)
  return *settings;
}

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    Reset();
    fd_ = other.fd_;
    other.fd_ = -1;
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::wstring ToLower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

}  // namespace

enum class HttpRequestKind { kGet, kPostJson, kUpload, kDownload };

// What one transfer needs beyond its handle: its kind, callbacks and files.
struct CurlTransferState {
  ~CurlTransferState() { curl_slist_free_all(headers); }

  // JSON posts and uploads carry a body, which a redirect may send again.
  bool CarriesBody() const {
    return kind == HttpRequestKind::kPostJson || kind == HttpRequestKind::kUpload;
  }

  HttpRequestKind kind = HttpRequestKind::kGet;
  HttpProgressCallback progress;
  curl_slist* headers = nullptr;
  curl_mime* mime = nullptr;  // freed by Curl after the easy handle

  // Why a callback stopped the transfer, turned into its result after the perform.
  bool answer_too_large = false;
  bool redirect_refused = false;
  int64_t max_answer_bytes = 0;  // of the body held in memory

  // Upload.
  UniqueFd source;

  // Download. The folder keeps its trailing separator; the name is fixed by the target or
  // the URL, else taken from the answer's Content-Disposition.
  std::wstring folder;
  std::wstring file_name;
  bool into_folder = false;  // no name given: an existing file of the name is kept
  bool name_from_header = false;
  bool decided = false;
  bool to_file = false;
  bool file_failed = false;
  // Written under a hidden name beside the target and renamed over it only once complete,
  // so an interrupted transfer never leaves a file that looks finished.
  std::unique_ptr<utils::FileStream> file;
  std::wstring part_path;
  std::wstring final_path;
};

struct HttpClientProperty {
  ~HttpClientProperty() { worker.Stop(); }  // waits for the running request, unless on it

  utils::Thread worker;
  SafeArray<Curl*> active;
};

Curl::Curl() : handle_(curl_easy_init()), state_(std::make_unique<CurlTransferState>()) {}

Curl::~Curl() {
  if (handle_) curl_easy_cleanup(handle_);
  curl_mime_free(state_->mime);
}

namespace {

CurlTransferState& StateOf(Curl& curl) { return curl.state(); }
CURL* HandleOf(const Curl& curl) { return static_cast<CURL*>(curl.handle()); }

long ResponseStatus(const Curl& curl) {
  long status = 0;
  if (curl_easy_getinfo(HandleOf(curl), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 200;
  return status;
}

// Opens the download's file at its first byte: only a successful answer that is not JSON
// is a file; anything else is kept as the body.
void DecideDownloadTarget(Curl& curl, CurlTransferState& st) {
  st.decided = true;
  long status = ResponseStatus(curl);
  char* type = nullptr;
  curl_easy_getinfo(HandleOf(curl), CURLINFO_CONTENT_TYPE, &type);
  bool json = type && ToLower(Utf8ToWide(type)).find(L"application/json") != std::wstring::npos;
  if (json || status < 200 || status > 299) return;
  st.to_file = true;
  std::wstring name =
      st.file_name.empty() ? std::wstring(utils::kDefaultDownloadName) : st.file_name;
  static std::atomic<unsigned> serial{0};
  st.final_path = st.folder + name;
  // Parts that downloads of killed processes left in the folder go first.
  os::RemoveStaleTemporaries(WideToUtf8(st.folder));
  st.part_path = st.folder + Utf8ToWide(os::kDownloadTempPrefix + os::TemporaryOwnerTag()) + L"-" +
                 std::to_wstring(++serial) + L".part";
  st.file = std::make_unique<utils::FileStream>(st.part_path, utils::FileStream::Mode::kReplace);
  st.file_failed = !st.file->IsOpen();
  if (st.file_failed) curl.file_error = st.file->GetError();
}

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto& curl = *static_cast<Curl*>(user);
  const size_t length = size * count;
  if (curl.IsCancelled()) return 0;  // a short count aborts the transfer
  CurlTransferState& st = StateOf(curl);
  if (st.kind == HttpRequestKind::kDownload) {
    if (!st.decided) DecideDownloadTarget(curl, st);
    if (st.to_file) {
      if (st.file_failed) return length;  // nowhere to write: swallow, report no file
      if (st.file->Write(std::string_view(data, length)) == static_cast<int64_t>(length)) {
        return length;
      }
      curl.file_error = st.file->GetError();
      return 0;
    }
  }
  if (static_cast<int64_t>(curl.body.size() + length) > st.max_answer_bytes) {
    st.answer_too_large = true;
    return 0;
  }
  curl.body.append(data, length);
  return length;
}

// At the end of a redirect's headers, before libcurl follows it: the redirect must stay
// within what IsRedirectAllowed permits. False stops the transfer.
bool AcceptRedirect(Curl& curl) {
  CURL* h = HandleOf(curl);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_header* location = nullptr;
  if (status < 300 || status > 399 ||
      curl_easy_header(h, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK) {
    return true;
  }
  char* current = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &current);
  // The target resolved against the current address, as libcurl will resolve it.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  char* target = nullptr;
  bool allowed = url && current != nullptr &&
                 curl_url_set(url.get(), CURLUPART_URL, current, 0) == CURLUE_OK &&
                 curl_url_set(url.get(), CURLUPART_URL, location->value,
                              CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
                 curl_url_get(url.get(), CURLUPART_URL, &target, 0) == CURLUE_OK &&
                 utils::IsRedirectAllowed(current, target, StateOf(curl).CarriesBody());
  curl_free(target);
  return allowed;
}

// Every kind: a redirect is checked when its headers end. Downloads: Content-Disposition,
// the value after "filename=" up to ";" or the line end, quotes removed.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& curl = *static_cast<Curl*>(user);
  const size_t length = size * count;
  if (curl.IsCancelled()) return 0;
  CurlTransferState& st = StateOf(curl);
  const bool headers_end = length <= 2 && (length == 0 || data[0] == '\r' || data[0] == '\n');
  if (headers_end && !AcceptRedirect(curl)) {
    st.redirect_refused = true;
    return 0;
  }
  if (st.kind != HttpRequestKind::kDownload) return length;
  if (!st.file_name.empty() || st.name_from_header) return length;
  // Found in a lower-cased copy; the name is taken from the line as sent, case kept.
  const std::wstring line = Utf8ToWide(std::string_view(data, length));
  const std::wstring lower = ToLower(line);
  size_t header = lower.find(L"content-disposition:");
  if (header == std::wstring::npos) return length;
  size_t start = lower.find(L"filename=", header);
  if (start == std::wstring::npos) return length;
  std::wstring value = line.substr(start + 9);
  size_t end = value.find(L';');
  if (end == std::wstring::npos) end = value.find_first_of(L"\r\n");
  if (end != std::wstring::npos) value.resize(end);
  std::erase(value, L'"');
  st.name_from_header = true;
  st.file_name = utils::SafeDownloadFileName(value);
  return length;
}

int OnProgress(void* user, curl_off_t dl_total, curl_off_t dl_now, curl_off_t ul_total,
               curl_off_t ul_now) {
  auto& curl = *static_cast<Curl*>(user);
  if (curl.IsCancelled()) return 1;
  CurlTransferState& st = StateOf(curl);
  if (!st.progress) return 0;
  if (st.kind == HttpRequestKind::kUpload) st.progress(ul_total, ul_now);
  if (st.kind == HttpRequestKind::kDownload) st.progress(dl_total, dl_now);
  return 0;
}

size_t OnReadSource(char* buffer, size_t size, size_t count, void* user) {
  auto& curl = *static_cast<Curl*>(user);
  if (curl.IsCancelled()) return CURL_READFUNC_ABORT;
  for (;;) {
    ssize_t n = read(StateOf(curl).source.get(), buffer, size * count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return CURL_READFUNC_ABORT;
  }
}

int OnSeekSource(void* user, curl_off_t offset, int origin) {
  auto& curl = *static_cast<Curl*>(user);
  return lseek(StateOf(curl).source.get(), offset, origin) < 0 ? CURL_SEEKFUNC_FAIL
                                                               : CURL_SEEKFUNC_OK;
}

// Options every request kind shares.
void SetCommonOptions(Curl& curl, const std::string& url) {
  CURL* h = HandleOf(curl);
  CurlTransferState& st = StateOf(curl);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnWrite);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &curl);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &curl);
  const bool file = st.kind == HttpRequestKind::kUpload || st.kind == HttpRequestKind::kDownload;
  utils::ApplyCurlTransferSettings(h, url,
                                   file ? utils::CurlAnswer::kFile : utils::CurlAnswer::kText);
  st.max_answer_bytes = utils::MaxTextAnswerBytes();
  // An answer held in memory that announces more than the cap is refused before its body
  // comes; one that does not announce its length is stopped by the write function.
  if (st.kind != HttpRequestKind::kDownload) {
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{st.max_answer_bytes});
  }
  // The progress function also carries cancellation, so every kind installs it; only
  // uploads and downloads report to their caller.
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &curl);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
}

void AddHeader(CurlTransferState& st, const char* header) {
  st.headers = curl_slist_append(st.headers, header);
}

// What a caller gets; nothing for a cancelled transfer.
std::optional<HttpResult> Outcome(Curl& curl) {
  if (curl.IsCancelled()) return std::nullopt;
  HttpResult result;
  result.http_status = ResponseStatus(curl);
  result.curl_code = curl.result;
  result.file_error = curl.file_error;
  if (result.code() == CURLE_ABORTED_BY_CALLBACK) return std::nullopt;
  return result;
}

void Perform(Curl& curl) {
  CurlTransferState& st = StateOf(curl);
  if (st.headers) curl_easy_setopt(HandleOf(curl), CURLOPT_HTTPHEADER, st.headers);
  curl.result = HandleOf(curl) ? curl_easy_perform(HandleOf(curl)) : CURLE_FAILED_INIT;
  // The callbacks that stopped the transfer said why; libcurl only saw a short count.
  if (curl.result == CURLE_OK || curl.IsCancelled()) return;
  if (st.redirect_refused) curl.result = kHttpRedirectRefused;
  if (st.answer_too_large) {
    curl.result = kHttpAnswerTooLarge;
    std::string().swap(curl.body);  // no part of it is delivered, and its memory goes now
  }
}

// Moves the finished part file to its name. A download into a folder never replaces what is
// there: an existing name gets a free "name(n).ext" instead, and the rename itself refuses
// to replace, so a file that appears meanwhile is kept too.
bool MoveIntoPlace(CurlTransferState& st) {
  const std::string part = WideToUtf8(st.part_path);
  if (!st.into_folder) return std::rename(part.c_str(), WideToUtf8(st.final_path).c_str()) == 0;
  const std::wstring name = GetFileName(st.final_path);
  const size_t dot = name.rfind(L'.');
  const bool has_extension = dot != std::wstring::npos && dot != 0;
  const std::wstring extension = has_extension ? name.substr(dot) : std::wstring();
  const std::wstring stem = st.folder + (has_extension ? name.substr(0, dot) : name);
  std::wstring candidate = st.final_path;
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, WideToUtf8(candidate).c_str(),
                  RENAME_NOREPLACE) == 0) {
      st.final_path = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
    candidate = MakeUniqueFileName(stem, extension);
  }
  return false;
}

// Keeps the downloaded file only when the whole answer arrived.
void FinishDownloadFile(Curl& curl, CurlTransferState& st) {
  if (!st.file) return;
  bool written = st.file->IsOpen();
  st.file.reset();  // closes it
  if (!written) return;
  long status = ResponseStatus(curl);
  bool complete = curl.result == CURLE_OK && !curl.IsCancelled() && status >= 200 && status <= 299;
  if (complete && MoveIntoPlace(st)) {
    curl.written_path = st.final_path;
  } else {
    if (complete) curl.file_error = errno;
    DeleteFilePath(st.part_path);
  }
}

}  // namespace

namespace {

// An address taken apart by libcurl; empty parts when it does not parse.
struct UrlOrigin {
  explicit UrlOrigin(const std::string& address) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
                    CURLUE_OK) {
      return;
    }
    scheme = Part(url.get(), CURLUPART_SCHEME, 0);
    host = Part(url.get(), CURLUPART_HOST, 0);
    port = Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    for (auto* text : {&scheme, &host}) {
      for (char& c : *text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }

  static std::string Part(CURLU* url, CURLUPart which, unsigned int flags) {
    char* text = nullptr;
    std::string out;
    if (curl_url_get(url, which, &text, flags) == CURLUE_OK && text != nullptr) out = text;
    curl_free(text);
    return out;
  }

  bool operator==(const UrlOrigin& other) const = default;

  std::string scheme;
  std::string host;
  std::string port;
};

}  // namespace

bool utils::IsRedirectAllowed(const std::string& from, const std::string& to, bool carries_body) {
  const UrlOrigin source(from);
  const UrlOrigin target(to);
  if (target.scheme != "https" && (target.scheme != "http" || source.scheme == "https")) {
    return false;
  }
  return !carries_body || source == target;
}

int64_t utils::MaxTextAnswerBytes() {
  TransferSettings& settings = Settings();
  std::lock_guard lock(settings.mutex);
  return settings.max_answer_bytes;
}

void utils::ApplyCurlTransferSettings(void* easy_handle, const std::string& url,
                                      CurlAnswer answer) {
  auto* h = static_cast<CURL*>(easy_handle);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Once on https, a redirect never goes down to plain http.
  const bool secure = UrlOrigin(url).scheme == "https";
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  TransferSettings& settings = Settings();
  std::lock_guard lock(settings.mutex);
  const bool text = answer == CurlAnswer::kText;
  const long deadline = text ? settings.request_seconds : settings.transfer_seconds;
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, deadline > 0 ? deadline * 1000L : 0L);
  if (!settings.ca_bundle.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, settings.ca_bundle.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, settings.connect_seconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, settings.stall_seconds);
  if (settings.proxy) {
    std::string proxy = "http://127.0.0.1:" + std::to_string(settings.proxy_port);
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
  } else {
    curl_easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  }
}

namespace {

std::mutex& GlobalMutex() {
  static std::mutex mutex;
  return mutex;
}
bool global_initialised = false;

}  // namespace

bool HttpGlobalInit() {
  std::lock_guard lock(GlobalMutex());
  if (!global_initialised) global_initialised = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
  return global_initialised;
}

void HttpGlobalCleanup() {
  std::lock_guard lock(GlobalMutex());
  if (!global_initialised) return;
  curl_global_cleanup();
  global_initialised = false;
}

void EnableDebugProxy(int port) {
  TransferSettings& settings = Settings();
  std::lock_guard lock(settings.mutex);
  settings.proxy = true;
  settings.proxy_port = port;
}

void DisableDebugProxy() {
  TransferSettings& settings = Settings();
  std::lock_guard lock(settings.mutex);
  settings.proxy = false;
}

bool HttpClient::GlobalInit() { return HttpGlobalInit(); }
void HttpClient::GlobalCleanup() { HttpGlobalCleanup(); }

void HttpClient::SetCaBundle(const std::string& path) {
  TransferSettings& settings = Settings();
  std::lock_guard lock(settings.mutex);
  settings.ca_bundle = path;
}

void HttpClient::SetTimeouts(long connect_seconds, long stall_seconds) {
  TransferSettings& settings = Settings();
  std::lock_guard lock(settings.mutex);
  settings.connect_seconds = connect_seconds;
  settings.stall_seconds = stall_seconds;
}

void HttpClient::SetDeadlines(long request_seconds, long transfer_seconds) {
  TransferSettings& settings = Settings();
  std::lock_guard lock(settings.mutex);
  settings.request_seconds = request_seconds;
  settings.transfer_seconds = transfer_seconds;
}

void HttpClient::SetMaxAnswerBytes(int64_t bytes) {
  TransferSettings& settings = Settings();
  std::lock_guard lock(settings.mutex);
  settings.max_answer_bytes = bytes;
}

// The worker starts with the first request: most clients of idle tasks never send one.
HttpClient::HttpClient() : property_(std::make_shared<HttpClientProperty>()) {}

HttpClient::~HttpClient() {
  Cancel();
  property_->worker.RequestStop();  // requests not yet started never run (nor call back)
  property_->worker.Stop();         // from another thread: waits for the running request
  property_.reset();
}

void HttpClient::Cancel() {
  property_->active.ForEach([](Curl* curl) {
    curl->MarkCancelled();
    return true;
  });
}

Curl* HttpClient::Queue(std::shared_ptr<Curl> curl, std::function<void(Curl&)> job) {
  Curl* id = curl.get();
  // The task holds the property, so the request can finish its bookkeeping even when its
  // callback destroyed the client; so does this call, which goes on after posting it.
  const std::shared_ptr<HttpClientProperty> property = property_;
  property->active.Add(id);
  property->worker.PostTask([property, curl = std::move(curl), job = std::move(job)] {
    if (!curl->IsCancelled()) job(*curl);
    property->active.Remove(curl.get());
  });
  property->worker.StartLoop();
  return id;
}

void HttpClient::PostToWorker(std::function<void()> task) {
  // A copy: the task may destroy this client on the worker before the loop start returns.
  const std::shared_ptr<HttpClientProperty> property = property_;
  property->worker.PostTask(std::move(task));
  property->worker.StartLoop();
}

Curl* HttpClient::Get(const std::string& url, HttpResultHandler callback) {
  auto curl = std::make_shared<Curl>();
  curl->state().kind = HttpRequestKind::kGet;
  return Queue(std::move(curl), [url, callback = std::move(callback)](Curl& c) {
    SetCommonOptions(c, url);
    curl_easy_setopt(HandleOf(c), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(HandleOf(c), CURLOPT_FORBID_REUSE, 1L);
    Perform(c);
    auto result = Outcome(c);
    if (result && callback) callback(*result, c.result == CURLE_OK ? c.body : std::string());
  });
}

Curl* HttpClient::PostJson(const std::string& url, const std::string& json,
                           HttpResultHandler callback) {
  auto curl = std::make_shared<Curl>();
  curl->state().kind = HttpRequestKind::kPostJson;
  return Queue(std::move(curl), [url, json, callback = std::move(callback)](Curl& c) {
    SetCommonOptions(c, url);
    AddHeader(c.state(), "Content-Type: application/json");
    curl_easy_setopt(HandleOf(c), CURLOPT_POST, 1L);
    curl_easy_setopt(HandleOf(c), CURLOPT_COPYPOSTFIELDS, json.c_str());  // up to a zero byte
    Perform(c);
    auto result = Outcome(c);
    if (result && callback) callback(*result, c.result == CURLE_OK ? c.body : std::string());
  });
}

Curl* HttpClient::Upload(const std::string& url, const std::wstring& source,
                         const std::string& file_part_name, const HttpFormFields& fields,
                         HttpProgressCallback progress, HttpResultHandler callback) {
  auto curl = std::make_shared<Curl>();
  curl->state().kind = HttpRequestKind::kUpload;
  curl->state().progress = std::move(progress);
  return Queue(std::move(curl), [url, source, file_part_name, fields,
                                 callback = std::move(callback)](Curl& c) {
    CurlTransferState& st = c.state();
    // The file is streamed from disk while it is sent, never held in memory.
    std::string path = WideToUtf8(source);
    st.source = UniqueFd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!st.source.valid() || fstat(st.source.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
      if (callback) callback(HttpResult{0, CURLE_READ_ERROR}, std::string());
      return;
    }
    SetCommonOptions(c, url);
    CURL* h = HandleOf(c);
    st.mime = curl_mime_init(h);
    for (const auto& [name, value] : fields) {
      curl_mimepart* part = curl_mime_addpart(st.mime);
      curl_mime_name(part, name.c_str());
      curl_mime_data(part, value.data(), value.size());
      curl_mime_type(part, "application/text");
    }
    curl_mimepart* file = curl_mime_addpart(st.mime);
    curl_mime_name(file, "file");
    curl_mime_filename(file, file_part_name.c_str());
    curl_mime_data_cb(file, info.st_size, &OnReadSource, &OnSeekSource, nullptr, &c);
    curl_mime_type(file, "application/binary");
    curl_easy_setopt(h, CURLOPT_MIMEPOST, st.mime);
    AddHeader(st, "Content-Type:multipart/form-data");
    AddHeader(st, "Expect:");
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    Perform(c);
    st.source.Reset();
    auto result = Outcome(c);
    if (result && callback) callback(*result, c.result == CURLE_OK ? c.body : std::string());
  });
}

Curl* HttpClient::Download(const std::string& url, const std::wstring& target,
                           HttpProgressCallback progress, HttpDownloadHandler callback) {
  auto curl = std::make_shared<Curl>();
  CurlTransferState& st = curl->state();
  st.kind = HttpRequestKind::kDownload;
  st.progress = std::move(progress);
  st.folder = GetDirectory(target);
  st.file_name = GetFileName(target);
  st.into_folder = st.file_name.empty();
  if (st.file_name.empty()) {
    // The URL's last segment, query included.
    std::wstring address = AnsiToWide(url);
    size_t slash = address.find_last_of(L"/\\");
    std::wstring segment = slash == std::wstring::npos ? address : address.substr(slash + 1);
    if (!segment.empty()) st.file_name = utils::SafeDownloadFileName(segment);
  }
  return Queue(std::move(curl), [url, callback = std::move(callback)](Curl& c) {
    SetCommonOptions(c, url);
    CURL* h = HandleOf(c);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    Perform(c);
    FinishDownloadFile(c, c.state());
    auto result = Outcome(c);
    if (!result) return;
    if (callback) callback(*result, c.body, c.written_path);
  });
}
