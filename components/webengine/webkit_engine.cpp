// The engine over WebKitGTK: one ephemeral web context, pages as WebKitWebViews carried by
// windows of the window layer (native child widgets of the GTK backend), the web-process
// extension for the request headers and the editable-focus reports.
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/webengine/error_codes.h"
#include "components/webengine/glib_ptr.h"
#include "components/webengine/script_bridge.h"
#include "components/webengine/web_engine.h"
#include "components/webengine/webkit_errors.h"
#include "components/webengine/webkit_module.h"
#include "platform/dialogs.h"
#include "platform/folders.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "platform/window_backend.h"
#include "platform/window_input.h"

namespace webengine {

namespace {

constexpr wchar_t kBrowserClass[] = L"KelmWebBrowser";
constexpr UINT kCreatedMessage = WM_USER + 0x101;  // the creation report, through the queue
constexpr char kEditableMessage[] = "kelm-editable-focus";
constexpr int kPopupWidth = 800;
constexpr int kPopupHeight = 600;
// How long a bridge request waits for its page's commit to reach us (the web process waits
// 2 s for the whole answer), and how often it looks.
constexpr int kCommitWaitMs = 1000;
// Bounds one blocking pass of the main loop in AnswerBridge: 1000 ms at 20 ms a pass is about 50
// looks, more when other events wake the loop.
constexpr guint kCommitPollMs = 20;

class WebKitEngine;
// Set by the engine's constructor and cleared by its destructor. The window procedure and the
// popup and download callbacks get no engine pointer, so they come here and check for null first.
WebKitEngine* g_engine = nullptr;

// Turns a GDK key value into a Windows virtual-key code. Both cases of a letter give one code: 'd'
// and 'D' are 'A' + 3 = 0x44. F5 gives 0x70 + 4 = 0x74. Zero means the key has no mapping here,
// and OnKey then leaves the event to the page.
int WindowsKeyCode(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + static_cast<int>(keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + static_cast<int>(keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + static_cast<int>(keyval - GDK_KEY_0);
  // VK_F1 (0x70) to VK_F12.
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12)
    return 0x70 + static_cast<int>(keyval - GDK_KEY_F1);
  switch (keyval) {
    case GDK_KEY_space:
      return 0x20;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return 0x0D;
    case GDK_KEY_BackSpace:
      return 0x08;
    case GDK_KEY_Tab:
      return 0x09;
    case GDK_KEY_Escape:
      return 0x1B;
    default:
      return 0;
  }
}

// A page's view together with the window that carries it. The engine's list holds a shared
// reference, and callbacks that may end in a close take another through shared_from_this, so an
// instance must be made by make_shared, as Add does.
class WebKitBrowser : public Browser, public std::enable_shared_from_this<WebKitBrowser> {
 public:
  // A new widget carries a floating reference; sinking it makes it ours, so the view stays valid
  // when the window that shows it is destroyed.
  WebKitBrowser(int id, bool popup, std::shared_ptr<BrowserHandler> handler, GtkWidget* view)
      : id_(id),
        popup_(popup),
        handler_(std::move(handler)),
        view_(GTK_WIDGET(g_object_ref_sink(view))) {}
  // Signals are cut first, so that destroying the window cannot call back into an object that is
  // going away. The view is a member and is released after this body, when the window is already
  // gone.
  ~WebKitBrowser() override {
    Disconnect();
    if (hwnd_ && os::IsWindow(hwnd_)) os::DestroyWindow(hwnd_);
  }

  int GetIdentifier() const override { return id_; }
  bool IsPopup() const override { return popup_; }
  HWND GetWindowHandle() const override { return hwnd_; }
  // Empty as long as the view has no address, for example in a popup before its first load.
  // OriginOf then gets an empty text when a bridge request is checked.
  std::string GetMainFrameUrl() const override {
    const gchar* uri = webkit_web_view_get_uri(WebView());
    return uri ? uri : "";
  }
  void LoadUrl(const std::string& url) override {
    webkit_web_view_load_uri(WebView(), url.c_str());
  }
  // The address is passed twice: once as the one the view reports for the page, once as the base
  // for the relative links in `html`.
  void LoadString(const std::string& html, const std::string& url) override {
    webkit_web_view_load_alternate_html(WebView(), html.c_str(), url.c_str(), url.c_str());
  }
  // Runs in the page's default script world. No completion callback is given, so the script's
  // result and its errors are dropped and the call returns before the script has run.
  void ExecuteJavaScript(const std::string& code) override {
    webkit_web_view_evaluate_javascript(WebView(), code.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
  void StopLoad() override { webkit_web_view_stop_loading(WebView()); }
  void CloseBrowser() override;

  // Puts the page into `hwnd` and reports the browser through the queue.
  void Attach(HWND hwnd);
  void Connect();
  // Matches handlers by their data pointer, so one call removes what Connect attached. Handlers
  // with other data stay, such as the popup's "ready-to-show" one. A second call finds nothing and
  // does no harm.
  void Disconnect() {
    if (view_) g_signal_handlers_disconnect_by_data(view_.get(), this);
  }
  // Called before the window is destroyed by our own hand: with the handle at 0, the WM_DESTROY
  // branch of the window procedure no longer finds this browser and does not report the close a
  // second time.
  void WindowGone() {
    hwnd_ = 0;
    owned_window_ = 0;
  }
  HWND owned_window() const { return owned_window_; }
  void set_owned_window(HWND top) { owned_window_ = top; }

  WebKitWebView* WebView() const { return WEBKIT_WEB_VIEW(view_.get()); }
  GtkWidget* widget() const { return view_.get(); }
  BrowserHandler& handler() const { return *handler_; }
  const std::shared_ptr<BrowserHandler>& handler_ptr() const { return handler_; }
  bool editable_focus() const { return editable_focus_; }

 private:
  static void OnUri(GObject*, GParamSpec*, gpointer self);
  static void OnTitle(GObject*, GParamSpec*, gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                               gpointer self);
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer self);
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer self);
  static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                 gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void OnClose(WebKitWebView*, gpointer self);
  static gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer self);

  int id_;
  bool popup_;
  std::shared_ptr<BrowserHandler> handler_;
  GObjectPtr<GtkWidget> view_;  // our reference, let go after the window
  HWND hwnd_ = 0;
  HWND owned_window_ = 0;  // the top-level window made for a popup
  // The last focus report of the web-process extension, kept by OnUserMessage and copied into each
  // key event by OnKey. It can lag slightly behind the page, as the report crosses processes.
  bool editable_focus_ = false;
};

// Owns the web context, the browsers and the bridge ends. Initialize only checks the display and
// stores the settings; the context follows with the first view. Shutdown leaves the object ready
// for another Initialize, and ids go on from where they were, so a browser's number is not used
// twice.
class WebKitEngine : public Engine {
 public:
  explicit WebKitEngine(std::string extensions_dir) : extensions_dir_(std::move(extensions_dir)) {
    g_engine = this;
  }
  ~WebKitEngine() override {
    Shutdown();
    if (g_engine == this) g_engine = nullptr;
  }

