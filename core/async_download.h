// Fetches one file over HTTP into a target path on a thread of its own and reports to its
// owner; the transfer itself is a plain synchronous GET (WinInetDownLoad, over libcurl).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/thread.h"
#include "platform/win_types.h"

class AsyncDownLoad;
class WinInetDownLoad;

// Result codes of WinInetDownLoad::Download.
enum DownLoadResult : int {
  kDownLoadOk = 0,
  kDownLoadOpenFailed = -9999,     // the transfer could not be set up
  kDownLoadConnectFailed = -9998,  // the host could not be reached
  kDownLoadRequestFailed = -9997,  // the address cannot be requested
  kDownLoadSendFailed = -9996,     // no answer came
  kDownLoadBadStatus = -9995,      // the status is not 200
  kDownLoadNoLength = -10000,      // the answer has no Content-Length
  kDownLoadCreateFailed = -9994,   // the target file cannot be created
  kDownLoadWriteFailed = -9993,    // the target file cannot be written
  kDownLoadReadFailed = -9992,     // reading the answer failed
  kDownLoadTruncated = -9991,      // the answer ended before its length (or was empty)
  kDownLoadAborted = -9990,        // the receiver aborted (cancel)
};

// The owner of an AsyncDownLoad; every operation may be left as it is.
class IAsyncDownLoadCallback {
 public:
  virtual ~IAsyncDownLoadCallback() = default;
  // The file is there; `already_present` is 1 when nothing had to be fetched.
  virtual void OnDownLoadFinished(AsyncDownLoad* downloader, const std::wstring& target,
                                  int already_present) {}
  virtual void OnDownLoadProgress(AsyncDownLoad* downloader, uint64_t done, uint64_t total) {}
  // The download failed with one of the codes above; no part of the file is left.
  virtual void OnDownLoadError(AsyncDownLoad* downloader, int code) {}
};

// What a WinInetDownLoad reports to.
class IDownLoadCallBack {
 public:
  virtual ~IDownLoadCallBack() = default;
  virtual void OnStart(WinInetDownLoad* downloader, const std::wstring& url_path,
                       uint64_t total) = 0;
  // 1 aborts the transfer.
  virtual int OnProgress(WinInetDownLoad* downloader, int error, int unused, uint64_t done,
                         uint64_t total) = 0;
  // After the transfer: 0 or a code above. It is the last thing the transfer does, so the
  // receiver may delete the downloader here.
  virtual void OnFinish(WinInetDownLoad* downloader, int code) = 0;
};

// An address split into host, path and file name.
struct UrlParts {
  explicit UrlParts(const std::wstring& url);
  std::wstring url;
  std::wstring host;
  std::wstring path;       // from the "/" after the host, query included
  std::wstring file_name;  // after the last "/", without the query
};

class WinInetDownLoad {
 public:
  static constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);  // E_FAIL

  explicit WinInetDownLoad(IDownLoadCallBack* receiver) : receiver_(receiver) {}

  // A GET of `url` written to `target`: only a 200 answer with a Content-Length whose
  // every byte arrived becomes the file, which is written beside the target and renamed
  // into place; on failure nothing is left. 0 or kFail; the code goes to OnFinish.
  HRESULT Download(const std::wstring& url, const std::wstring& target);

  int status() const { return status_; }
  uint64_t done() const { return done_; }
  uint64_t total() const { return total_; }

 private:
  struct Transfer;
  static size_t OnHeader(char* data, size_t size, size_t count, void* user);
  static size_t OnWrite(char* data, size_t size, size_t count, void* user);
  static int OnTick(void* user, int64_t, int64_t, int64_t, int64_t);

  int status_ = 0;
  IDownLoadCallBack* receiver_;
  uint64_t done_ = 0;
  uint64_t total_ = 0;
};

// Created on the heap by its owner; deletes itself when its transfer ends. Only when the
// target was already there (OnDownLoadFinished with 1, on the caller's thread) does the
// owner keep it and delete it. An owner that may go away before the transfer ends holds an
// AsyncDownLoadHandle instead.
class AsyncDownLoad : public IDownLoadCallBack, public utils::ThreadDelegate {
 public:
  // The target is `folder` + `file_name`, or + the URL's file name (made safe) without one.
  AsyncDownLoad(const std::wstring& url, const std::wstring& folder, const wchar_t* file_name);
  ~AsyncDownLoad() override = default;
  AsyncDownLoad(const AsyncDownLoad&) = delete;
  AsyncDownLoad& operator=(const AsyncDownLoad&) = delete;

  void SetCallback(IAsyncDownLoadCallback* owner) {
    std::lock_guard lock(owner_mutex_);
    owner_ = owner;
  }
  void Start();
  // The transfer aborts at its next progress report with kDownLoadAborted.
  void Cancel() { cancel_ = 1; }
  const std::wstring& target() const { return target_; }

  void Run(utils::Thread* thread) override;
  void OnStart(WinInetDownLoad* downloader, const std::wstring& url_path, uint64_t total) override;
  int OnProgress(WinInetDownLoad* downloader, int error, int unused, uint64_t done,
                 uint64_t total) override;
  void OnFinish(WinInetDownLoad* downloader, int code) override;

  static const wchar_t kThreadTag[];

 private:
  friend class AsyncDownLoadHandle;

  IAsyncDownLoadCallback* Owner() const {
    std::lock_guard lock(owner_mutex_);
    return owner_;
  }

  std::atomic<uint8_t> cancel_{0};
  std::wstring url_;
  std::wstring target_;
  WinInetDownLoad download_{this};
  utils::Thread worker_{this, kThreadTag};
  mutable std::mutex owner_mutex_;
  IAsyncDownLoadCallback* owner_ = nullptr;
  // Set by a handle: the transfer never deletes the downloader; the handle does, or the
  // worker once it is done when the handle went away inside one of its own callbacks.
  bool held_by_handle_ = false;
  bool orphaned_ = false;  // worker thread only
};

// An AsyncDownLoad held by its owner. Destroying the handle cancels the transfer and waits
// for the worker; after that no callback runs. The owner may also destroy it inside one of
// its callbacks: the worker then finishes on its own and calls nothing more.
class AsyncDownLoadHandle {
 public:
  AsyncDownLoadHandle(const std::wstring& url, const std::wstring& folder, const wchar_t* file_name,
                      IAsyncDownLoadCallback* owner);
  ~AsyncDownLoadHandle();
  AsyncDownLoadHandle(const AsyncDownLoadHandle&) = delete;
  AsyncDownLoadHandle& operator=(const AsyncDownLoadHandle&) = delete;

  // As AsyncDownLoad::Start; the callbacks name the downloader inside this handle.
  void Start() { downloader_->Start(); }
  void Cancel() { downloader_->Cancel(); }
  const std::wstring& target() const { return downloader_->target(); }

 private:
  std::unique_ptr<AsyncDownLoad> downloader_;
};
