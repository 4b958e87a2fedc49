// The browser engine as the browser layer sees it: started once per process with its settings,
// creating browsers (pages in windows of the window layer) that report to a handler, and shut
// down once. Which engine runs is chosen at start-up (SetEngine); without a choice the null
// engine runs, whose pages tests drive by hand (null_engine.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/webengine/script_value.h"
#include "platform/win_types.h"

namespace webengine {

using HWND = std::uint32_t;  // a window of the window layer (os::HWND)

struct EngineSettings {
  bool no_sandbox = true;
  bool multi_threaded_message_loop = false;  // accepted and ignored: one UI loop serves all
  std::string cache_path;                    // empty: cache and cookies in memory only
  bool persist_session_cookies = true;
  std::string locale = "zh-CN";
  // Added to every request of every page, sub-resource, popup and download, exactly once.
  std::vector<std::pair<std::string, std::string>> request_headers;
};

// Where a browser's window goes: a child window of `parent` at (x, y), or a top-level window
// when there is no parent.
struct WindowInfo {
  DWORD style = 0;
  DWORD ex_style = 0;
  HWND parent = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct BrowserSettings {
  bool javascript_access_clipboard = false;
  bool plugins = true;
  bool universal_access_from_file_urls = false;
  bool file_access_from_file_urls = false;
};

enum class KeyEventType { kRawKeyDown, kChar, kKeyUp };

struct KeyEvent {
  KeyEventType type = KeyEventType::kRawKeyDown;
  int windows_key_code = 0;
  bool focus_on_editable_field = false;
};

using HeaderMap = std::multimap<std::string, std::string>;

// The left button's events on a page, offered to its handler before the page sees them.
enum class MouseEventKind { kPress, kRelease, kDoubleClick };

// One page and its window. Calls come on the UI thread.
class Browser {
 public:
  virtual ~Browser() = default;
  virtual int GetIdentifier() const = 0;
  virtual bool IsPopup() const = 0;
  // The window that carries the page (0 once closed).
  virtual HWND GetWindowHandle() const = 0;
  virtual std::string GetMainFrameUrl() const = 0;
  virtual void LoadUrl(const std::string& url) = 0;
  // Shows `html` in the main frame as if it came from `url`.
  virtual void LoadString(const std::string& html, const std::string& url) = 0;
  virtual void ExecuteJavaScript(const std::string& code) = 0;
  virtual void StopLoad() = 0;
  virtual void CloseBrowser() = 0;
};

// What a page reports. Every call comes on the UI thread; the defaults are the engine's own
// behaviour.
class BrowserHandler {
 public:
  virtual ~BrowserHandler() = default;

  // Life span. A popup opened by a page: true lets the engine open it as a top-level window.
  virtual bool OnBeforePopup(Browser& opener, const std::string& url) { return true; }
  virtual void OnAfterCreated(const std::shared_ptr<Browser>& browser) {}
  // False: close at once.
  virtual bool DoClose(Browser& browser) { return false; }
  virtual void OnBeforeClose(Browser& browser) {}

  // Display.
  virtual void OnAddressChange(Browser& browser, bool main_frame, const std::string& url) {}
  virtual void OnTitleChange(Browser& browser, const std::string& title) {}
  // True: handled (the engine's default handling is skipped).
  virtual bool OnConsoleMessage(Browser& browser, const std::string& message) { return false; }

  // True: the menu was emptied, so none shows.
  virtual bool OnBeforeContextMenu(Browser& browser) { return false; }

  // Requests. The headers every request carries (see EngineSettings::request_headers).
  virtual void OnBeforeResourceLoad(HeaderMap* headers) {}
  // A page asks for `new_size` bytes of storage: true grants it.
  virtual bool OnQuotaRequest(Browser& browser, const std::string& origin, std::int64_t new_size) {
    return true;
  }
  // True: credentials were supplied; false cancels the request.
  virtual bool GetAuthCredentials(Browser& browser, const std::string& host) { return false; }
  // An address whose scheme the engine cannot load: true hands it to the operating system.
  virtual bool OnProtocolExecution(Browser& browser, const std::string& url) { return false; }

  // Load. Errors use the codes of error_codes.h.
  virtual void OnLoadError(Browser& browser, bool main_frame, int error_code,
                           const std::string& error_text, const std::string& failed_url) {}

  // Mouse: the left button at (x, y) of the page's window; true consumes the event before
  // the page sees it.
  virtual bool OnMouseEvent(Browser& browser, MouseEventKind kind, int x, int y) { return false; }

  // Keyboard: true consumes the event before the page sees it.
  virtual bool OnPreKeyEvent(Browser& browser, const KeyEvent& event) { return false; }

  // Script bridge. A page's main frame of `origin` ("scheme://host[:port]") is about to run:
  // the names of the host functions it gets as "window.external.<name>" (none by default, so
  // a page sees no "window.external" at all). Asked anew for every document.
  virtual std::vector<std::string> GetScriptNames(Browser& browser, const std::string& origin) {
    return {};
  }
  // A page called one of those names; `result` is what the call returns. Only names the
  // handler gave for the browser's current origin arrive here.
  virtual void OnScriptCall(Browser& browser, const std::string& name,
                            const std::vector<ScriptValue>& args, ScriptValue* result) {}
  // The main frame's document finished loading.
  virtual void OnLoadEnd(Browser& browser) {}

  // Downloads: where to save (empty: the engine proposes) and whether to ask the user.
  virtual void OnBeforeDownload(Browser& browser, const std::string& suggested_name,
                                std::string* path, bool* show_dialog) {}
  virtual void OnDownloadUpdated(Browser& browser, bool complete, const std::string& full_path) {}
};

class Engine {
 public:
  virtual ~Engine() = default;
  // False when the engine cannot run in this process.
  virtual bool Initialize(const EngineSettings& settings) = 0;
  virtual void Shutdown() = 0;
  virtual bool IsInitialized() const = 0;
  // Creates a browser showing `url`; the handler learns of it later, through the UI thread's
  // queue (OnAfterCreated). False when nothing will be created.
  virtual bool CreateBrowser(const WindowInfo& window, std::shared_ptr<BrowserHandler> handler,
                             const std::string& url, const BrowserSettings& settings) = 0;
};

// Installs the process's engine (null: none). Call before the runtime starts.
void SetEngine(std::unique_ptr<Engine> engine);
bool HasEngine();
// The process's engine; the null engine when none was installed.
Engine& GetEngine();

std::unique_ptr<Engine> CreateNullEngine();
// Pages over WebKitGTK, shown by the GTK window backend. `extensions_dir` holds the
// web-process extension (empty: "webext" in the program's folder). WebKit itself is loaded
// when the first browser is created (webkit_module.h).
std::unique_ptr<Engine> CreateWebKitEngine(const std::string& extensions_dir = {});
// True when the GTK window backend runs on a display (WebKit can show pages).
bool HasWebKitDisplay();
// WebKit when there is a display, else the null engine.
std::unique_ptr<Engine> CreateDefaultEngine();

}  // namespace webengine
