/*
 * Walks the window tree of a live X display and reads pixels off its root window, so that a test
 * can find a program's window and look at what it drew. A lookup goes from the root's children to
 * the client inside each frame, then tries title, class or pid on each until one matches. Windows
 * can vanish between two requests, so the tree and state queries run under an IgnoreXErrors guard,
 * while the helpers they share take none; callers of Title and of the pixel reads bring their own
 * where they need it.
 */
#include "support/x_windows.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "support/test_env.h"

// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xatom.h>  // NOLINT(llvm-include-order)
#include <X11/Xutil.h>

#include "support/x_property.h"  // NOLINT(llvm-include-order)
#include "support/xtest_input.h"

namespace xtest {
// Xlib reports errors late, when replies are read. Syncing first lets errors of earlier requests
// reach the handler that was in force when they were made.
IgnoreXErrors::IgnoreXErrors(Display* dpy) : dpy_(dpy) {
  XSync(dpy_, False);
  previous_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

// The second sync collects the errors of requests made under the guard before the old handler
// returns; without it they would reach that handler. The handler is process-wide, so nested guards
// must end in reverse order, as scopes do.
IgnoreXErrors::~IgnoreXErrors() {
  XSync(dpy_, False);
  XSetErrorHandler(previous_);
}

namespace {

// The ICCCM state of a client window; 0 when it has none. Errors are the caller's to ignore.
long ReadWmState(Display* dpy, Window window) {
  // WM_STATE is both the name and the type of the property. Its first item is the state.
  const std::vector<unsigned long> state =
      ReadProperty(dpy, window, "WM_STATE", XInternAtom(dpy, "WM_STATE", False), 2);
  return state.empty() ? 0 : static_cast<long>(state.front());
}

// A stored state of 0 (withdrawn) counts the same as no property.
bool HasWmState(Display* dpy, Window window) { return ReadWmState(dpy, window) != 0; }

// Keeps XQueryTree's order, bottom of the stack first, on which TopLevelAt relies. A window that
// has gone gives an empty list.
std::vector<Window> Children(Display* dpy, Window window) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> list;
  if (!XQueryTree(dpy, window, &root, &parent, &children, &count)) return list;
  list.assign(children, children + count);
  if (children) XFree(children);
  return list;
}

// The client window inside a frame: the first window carrying WM_STATE, breadth first.
Window ClientIn(Display* dpy, Window frame) {
  std::vector<Window> level{frame};
  // Looks at the frame itself and three levels below it. A vanished window has neither state nor
  // children, so it just drops out.
  for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
    std::vector<Window> next;
    for (const Window w : level) {
      if (HasWmState(dpy, w)) return w;
      const std::vector<Window> children = Children(dpy, w);
      next.insert(next.end(), children.begin(), children.end());
    }
    level = std::move(next);
  }
  return 0;
}

std::vector<Window> TopLevelsUnchecked(Display* dpy) {
  std::vector<Window> list;
  for (const Window child : Children(dpy, DefaultRootWindow(dpy))) {
    const Window client = ClientIn(dpy, child);
    // A child with no client inside, such as a menu the window manager leaves unframed, stands for
    // itself.
    list.push_back(client != 0 ? client : child);
  }
  return list;
}

// One guard spans both the walk and the calls of `matches`, which is why HasTitle and HasClass
// need none.
template <typename Visit>
Window FirstTopLevel(Display* dpy, Visit&& matches) {
  const IgnoreXErrors ignore(dpy);
  for (const Window w : TopLevelsUnchecked(dpy)) {
    if (matches(w)) return w;
  }
  return 0;
}

bool HasTitle(Display* dpy, Window window, const std::string& title) {
  return Title(dpy, window) == title;
}

bool HasClass(Display* dpy, Window window, const char* wm_class) {
  XClassHint hint{};
  if (!XGetClassHint(dpy, window, &hint)) return false;
  const bool same = hint.res_class != nullptr && std::strcmp(hint.res_class, wm_class) == 0;
  // Xlib allocates the two strings separately, so each is freed, whichever was compared.
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return same;
}

}  // namespace

// The bytes are taken as they stand, without converting from the property's encoding.
std::string Title(Display* dpy, Window window) {
  XTextProperty text{};
  if (!XGetWMName(dpy, window, &text) || text.value == nullptr) return {};
  std::string title(reinterpret_cast<const char*>(text.value));
  XFree(text.value);
  return title;
}

XRect Geometry(Display* dpy, Window window) {
  const IgnoreXErrors ignore(dpy);
  XWindowAttributes a{};
  XRect r;
  // A vanished window gives the all-zero rectangle, whose width WaitForWindow takes as "not ready
  // yet".
  if (!XGetWindowAttributes(dpy, window, &a)) return r;
  Window child = 0;
  // The attributes' x and y are relative to the parent. A client at (4, 24) in a frame at (100,
  // 50) lies at (104, 74) on the screen.
  XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &r.x, &r.y, &child);
  r.w = a.width;
  r.h = a.height;
  return r;
}

std::vector<Window> TopLevelWindows(Display* dpy) {
  const IgnoreXErrors ignore(dpy);
  return TopLevelsUnchecked(dpy);
}

