/*
 * Finds, starts, downloads and installs one program. The registry entry written by the installer
 * decides where the program is and whether it counts as installed. Download works through an
 * asynchronous handle that calls back here, and the delegate passes the finished file to Install,
 * which wakes a separate installer thread to check and run it. Reports go out through Tell, which
 * counts running calls so that detaching can wait for them. The atomic flags let the threads and
 * the UI see each other's state without a lock.
 */
#include "app/companion/companion_app.h"

#include <cwchar>
#include <filesystem>
#include <utility>

#include "core/installer_check.h"
#include "core/process_runner.h"
#include "core/text_util.h"
#include "platform/folders.h"
#include "platform/registry.h"

namespace {

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// Receives the signature file's transfer; gives up once the program is quitting.
class SignatureReceiver : public IDownLoadCallBack {
 public:
  explicit SignatureReceiver(const std::atomic<bool>* quitting) : quitting_(quitting) {}
  void OnStart(WinInetDownLoad*, const std::wstring&, uint64_t) override {}
  // Polled during the transfer: a nonzero result ends it, so quitting need not wait for a slow
  // server.
  int OnProgress(WinInetDownLoad*, int, int, uint64_t, uint64_t) override {
    return *quitting_ ? 1 : 0;
  }
  void OnFinish(WinInetDownLoad*, int) override {}

 private:
  const std::atomic<bool>* quitting_;
};

}  // namespace

const wchar_t CApp::kInstallerThreadTag[] = L"appInstall";

CApp::CApp(std::wstring name) : name_(std::move(name)), clock_(&LocalNow) {}

// The flag comes first: the signature transfer and the installer wait both look at it, and Stop
// would otherwise wait for them to finish. The delegate goes next, so the threads being stopped
// have nobody left to report to.
CApp::~CApp() {
  quitting_ = true;
  SetDelegate(nullptr);
  download_.reset();
  installer_thread_.Stop();
}

// An empty result means "not installed" to both IsInstalled and Launch.
std::wstring CApp::GetExePath() const {
  const auto folder =
      os::RegReadString(os::RegRoot::kCurrentUser, L"Software\\" + name_, L"directory");
  if (!folder || folder->empty()) return L"";
  return *folder + L"/" + name_;
}

bool CApp::IsInstalled() const {
  const std::wstring path = GetExePath();
  if (path.empty()) return false;
  // With the error code, an unreadable path counts as not installed instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(WideToUtf8(path)), ec);
}

void CApp::Launch() const {
  const std::wstring path = GetExePath();
  if (!path.empty()) RunExe(path, L"");
}

std::wstring CApp::FolderStamp(const std::tm& t) {
  wchar_t text[64] = {};
  // tm_year counts from 1900 and tm_mon from 0, so 121 and 2 become "202103".
  std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%hu%02hu%02hu%2hu%02hu%02hu",
                static_cast<unsigned short>(t.tm_year + 1900),
                static_cast<unsigned short>(t.tm_mon + 1), static_cast<unsigned short>(t.tm_mday),
                static_cast<unsigned short>(t.tm_hour), static_cast<unsigned short>(t.tm_min),
                static_cast<unsigned short>(t.tm_sec));
  return text;
}

// The previous download ends before the folder and address it belongs to are replaced.
void CApp::Download(const std::wstring& address) {
  download_.reset();
  download_folder_ = os::TempDir() + L"/" + FolderStamp(clock_()) + L"/";
  os::CreateDirectories(download_folder_);
  address_ = address;
  // Set before Start: a download that fails at once clears the flag from its own thread, and
  // setting it afterwards would leave it stuck at true.
  downloading_ = true;
  download_ = std::make_unique<AsyncDownLoadHandle>(address, download_folder_, nullptr, this);
  download_->Start();
}

void CApp::CancelDownload() {
  if (!download_) return;
  download_.reset();
  downloading_ = false;
  std::error_code ec;
  // Removes only an empty folder. One that holds a downloaded installer stays, and the error is
  // ignored.
  std::filesystem::remove(std::filesystem::path(WideToUtf8(download_folder_)), ec);  // if empty
}

void CApp::Install(const std::wstring& installer) {
  // The exchange claims the flag in one step, so of two calls only one goes on. Run gives it back
  // at the end, or the line below does when the thread fails to start.
  if (installing_.exchange(true)) return;
  {
    std::lock_guard lock(install_mutex_);
    installer_ = installer;
    // A copy of its own, because a later Download changes address_ while this installer still
    // needs the address its signature belongs to.
    installer_address_ = address_;
  }
  if (!installer_thread_.Start()) installing_ = false;
}

void CApp::SetDelegate(IAppDelegate* delegate) { ReplaceDelegate(nullptr, delegate); }

