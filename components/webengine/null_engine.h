// The null engine: browsers are plain windows of the window layer that show nothing. Tests
// reach its browsers and play page events on them through their handlers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/webengine/web_engine.h"

namespace webengine {

class NullEngine;

class NullBrowser : public Browser, public std::enable_shared_from_this<NullBrowser> {
 public:
  NullBrowser(NullEngine* engine, int id, bool popup, std::shared_ptr<BrowserHandler> handler,
              std::string url);
  ~NullBrowser() override;

  int GetIdentifier() const override { return id_; }
  bool IsPopup() const override { return popup_; }
  HWND GetWindowHandle() const override { return hwnd_; }
  std::string GetMainFrameUrl() const override { return url_; }
  void LoadUrl(const std::string& url) override;
  void LoadString(const std::string& html, const std::string& url) override;
  void ExecuteJavaScript(const std::string& code) override { scripts_.push_back(code); }
  void StopLoad() override { ++stops_; }
  void CloseBrowser() override;
  // Closes without asking the handler (the engine shuts down).
  void CloseNow();

  BrowserHandler& handler() const { return *handler_; }
  const std::shared_ptr<BrowserHandler>& handler_ptr() const { return handler_; }
  // Every address loaded, the first one included; what LoadString showed last.
  const std::vector<std::string>& loads() const { return loads_; }
  const std::string& shown_html() const { return html_; }
  const std::vector<std::string>& scripts() const { return scripts_; }
  int stops() const { return stops_; }
  bool closed() const { return hwnd_ == 0; }

  bool CreateWindow(const WindowInfo& info);
  // Its window is gone (destroyed with its parent).
  void WindowGone() { hwnd_ = 0; }

 private:
  NullEngine* engine_;
  int id_;
  bool popup_;
  std::shared_ptr<BrowserHandler> handler_;
  std::string url_;
  std::string html_;
  std::vector<std::string> loads_;
  std::vector<std::string> scripts_;
  int stops_ = 0;
  HWND hwnd_ = 0;
};

class NullEngine : public Engine {
 public:
  NullEngine();
  ~NullEngine() override;

  bool Initialize(const EngineSettings& settings) override;
  void Shutdown() override;
  bool IsInitialized() const override { return initialized_; }
  bool CreateBrowser(const WindowInfo& window, std::shared_ptr<BrowserHandler> handler,
                     const std::string& url, const BrowserSettings& settings) override;

  // A page of `opener` opens `url` in a new window: asks the handler, then creates the popup
  // as a top-level window. Null when refused.
  std::shared_ptr<NullBrowser> OpenPopup(NullBrowser& opener, const std::string& url);

  // Every browser created and not closed, in creation order.
  const std::vector<std::shared_ptr<NullBrowser>>& browsers() const { return browsers_; }
  const EngineSettings& settings() const { return settings_; }
  const WindowInfo& last_window_info() const { return last_window_; }
  const BrowserSettings& last_browser_settings() const { return last_settings_; }

  void Forget(NullBrowser* browser);
  // Called by a browser window as it is destroyed.
  void WindowDestroyed(HWND hwnd);
  // Called by a browser window when its creation report arrives through the queue.
  void ReportCreated(HWND hwnd);

 private:
  bool initialized_ = false;
  int next_id_ = 1;
  EngineSettings settings_;
  WindowInfo last_window_;
  BrowserSettings last_settings_;
  std::vector<std::shared_ptr<NullBrowser>> browsers_;
};

}  // namespace webengine