  bool Initialize(const EngineSettings& settings) override;
  void Shutdown() override;
  bool IsInitialized() const override { return initialized_; }
  bool CreateBrowser(const WindowInfo& window, std::shared_ptr<BrowserHandler> handler,
                     const std::string& url, const BrowserSettings& settings) override;

  // A view with a settings object of its own: what one page is allowed never carries over to
  // another. A popup gets the rights of the page that opened it.
  GtkWidget* NewView(WebKitWebView* related, const BrowserSettings& settings);
  // The web context, made with the first view: making it starts the engine's helper
  // processes, which a program that shows no page never needs.
  WebKitWebContext* Context();
  // Connects the signals before the browser is listed, and gives it no window: that comes with
  // Attach, at once for a host's browser and at "ready-to-show" for a popup. Until then the window
  // handle is 0.
  std::shared_ptr<WebKitBrowser> Add(bool popup, std::shared_ptr<BrowserHandler> handler,
                                     GtkWidget* view) {
    auto browser = std::make_shared<WebKitBrowser>(next_id_++, popup, std::move(handler), view);
    browser->Connect();
    browsers_.push_back(browser);
    return browser;
  }
  // Pass a real handle: a popup still waiting for its window has the handle 0 and would match a 0
  // given here.
  std::shared_ptr<WebKitBrowser> ByWindow(HWND hwnd) const {
    for (const auto& b : browsers_) {
      if (b->GetWindowHandle() == hwnd) return b;
    }
    return nullptr;
  }
  // The page id is how a web process names its page in a bridge request. Null when that page's
  // browser has closed in the meantime.
  std::shared_ptr<WebKitBrowser> ByPageId(guint64 page_id) const {
    for (const auto& b : browsers_) {
      if (webkit_web_view_get_page_id(b->WebView()) == page_id) return b;
    }
    return nullptr;
  }
  std::shared_ptr<WebKitBrowser> ByView(WebKitWebView* view) const {
    for (const auto& b : browsers_) {
      if (b->WebView() == view) return b;
    }
    return nullptr;
  }
  // Drops the list's reference, which may be the last one. Callers therefore hold a shared pointer
  // of their own for as long as they still use the browser.
  void Forget(WebKitBrowser* browser) {
    std::erase_if(browsers_, [browser](const auto& b) { return b.get() == browser; });
  }
  void ShowPopup(const std::shared_ptr<WebKitBrowser>& popup);
  static void RegisterBrowserClass();