utils::Subscription CApp::Attach(IAppDelegate* delegate) {
  SetDelegate(delegate);
  return utils::Subscription([this, delegate] { ReplaceDelegate(delegate, nullptr); });
}

// A null `expected` replaces whatever is set. Attach's subscription passes its own delegate, so
// letting go late cannot remove a successor. The wait releases the mutex, which Tell needs to
// count down. A delegate must not call this from inside a report: it would wait for itself.
void CApp::ReplaceDelegate(const IAppDelegate* expected, IAppDelegate* delegate) {
  std::unique_lock lock(delegate_mutex_);
  if (expected != nullptr && delegate_ != expected) return;  // another took over: not ours
  delegate_ = delegate;
  delegate_idle_.wait(lock, [this] { return delegate_calls_ == 0; });
}

void CApp::Tell(const std::function<void(IAppDelegate*)>& fn) {
  IAppDelegate* delegate = nullptr;
  {
    std::lock_guard lock(delegate_mutex_);
    if (delegate_ == nullptr) return;
    delegate = delegate_;
    // Counted under the same lock that read the pointer, so ReplaceDelegate cannot return between
    // the two and let the delegate be destroyed before the call.
    ++delegate_calls_;
  }
  // Called outside the lock; SetDelegate waits for this call instead.
  fn(delegate);
  std::lock_guard lock(delegate_mutex_);
  if (--delegate_calls_ == 0) delegate_idle_.notify_all();
}

void CApp::OnDownLoadFinished(AsyncDownLoad*, const std::wstring& target, int) {
  // Cleared before the report, so a delegate that asks sees the download as over.
  downloading_ = false;
  Tell([this, &target](IAppDelegate* d) { d->OnDownloaded(this, target); });
}

void CApp::OnDownLoadProgress(AsyncDownLoad*, uint64_t done, uint64_t total) {
  // An unknown total of 0 gives 0.0 instead of a division by zero; 750 of 3000 bytes gives 0.25.
  const float fraction =
      total == 0 ? 0.0F
                 : static_cast<float>(static_cast<double>(done) / static_cast<double>(total));
  Tell([this, fraction](IAppDelegate* d) { d->OnProgress(this, fraction); });
}

void CApp::OnDownLoadError(AsyncDownLoad*, int) {
  downloading_ = false;
  Tell([this](IAppDelegate* d) { d->OnDownloadFailed(this); });
}

std::vector<std::string> CApp::InstallerArgs() const {
  // Two arguments, never one text split at blanks: a home folder may hold a blank.
  return {"/S", "/D=" + WideToUtf8(os::ProgramFilesDir() + L"/" + name_)};
}

void CApp::Run(utils::Thread*) {
  std::wstring installer;
  std::wstring address;
  {
    // Copied out so that the lock is not held during the check and the whole install.
    std::lock_guard lock(install_mutex_);
    installer = installer_;
    address = installer_address_;
  }
  RunInstaller(installer, address);
  installing_ = false;
}

// Runs on the installer thread and blocks until the installer exits or the program quits. Any
// verdict but kTrusted, or a process that does not start, ends in OnInstallFailed; otherwise
// OnInstallStarted is followed by OnInstallFinished.
void CApp::RunInstaller(const std::wstring& installer, const std::wstring& address) {
  // The signature comes the way the installer came.
  const auto fetch = [this](const std::wstring& url, const std::wstring& target) {
    // Declared before the transfer that points to it, so it is destroyed after it.
    SignatureReceiver receiver(&quitting_);
    WinInetDownLoad transfer(&receiver);
    return transfer.Download(url, target) == 0;
  };
  if (utils::FetchAndCheckInstaller(address, installer, fetch) !=
      utils::InstallerVerdict::kTrusted) {
    Tell([this](IAppDelegate* d) { d->OnInstallFailed(this); });
    return;
  }
  std::unique_ptr<os::Process> process =
      utils::StartCheckedInstaller(installer, InstallerArgs(), utils::InstallerStdio::kDevNull);
  if (!process) {
    Tell([this](IAppDelegate* d) { d->OnInstallFailed(this); });
    return;
  }
  Tell([this](IAppDelegate* d) { d->OnInstallStarted(this); });
  // Its exit code says nothing we act on: the registry tells whether it installed.
  while (process->Wait(kInstallerWaitSliceMs) != WAIT_OBJECT_0) {
    if (quitting_) return;  // the installer goes on; it is reaped in the background
  }
  // The loop looks at the flag only after a slice that timed out; this covers an installer that
  // exits just as quitting begins.
  if (quitting_) return;
  Tell([this](IAppDelegate* d) { d->OnInstallFinished(this); });
}
