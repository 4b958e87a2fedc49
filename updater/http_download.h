// The updater's installer download: a plain-HTTP GET on the update host's download port,
// written to a new file, with progress for the download window.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/async_download.h"

namespace updater {

// What the download reports to (the download window's receiver). Not core's interface of the
// same name, ::IDownLoadCallBack, which a WinInetDownLoad reports to: CHttpDownLoad receives
// that one and reports to this one.
class IDownLoadCallBack {
 public:
  virtual ~IDownLoadCallBack() = default;
  // The HTTP status once known; 500 after any failure.
  virtual void OnStatus(int status) = 0;
  virtual void OnLength(const std::wstring& path, uint64_t length) = 0;
  // 1 aborts the transfer.
  virtual int OnProgress(int failed, int unused, uint64_t done, uint64_t total) = 0;
  // Every byte of the announced length was written.
  virtual void OnFinished() = 0;
};

enum class CreationDisposition { kCreateNew, kCreateAlways };

class CHttpDownLoad : private ::IDownLoadCallBack {
 public:
  // Results besides the negative codes of DownLoadResult.
  static constexpr int kWhole = 0;
  static constexpr int kCutShort = 1;
  static constexpr size_t kMaxPart = 260;

  // `receiver` may be null; a set `cancel` flag aborts the transfer like Cancel().
  explicit CHttpDownLoad(updater::IDownLoadCallBack* receiver,
                         const std::atomic<bool>* cancel = nullptr)
      : receiver_(receiver), external_cancel_(cancel) {}

  // Splits `url` into host and path (with query); an address that does not split, or whose
  // parts are too long, gives kDownLoadRequestFailed.
  int DownLoadUrl(const std::wstring& url, const std::wstring& file_path,
                  CreationDisposition disposition);
  // Always plain HTTP to `host` (its port dropped) on the download port ([update]
  // download_port), whatever the address named. 0 when the whole file was written; 1 when
  // the body was cut short (no file is left then); a negative code when no body came.
  int DownLoad(const std::wstring& host, const std::wstring& path, const std::wstring& file_path,
               CreationDisposition disposition);
  // The transfer aborts at its next progress report. Any thread.
  void Cancel() { cancel_ = true; }

 private:
  void OnStart(WinInetDownLoad* downloader, const std::wstring& url_path, uint64_t total) override;
  int OnProgress(WinInetDownLoad* downloader, int error, int unused, uint64_t done,
                 uint64_t total) override;
  void OnFinish(WinInetDownLoad* downloader, int code) override;

  bool Cancelled() const { return cancel_ || (external_cancel_ && *external_cancel_); }

  updater::IDownLoadCallBack* receiver_;
  const std::atomic<bool>* external_cancel_;
  std::wstring file_path_;
  bool body_started_ = false;
  int last_code_ = kDownLoadOpenFailed;
  std::atomic<bool> cancel_{false};
};

// Percent of `done` in `total` for any file size (0 for an empty total).
int DownloadPercent(uint64_t done, uint64_t total);

}  // namespace updater