 private:
  static LRESULT BrowserWindowProc(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static void OnInitializeExtensions(WebKitWebContext* context, gpointer self);
  static void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean OnContextMessage(WebKitWebContext*, WebKitUserMessage* message, gpointer self);
  // One request of a web process's bridge end, answered.
  BridgeAnswer AnswerBridge(const BridgeRequest& request);

  std::string extensions_dir_;
  bool initialized_ = false;
  GObjectPtr<WebKitWebContext> context_;
  EngineSettings engine_settings_;
  int next_id_ = 1;
  std::vector<std::shared_ptr<WebKitBrowser>> browsers_;
  // Each end's answerer holds a plain pointer to this engine, so the ends must go before it does;
  // Shutdown clears them. Closed ends stay listed until the next bridge message arrives.
  std::vector<std::unique_ptr<BridgeEndpoint>> bridges_;
};

// The handle is stored before the report is posted, because the window procedure finds the browser
// by it. Posting instead of calling lets CreateBrowser return before the handler hears
// OnAfterCreated.
void WebKitBrowser::Attach(HWND hwnd) {
  hwnd_ = hwnd;
  os::SetWindowNativeWidget(hwnd, view_.get());
  os::PostMessage(hwnd, kCreatedMessage, 0, 0);
}

// The handlers get a plain `this` that holds no reference, so each path that ends a browser must
// call Disconnect before the object dies. Anything connected here with other data would escape
// that call.
void WebKitBrowser::Connect() {
  g_signal_connect(view_.get(), "notify::uri", G_CALLBACK(OnUri), this);
  g_signal_connect(view_.get(), "notify::title", G_CALLBACK(OnTitle), this);
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_.get(), "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
  g_signal_connect(view_.get(), "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(view_.get(), "authenticate", G_CALLBACK(OnAuthenticate), this);
  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_.get(), "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(view_.get(), "close", G_CALLBACK(OnClose), this);
  g_signal_connect(view_.get(), "user-message-received", G_CALLBACK(OnUserMessage), this);
  g_signal_connect(view_.get(), "key-press-event", G_CALLBACK(OnKey), this);
  g_signal_connect(view_.get(), "button-press-event", G_CALLBACK(OnButton), this);
  g_signal_connect(view_.get(), "button-release-event", G_CALLBACK(OnButton), this);
  g_signal_connect(view_.get(), "key-release-event", G_CALLBACK(OnKey), this);
  g_signal_connect(view_.get(), "scroll-event", G_CALLBACK(OnScroll), this);
  g_signal_connect(view_.get(), "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(view_.get(), "focus-in-event", G_CALLBACK(OnFocusIn), this);
}

// The handler can refuse by returning true from DoClose. Otherwise it hears OnBeforeClose while
// the window handle is still valid, then the signals are cut, the window is destroyed and the
// engine lets go. A call after that finds the handle at 0 and returns, so a close is reported once
// on this path.
void WebKitBrowser::CloseBrowser() {
  if (!hwnd_ || handler_->DoClose(*this)) return;
  auto self = shared_from_this();  // the handler may drop its references
  handler_->OnBeforeClose(*this);
  Disconnect();
  // Copied out because WindowGone zeroes both fields before the window is destroyed.
  const HWND window = owned_window_ ? owned_window_ : hwnd_;
  WindowGone();
  if (os::IsWindow(window)) os::DestroyWindow(window);
  if (g_engine) g_engine->Forget(this);
}

// The view's address is that of its main frame, hence the fixed true. The extra reference keeps
// the browser alive if the handler closes it during the call.
void WebKitBrowser::OnUri(GObject*, GParamSpec*, gpointer self) {
  auto* b = static_cast<WebKitBrowser*>(self);
  auto keep = b->shared_from_this();
  b->handler_->OnAddressChange(*b, true, b->GetMainFrameUrl());
}

void WebKitBrowser::OnTitle(GObject*, GParamSpec*, gpointer self) {
  auto* b = static_cast<WebKitBrowser*>(self);
  const gchar* title = webkit_web_view_get_title(b->WebView());
  b->handler_->OnTitleChange(*b, title ? title : "");
}

// WebKit also sends the finished event after a failed load, so OnLoadEnd may follow OnLoadError
// and does not by itself mean success.
void WebKitBrowser::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* b = static_cast<WebKitBrowser*>(self);
  auto keep = b->shared_from_this();
  b->handler_->OnLoadEnd(*b);
}

gboolean WebKitBrowser::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                     gpointer self) {
  auto* b = static_cast<WebKitBrowser*>(self);
  auto keep = b->shared_from_this();
  // WebKit's domain and code pair is translated to the codes the handler knows; without an error
  // object the general failure code stands in.
  const int code = error ? ErrorCodeFor(error->domain, error->code) : kErrFailed;
  b->handler_->OnLoadError(*b, true, code, error ? error->message : "", uri ? uri : "");
  return TRUE;  // always handled: WebKit's own error page never shows
}

// A page whose web process died is left blank by WebKit. It reports it as a failed load of
// the address it showed, so the handler shows its error page; that load, and any later one,
// starts a new web process.
void WebKitBrowser::OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                           gpointer self) {
  auto* b = static_cast<WebKitBrowser*>(self);
  auto keep = b->shared_from_this();
  // Only the memory limit has a text of its own; the other reasons, a crash among them, share the
  // second one.
  const char* text = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                         ? "The page ran out of memory"
                         : "The page's process ended unexpectedly";
  b->handler_->OnLoadError(*b, true, kErrFailed, text, b->GetMainFrameUrl());
}

// Emptying the menu and returning TRUE keeps it from showing. FALSE leaves WebKit's menu as it is.
gboolean WebKitBrowser::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                      WebKitHitTestResult*, gpointer self) {
  auto* b = static_cast<WebKitBrowser*>(self);
  if (!b->handler_->OnBeforeContextMenu(*b)) return FALSE;
  webkit_context_menu_remove_all(menu);
  return TRUE;
}

gboolean WebKitBrowser::OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                       gpointer self) {
  auto* b = static_cast<WebKitBrowser*>(self);
  WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request);
  const gchar* host = origin ? webkit_security_origin_get_host(origin) : nullptr;
  const bool supplied = b->handler_->GetAuthCredentials(*b, host ? host : "");
  // The origin came with a reference of its own, and `host` points into it, so it is released only
  // after the handler has read the host.
  if (origin) webkit_security_origin_unref(origin);
  if (!supplied) webkit_authentication_request_cancel(request);
  return TRUE;  // WebKit's own answer would be a dialog
}

