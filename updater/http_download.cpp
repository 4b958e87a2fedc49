/*
 * Runs one installer transfer and translates its callbacks into the receiver's reports and a
 * single result code. DownLoadUrl splits and checks the address, then DownLoad hands the work to a
 * local WinInetDownLoad. OnStart and OnFinish record how far it got in body_started_ and
 * last_code_, and DownLoad returns the latter, so one object serves one download at a time.
 */
#include "updater/http_download.h"

#include "core/app_config.h"
#include "core/file_util.h"

namespace updater {
namespace {

// The host without a ":port" of its own; bracketed IPv6 hosts keep their brackets.
std::wstring HostWithoutPort(const std::wstring& host) {
  const size_t colon = host.rfind(L':');
  const size_t bracket = host.rfind(L']');
  // A colon before the closing bracket is part of an IPv6 host, not the start of a port.
  if (colon == std::wstring::npos || (bracket != std::wstring::npos && bracket > colon)) {
    return host;
  }
  return host.substr(0, colon);
}

}  // namespace

int DownloadPercent(uint64_t done, uint64_t total) {
  if (total == 0) return 0;
  // The 128-bit product cannot overflow. The division rounds down, so 999 of 1000 gives 99 and 100
  // appears only once `done` reaches `total`.
  return static_cast<int>(static_cast<unsigned __int128>(done) * 100 / total);
}

int CHttpDownLoad::DownLoadUrl(const std::wstring& url, const std::wstring& file_path,
                               CreationDisposition disposition) {
  const UrlParts parts(url);
  if (parts.host.empty() || parts.path.empty() || parts.host.size() > kMaxPart ||
      parts.path.size() > kMaxPart) {
    if (receiver_) receiver_->OnStatus(500);
    return kDownLoadRequestFailed;
  }
  return DownLoad(parts.host, parts.path, file_path, disposition);
}

int CHttpDownLoad::DownLoad(const std::wstring& host, const std::wstring& path,
                            const std::wstring& file_path, CreationDisposition disposition) {
  file_path_ = file_path;
  // Cleared for each download, since OnFinish uses it to tell a body cut short from one that never
  // came.
  body_started_ = false;
  int result = kDownLoadCreateFailed;
  if (disposition != CreationDisposition::kCreateNew || !FileExists(file_path)) {
    const int64_t port = utils::GetConfigInt("update", "download_port", 80);
    const std::wstring address =
        L"http://" + HostWithoutPort(host) + L":" + std::to_wstring(port) + path;
    WinInetDownLoad transfer(this);
    transfer.Download(address, file_path);
    result = last_code_;
  }
  if (result != kWhole && receiver_) receiver_->OnStatus(500);
  return result;
}

void CHttpDownLoad::OnStart(WinInetDownLoad* downloader, const std::wstring& url_path,
                            uint64_t total) {
  body_started_ = true;
  if (!receiver_) return;
  receiver_->OnStatus(downloader->status());
  receiver_->OnLength(file_path_, total);
}

int CHttpDownLoad::OnProgress(WinInetDownLoad* downloader, int error, int unused, uint64_t done,
                              uint64_t total) {
  if (Cancelled()) return 1;
  if (receiver_ && receiver_->OnProgress(0, 0, done, total) == 1) return 1;
  // Asked again because Cancel may have been called while the receiver was handling the report.
  return Cancelled() ? 1 : 0;
}

void CHttpDownLoad::OnFinish(WinInetDownLoad* downloader, int code) {
  if (code == kDownLoadOk) {
    last_code_ = kWhole;
    if (receiver_) receiver_->OnFinished();
    return;
  }
  // Once the body had begun, any failure is a body cut short; the transfer left no file.
  last_code_ = body_started_ ? kCutShort : code;
}

}  // namespace updater
