/*
 * Keeps one engine page in a child window laid over a control. Navigate records the address, and
 * SyncWindow, also run from Paint and SetVisible, makes the page once the control is on the
 * screen, then moves, shows or hides its window. The page arrives later in Client::OnAfterCreated,
 * so `creating` and `pending` in the shared Client bridge the gap. Client also passes the engine's
 * callbacks on to the handler, while there is one.
 */
#include "components/windowkit/web_browser.h"

#include <mutex>
#include <utility>

#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/window.h"

namespace windowkit {

// The engine's handler of the control's page; it outlives the control when the engine still
// holds it, and then tells nobody.
class CWebBrowserUI::Client : public webengine::BrowserHandler {
 public:
  CWebBrowserEventHandler* handler = nullptr;
  std::shared_ptr<webengine::Browser> browser;
  // Set by the control's destructor, so that DoClose lets the page go instead of asking the
  // handler.
  bool closing = false;
  // Set while a requested page has not arrived yet; without it the next paint would request a
  // second one.
  bool creating = false;
  bool scroll_bars = true;
  // An address asked for while the page was being made; loaded once it exists.
  std::string pending;

  void OnAfterCreated(const std::shared_ptr<webengine::Browser>& created) override {
    // A page reported while one is held, such as a popup, must not replace the control's own.
    if (browser) return;
    browser = created;
    creating = false;
    // Only the latest address counts: Navigate to A starts the page with A, then B and C before it
    // exists leave `pending` at C, so C is loaded and B never is.
    if (!pending.empty()) browser->LoadUrl(std::exchange(pending, std::string()));
  }
  void OnBeforeClose(webengine::Browser& closed) override {
    if (browser.get() == &closed) browser.reset();
  }
  bool DoClose(webengine::Browser&) override {
    if (closing) return false;
    // The page closes itself: its owner decides; the page stays until then.
    if (handler != nullptr) handler->WindowClosing();
    return true;
  }
  bool OnBeforePopup(webengine::Browser&, const std::string& url) override {
    bool cancel = false;
    // Without a handler `cancel` stays false and the popup is allowed.
    if (handler != nullptr) handler->NewWindow(url, &cancel);
    return !cancel;
  }
  void OnAddressChange(webengine::Browser& page, bool main_frame, const std::string& url) override {
    if (main_frame && IsMain(page) && handler != nullptr) handler->NavigateComplete(url);
  }
  void OnLoadEnd(webengine::Browser& page) override {
    if (!IsMain(page)) return;
    // Repeated for each finished document, because the style belongs to the document and is lost
    // with it.
    if (!scroll_bars) page.ExecuteJavaScript("document.documentElement.style.overflow = 'hidden';");
    if (handler != nullptr) handler->DocumentComplete(page.GetMainFrameUrl());
  }
  bool OnBeforeContextMenu(webengine::Browser&) override { return true; }
  bool OnMouseEvent(webengine::Browser& page, webengine::MouseEventKind kind, int x,
                    int y) override {
    return IsMain(page) && handler != nullptr && handler->OnMouse(kind, x, y);
  }
  bool OnPreKeyEvent(webengine::Browser&, const webengine::KeyEvent& key) override {
    return handler != nullptr && handler->TranslateAccelerator(key);
  }
  std::vector<std::string> GetScriptNames(webengine::Browser& page,
                                          const std::string& origin) override {
    if (!IsMain(page) || handler == nullptr) return {};
    return handler->GetScriptNames(origin);
  }
  void OnScriptCall(webengine::Browser& page, const std::string& name,
                    const std::vector<webengine::ScriptValue>& args,
                    webengine::ScriptValue* result) override {
    if (IsMain(page) && handler != nullptr) handler->OnScriptCall(name, args, result);
  }

 private:
  // Popups the engine opened for the page are not the control's page.
  bool IsMain(const webengine::Browser& page) const {
    // While no page is held there is nothing to compare with, so early callbacks count as the
    // control's own.
    return browser == nullptr || browser.get() == &page;
  }
};

namespace {

// A script-safe name: letters, digits and "_" only (the names are the program's own).
bool IsPlainName(const std::string& name) {
  // The name is pasted into script text, so anything that could end the identifier is refused:
  // "on_login2" passes, "a.b" and "f()" do not.
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

CWebBrowserUI::CWebBrowserUI() : client_(std::make_shared<Client>()) {}

CWebBrowserUI::~CWebBrowserUI() {
  // Both fields are set before CloseBrowser: the handler may be gone soon and must not be called
  // again, and DoClose would hold the page back if `closing` were still false.
  client_->handler = nullptr;
  client_->closing = true;
  if (client_->browser) client_->browser->CloseBrowser();
}

void CWebBrowserUI::Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    gui::RegisterViewTag(kInterfaceName, [] { return std::make_shared<CWebBrowserUI>(); });
  });
}

