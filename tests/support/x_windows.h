// The X side of the tests that drive real windows under Xvfb: finding top-level windows by
// title or process, their place on the screen, and screenshots of the root window.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)

namespace xtest {

// The programs' windows come and go while a test walks the window tree: a request about a
// window that has just gone must not end the test (Xlib's default handler exits). Errors are
// ignored while this lives.
class IgnoreXErrors {
 public:
  explicit IgnoreXErrors(Display* dpy);
  ~IgnoreXErrors();
  IgnoreXErrors(const IgnoreXErrors&) = delete;
  IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

 private:
  Display* dpy_;
  XErrorHandler previous_ = nullptr;
};

// A window's place on the screen.
struct XRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// In root coordinates, wherever the window lies in the tree (inside a window manager's frame).
XRect Geometry(Display* dpy, Window window);

// The window's title (WM_NAME); empty when it has none.
std::string Title(Display* dpy, Window window);

// The programs' top-level windows, bottom of the stacking order first. Without a window
// manager these are the root's children; a window manager puts each client window in a frame
// of its own, and the client (the window carrying WM_STATE) stands for its frame.
std::vector<Window> TopLevelWindows(Display* dpy);

// The window is mapped and so are its ancestors (a frame included).
bool Viewable(Display* dpy, Window window);

// The X server sends the keyboard to `window`: its focus is on it or on a window inside it
// (a toolkit's focus window, a frame's client). Keys typed before that go elsewhere.
bool HasKeyboard(Display* dpy, Window window);

// The top-level window showing at a point of the screen; 0 when none.
Window TopLevelAt(Display* dpy, int x, int y);

// The state a window manager gave a client window (ICCCM WM_STATE: 1 normal, 3 iconic);
// 0 when it has none (withdrawn, or no window manager).
long WmState(Display* dpy, Window window);

// A window manager runs on the display (it named its check window on the root).
bool HasWindowManager(Display* dpy);

// The first top-level window (bottom first) titled `title`; with
// `wm_class`, only windows of that class (the second WM_CLASS word). 0 when none.
Window FindWindowByTitle(Display* dpy, const std::string& title, const char* wm_class = nullptr);

// The first top-level window that the process `pid` marked as its own (_NET_WM_PID), titled
// `title` unless it is empty. 0 when none.
Window FindWindowByPid(Display* dpy, pid_t pid, const std::string& title = "");

// Waits with the test's own pump (a `bool(const std::function<bool()>&)` that runs the
// messages until the condition holds or its bound passes) for a mapped window titled `title`
// with a real size; 0 when none came.
template <typename PumpUntil>
Window WaitForWindow(Display* dpy, const std::string& title, PumpUntil&& pump_until,
                     const char* wm_class = nullptr) {
  Window found = 0;
  pump_until([&] {
    found = FindWindowByTitle(dpy, title, wm_class);
    return found != 0 && Geometry(dpy, found).w > 1;
  });
  return found;
}

// One pixel of the screen as 0xRRGGBB; 0 when it cannot be read.
std::uint32_t Pixel(Display* dpy, int x, int y);

// Colours within `tolerance` in each of red, green and blue.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 8);

// A rectangle of the screen (the whole screen by default), read once.
class Screenshot {
 public:
  explicit Screenshot(Display* dpy);
  Screenshot(Display* dpy, int x, int y, int w, int h);
  ~Screenshot();
  Screenshot(const Screenshot&) = delete;
  Screenshot& operator=(const Screenshot&) = delete;

  bool Valid() const { return image_ != nullptr; }
  // The pixel at a point of the screen as 0xRRGGBB; 0 outside the rectangle read.
  std::uint32_t At(int x, int y) const;
  // Writes the part `part` (screen coordinates; all that was read when empty) as a PNG.
  bool SavePng(const std::string& path, XRect part = {}) const;

 private:
  XImage* image_ = nullptr;
  XRect rect_;
};

// Keeps `shot` for a look: as <name>.png in the test's folder, and in the folder
// KELM_SCREENSHOT_DIR names when it is set. The path in the test's folder.
std::filesystem::path KeepScreenshot(const Screenshot& shot, const std::string& name);

// The whole screen once the X server has done all asked of it, kept as KeepScreenshot does;
// null when it cannot be read.
std::unique_ptr<Screenshot> TakeScreenshot(Display* dpy, const std::string& name);

}  // namespace xtest