gboolean WebKitBrowser::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self) {
  // This check must come before the cast below: a response decision is not a navigation decision.
  // FALSE leaves it to WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* b = static_cast<WebKitBrowser*>(self);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return FALSE;
  const GCharPtr scheme(g_uri_parse_scheme(uri));
  const std::string s = scheme ? scheme.get() : "";
  static const char* const kShown[] = {"http", "https", "file", "about", "data", "blob"};
  // An address without a scheme, or with one WebKit can load, goes on as usual. For example,
  // "https" is in the list and passes, while "mailto" is not and is offered to the handler.
  if (s.empty() || std::find(std::begin(kShown), std::end(kShown), s) != std::end(kShown)) {
    return FALSE;
  }
  // A scheme WebKit cannot show: the handler may hand it to the system; the load then ends
  // with the unknown-scheme error either way.
  auto keep = b->shared_from_this();
  if (b->handler_->OnProtocolExecution(*b, uri)) {
    // Ignoring the decision stops the navigation here, so the handler is told of the error
    // directly. When it declined, WebKit goes on and its own failure arrives through OnLoadFailed.
    webkit_policy_decision_ignore(decision);
    b->handler_->OnLoadError(*b, true, kErrUnknownUrlScheme, "Unknown URL scheme", uri);
    return TRUE;
  }
  return FALSE;
}

// Answers a page's wish for a new window; null refuses it. The popup shares its opener's handler
// and gets its opener's clipboard and file rights, read from the live settings. The view returned
// here has no window yet: WebKit signals "ready-to-show" once the popup's geometry is known, and
// ShowPopup then makes one.
GtkWidget* WebKitBrowser::OnCreate(WebKitWebView* view, WebKitNavigationAction* action,
                                   gpointer self) {
  auto* b = static_cast<WebKitBrowser*>(self);
  if (!g_engine) return nullptr;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!b->handler_->OnBeforePopup(*b, uri ? uri : "")) return nullptr;
  WebKitSettings* opener = webkit_web_view_get_settings(view);
  BrowserSettings rights;
  rights.javascript_access_clipboard = webkit_settings_get_javascript_can_access_clipboard(opener);
  rights.universal_access_from_file_urls =
      webkit_settings_get_allow_universal_access_from_file_urls(opener);
  rights.file_access_from_file_urls = webkit_settings_get_allow_file_access_from_file_urls(opener);
  GtkWidget* popup_view = g_engine->NewView(view, rights);
  // Listed and connected before the view is handed back, so the popup's first signals reach the
  // handler and ByView can find it.
  g_engine->Add(true, b->handler_, popup_view);
  // Holds no browser pointer but looks it up by view when the signal comes. A popup closed before
  // that is no longer listed, and nothing is shown.
  g_signal_connect_data(popup_view, "ready-to-show", G_CALLBACK(+[](WebKitWebView* v, gpointer) {
                          if (!g_engine) return;
                          if (auto p = g_engine->ByView(v)) g_engine->ShowPopup(p);
                        }),
                        nullptr, nullptr, static_cast<GConnectFlags>(0));
  return popup_view;
}

// Comes when the page closes itself by script. It takes the same path as a close by the host, so
// DoClose can refuse it.
void WebKitBrowser::OnClose(WebKitWebView*, gpointer self) {
  static_cast<WebKitBrowser*>(self)->CloseBrowser();
}

gboolean WebKitBrowser::OnUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  auto* b = static_cast<WebKitBrowser*>(self);
  // Messages of other names are left to other receivers. One with this name but a payload of
  // another type is taken as handled and leaves the flag as it was.
  if (g_strcmp0(webkit_user_message_get_name(message), kEditableMessage) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE_BOOLEAN)) {
    b->editable_focus_ = g_variant_get_boolean(params) != FALSE;
  }
  return TRUE;
}