void CWebBrowserUI::SetWebBrowserEventHandler(CWebBrowserEventHandler* handler) {
  client_->handler = handler;
}

void CWebBrowserUI::SetScrollBars(bool shown) { client_->scroll_bars = shown; }

std::shared_ptr<webengine::Browser> CWebBrowserUI::GetBrowser() const { return client_->browser; }

void CWebBrowserUI::Navigate(const std::string& url) {
  // Kept even when no page can be made yet, since CreatePage later starts from it.
  url_ = url;
  if (client_->browser) {
    client_->browser->LoadUrl(url);
    return;
  }
  if (client_->creating) {
    client_->pending = url;
    return;
  }
  // The engine starts its processes with its first page: a page of a window that is not on
  // the screen (the account module's hidden frame) is made when that window shows.
  SyncWindow();
}

void CWebBrowserUI::CreatePage() {
  const os::HWND parent = GetHWND();
  const gui::Rect place = GetRectInWindow();
  webengine::WindowInfo info;
  info.style = os::WS_CHILD | os::WS_CLIPSIBLINGS | os::WS_CLIPCHILDREN |
               (ShownInWindow() ? os::WS_VISIBLE : 0);
  info.parent = parent;
  info.x = place.x;
  info.y = place.y;
  info.width = place.width;
  info.height = place.height;
  webengine::BrowserSettings settings;
  settings.plugins = false;
  // The engine reports the page later, through the queue.
  client_->creating = webengine::GetEngine().CreateBrowser(info, client_, url_, settings);
}

void CWebBrowserUI::CallPageFunction(const std::string& name) {
  // A call made before the page exists is dropped, not queued.
  if (!client_->browser || !IsPlainName(name)) return;
  client_->browser->ExecuteJavaScript("if (typeof window." + name + " === 'function') window." +
                                      name + "('');");
}

void CWebBrowserUI::CallPageFunctionWithExternal(const std::string& name) {
  if (!client_->browser || !IsPlainName(name)) return;
  client_->browser->ExecuteJavaScript("if (typeof window." + name + " === 'function') window." +
                                      name + "(window.external);");
}

bool CWebBrowserUI::ShownInWindow() const {
  // The page is a native window that a hidden view above it would not hide by itself, so the whole
  // chain is checked, starting with the control.
  for (const gui::CView* view = this; view != nullptr; view = view->GetParent()) {
    if (!view->IsVisible()) return false;
  }
  return true;
}

bool CWebBrowserUI::OnScreen() {
  const os::HWND window = GetHWND();
  return window != 0 && os::IsWindowVisible(window) != FALSE && ShownInWindow();
}

void CWebBrowserUI::SyncWindow() {
  if (!client_->browser) {
    // If CreateBrowser returns false, `creating` stays false and the next call tries again.
    if (!client_->creating && !client_->closing && !url_.empty() && OnScreen()) CreatePage();
    return;
  }
  const os::HWND page = client_->browser->GetWindowHandle();
  if (page == 0) return;
  const bool shown = ShownInWindow();
  if (shown) {
    const gui::Rect place = GetRectInWindow();
    os::RECT now{};
    os::GetWindowRect(page, &now);
    // GetWindowRect gives screen coordinates, so the control's corner is converted before
    // comparing: with the client area at (100, 50) and the control at (10, 20), the page is in
    // place at (110, 70). SetWindowPos takes the unconverted values, as a child is placed relative
    // to its parent. The comparison spares a move on every paint.
    os::POINT origin{place.x, place.y};
    os::ClientToScreen(GetHWND(), &origin);
    if (now.left != origin.x || now.top != origin.y || now.right - now.left != place.width ||
        now.bottom - now.top != place.height) {
      os::SetWindowPos(page, 0, place.x, place.y, place.width, place.height,
                       os::SWP_NOZORDER | os::SWP_NOACTIVATE);
    }
  }
  // Comes after the move, so a page that reappears does so at its new place; SW_SHOWNA leaves the
  // activation where it is.
  if ((os::IsWindowVisible(page) != FALSE) != shown) {
    os::ShowWindow(page, shown ? os::SW_SHOWNA : os::SW_HIDE);
  }
}

void CWebBrowserUI::Paint(IGUIRender* render) {
  // Painting is also how a new position or size of the control reaches the page's window.
  gui::CView::Paint(render);
  SyncWindow();
}

void CWebBrowserUI::SetVisible(bool visible) {
  gui::CView::SetVisible(visible);
  SyncWindow();
}

}  // namespace windowkit
