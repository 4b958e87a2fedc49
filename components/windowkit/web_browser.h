// The kit's web-browser control: a page of the browser engine in a child window that covers
// the control's place in its window ("KitWebBrowser" in layouts). Its event handler learns of
// the addresses reached, finished documents, new-window requests, the page closing itself and
// key presses, and serves the page's calls of "window.external" functions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/webengine/web_engine.h"
#include "gui/view.h"

namespace windowkit {

class CWebBrowserEventHandler {
 public:
  virtual ~CWebBrowserEventHandler() = default;
  // The main frame reached `url`.
  virtual void NavigateComplete(const std::string& url) {}
  // The main frame's document finished loading.
  virtual void DocumentComplete(const std::string& url) {}
  // The page asks for a new window at `url`; setting `cancel` refuses it.
  virtual void NewWindow(const std::string& url, bool* cancel) {}
  // The page closes itself ("window.close()").
  virtual void WindowClosing() {}
  // The left button at (x, y) of the page; true consumes it before the page sees it.
  virtual bool OnMouse(webengine::MouseEventKind kind, int x, int y) { return false; }
  // True consumes the key before the page sees it.
  virtual bool TranslateAccelerator(const webengine::KeyEvent& key) { return false; }
  // The "window.external" functions a page of `origin` gets (none: no "window.external").
  virtual std::vector<std::string> GetScriptNames(const std::string& origin) { return {}; }
  virtual void OnScriptCall(const std::string& name,
                            const std::vector<webengine::ScriptValue>& args,
                            webengine::ScriptValue* result) {}
};

class CWebBrowserUI : public gui::CView {
 public:
  KELM_VIEW_CLASS(L"WebBrowserUI", gui::CView)

  static constexpr const wchar_t* kInterfaceName = L"KitWebBrowser";

  CWebBrowserUI();
  ~CWebBrowserUI() override;

  // The handler stays the caller's and must outlive the control or be replaced by null.
  void SetWebBrowserEventHandler(CWebBrowserEventHandler* handler);
  // The first call on a window that shows creates the page's window at the control's place
  // (on a hidden window the page is made when the window first paints); later calls navigate.
  void Navigate(const std::string& url);
  // Off: every document of the page shows without scroll bars.
  void SetScrollBars(bool shown);
  // Calls a page function by name with one empty argument; a page without it is no error.
  void CallPageFunction(const std::string& name);
  // Calls `name` with the page's "window.external" object.
  void CallPageFunctionWithExternal(const std::string& name);
  // The page's window follows the control's place and shows only while the control and
  // every view above it show.
  void SyncWindow();
  std::shared_ptr<webengine::Browser> GetBrowser() const;
  // The last address asked for.
  const std::string& GetUrl() const { return url_; }

  void Paint(IGUIRender* render) override;
  void SetVisible(bool visible) override;

  // Registers "KitWebBrowser" with the layout loader (once per process).
  static void Register();

 private:
  class Client;
  bool ShownInWindow() const;
  // The control shows on a window that is on the screen.
  bool OnScreen();
  void CreatePage();

  std::shared_ptr<Client> client_;
  std::string url_;
};

}  // namespace windowkit
