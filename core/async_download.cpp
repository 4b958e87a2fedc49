/*
 * Runs a blocking libcurl GET on a worker thread and turns its events into owner callbacks. Start
 * launches the worker, whose Run calls Download; libcurl then calls OnHeader, OnWrite and OnTick,
 * which share one Transfer on Download's stack. The file is opened once the final headers pass,
 * filled by OnWrite, and committed or discarded before OnFinish reports the code. The delicate
 * part is lifetime: an unheld downloader deletes itself in OnFinish, while a held one is freed by
 * its handle or, if orphaned, at the end of Run.
 */
#include "core/async_download.h"

#include <curl/curl.h>
#include <strings.h>

#include <memory>

#include "core/curl_settings.h"
#include "core/download_name.h"
#include "core/file_stream.h"
#include "core/file_util.h"
#include "core/text_util.h"

UrlParts::UrlParts(const std::wstring& address) : url(address) {
  size_t scheme = address.find(L"://");
  if (scheme == std::wstring::npos || scheme == 0) return;
  size_t host_start = scheme + 3;
  size_t slash = address.find(L'/', host_start);
  if (slash == std::wstring::npos) return;
  host = address.substr(host_start, slash - host_start);
  path = address.substr(slash);
  size_t last = address.rfind(L'/');
  size_t query = address.find(L'?', last);
  file_name =
      address.substr(last + 1, query == std::wstring::npos ? std::wstring::npos : query - last - 1);
}

// The state of one transfer, shared with libcurl's callbacks.
struct WinInetDownLoad::Transfer {
  WinInetDownLoad* self = nullptr;
  CURL* handle = nullptr;
  std::wstring target;
  std::wstring url_path;
  std::unique_ptr<utils::FileStream> file;
  bool headers_done = false;
  bool has_location = false;  // in the answer whose headers are being read
  int code = kDownLoadOk;     // set when a callback stopped the transfer
};

namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// libcurl's failures in the table's terms, by how far the transfer had come.
int MapCurlResult(CURLcode result, bool headers_done) {
  // Used only when no callback has set a code of its own, since a callback's stop reaches
  // libcurl's caller as a general write or abort error.
  switch (result) {
    case CURLE_OK:
      return kDownLoadOk;
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
      return kDownLoadOpenFailed;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kDownLoadRequestFailed;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return kDownLoadConnectFailed;
    case CURLE_PARTIAL_FILE:
      return kDownLoadTruncated;
    default:
      // A timeout counts as a failed connection before the final headers and as a failed read
      // after them.
      return headers_done ? kDownLoadReadFailed
                          : (result == CURLE_OPERATION_TIMEDOUT ? kDownLoadConnectFailed
                                                                : kDownLoadSendFailed);
  }
}

}  // namespace

// At the end of the final answer's headers: check the status and length, then open the file.
size_t WinInetDownLoad::OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  std::string_view line(data, length);
  // A status line begins a new answer, so a Location seen in an earlier redirect must not count
  // for this one.
  if (line.rfind("HTTP/", 0) == 0) t.has_location = false;
  if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0) t.has_location = true;
  bool blank = line.empty() || line[0] == '\r' || line[0] == '\n';
  // Once the final headers are done, later lines, such as trailers after the body, pass without a
  // second check.
  if (!blank || t.headers_done) return length;
  long status = 0;
  curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return length;                                     // an interim answer
  if (status >= 300 && status < 400 && t.has_location) return length;  // followed
  t.headers_done = true;
  t.self->status_ = static_cast<int>(status);
  // A 3xx answer without a Location also ends here, as there is nothing to follow.
  if (status != 200) {
    t.code = kDownLoadBadStatus;
    return 0;
  }
  curl_off_t declared = -1;
  curl_easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
  // libcurl gives -1 when the length is unknown, as with a chunked answer.
  if (declared < 0) {
    t.code = kDownLoadNoLength;
    return 0;
  }
  t.self->total_ = static_cast<uint64_t>(declared);
  t.self->receiver_->OnStart(t.self, t.url_path, t.self->total_);
  t.file = std::make_unique<utils::FileStream>(t.target, utils::FileStream::Mode::kReplaceAtomic);
  if (!t.file->IsOpen()) {
    t.code = kDownLoadCreateFailed;
    return 0;
  }
  if (declared == 0) {
    t.code = kDownLoadTruncated;  // an empty answer is a failure
    return 0;
  }
  return length;
}

