/*
 * Drives one popup through download, install and launch, with the CApp it owns doing the work.
 * Show either launches the program or starts the download and opens the popup. CApp then reports
 * through the On... callbacks on its own threads, and OnUiThread carries each report over before
 * it touches the views. A finished download leads to Install, and a finished install closes the
 * popup and launches the program.
 */
#include "app/companion/app_controller.h"

#include <cwchar>
#include <utility>

#include "app/common/my_base_controllers.h"
#include "core/app_config.h"
#include "core/thread.h"
#include "gui/label.h"
#include "gui/progress.h"
#include "gui/window.h"
#include "platform/process.h"
#include "platform/window.h"

void OpenSupportChat() {
  const std::string link = utils::GetConfigString("contact", "chat_link", "");
  if (link.empty()) return;
  utils::RunAsync([link] { os::OpenWithDefaultHandler(link); });
}

CAppController::CAppController(os::HWND owner, std::wstring name, std::wstring address)
    : owner_(owner),
      app_(std::make_shared<CApp>(name)),
      address_(std::move(address)),
      name_(std::move(name)),
      app_attached_(app_->Attach(this)) {}

CAppController::~CAppController() = default;

// Launches at once if installed. A download that is already running is left alone, so a second
// call only brings the popup back. The popup takes the owner's rectangle: an owner at
// (100,50)-(900,650) gives 800 by 600 at (100,50).
void CAppController::Show() {
  if (app_->IsInstalled()) {
    app_->Launch();
    return;
  }
  if (!app_->IsDownloading()) app_->Download(address_);
  if (!IsWindowAlive()) CreatePopup();
  if (!IsWindowAlive()) return;
  os::RECT rect;
  if (os::GetWindowRect(owner_, &rect)) {
    os::SetWindowPos(GetHWND(), 0, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, os::SWP_NOZORDER);
  }
  os::ShowWindow(GetHWND(), os::SW_SHOWNORMAL);
}

void CAppController::CreatePopup() {
  CenterOver(owner_);
  LoadLayout(kLayout);
  // Cleared before binding, because the old pointers lead into the previous window's views.
  views_ = {};
  if (GetWindowPtr() != nullptr) views_.Bind(GetWindowPtr()->GetRootView());
  if (name_ == kEditorName) {
    gui::SetVisibleIfBound(views_.logo_read, false);
    gui::SetVisibleIfBound(views_.logo_edit, true);
  }
}

void CAppController::OnClick(gui::CView* view) {
  if (view->GetName() == L"QQ") {
    OpenSupportChat();
    return;
  }
  CPopupController::OnClick(view);
}

void CAppController::OnCancel() {
  // Detached before the download stops, so nothing reported while it is being cancelled reaches a
  // closing popup.
  app_attached_.Reset();
  app_->CancelDownload();
  RestoreParent();
}

void CAppController::SetProgress(float percent) {
  if (!IsWindowAlive()) return;  // the views went with the closed popup
  if (percent > 100) percent = 100;
  if (percent < 0) percent = 0;
  // The cast drops the fraction: 42.7 moves the bar to 42 and shows "42%".
  const int value = static_cast<int>(percent);
  if (views_.progress != nullptr) views_.progress->SetValue(value);
  if (views_.info_progress != nullptr) {
    wchar_t text[16] = {};
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%i%%", value);
    views_.info_progress->SetText(text);
  }
}

void CAppController::ShowInfo(const wchar_t* text) {
  if (IsWindowAlive() && views_.info != nullptr) views_.info->SetText(text);
}

// The installer gives no progress, so this only counts ticks: one percent per 50 ms, about five
// seconds from 0 to 100, after which SetProgress holds it at 100.
LRESULT CAppController::OnTimer(UINT, WPARAM wParam, LPARAM, bool&) {
  if (wParam == kInstallTimerId) {
    SetProgress(install_progress_);
    install_progress_ += 1;
  }
  return 0;
}

void CAppController::OnUiThread(std::function<void()> fn) const {
  PostToUiThreadWhileAlive(life_.GetToken(), std::move(fn));
}

void CAppController::OnProgress(CApp*, float fraction) {
  OnUiThread([this, fraction] { SetProgress(fraction * 100); });
}

void CAppController::OnDownloaded(CApp*, const std::wstring& installer) {
  // The path is captured by value, since the caller's string may be gone when this runs. A popup
  // closed in the meantime means no install.
  OnUiThread([this, installer] {
    if (IsWindowAlive()) app_->Install(installer);
  });
}

void CAppController::OnInstallStarted(CApp*) {
  OnUiThread([this] {
    ShowInfo(kInstallingText);
    SetTimer(kInstallTimerId, kInstallTimerMs);
  });
}

void CAppController::OnInstallFinished(CApp*) {
  OnUiThread([this] {
    RestoreParent();
    app_->Launch();
  });
}

void CAppController::OnInstallFailed(CApp*) {
  OnUiThread([this] { RestoreParent(); });
}

void CAppController::OnDownloadFailed(CApp*) {
  // The popup stays: closing it and clicking again starts a new download.
  OnUiThread([this] { ShowInfo(kNetworkErrorText); });
}
