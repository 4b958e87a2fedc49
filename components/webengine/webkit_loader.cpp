// The WebKit engine as the program starts it: settings are taken at once, but libkelm_webkit.so
// (WebKit, JavaScriptCore, GStreamer and the rest, a hundred-odd libraries and tens of
// megabytes) is loaded only when the first page is made. A program that shows no web page
// never loads it.
#include <gdk/gdk.h>

#include <memory>
#include <string>
#include <utility>

#include "components/webengine/web_engine.h"
#include "components/webengine/webkit_module.h"
#include "platform/own_library.h"
#include "platform/window_backend.h"

namespace webengine {

namespace {

// The factory of libkelm_webkit.so, loaded on the first call; null when it cannot be loaded (not
// retried: the installation does not change while the process runs). The library stays loaded:
// WebKit registers types and threads that cannot be unloaded.
WebKitFactory LoadWebKitFactory() {
  static const auto factory = reinterpret_cast<WebKitFactory>(
      os::OpenOwnLibrarySymbol(kWebKitLibrary, kWebKitFactoryName, "web pages"));
  return factory;
}

class DeferredWebKitEngine : public Engine {
 public:
  explicit DeferredWebKitEngine(std::string extensions_dir)
      : extensions_dir_(std::move(extensions_dir)) {}
  ~DeferredWebKitEngine() override = default;

  bool Initialize(const EngineSettings& settings) override {
    if (initialized_) return true;
    if (!HasWebKitDisplay()) return false;
    settings_ = settings;
    initialized_ = true;
    return true;
  }

  void Shutdown() override {
    if (engine_) engine_->Shutdown();
    initialized_ = false;
  }

  bool IsInitialized() const override { return initialized_; }

  bool CreateBrowser(const WindowInfo& window, std::shared_ptr<BrowserHandler> handler,
                     const std::string& url, const BrowserSettings& settings) override {
    Engine* engine = Started();
    return engine != nullptr && engine->CreateBrowser(window, std::move(handler), url, settings);
  }

 private:
  // The WebKit engine, loaded and started with the settings given at start; null when WebKit
  // cannot be loaded or started, or before Initialize.
  Engine* Started() {
    if (!initialized_) return nullptr;
    if (!engine_) {
      const WebKitFactory factory = LoadWebKitFactory();
      if (factory == nullptr) return nullptr;
      engine_.reset(factory(extensions_dir_.c_str()));
    }
    if (!engine_ || !engine_->Initialize(settings_)) return nullptr;
    return engine_.get();
  }

  std::string extensions_dir_;
  EngineSettings settings_;
  bool initialized_ = false;
  std::unique_ptr<Engine> engine_;
};

}  // namespace

bool HasWebKitDisplay() { return os::GetWindowBackend() && gdk_display_get_default(); }

std::unique_ptr<Engine> CreateWebKitEngine(const std::string& extensions_dir) {
  return std::make_unique<DeferredWebKitEngine>(extensions_dir);
}

}  // namespace webengine
