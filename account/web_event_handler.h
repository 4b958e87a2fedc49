// CMyWebBrowserEventHandler: what the module does with the events of its web pages, the
// frame's member page and each binding window's page. Addresses the pages reach go to the
// member SDK (a finished sign-in or binding, a VIP text, a page that is done); a new window at
// a provider's binding page opens the binding window instead; pages of the member service's
// origin get "window.external" with the module's eight functions; F5 never reloads.
#pragma once

#include <string>
#include <vector>

#include "components/windowkit/web_browser.h"
#include "components/windowkit/window_impl_base.h"

namespace account {

class CFrameWnd;

class CMyWebBrowserEventHandler : public windowkit::CWebBrowserEventHandler {
 public:
  // The result code a binding window closes with when its page finished a sign-in.
  static constexpr UINT kClosedByPage = 8;
  static constexpr int kVkF5 = 0x74;
  // The member page's caption band: rows 1 to 32, all but the rightmost 100 pixels.
  static constexpr int kBandTop = 1;
  static constexpr int kBandBottom = 33;
  static constexpr int kBandRightGap = 100;
  // Moves the window by its caption, as a press on a caption does.
  static constexpr WPARAM kScMoveByCaption = 0xF012;

  // `owner` is the window whose control `control` is: the frame itself or a binding window.
  CMyWebBrowserEventHandler(CFrameWnd* frame, windowkit::WindowImplBase* owner,
                            windowkit::CWebBrowserUI* control);

  // The page-callable names, in the order of their numbers (1 to 8).
  static const std::vector<std::string>& ScriptNames();
  // "scheme://host[:port]" of the setting [member] base_url: the only origin whose pages get
  // the functions.
  static std::string TrustedOrigin();
  // True when `url` starts with one of the providers' binding-page addresses (settings).
  static bool IsBindingPage(const std::string& url);

  const std::wstring& stored_text() const { return stored_text_; }

  void NavigateComplete(const std::string& url) override;
  void DocumentComplete(const std::string& url) override;
  void NewWindow(const std::string& url, bool* cancel) override;
  void WindowClosing() override;
  bool OnMouse(webengine::MouseEventKind kind, int x, int y) override;
  bool TranslateAccelerator(const webengine::KeyEvent& key) override;
  std::vector<std::string> GetScriptNames(const std::string& origin) override;
  void OnScriptCall(const std::string& name, const std::vector<webengine::ScriptValue>& args,
                    webengine::ScriptValue* result) override;

 private:
  bool ServesFramePage() const;
  void PostSysCommand(WPARAM command) const;
  void BuyCloudSucc(const std::vector<webengine::ScriptValue>& args);

  CFrameWnd* frame_;
  windowkit::WindowImplBase* owner_;
  windowkit::CWebBrowserUI* control_;
  std::wstring stored_text_;
};

}  // namespace account
