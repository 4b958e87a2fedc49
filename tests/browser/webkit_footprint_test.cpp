// What the web engine costs before a page shows: the program starts its browser runtime at once,
// but WebKit's libraries (and its web processes) come in only with the first page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "browser/cef_runtime.h"
#include "components/webengine/web_engine.h"
#include "gui/gui_app.h"
#include "gui/window.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/window.h"
#include "support/test_env.h"

namespace {

// True when a library whose file name holds `name` is mapped into this process.
bool Mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

TEST(WebKitFootprintTest, WebKitLoadsWithTheFirstPageNotWithTheRuntime) {
  if (!testenv::DisplayTestsRun())
    GTEST_SKIP() << "runs under Xvfb as browser_webkit_footprint_xvfb";
  ASSERT_TRUE(os::gtk::Initialize());
  auto app = std::make_unique<GuiApp>(nullptr, L"test");
  app->SetResourceFolder(L"/nonexistent/skin", L"KelmFootprintTest");
  webengine::SetEngine(
      webengine::CreateWebKitEngine(std::string(std::getenv("KELM_BIN_DIR")) + "/webext"));
  CCefRuntime runtime;
  const char* argv[] = {"Kelmoria"};
  ASSERT_EQ(runtime.Initialize(1, argv), 1);
  EXPECT_TRUE(webengine::GetEngine().IsInitialized());
  EXPECT_FALSE(Mapped("libwebkit2gtk-4.1")) << "WebKit was loaded before any page";
  EXPECT_FALSE(Mapped("libjavascriptcoregtk-4.1"));

  auto host = std::make_shared<gui::CWindow>();
  ASSERT_NE(host->Create(0, 0, 0, 400, 300, L"host", os::WS_POPUP | os::WS_VISIBLE), 0u);
  webengine::WindowInfo where;
  where.style = os::WS_CHILD | os::WS_VISIBLE;
  where.parent = host->GetHWND();
  where.width = 400;
  where.height = 300;
  EXPECT_TRUE(webengine::GetEngine().CreateBrowser(
      where, std::make_shared<webengine::BrowserHandler>(), "about:blank", {}));
  EXPECT_TRUE(Mapped("libwebkit2gtk-4.1")) << "the first page did not load WebKit";

  runtime.Shutdown();
  webengine::SetEngine(nullptr);
  host.reset();
  app.reset();
}

}  // namespace
