/*
 * Feeds made-up mouse and keyboard input into the window model, runs its queue and paints windows
 * into images. Buttons and the wheel act at the position GetCursorPos reports, so a MoveTo has to
 * come before them, as Click does.
 */
#include "platform/headless/headless.h"

#include <cairo.h>

#include <memory>

#include "platform/window_backend.h"

namespace os::headless {

void MoveTo(int x, int y) { input::MouseMove(POINT{x, y}); }

void Press(input::Button button) {
  POINT pt;
  GetCursorPos(&pt);
  input::MouseButton(button, true, pt);
}

void Release(input::Button button) {
  POINT pt;
  GetCursorPos(&pt);
  input::MouseButton(button, false, pt);
}

void Click(int x, int y, input::Button button) {
  MoveTo(x, y);
  Press(button);
  Release(button);
}

void Wheel(int delta) {
  POINT pt;
  GetCursorPos(&pt);
  input::MouseWheel(delta, pt);
}

void Type(UINT vk) {
  input::Key(vk, true);
  input::Key(vk, false);
}

int PumpMessages() {
  int count = 0;
  MSG msg;
  // Handlers run inside this loop, and what they post is dispatched in the same call. A handler
  // that posts again each time would keep it from returning.
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the caller's loop
      break;
    }
    DispatchMessage(&msg);
    ++count;
  }
  return count;
}

bool SaveWindowPng(HWND hwnd, const std::string& path) {
  RECT rc;
  if (!GetClientRect(hwnd, &rc)) return false;
  const bool layered = (GetWindowLongPtr(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
  // A layered window keeps its alpha in the PNG; for other windows RGB24 stores opaque pixels.
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> image(
      cairo_image_surface_create(layered ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, rc.right,
                                 rc.bottom),
      cairo_surface_destroy);
  cairo_t* cr = cairo_create(image.get());
  PaintWindowTree(hwnd, cr);
  cairo_destroy(cr);
  return cairo_surface_write_to_png(image.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

DWORD DragFiles(const std::vector<std::wstring>& files, POINT screen, bool drop) {
  HWND under = WindowFromPoint(screen);
  HWND registered = 0;
  // The target may belong to another window than the one under the point, so coordinates are made
  // relative to `registered`.
  IFileDropTarget* target = under ? GetDropTarget(under, &registered) : nullptr;
  if (!target) return DROPEFFECT_NONE;
  POINT client = screen;
  ScreenToClient(registered, &client);
  DWORD effect = target->DragEnter(files, client);
  // The answer to DragOver replaces that of DragEnter. When it is DROPEFFECT_NONE, the drag ends
  // with DragLeave even if a drop was asked for.
  effect = target->DragOver(client);
  if (drop && effect != DROPEFFECT_NONE) {
    target->Drop(files, client);
  } else {
    target->DragLeave();
  }
  return effect;
}

}  // namespace os::headless
