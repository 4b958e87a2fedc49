// The real program under Xvfb, driven with XTest against the fake file host: "read" shows
// the download popup with the reader's mark and the bar and runs through to the started
// program; "redact" shows the editor's mark; "contact" then "TelCopy" leaves the phone
// number in the CLIPBOARD selection, read here as another X client.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/text_util.h"
#include "fakes/fake_update_service.h"
#include "fakes/test_signer.h"
#include "gui/gui_app.h"
#include "gui/view.h"
#include "gui/window.h"
#include "gui/window_controller.h"
#include "gui/xml_load.h"
#include "platform/headless/headless.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "support/layout_view.h"
#include "support/test_env.h"
#include "support/x_windows.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xatom.h>  // NOLINT(llvm-include-order)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

extern char** environ;

namespace {

namespace fs = std::filesystem;
using fakes::FileFault;

constexpr int kScreenW = 1280;
constexpr int kScreenH = 1024;
constexpr int kBoundMs = 30000;  // generous for a sanitizer build; never reached when all is well
constexpr char kReaderPath[] = "/files/kelmpdf_setup.exe";
constexpr char kEditorPath[] = "/files/kelmpdfeditor_setup.exe";

bool PumpUntil(const std::function<bool()>& done, int max_ms = kBoundMs) {
  return os::headless::PumpUntil(done, max_ms);
}

using xtest::Geometry;
using xtest::Near;
using xtest::Screenshot;
using xtest::XRect;

// A view's rectangle in a window of the skin's layout `file` laid out at `w` x `h`.
gui::Rect ViewRect(const char* file, const wchar_t* name, int w, int h) {
  return xtest::LayoutViewRect(os::Utf8ToWide((testenv::BinDir() / "skin" / "xml" / file).string()),
                               name, w, h);
}

// Kept beside the test's folder for a look.
std::string Keep(const Screenshot& shot, const std::string& name) {
  const std::string path = (testenv::Root().parent_path() / name).string();
  shot.SavePng(path);
  return path;
}

// The CLIPBOARD selection as UTF-8, asked for by a window of our own connection.
std::string ReadClipboard(Display* dpy) {
  const Window requestor = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  const Atom property = XInternAtom(dpy, "KELM_CLIP", False);
  XConvertSelection(dpy, clipboard, utf8, property, requestor, CurrentTime);
  XFlush(dpy);
  std::string text;
  bool answered = false;
  PumpUntil([&] {
    XEvent event;
    while (XCheckTypedWindowEvent(dpy, requestor, SelectionNotify, &event)) {
      answered = true;
      if (event.xselection.property == 0) return true;
      Atom type = 0;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(dpy, requestor, property, 0, 1 << 16, True, AnyPropertyType, &type,
                             &format, &items, &after, &data) == Success &&
          data != nullptr) {
        text.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
      }
    }
    return answered;
  });
  XDestroyWindow(dpy, requestor);
  return text;
}

class CompanionXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("KELM_RUN_GTK") || !std::getenv("DISPLAY")) {
      GTEST_SKIP() << "runs under xvfb-run as app_companion_xvfb";
    }
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
    app_ = std::make_unique<GuiApp>(nullptr, L"e2e");
    app_->SetResourceFolder(os::Utf8ToWide((testenv::BinDir() / "skin").string()), L"E2eWindow");
    dir_ = testenv::MakeDir("companion-xvfb");
    setenv("KELM_INSTALLER_RECORD", (dir_ / "installer-args").c_str(), 1);
    setenv("KELM_HELPER_RECORD", (dir_ / "launched").c_str(), 1);
    setenv("KELM_INSTALLER_MODE", "ok", 1);
    const fs::path tests = testenv::BinDir().parent_path() / "tests";
    installer_ = "#!/bin/sh\nexec '" + (tests / "kelm_test_installer").string() + "' \"$@\"\n";
    testenv::WriteFile(std::getenv("KELMORIA_CONFIG"),
                       "[signing]\npublisher_key=" + signer_.PublicKeyBase64() +
                           "\n[companion]\nreader_url=" + service_.Url(kReaderPath) +
                           "\neditor_url=" + service_.Url(kEditorPath) +
                           "\n[contact]\nchat_number=800012345\nphone=400-888-1234\n"
                           "email=service@kelmoria.example\n");
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    app_.reset();
    if (dpy_) XCloseDisplay(dpy_);
  }

  void Start() {
    std::string exe = (testenv::BinDir() / "Kelmoria").string();
    char* argv[] = {exe.data(), nullptr};
    ASSERT_EQ(posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    // A first start opens centred.
    ASSERT_TRUE(PumpUntil([&] {
      xwin_ = xtest::FindWindowByPid(dpy_, pid_, "Quenvar2018");
      return xwin_ != 0 && Geometry(dpy_, xwin_).x == (kScreenW - 1045) / 2 &&
             Geometry(dpy_, xwin_).y == (kScreenH - 620) / 2;
    }));
    // The program answers as a running instance once its main controller is in place.
    ASSERT_TRUE(PumpUntil([&] {
      const os::HWND hwnd = gui::FindInstanceWindow(L"KelmoriaWindow");
      return hwnd != 0 && os::SendMessage(hwnd, gui::kMsgQueryMainWindow, 0, 0) == 1;
    }));
    window_ = Geometry(dpy_, xwin_);
    ASSERT_TRUE(PumpUntil([&] { return xtest::Pixel(dpy_, window_.x + 4, window_.y + 4) != 0; }));
    body_ = xtest::Pixel(dpy_, BodyX(), BodyY());
  }

  // A point of the main window's body that no popup box covers.
  int BodyX() const { return window_.x + 4; }
  int BodyY() const { return window_.y + window_.h - 4; }
  // A popup dims the main window: its body shows at 60 %.
  bool WaitDimmed() {
    const std::uint32_t dim = (((body_ >> 16) & 0xFF) * 6 / 10) << 16 |
                              (((body_ >> 8) & 0xFF) * 6 / 10) << 8 | ((body_ & 0xFF) * 6 / 10);
    return PumpUntil([&] { return Near(xtest::Pixel(dpy_, BodyX(), BodyY()), dim); });
  }
  // The popups over the main window are gone: its body shows undimmed again.
  bool WaitUndimmed() {
    return PumpUntil([&] { return Near(xtest::Pixel(dpy_, BodyX(), BodyY()), body_); });
  }

  // A click on a view of `layout` laid out over the main window, once the program shows the
  // pointer over it (its hover look), so the click reaches a window that follows the pointer.
  void ClickView(const char* layout, const wchar_t* name) {
    const gui::Rect r = ViewRect(layout, name, window_.w, window_.h);
    const int x = window_.x + r.x + r.width / 2;
    const int y = window_.y + r.y + r.height / 2;
    const int edge_x = window_.x + r.x + 3;
    const std::uint32_t before = xtest::Pixel(dpy_, edge_x, y);
    xtest::Motion(dpy_, x, y);
    PumpUntil([&] { return xtest::Pixel(dpy_, edge_x, y) != before; }, 5000);
    xtest::Press(dpy_);
  }
  // Waits until the centre of `name` in `layout` shows `colour`; keeps the screen as `png`.
  // With `at_left`, 4 pixels inside its left edge instead.
  bool WaitColour(const char* layout, const wchar_t* name, std::uint32_t colour,
                  const std::string& png, bool at_left = false, bool gone = false) {
    const gui::Rect r = ViewRect(layout, name, window_.w, window_.h);
    const int x = window_.x + r.x + (at_left ? 4 : r.width / 2);
    const int y = window_.y + r.y + r.height / 2;
    std::unique_ptr<Screenshot> shot;
    const bool seen = PumpUntil([&] {
      shot = std::make_unique<Screenshot>(dpy_);
      return Near(shot->At(x, y), colour) != gone;
    });
    const std::string kept = Keep(*shot, png);
    if (!seen)
      ADD_FAILURE() << std::hex << shot->At(x, y) << " at " << std::dec << x << "," << y
                    << "; screen kept in " << kept;
    return seen;
  }

  fakes::FakeUpdateService service_{"secret"};
  fakes::TestSigner signer_;
  Display* dpy_ = nullptr;
  std::unique_ptr<GuiApp> app_;
  fs::path dir_;
  std::string installer_;
  pid_t pid_ = -1;
  Window xwin_ = 0;
  XRect window_;
  std::uint32_t body_ = 0;
};

TEST_F(CompanionXvfbTest, ReadRedactAndContactOnTheRealMainWindow) {
  service_.HostFile(kReaderPath, installer_, FileFault::kStall, 20);
  service_.HostFile(std::string(kReaderPath) + ".sig", signer_.Sign(installer_));
  service_.HostFile(kEditorPath, installer_, FileFault::kStall, 20);
  Start();

  // "redact" shows the editor's mark; closing the popup stops its download.
  ClickView("main.xml", L"redact");
  EXPECT_TRUE(
      WaitColour("alert_appdownload.xml", L"logo-edit", 0x2B6DF8, "companion-redact.png", true));
  ClickView("alert_appdownload.xml", L"close");
  EXPECT_TRUE(WaitUndimmed());

  // "contact", then "TelCopy": the number is in the CLIPBOARD selection for any X client.
  ClickView("main.xml", L"contact");
  EXPECT_TRUE(WaitDimmed());
  EXPECT_TRUE(WaitColour("contact.xml", L"tel-row", 0xF4F6FA, "companion-contact.png", true));
  ClickView("contact.xml", L"TelCopy");
  std::string copied;
  EXPECT_TRUE(PumpUntil([&] {
    copied = ReadClipboard(dpy_);
    return copied == "400-888-1234";
  })) << copied;
  ClickView("contact.xml", L"close");
  EXPECT_TRUE(WaitUndimmed());

  // "read": the popup with the reader's red mark and the bar's track, stalled mid-download.
  ClickView("main.xml", L"read");
  ASSERT_TRUE(service_.server().WaitForStall(std::chrono::milliseconds(kBoundMs)));
  EXPECT_TRUE(
      WaitColour("alert_appdownload.xml", L"logo-read", 0xE5252A, "companion-read.png", true));
  const gui::Rect bar = ViewRect("alert_appdownload.xml", L"progress", window_.w, window_.h);
  EXPECT_TRUE(Near(
      Screenshot(dpy_).At(window_.x + bar.x + bar.width - 4, window_.y + bar.y + bar.height / 2),
      0xE3E6EB));
  // Released, it runs through: checked, installed silently, started.
  service_.server().ReleaseStalled();
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(dir_ / "launched"); }));
  EXPECT_EQ(testenv::ReadFile(dir_ / "installer-args"),
            "/S\n/D=" + std::string(std::getenv("HOME")) + "/.local/opt/KelmPdf\n");

  EXPECT_TRUE(WaitUndimmed());
}

}  // namespace
