// Feeds mutated layouts to the layout loader: as a detached view tree, and as a window with
// its sub-windows over the headless window model, laid out and painted once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "gui/view.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/headless/headless.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The window model publishes top-level windows in the runtime folder: keep them private.
  static char dir[] = "/tmp/kelm-layout-fuzz-XXXXXX";
  if (mkdtemp(dir) != nullptr) {
    setenv("XDG_RUNTIME_DIR", dir, 1);
    setenv("TMPDIR", dir, 1);
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(dir, error);
    });
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  {
    gui::CXMLLoad loader;
    if (gui::ViewPtr view = loader.LoadViewFromText(text)) {
      view->SetSize(640, 480);
      view->FindView(L"x");
    }
  }
  {
    auto window = std::make_shared<gui::CWindow>();
    if (window->Create(0, 0, 0, 320, 240, L"", os::WS_POPUP) != 0) {
      gui::CXMLLoad loader;
      if (loader.LoadWindowFromText(window.get(), text)) {
        window->GetRootView()->Repaint();
        window->MoveTo(0, 0, 300, 200);
      }
    }
    window.reset();
    os::headless::PumpMessages();
  }
  return 0;
}
