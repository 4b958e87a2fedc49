// One companion program of the same maker (the PDF reader, the PDF editor): whether it is
// installed, starting it, and downloading, checking and silently running its installer.
//
// The installer contract on this system: an executable that, given the two arguments "/S"
// and "/D=<folder>", installs the program as "<folder>/<name>", records <folder> as the value
// "directory" under HKCU "Software\<name>" of the registry store, shows no window and exits.
// It is trusted only through its detached signature "<address>.sig" (core/installer_check).
#pragma once

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/async_download.h"
#include "core/lifetime.h"
#include "core/thread.h"

class CApp;

// What a CApp tells its controller. Calls come from the download and installer threads.
class IAppDelegate {
 public:
  virtual ~IAppDelegate() = default;
  // 0.0 to 1.0 of the installer's download.
  virtual void OnProgress(CApp* app, float fraction) = 0;
  virtual void OnDownloaded(CApp* app, const std::wstring& installer) = 0;
  virtual void OnInstallStarted(CApp* app) = 0;
  virtual void OnInstallFinished(CApp* app) = 0;
  virtual void OnInstallFailed(CApp* app) = 0;
  // The download failed; nothing of it is left.
  virtual void OnDownloadFailed(CApp* app) = 0;
};

class CApp : public IAsyncDownLoadCallback, public utils::ThreadDelegate {
 public:
  // While waiting for the installer, the quitting flag is looked at this often.
  static constexpr DWORD kInstallerWaitSliceMs = 100;

  explicit CApp(std::wstring name);
  // Stops the download (no callback after it) and the wait for a running installer, which
  // itself goes on; returns within one wait slice.
  ~CApp() override;
  CApp(const CApp&) = delete;
  CApp& operator=(const CApp&) = delete;

  const std::wstring& name() const { return name_; }

  // "<directory>/<name>", the directory read from HKCU "Software\<name>"; empty without one.
  std::wstring GetExePath() const;
  // A regular file lies at GetExePath.
  bool IsInstalled() const;
  // Starts the installed program without arguments; nothing when there is no path.
  void Launch() const;

  // UI thread.
  bool IsDownloading() const { return downloading_; }
  // Downloads the installer at `address` into a new time-stamped folder of the temporary
  // folder.
  void Download(const std::wstring& address);
  // Stops the download and waits for its thread; its folder is removed when empty.
  void CancelDownload();
  // Checks and runs the downloaded installer on the installer thread. Ignored while one runs.
  void Install(const std::wstring& installer);
  bool IsInstalling() const { return installing_; }

  // Any thread; after SetDelegate(nullptr) returns, the old delegate is not called again.
  void SetDelegate(IAppDelegate* delegate);
  // SetDelegate until the subscription goes, which detaches the delegate (unless another took
  // over) and waits out its running calls. Hold it no longer than this object.
  [[nodiscard]] utils::Subscription Attach(IAppDelegate* delegate);

  // Tests: the local time the download folders are named after.
  void SetClock(std::function<std::tm()> clock) { clock_ = std::move(clock); }
  // The folder name of a download started at `t`: year, month, day, then the hour padded
  // with a blank, minute and second ("20210303 90507").
  static std::wstring FolderStamp(const std::tm& t);
  // The installer's arguments: a silent install into the program-files folder.
  std::vector<std::string> InstallerArgs() const;

  void OnDownLoadFinished(AsyncDownLoad* downloader, const std::wstring& target,
                          int already_present) override;
  void OnDownLoadProgress(AsyncDownLoad* downloader, uint64_t done, uint64_t total) override;
  void OnDownLoadError(AsyncDownLoad* downloader, int code) override;

  // The installer thread.
  void Run(utils::Thread* thread) override;

 private:
  // Calls `fn` with the delegate unless detached; SetDelegate waits for such calls to end.
  void Tell(const std::function<void(IAppDelegate*)>& fn);
  // Sets `delegate` when `expected` is null or still the delegate, then waits out the calls.
  void ReplaceDelegate(const IAppDelegate* expected, IAppDelegate* delegate);
  void RunInstaller(const std::wstring& installer, const std::wstring& address);

  static const wchar_t kInstallerThreadTag[];

  const std::wstring name_;
  std::function<std::tm()> clock_;

  std::mutex delegate_mutex_;
  std::condition_variable delegate_idle_;
  IAppDelegate* delegate_ = nullptr;
  int delegate_calls_ = 0;

  // UI thread only.
  std::unique_ptr<AsyncDownLoadHandle> download_;
  std::wstring download_folder_;
  std::atomic<bool> downloading_{false};

  std::mutex install_mutex_;
  std::wstring address_;    // of the download the installer came from
  std::wstring installer_;  // handed to the installer thread
  std::wstring installer_address_;
  std::atomic<bool> installing_{false};
  std::atomic<bool> quitting_{false};
  utils::Thread installer_thread_{this, kInstallerThreadTag};
};