// Returning fewer bytes than were given makes libcurl end the transfer; t.code keeps the true
// reason for Download.
size_t WinInetDownLoad::OnWrite(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (t.code != kDownLoadOk || !t.file) return 0;
  if (t.file->Write(std::string_view(data, length)) != static_cast<int64_t>(length)) {
    t.code = kDownLoadWriteFailed;
    return 0;
  }
  t.self->done_ += length;
  // The bytes are counted before the report, so `done` already includes this piece.
  if (t.self->receiver_->OnProgress(t.self, 0, 0, t.self->done_, t.self->total_) == 1) {
    t.code = kDownLoadAborted;
    return 0;
  }
  return length;
}

// libcurl's regular tick: lets a cancel take effect while no byte arrives.
int WinInetDownLoad::OnTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  // Before the file is open nothing is reported, so OnProgress comes only after OnStart. Later
  // ticks may repeat the same `done`.
  if (t.code != kDownLoadOk || !t.file) return 0;
  if (t.self->receiver_->OnProgress(t.self, 0, 0, t.self->done_, t.self->total_) == 1) {
    t.code = kDownLoadAborted;
    return 1;
  }
  return 0;
}

// Blocks until the transfer ends, with the callbacks run by curl_easy_perform on the calling
// thread. The counters are reset first, so the object can serve one transfer after another.
HRESULT WinInetDownLoad::Download(const std::wstring& url, const std::wstring& target) {
  status_ = 0;
  done_ = 0;
  total_ = 0;
  Transfer t;
  t.self = this;
  t.target = target;
  t.url_path = UrlParts(url).path;
  int code = kDownLoadOk;
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) {
    code = kDownLoadOpenFailed;
  } else {
    t.handle = handle.get();
    std::string address = WideToUtf8(url);
    curl_easy_setopt(t.handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(t.handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(t.handle, CURLOPT_USERAGENT, "MyDownLoad");
    curl_easy_setopt(t.handle, CURLOPT_HEADERFUNCTION, &WinInetDownLoad::OnHeader);
    curl_easy_setopt(t.handle, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(t.handle, CURLOPT_WRITEFUNCTION, &WinInetDownLoad::OnWrite);
    curl_easy_setopt(t.handle, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(t.handle, CURLOPT_XFERINFOFUNCTION, &WinInetDownLoad::OnTick);
    curl_easy_setopt(t.handle, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(t.handle, CURLOPT_NOPROGRESS, 0L);
    utils::ApplyCurlTransferSettings(t.handle, address, utils::CurlAnswer::kFile);
    CURLcode result = curl_easy_perform(t.handle);
    // The callback's code goes first, because libcurl knows only that a callback stopped it.
    code = t.code != kDownLoadOk ? t.code : MapCurlResult(result, t.headers_done);
    // Even a transfer libcurl calls good must have stored as many bytes as were declared.
    if (code == kDownLoadOk && done_ != total_) code = kDownLoadTruncated;
  }
  if (t.file) {
    // The commit comes before OnFinish, so a receiver told of success finds the file in place. A
    // failed commit changes the code and so leads to the discard below.
    if (code == kDownLoadOk && !t.file->Commit()) code = kDownLoadWriteFailed;
    if (code != kDownLoadOk) t.file->Discard();
    t.file.reset();
  }
  handle.reset();
  // The last step: the receiver may delete this object inside.
  receiver_->OnFinish(this, code);
  // Uses only the local `code`, since the members may be gone by now.
  return code == kDownLoadOk ? 0 : kFail;
}

const wchar_t AsyncDownLoad::kThreadTag[] = L"imageDownload";

// The target is a plain concatenation, so `folder` must end with its own separator: "/tmp/" and
// "a.png" give "/tmp/a.png".
AsyncDownLoad::AsyncDownLoad(const std::wstring& url, const std::wstring& folder,
                             const wchar_t* file_name)
    : url_(url) {
  std::wstring name =
      file_name ? std::wstring(file_name) : utils::SafeDownloadFileName(UrlParts(url).file_name);
  target_ = folder + name;
}

void AsyncDownLoad::Start() {
  // A Cancel made before Start is forgotten here.
  cancel_ = 0;
  // With the target present no thread starts and nothing is deleted here; the owner is told on the
  // calling thread.
  if (FileExists(target_)) {
    if (IAsyncDownLoadCallback* owner = Owner()) owner->OnDownLoadFinished(this, target_, 1);
    return;
  }
  worker_.Start();
}

void AsyncDownLoad::Run(utils::Thread* /*thread*/) {
  // Without a handle, Download ends in OnFinish, which deletes this object: touch nothing
  // afterwards.
  const bool held = held_by_handle_;
  download_.Download(url_, target_);
  // `held` is a local copy and is tested first, so `orphaned_` is not read from an object that
  // OnFinish has already deleted.
  if (held && orphaned_) delete this;  // NOLINT(cppcoreguidelines-owning-memory): see the handle
}

void AsyncDownLoad::OnStart(WinInetDownLoad* /*downloader*/, const std::wstring& /*url_path*/,
                            uint64_t /*total*/) {}

int AsyncDownLoad::OnProgress(WinInetDownLoad* /*downloader*/, int /*error*/, int /*unused*/,
                              uint64_t done, uint64_t total) {
  // The cancel is tested before the owner is told, so a report that sees the flag aborts without a
  // progress callback.
  if (cancel_) return 1;
  if (IAsyncDownLoadCallback* owner = Owner()) owner->OnDownLoadProgress(this, done, total);
  return 0;
}

void AsyncDownLoad::OnFinish(WinInetDownLoad* /*downloader*/, int code) {
  if (IAsyncDownLoadCallback* owner = Owner()) {
    if (code != kDownLoadOk) {
      owner->OnDownLoadError(this, code);  // the transfer already removed its partial file
    } else {
      owner->OnDownLoadFinished(this, target_, 0);
    }
  }
  // The object must outlive the owner's callback, because this line still reads it. A handle
  // destroyed inside the callback only marks it orphaned, and an owner without a handle must not
  // delete it there.
  if (held_by_handle_) return;
  delete this;  // NOLINT(cppcoreguidelines-owning-memory): the downloader owns itself
}

// The flag and the owner are set before any Start, so the worker finds both settled when it runs.
AsyncDownLoadHandle::AsyncDownLoadHandle(const std::wstring& url, const std::wstring& folder,
                                         const wchar_t* file_name, IAsyncDownLoadCallback* owner)
    : downloader_(std::make_unique<AsyncDownLoad>(url, folder, file_name)) {
  downloader_->held_by_handle_ = true;
  downloader_->SetCallback(owner);
}

// The callback is cleared first and the transfer cancelled next, so the wait below is for a worker
// that has been told to stop. Then either this thread is the worker, which cannot wait for itself,
// or it waits and the unique_ptr frees the downloader.
AsyncDownLoadHandle::~AsyncDownLoadHandle() {
  AsyncDownLoad* downloader = downloader_.get();
  // A callback that already read the owner finishes before the worker ends; none starts now.
  downloader->SetCallback(nullptr);
  downloader->Cancel();
  if (downloader->worker_.thread_id() == os::GetCurrentThreadId() &&
      downloader->worker_.IsRunning()) {
    // Inside one of the downloader's own callbacks: the worker frees it when it is done.
    downloader->orphaned_ = true;
    // Gives up ownership without deleting: Run is still on this thread's stack and deletes the
    // object once Download returns.
    static_cast<void>(downloader_.release());
    return;
  }
  downloader->worker_.Stop();  // waits for the worker's end
}
