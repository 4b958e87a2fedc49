// CBrowserClient: what the program does with the events of the browsers of one view: main-frame
// addresses go to the view, every request carries the Chinese Accept-Language, no context menu,
// no console log, its own error page, popups as top-level windows, downloads into Documents,
// the space-bar alert, the storage quota and "spotify:" links.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/webengine/web_engine.h"

// The one thing the client tells its view.
class CBrowserClientOwner {
 public:
  virtual ~CBrowserClientOwner() = default;
  virtual void OnAddressChange(const std::wstring& address) = 0;
};

class CBrowserClient : public webengine::BrowserHandler {
 public:
  static constexpr char kAcceptLanguage[] = "zh-CN,zh;q=0.9;q=0.8,en-US;q=0.6,en;q=0.4";
  static constexpr std::int64_t kMaxQuotaBytes = 20971520;  // 20 MiB
  static constexpr char kSpaceAlertScript[] = "alert('You pressed the space bar!');";

  CBrowserClient() = default;

  void SetOwner(CBrowserClientOwner* owner) { owner_ = owner; }
  // The main browser (the first created), null before it exists and after it closed.
  std::shared_ptr<webengine::Browser> GetBrowser() const { return main_; }
  const std::vector<std::shared_ptr<webengine::Browser>>& GetPopups() const { return popups_; }
  std::string GetLastDownloadPath() const;
  // Open browsers of every client in the process.
  static int GetBrowserCount() { return browser_count_.load(); }

  // Hands "spotify:" addresses to the system; tests replace it. Null restores the default
  // (the desktop's handler).
  static void SetExternalOpener(std::function<void(const std::string&)> opener);
  // The page shown for a failed load, with the address and the text as text, never markup.
  static std::string ErrorPage(const std::string& failed_url, const std::string& error_text,
                               int error_code);
  // The headers every request gets (the engine adds them in its page processes).
  static std::vector<std::pair<std::string, std::string>> RequestHeaders();
  // <Documents>/<suggested name cut to a plain file name>; empty without a Documents folder.
  static std::string DownloadPath(const std::string& suggested_name);

  // webengine::BrowserHandler.
  bool OnBeforePopup(webengine::Browser& opener, const std::string& url) override;
  void OnAfterCreated(const std::shared_ptr<webengine::Browser>& browser) override;
  bool DoClose(webengine::Browser& browser) override;
  void OnBeforeClose(webengine::Browser& browser) override;
  void OnAddressChange(webengine::Browser& browser, bool main_frame,
                       const std::string& url) override;
  void OnTitleChange(webengine::Browser& browser, const std::string& title) override;
  bool OnConsoleMessage(webengine::Browser& browser, const std::string& message) override;
  bool OnBeforeContextMenu(webengine::Browser& browser) override;
  void OnBeforeResourceLoad(webengine::HeaderMap* headers) override;
  bool OnQuotaRequest(webengine::Browser& browser, const std::string& origin,
                      std::int64_t new_size) override;
  bool GetAuthCredentials(webengine::Browser& browser, const std::string& host) override;
  bool OnProtocolExecution(webengine::Browser& browser, const std::string& url) override;
  void OnLoadError(webengine::Browser& browser, bool main_frame, int error_code,
                   const std::string& error_text, const std::string& failed_url) override;
  bool OnPreKeyEvent(webengine::Browser& browser, const webengine::KeyEvent& event) override;
  void OnBeforeDownload(webengine::Browser& browser, const std::string& suggested_name,
                        std::string* path, bool* show_dialog) override;
  void OnDownloadUpdated(webengine::Browser& browser, bool complete,
                         const std::string& full_path) override;

 private:
  bool IsMain(const webengine::Browser& browser) const { return main_.get() == &browser; }

  static std::atomic<int> browser_count_;
  CBrowserClientOwner* owner_ = nullptr;
  // Recorded under the lock as browsers arrive; all changes happen on the UI thread.
  mutable std::mutex lock_;
  std::shared_ptr<webengine::Browser> main_;
  int main_id_ = 0;
  std::vector<std::shared_ptr<webengine::Browser>> popups_;
  std::string last_download_path_;
};