// Offers a key to the handler before the page gets it. One GDK press becomes two events, as on
// Windows: 'a' gives kRawKeyDown and then kChar, both with code 0x41. A release gives one kKeyUp.
gboolean WebKitBrowser::OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* b = static_cast<WebKitBrowser*>(self);
  const int code = WindowsKeyCode(event->keyval);
  if (code == 0) return FALSE;
  auto keep = b->shared_from_this();
  KeyEvent key;
  key.windows_key_code = code;
  key.focus_on_editable_field = b->editable_focus_;
  if (event->type == GDK_KEY_RELEASE) {
    key.type = KeyEventType::kKeyUp;
    return b->handler_->OnPreKeyEvent(*b, key) ? TRUE : FALSE;
  }
  key.type = KeyEventType::kRawKeyDown;
  bool consumed = b->handler_->OnPreKeyEvent(*b, key);
  key.type = KeyEventType::kChar;
  // The call stands before `consumed` so that short-circuiting cannot skip it: the handler sees
  // kChar even when it took the key-down. Either answer keeps the press from the page.
  consumed = b->handler_->OnPreKeyEvent(*b, key) || consumed;
  return consumed ? TRUE : FALSE;
}

// Handles the left button only. For a double-click GDK sends both single presses as well, so the
// handler gets kPress twice, with a release between, before kDoubleClick.
gboolean WebKitBrowser::OnButton(GtkWidget*, GdkEventButton* event, gpointer self) {
  if (event->button != 1) return FALSE;
  MouseEventKind kind = MouseEventKind::kPress;
  if (event->type == GDK_2BUTTON_PRESS) {
    kind = MouseEventKind::kDoubleClick;
  } else if (event->type == GDK_BUTTON_RELEASE) {
    kind = MouseEventKind::kRelease;
  } else if (event->type != GDK_BUTTON_PRESS) {
    return FALSE;
  }
  auto* b = static_cast<WebKitBrowser*>(self);
  auto keep = b->shared_from_this();
  // The page holds the pointer from its press to the release, so the window layer hears of
  // both from here: a move the host starts on the press (a caption band in the page) needs
  // the button down, and ends with the release.
  const os::POINT at{static_cast<LONG>(event->x_root), static_cast<LONG>(event->y_root)};
  // With a move or resize running, the button is first reported as up, which ends it. A release
  // has then done its work and goes neither to the handler nor to the page; a double-click goes on
  // to the handler.
  if (kind != MouseEventKind::kPress && os::input::InMoveSize()) {
    // A release ends the move; so does a double-click, whose second press began one.
    os::input::MouseButton(os::input::Button::kLeft, false, at);
    if (kind == MouseEventKind::kRelease) return TRUE;
  }
  os::input::MouseAt(at);
  // The left button's state is taken from the event's kind, because GDK's mask describes the
  // buttons just before the event: a press does not yet include itself. In GDK button 3 is the
  // right one and button 2 the middle one.
  os::input::SetButtons(kind != MouseEventKind::kRelease, (event->state & GDK_BUTTON3_MASK) != 0,
                        (event->state & GDK_BUTTON2_MASK) != 0);
  // The handler gets positions relative to the view, while the window layer above was given screen
  // positions.
  return b->handler_->OnMouseEvent(*b, kind, static_cast<int>(event->x), static_cast<int>(event->y))
             ? TRUE
             : FALSE;
}

gboolean WebKitBrowser::OnScroll(GtkWidget* widget, GdkEventScroll* event, gpointer self) {
  auto* b = static_cast<WebKitBrowser*>(self);
  // With the focus, the page scrolls itself. Without a window there is no host to ask.
  if (gtk_widget_has_focus(widget) || !b->hwnd_) return FALSE;
  // A page without the focus offers the wheel to its host first; a host that takes the
  // focus for the page has used this turn.
  int delta = 0;
  if (event->direction == GDK_SCROLL_UP) delta = os::WHEEL_DELTA;
  if (event->direction == GDK_SCROLL_DOWN) delta = -os::WHEEL_DELTA;
  if (event->direction == GDK_SCROLL_SMOOTH) {
    // GDK counts downward as positive and Windows upward, hence the minus. With a wheel step of
    // 120, a smooth turn of 0.5 down gives -60. The cast cuts fractions, so a very small turn
    // becomes 0, as does a sideways step, which no branch here sets.
    delta = static_cast<int>(-event->delta_y * os::WHEEL_DELTA);
  }
  const os::POINT at{static_cast<LONG>(event->x_root), static_cast<LONG>(event->y_root)};
  os::input::MouseMove(at);
  // A popup's top-level window has no parent, so its page scrolls even without the focus.
  const HWND host = os::GetParent(b->hwnd_);
  if (!host) return FALSE;
  // The delta goes into the high word as 16 bits: -120 becomes 0xFF88, so the parameter is
  // 0xFF880000, and a receiver that reads the high word as signed gets -120 back. Going through
  // the unsigned type keeps the sign from filling the bits above.
  const WPARAM wheel = static_cast<WPARAM>(static_cast<std::uint16_t>(delta)) << 16;
  os::SendMessage(host, os::WM_MOUSEWHEEL, wheel, os::MAKELPARAM(at.x, at.y));
  // SendMessage returns after the host has handled the turn, so the focus is looked at again here.
  // If the page has it now, the event stops; otherwise the page scrolls.
  return gtk_widget_has_focus(widget) ? TRUE : FALSE;
}

