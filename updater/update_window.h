// The two windows of an offered update: the offer dialog (CWndUpdate) and the download
// window that takes its place (CUpdateDown), which downloads the installer on a thread of its
// own, checks it and starts it on request. Both draw themselves from the update skin.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/window.h"
#include "updater/client_info.h"
#include "updater/http_download.h"
#include "updater/png_button.h"
#include "updater/update_skin.h"

namespace updater {

// Sent by the download thread to the download window.
inline constexpr UINT kMsgDownLoad = 0x0400 + 1021;  // (1, percent), (0, 0) failed, (0, 1) done
inline constexpr UINT kMsgVerdict = 0x0400 + 1022;   // 1 passed its checks, 0 rejected

inline constexpr wchar_t kUpdateWindowClass[] = L"KelmoriaUpdate";
inline constexpr wchar_t kOfferTitle[] = L"新版更新";
inline constexpr wchar_t kDownloadTitle[] = L"软件升级";
inline constexpr wchar_t kInstallTitle[] = L"升级程序下载完毕";
inline constexpr wchar_t kDownloadFailedText[] = L"升级程序下载失败，请稍后重试！";

// What one window drew and how the mouse sits on its buttons; the base of both windows.
class CUpdateWindowBase {
 public:
  explicit CUpdateWindowBase(const UpdateSkin& skin) : skin_(skin) {}
  virtual ~CUpdateWindowBase();
  CUpdateWindowBase(const CUpdateWindowBase&) = delete;
  CUpdateWindowBase& operator=(const CUpdateWindowBase&) = delete;

  os::HWND hwnd() const { return hwnd_; }
  // True once the window has ended (its result is then final).
  bool done() const { return done_; }
  const CPngButton& close_button() const { return close_; }

 protected:
  bool CreateAt(const wchar_t* title, const os::RECT& rect, DWORD ex_style);
  void DrawCommon(cairo_t* cr, const wchar_t* title, os::COLORREF title_color) const;
  virtual void Paint(cairo_t* cr) = 0;
  virtual LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  virtual void OnMouseMove(os::POINT pt) = 0;
  virtual void OnButtonDown(os::POINT pt) = 0;
  virtual void OnButtonUp(os::POINT pt) = 0;
  virtual void OnMouseLeave() = 0;
  virtual void OnCloseCommand() = 0;
  void Finish() { done_ = true; }

  const UpdateSkin& skin_;
  os::HWND hwnd_ = 0;
  CPngButton close_;

 private:
  static LRESULT Proc(os::HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  bool tracking_ = false;
  bool done_ = false;
};

// The offer: "update" turns it into the download window, every other way out ends.
class CWndUpdate : public CUpdateWindowBase {
 public:
  enum class Result { kNone, kUpdate, kClose };
  using CUpdateWindowBase::CUpdateWindowBase;

  // 360 x 234 (times the display factors), topmost, centred on the screen.
  bool Create();
  Result result() const { return result_; }
  // The client area on the screen, where the download window opens.
  const os::RECT& screen_rect() const { return screen_rect_; }
  const CPngButton& update_button() const { return now_; }

 protected:
  void Paint(cairo_t* cr) override;
  void OnMouseMove(os::POINT pt) override;
  void OnButtonDown(os::POINT pt) override;
  void OnButtonUp(os::POINT pt) override;
  void OnMouseLeave() override;
  void OnCloseCommand() override;

 private:
  CPngButton now_;
  os::RECT screen_rect_;
  Result result_ = Result::kNone;
};

// The download window's receiver: progress, failure and completion as window messages.
class CDownLoadCallBack : public IDownLoadCallBack {
 public:
  explicit CDownLoadCallBack(os::HWND window) : window_(window) {}
  void OnStatus(int status) override;
  void OnLength(const std::wstring& path, uint64_t length) override {}
  int OnProgress(int failed, int unused, uint64_t done, uint64_t total) override;
  void OnFinished() override;

 private:
  os::HWND window_;
  int last_percent_ = -1;
};

class CUpdateDown : public CUpdateWindowBase {
 public:
  enum class Result { kNone, kClosed, kRejected, kInstallerStarted, kInstallFailed };

  CUpdateDown(const CClientInfo& info, const UpdateSkin& skin);
  // Stops and waits for the download thread, serving its messages meanwhile.
  ~CUpdateDown() override;
  CUpdateDown(const CUpdateDown&) = delete;
  CUpdateDown& operator=(const CUpdateDown&) = delete;

  // Opens at `screen_rect` and starts the download thread.
  bool Create(const os::RECT& screen_rect);
  Result result() const { return result_; }
  int percent() const { return percent_; }
  bool install_state() const { return install_state_; }
  const CPngButton& install_button() const { return install_; }
  // The "关闭" button that a failed download shows.
  const CPngButton& failed_close_button() const { return failed_close_; }

  // The download thread's body: download, size check, signature check, verdict.
  static void DownLoadThread(os::HWND window, const CClientInfo& info, CHttpDownLoad* download,
                             const std::atomic<bool>* cancel);

 protected:
  void Paint(cairo_t* cr) override;
  void OnMouseMove(os::POINT pt) override;
  void OnButtonDown(os::POINT pt) override;
  void OnButtonUp(os::POINT pt) override;
  void OnMouseLeave() override;
  void OnCloseCommand() override;
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void StopWorker();
  bool failed() const { return percent_ == -1 && !install_state_; }
  void PaintFailed(cairo_t* cr);

  const CClientInfo& info_;
  CPngButton install_;
  CPngButton failed_close_;
  int percent_ = 0;
  bool install_state_ = false;
  Result result_ = Result::kNone;
  std::unique_ptr<CDownLoadCallBack> receiver_;
  std::unique_ptr<CHttpDownLoad> download_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> worker_done_{true};
  std::thread worker_;
};

enum class UpdateOutcome { kNoDialog, kClosed, kRejected, kInstallerStarted, kInstallFailed };

// Shows the offer and, after "update", the download window, until one of them ends the
// program.
UpdateOutcome RunUpdateUI(const CClientInfo& info);

}  // namespace updater
