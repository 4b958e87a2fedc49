/*
 * A browser engine that opens windows but shows no pages: it just records what it is asked to load
 * and reports browser events to the handlers. The engine owns its open browsers in a list, and
 * window messages find their way back to them through the global engine pointer and the window
 * handle. Creation is reported later, from the message queue. A browser ends either through
 * CloseNow or when its window is destroyed from outside, and both paths tell the handler and drop
 * it from the list.
 */
#include "components/webengine/null_engine.h"

#include <algorithm>
#include <utility>

#include "platform/window.h"

namespace webengine {

namespace {

constexpr wchar_t kBrowserClass[] = L"KelmNullBrowser";
constexpr UINT kCreatedMessage = WM_USER + 0x101;  // the creation report, through the queue
NullEngine* g_engine = nullptr;

LRESULT BrowserWindowProc(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kCreatedMessage) {
    if (g_engine) g_engine->ReportCreated(hwnd);
    return 0;
  }
  // The page's window goes with its parent: the browser closes with it, as WebKit's do.
  if (msg == os::WM_DESTROY && g_engine) g_engine->WindowDestroyed(hwnd);
  return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

void RegisterBrowserClass() {
  // The static runs the registration once, however many browsers are created.
  static const bool registered = [] {
    os::WNDCLASS wc;
    wc.lpfnWndProc = BrowserWindowProc;
    wc.lpszClassName = kBrowserClass;
    return os::RegisterClass(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

NullBrowser::NullBrowser(NullEngine* engine, int id, bool popup,
                         std::shared_ptr<BrowserHandler> handler, std::string url)
    : engine_(engine), id_(id), popup_(popup), handler_(std::move(handler)), url_(std::move(url)) {
  loads_.push_back(url_);
}

NullBrowser::~NullBrowser() {
  // The handle is cleared before the window goes, so the WM_DESTROY sent meanwhile can't match
  // this browser.
  if (const HWND hwnd = std::exchange(hwnd_, 0)) os::DestroyWindow(hwnd);
}

bool NullBrowser::CreateWindow(const WindowInfo& info) {
  RegisterBrowserClass();
  DWORD style = info.style;
  if (!info.parent) style &= ~os::WS_CHILD;  // without a parent the page gets its own window
  hwnd_ = os::CreateWindowEx(info.ex_style, kBrowserClass, L"", style, info.x, info.y, info.width,
                             info.height, info.parent, nullptr);
  return hwnd_ != 0;
}

void NullBrowser::LoadUrl(const std::string& url) {
  url_ = url;
  html_.clear();
  loads_.push_back(url);
}

// Not added to loads_, which holds the first URL and those given to LoadUrl.
void NullBrowser::LoadString(const std::string& html, const std::string& url) {
  url_ = url;
  html_ = html;
}

void NullBrowser::CloseBrowser() {
  // A handler that returns true from DoClose keeps the browser open; CloseNow does not ask.
  if (!hwnd_ || handler_->DoClose(*this)) return;
  CloseNow();
}

void NullBrowser::CloseNow() {
  if (!hwnd_) return;
  auto self = shared_from_this();  // the handler may drop its references
  handler_->OnBeforeClose(*this);
  // hwnd_ is already 0 when WM_DESTROY arrives, so WindowDestroyed finds no match and
  // OnBeforeClose is not reported twice.
  os::DestroyWindow(std::exchange(hwnd_, 0));
  if (engine_) engine_->Forget(this);
}

NullEngine::NullEngine() { g_engine = this; }

NullEngine::~NullEngine() {
  // A newer engine may have taken the pointer over, and it must keep it.
  if (g_engine == this) g_engine = nullptr;
}

bool NullEngine::Initialize(const EngineSettings& settings) {
  settings_ = settings;
  initialized_ = true;
  return true;
}

void NullEngine::Shutdown() {
  initialized_ = false;
  // Every open browser closes with the engine, so its handler lets go of it.
  const auto open = browsers_;
  // Goes through a copy, because CloseNow calls Forget, which erases from browsers_.
  for (const auto& b : open) b->CloseNow();
  browsers_.clear();
}

bool NullEngine::CreateBrowser(const WindowInfo& window, std::shared_ptr<BrowserHandler> handler,
                               const std::string& url, const BrowserSettings& settings) {
  if (!handler) return false;
  last_window_ = window;
  last_settings_ = settings;
  auto browser = std::make_shared<NullBrowser>(this, next_id_++, false, std::move(handler), url);
  if (!browser->CreateWindow(window)) return false;
  browsers_.push_back(browser);
  // Posted, not called, so OnAfterCreated comes after CreateBrowser has returned. The browser must
  // be in the list by the time the message is handled, or ReportCreated won't find it.
  os::PostMessage(browser->GetWindowHandle(), kCreatedMessage, 0, 0);
  return true;
}

// Null means that the handler refused the popup or that its window could not be made.
std::shared_ptr<NullBrowser> NullEngine::OpenPopup(NullBrowser& opener, const std::string& url) {
  if (!opener.handler().OnBeforePopup(opener, url)) return nullptr;
  WindowInfo popup;
  popup.style = os::WS_POPUP | os::WS_VISIBLE;
  popup.width = 400;
  popup.height = 300;
  // A popup reports to its opener's handler.
  auto browser = std::make_shared<NullBrowser>(this, next_id_++, true, opener.handler_ptr(), url);
  if (!browser->CreateWindow(popup)) return nullptr;
  browsers_.push_back(browser);
  os::PostMessage(browser->GetWindowHandle(), kCreatedMessage, 0, 0);
  return browser;
}

void NullEngine::Forget(NullBrowser* browser) {
  std::erase_if(browsers_, [browser](const auto& b) { return b.get() == browser; });
}

void NullEngine::WindowDestroyed(HWND hwnd) {
  for (const auto& b : browsers_) {
    if (b->GetWindowHandle() == hwnd) {
      // Our own reference keeps the browser alive through the handler call and Forget. Forget
      // changes the list being walked, so the function must return straight after.
      auto keep = b;
      keep->WindowGone();
      keep->handler().OnBeforeClose(*keep);
      Forget(keep.get());
      return;
    }
  }
}

void NullEngine::ReportCreated(HWND hwnd) {
  // A browser closed before its message arrives is no longer listed, so nothing is reported for
  // it.
  for (const auto& b : browsers_) {
    if (b->GetWindowHandle() == hwnd) {
      auto keep = b;
      keep->handler().OnAfterCreated(keep);
      return;
    }
  }
}

std::unique_ptr<Engine> CreateNullEngine() { return std::make_unique<NullEngine>(); }

}  // namespace webengine