gboolean WebKitBrowser::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer) {
  // The window layer keeps the pointer's place for GetCursorPos.
  os::input::MouseMove(
      os::POINT{static_cast<LONG>(event->x_root), static_cast<LONG>(event->y_root)});
  // The page still needs the motion for hovering and selection.
  return FALSE;
}

gboolean WebKitBrowser::OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer self) {
  auto* b = static_cast<WebKitBrowser*>(self);
  // Brings the window layer's focus in line when GTK gave it to the view, for example by a click.
  // The comparison avoids setting a focus that is already there, which could come back as another
  // focus event.
  if (b->hwnd_ && os::GetFocus() != b->hwnd_) os::SetFocus(b->hwnd_);
  return FALSE;
}

void WebKitEngine::RegisterBrowserClass() {
  // A function-local static runs its initialiser once in the process, so a later Initialize, or
  // another engine, does not register the class again.
  static const bool registered = [] {
    os::WNDCLASS wc;
    wc.lpfnWndProc = BrowserWindowProc;
    wc.lpszClassName = kBrowserClass;
    return os::RegisterClass(&wc) != 0;
  }();
  (void)registered;
}

// Serves both the children that carry a host's pages and the top-level windows of popups. Messages
// that arrive while a window is being created find no browser for it yet and take the default
// path.
LRESULT WebKitEngine::BrowserWindowProc(os::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kCreatedMessage) {
    if (g_engine) {
      // The browser may have closed while the report was queued; the lookup then fails and
      // OnAfterCreated is not called.
      if (auto b = g_engine->ByWindow(hwnd)) b->handler().OnAfterCreated(b);
    }
    return 0;
  }
  if (msg == os::WM_DESTROY && g_engine) {
    // The page's window goes with its parent: the browser closes with it.
    if (auto b = g_engine->ByWindow(hwnd)) {
      // DoClose is not asked, since the window is already being destroyed. CloseBrowser and
      // Shutdown zero the handle first, so this branch is for windows destroyed from elsewhere.
      // The local pointer `b` keeps the object alive past Forget.
      b->handler().OnBeforeClose(*b);
      b->Disconnect();
      b->WindowGone();
      g_engine->Forget(b.get());
    }
  }
  return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

// Runs when WebKit is about to start a web process. It passes the request headers as an array of
// string pairs, the type the extension checks for before reading. With no headers the array is
// empty but still has that type.
void WebKitEngine::OnInitializeExtensions(WebKitWebContext* context, gpointer self) {
  auto* engine = static_cast<WebKitEngine*>(self);
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ss)"));
  for (const auto& [name, value] : engine->engine_settings_.request_headers) {
    g_variant_builder_add(&builder, "(ss)", name.c_str(), value.c_str());
  }
  webkit_web_context_set_web_extensions_directory(context, engine->extensions_dir_.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                 g_variant_builder_end(&builder));
}

// Attaches the destination and completion steps to a new download. Both find the browser again
// through the view, because it may close while the transfer runs.
void WebKitEngine::OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer) -> gboolean {
                     WebKitWebView* view = webkit_download_get_web_view(d);
                     auto b = g_engine && view ? g_engine->ByView(view) : nullptr;
                     // Without a browser there is no handler to name a place, so the download ends
                     // here.
                     if (!b) {
                       webkit_download_cancel(d);
                       return TRUE;
                     }
                     std::string path;
                     bool show_dialog = false;
                     b->handler().OnBeforeDownload(*b, suggested ? suggested : "", &path,
                                                   &show_dialog);
                     if (show_dialog) {
                       // The handler's path becomes the dialog's proposal, and the dialog's answer
                       // replaces it. Paths are UTF-8 here and wide in the window layer, hence the
                       // conversion both ways.
                       path = os::WideToUtf8(
                           os::ShowSaveFileDialog(b->GetWindowHandle(), L"", os::Utf8ToWide(path)));
                     }
                     if (path.empty()) {
                       webkit_download_cancel(d);
                       return TRUE;
                     }
                     const GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
                     if (!uri) {
                       webkit_download_cancel(d);
                       return TRUE;
                     }
                     webkit_download_set_allow_overwrite(d, TRUE);  // the chooser asked already
                     webkit_download_set_destination(d, uri.get());
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* d, gpointer) {
                     WebKitWebView* view = webkit_download_get_web_view(d);
                     auto b = g_engine && view ? g_engine->ByView(view) : nullptr;
                     const gchar* dest = webkit_download_get_destination(d);
                     // A download that never got a destination, or whose page has closed, is not
                     // reported.
                     if (!b || !dest) return;
                     // Turned back into a plain path, with escapes such as "%20" undone, because
                     // the handler works with file names.
                     const GCharPtr path(g_filename_from_uri(dest, nullptr, nullptr));
                     if (path) b->handler().OnDownloadUpdated(*b, true, path.get());
                   }),
                   nullptr);
}

