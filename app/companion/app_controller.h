// The popup that fetches and installs a companion program that is not installed yet: the
// download's progress, then a counter while the installer runs; the program starts when it
// ends. An installed program is started at once, without the popup.
#pragma once

#include <memory>
#include <string>

#include "app/common/popup_controller.h"
#include "app/companion/companion_app.h"
#include "core/lifetime.h"
#include "skin_layouts/alert_appdownload.h"

namespace gui {
class CLabel;
class CProgress;
}  // namespace gui

class CAppController : public CPopupController, public IAppDelegate {
 public:
  static constexpr const wchar_t* kLayout = L"alert_appdownload.xml";
  static constexpr const wchar_t* kEditorName = L"Kelmpdfeditor";
  static constexpr const wchar_t* kInstallingText = L"正在安装";
  static constexpr const wchar_t* kNetworkErrorText = L"网络链接错误，请重试!";
  static constexpr std::uintptr_t kInstallTimerId = 1;
  static constexpr UINT kInstallTimerMs = 50;

  CAppController(os::HWND owner, std::wstring name, std::wstring address);
  ~CAppController() override;

  void Show();
  void OnClick(gui::CView* view) override;
  // Detaches from the program, stops its download and closes the popup; the creator keeps
  // this controller.
  void OnCancel() override;
  // `percent` clamped to at most 100, shown by the bar and as "<n>%".
  void SetProgress(float percent);

  const std::shared_ptr<CApp>& app() const { return app_; }

  // From the download and installer threads: each is carried to the UI thread, and dropped
  // once this controller is gone.
  void OnProgress(CApp* app, float fraction) override;
  void OnDownloaded(CApp* app, const std::wstring& installer) override;
  void OnInstallStarted(CApp* app) override;
  void OnInstallFinished(CApp* app) override;
  void OnInstallFailed(CApp* app) override;
  void OnDownloadFailed(CApp* app) override;

 protected:
  LRESULT OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  void OnUiThread(std::function<void()> fn) const;
  void CreatePopup();
  void ShowInfo(const wchar_t* text);

  os::HWND owner_;
  std::shared_ptr<CApp> app_;
  std::wstring address_;
  std::wstring name_;
  // The popup's views, bound each time it is made.
  skin::AlertAppdownloadLayout views_;
  float install_progress_ = 0;
  utils::LifeAnchor life_;
  // The download's reports, detached first: a report reads the anchor above.
  utils::Subscription app_attached_;
};

// Opens the support chat link with the desktop's handler for its scheme, on a short-lived
// thread. Web addresses are not required: the link has a scheme of its own.
void OpenSupportChat();