bool Viewable(Display* dpy, Window window) {
  const IgnoreXErrors ignore(dpy);
  XWindowAttributes a{};
  return XGetWindowAttributes(dpy, window, &a) && a.map_state == IsViewable;
}

bool HasKeyboard(Display* dpy, Window window) {
  const IgnoreXErrors ignore(dpy);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  // Climbs from the focus towards the root. None (0) and PointerRoot (1) are not windows, so they
  // end the loop at once.
  for (int depth = 0; depth < 16 && focus > PointerRoot; ++depth) {
    if (focus == window) return true;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, focus, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    focus = parent == root ? 0 : parent;
  }
  return false;
}

Window TopLevelAt(Display* dpy, int x, int y) {
  Window top = 0;
  for (const Window w : TopLevelWindows(dpy)) {  // bottom first
    if (!Viewable(dpy, w)) continue;
    const XRect r = Geometry(dpy, w);
    // Later windows lie higher, so the last match wins. Right and bottom edges are outside: x =
    // 100 with w = 200 covers 100 to 299.
    if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) top = w;
  }
  return top;
}

long WmState(Display* dpy, Window window) {
  const IgnoreXErrors ignore(dpy);
  return ReadWmState(dpy, window);
}

bool HasWindowManager(Display* dpy) {
  const IgnoreXErrors ignore(dpy);
  return WindowManagerRuns(dpy);
}

Window FindWindowByTitle(Display* dpy, const std::string& title, const char* wm_class) {
  return FirstTopLevel(dpy, [&](Window w) {
    return (wm_class == nullptr || HasClass(dpy, w, wm_class)) && HasTitle(dpy, w, title);
  });
}

Window FindWindowByPid(Display* dpy, pid_t pid, const std::string& title) {
  // WindowPid gives 0 for an unmarked window, so a `pid` of 0 would match those.
  return FirstTopLevel(dpy, [&](Window w) {
    return WindowPid(dpy, w) == pid && (title.empty() || HasTitle(dpy, w, title));
  });
}

std::uint32_t Pixel(Display* dpy, int x, int y) {
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  // Drops whatever the server puts above the 24 colour bits. Black also reads as 0, like a failed
  // read.
  const auto rgb = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
  XDestroyImage(image);
  return rgb;
}

bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
  // With tolerance 8, 0x102030 and 0x182030 are near (red differs by 8); 0x192030 is not.
  for (int shift : {16, 8, 0}) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}

Screenshot::Screenshot(Display* dpy)
    : Screenshot(dpy, 0, 0, DisplayWidth(dpy, DefaultScreen(dpy)),
                 DisplayHeight(dpy, DefaultScreen(dpy))) {}

Screenshot::Screenshot(Display* dpy, int x, int y, int w, int h) : rect_{x, y, w, h} {
  // Copies the pixels to this process, so later drawing does not change what At returns. The
  // rectangle must lie within the screen, or the server answers with an error.
  image_ = XGetImage(dpy, DefaultRootWindow(dpy), x, y, static_cast<unsigned int>(w),
                     static_cast<unsigned int>(h), AllPlanes, ZPixmap);
}

Screenshot::~Screenshot() {
  if (image_) XDestroyImage(image_);
}

std::uint32_t Screenshot::At(int x, int y) const {
  // From screen to image coordinates: with the rectangle at (100, 50), the point (103, 52) is
  // image pixel (3, 2).
  x -= rect_.x;
  y -= rect_.y;
  if (image_ == nullptr || x < 0 || y < 0 || x >= rect_.w || y >= rect_.h) return 0;
  return static_cast<std::uint32_t>(XGetPixel(image_, x, y)) & 0xFFFFFFu;
}

bool Screenshot::SavePng(const std::string& path, XRect part) const {
  if (image_ == nullptr) return false;
  if (part.w <= 0 || part.h <= 0) part = rect_;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, part.w, part.h);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < part.h; ++y) {
    // Cairo's stride is in bytes and may exceed the row's pixels. An RGB24 pixel is a 32-bit word
    // with an unused top byte, so At's value fits as it is; points outside the rectangle come out
    // black.
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < part.w; ++x) row[x] = At(part.x + x, part.y + y);
  }
  // Cairo must be told of pixels written behind its back before it uses the surface again.
  cairo_surface_mark_dirty(s);
  const bool written = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return written;
}

std::filesystem::path KeepScreenshot(const Screenshot& shot, const std::string& name) {
  const std::filesystem::path png = testenv::Root() / (name + ".png");
  shot.SavePng(png.string());
  if (const char* keep = std::getenv("KELM_SCREENSHOT_DIR")) {
    shot.SavePng((std::filesystem::path(keep) / (name + ".png")).string());
  }
  std::printf("screenshot %s\n", png.c_str());
  return png;
}

std::unique_ptr<Screenshot> TakeScreenshot(Display* dpy, const std::string& name) {
  // Waits for this connection's requests only; another program's drawing has to be awaited by the
  // test itself.
  XSync(dpy, False);
  auto shot = std::make_unique<Screenshot>(dpy);
  if (!shot->Valid()) return nullptr;
  KeepScreenshot(*shot, name);
  return shot;
}

}  // namespace xtest