// Takes the socket a web process sends at its start and serves it with an endpoint of its own. The
// message must carry exactly one descriptor; with another count it is taken as handled and no
// bridge is made.
gboolean WebKitEngine::OnContextMessage(WebKitWebContext*, WebKitUserMessage* message,
                                        gpointer self) {
  if (g_strcmp0(webkit_user_message_get_name(message), kBridgeMessage) != 0) return FALSE;
  auto* engine = static_cast<WebKitEngine*>(self);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!fds || g_unix_fd_list_get_length(fds) != 1) return TRUE;
  const int fd = g_unix_fd_list_get(fds, 0, nullptr);  // our own copy
  if (fd < 0) return TRUE;
  // Ends close themselves inside their own callback, where they cannot be deleted, so they are
  // cleared out here. The list holds pointers, so growing it does not move an end that GLib still
  // refers to.
  std::erase_if(engine->bridges_, [](const auto& b) { return b->closed(); });
  engine->bridges_.push_back(std::make_unique<BridgeEndpoint>(
      fd, [engine](const BridgeRequest& request) { return engine->AnswerBridge(request); }));
  return TRUE;
}

// Answers a names or call request. Each refusal returns the answer as it was made, without setting
// `handled`. The shared pointer `b` keeps the browser alive while the loop below runs other
// events, which may close it.
BridgeAnswer WebKitEngine::AnswerBridge(const BridgeRequest& request) {
  BridgeAnswer answer;
  auto b = ByPageId(request.page_id);
  if (!b) return answer;
  // A new page asks as soon as its document exists, on a channel of its own: the news of its
  // commit may still be on its way to us. While the view loads, it gets a moment to arrive.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCommitWaitMs);
  // Ends on whichever comes first: the origins agree, the view stops loading, or the time is up. A
  // page that already shows the claimed origin does not wait at all.
  while (OriginOf(b->GetMainFrameUrl()) != request.origin &&
         webkit_web_view_is_loading(b->WebView()) && std::chrono::steady_clock::now() < until) {
    // Without this timer the blocking pass below could sleep past the deadline when nothing else
    // happens. It does nothing but wake the loop.
    const guint tick = g_timeout_add(
        kCommitPollMs, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    // When another event woke the loop, the timer is still pending and is destroyed, so that
    // timers do not pile up. If it fired, its id is gone; looking it up first avoids GLib's
    // warning about removing an unknown source.
    if (GSource* source = g_main_context_find_source_by_id(nullptr, tick)) {
      g_source_destroy(source);
    }
  }
  // The page must still show the origin it claims: a page that navigated away since, or a
  // web process that lies, gets nothing.
  if (OriginOf(b->GetMainFrameUrl()) != request.origin || request.origin.empty()) return answer;
  // Asked for calls as well as for names, so a function the handler has withdrawn since the page
  // was set up can no longer be called.
  const std::vector<std::string> names = b->handler().GetScriptNames(*b, request.origin);
  if (request.kind == BridgeRequest::Kind::kNames) {
    answer.names = names;
    answer.handled = true;
    return answer;
  }
  if (std::find(names.begin(), names.end(), request.name) == names.end()) return answer;
  b->handler().OnScriptCall(*b, request.name, request.args, &answer.result);
  // Set even when the handler left the result undefined: it says that the call arrived, not that
  // it returned a value.
  answer.handled = true;
  return answer;
}

// A repeated call returns true and keeps the first settings. A failed one changes nothing, so it
// can be tried again later.
bool WebKitEngine::Initialize(const EngineSettings& settings) {
  if (initialized_) return true;
  if (!os::GetWindowBackend() || !gdk_display_get_default()) return false;  // no display
  engine_settings_ = settings;
  if (extensions_dir_.empty()) extensions_dir_ = os::WideToUtf8(os::ProgramDir()) + "/webext";
  RegisterBrowserClass();
  initialized_ = true;
  return true;
}

// Null until Initialize has succeeded, since the sandbox choice and the locale come from its
// settings. Later calls return the same context until Shutdown releases it.
WebKitWebContext* WebKitEngine::Context() {
  if (context_ || !initialized_) return context_.get();
  context_.reset(webkit_web_context_new_ephemeral());
  WebKitWebContext* context = context_.get();
  webkit_web_context_set_sandbox_enabled(context, engine_settings_.no_sandbox ? FALSE : TRUE);
  const gchar* languages[] = {engine_settings_.locale.c_str(), nullptr};
  webkit_web_context_set_preferred_languages(context, languages);
  // Connected before the context is handed out, so before a view can start a web process; a later
  // connection would miss that process's header setup.
  g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(OnInitializeExtensions), this);
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), this);
  g_signal_connect(context, "user-message-received", G_CALLBACK(OnContextMessage), this);
  return context;
}

// Closes what is open without asking DoClose. It walks a copy of the list because a handler may
// close browsers and so change the original. Bridge ends go after the browsers, the context last.
// A second call finds nothing to close, so the destructor can call this after an explicit
// shutdown.
void WebKitEngine::Shutdown() {
  const auto open = browsers_;
  for (const auto& b : open) {
    b->handler().OnBeforeClose(*b);
    b->Disconnect();
    const HWND window = b->owned_window() ? b->owned_window() : b->GetWindowHandle();
    b->WindowGone();
    // A popup that was not shown yet has no window, hence the check for 0.
    if (window && os::IsWindow(window)) os::DestroyWindow(window);
  }
  browsers_.clear();
  bridges_.clear();
  context_.reset();
  initialized_ = false;
}

// Makes a view in one of two ways: beside `related`, sharing its context and web process as WebKit
// requires of a popup, or alone in the engine's context. The reference returned is still floating;
// the WebKitBrowser constructor takes it over.
GtkWidget* WebKitEngine::NewView(WebKitWebView* related, const BrowserSettings& settings) {
  const GObjectPtr<WebKitSettings> own(webkit_settings_new());  // the view takes its own
  webkit_settings_set_javascript_can_access_clipboard(own.get(),
                                                      settings.javascript_access_clipboard);
  webkit_settings_set_allow_universal_access_from_file_urls(
      own.get(), settings.universal_access_from_file_urls);
  webkit_settings_set_allow_file_access_from_file_urls(own.get(),
                                                       settings.file_access_from_file_urls);
  return related ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                           "settings", own.get(), nullptr))
                 : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", Context(),
                                           "settings", own.get(), nullptr));
}

// The window comes first: if it cannot be made, no view is built and the context is not started
// for nothing. The handler is required, as later callbacks use it without a check. An empty
// address leaves the page blank.
bool WebKitEngine::CreateBrowser(const WindowInfo& window, std::shared_ptr<BrowserHandler> handler,
                                 const std::string& url, const BrowserSettings& settings) {
  if (!initialized_ || !handler) return false;
  DWORD style = window.style;
  if (!window.parent) style &= ~os::WS_CHILD;  // without a parent the page gets its own window
  const HWND hwnd =
      os::CreateWindowEx(window.ex_style, kBrowserClass, L"", style, window.x, window.y,
                         window.width, window.height, window.parent, nullptr);
  if (!hwnd) return false;
  auto browser = Add(false, std::move(handler), NewView(nullptr, settings));
  // The page gets its window before the load starts, so a handler called during loading finds a
  // valid window handle.
  browser->Attach(hwnd);
  if (!url.empty()) browser->LoadUrl(url);
  return true;
}

void WebKitEngine::ShowPopup(const std::shared_ptr<WebKitBrowser>& popup) {
  // A popup that already has its window keeps it, so a repeated signal does not make a second one.
  if (popup->GetWindowHandle()) return;
  int width = kPopupWidth;
  int height = kPopupHeight;
  int x = 0;
  int y = 0;
  if (WebKitWindowProperties* props = webkit_web_view_get_window_properties(popup->WebView())) {
    GdkRectangle g{};
    webkit_window_properties_get_geometry(props, &g);
    // The page's wishes count only when both sizes are given; otherwise its position is ignored
    // too and the default 800 by 600 applies.
    if (g.width > 0 && g.height > 0) {
      width = g.width;
      height = g.height;
      x = g.x;
      y = g.y;
    }
  }
  // A position of (0, 0) is taken as none given, and the popup is centred in the work area. With a
  // work area of 1920 by 1040 at (0, 0) and the default size, x is (1920 - 800) / 2 = 560 and y is
  // (1040 - 600) / 2 = 220. If the monitor cannot be read, it stays at (0, 0).
  if (x == 0 && y == 0) {
    os::RECT monitor;
    os::RECT work;
    if (os::GetMonitorRects(0, &monitor, &work)) {
      x = work.left + (work.right - work.left - width) / 2;
      y = work.top + (work.bottom - work.top - height) / 2;
    }
  }
  const HWND top = os::CreateWindowEx(0, kBrowserClass, L"", os::WS_POPUP | os::WS_VISIBLE, x, y,
                                      width, height, 0, nullptr);
  if (!top) return;
  // For a popup both handles name the same window; this one marks it as made by the engine, and
  // the closing paths prefer it.
  popup->set_owned_window(top);
  popup->Attach(top);
}

}  // namespace

}  // namespace webengine

// C linkage keeps the name unmangled, so it can be looked up at run time. The caller owns the
// returned engine and must delete it. A null directory becomes an empty one, which Initialize
// replaces with "webext" in the program's folder.
extern "C" __attribute__((visibility("default"))) webengine::Engine* KelmWebKit_CreateEngine(
    const char* extensions_dir) {
  return std::make_unique<webengine::WebKitEngine>(extensions_dir ? extensions_dir : "").release();
}
