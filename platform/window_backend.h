// The seam between the window model and a display backend (platform/gtk/). Without a backend
// the model runs headless. A backend mirrors the model's windows on real ones, and reports
// input through window_input.h. All calls come on the thread that owns the window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/window.h"

namespace os {

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual void Created(HWND hwnd) {}
  virtual void Destroyed(HWND hwnd) {}
  // Position, size, visibility or minimised/maximised state changed; read them from the model.
  virtual void Placed(HWND hwnd) {}
  // The window's surface (or a child's) was painted: show the top-level again.
  virtual void Present(HWND top) {}
  virtual void TitleChanged(HWND hwnd) {}
  virtual void IconsChanged(HWND hwnd) {}
  // The layered or topmost extended style was set or cleared after the window's creation.
  virtual void StyleChanged(HWND hwnd) {}
  virtual void Activated(HWND top) {}
  virtual void CursorChanged(HCURSOR cursor) {}
  // Let the window manager move (edge 0) or size the top-level; false: the model follows the
  // pointer itself.
  virtual bool BeginMoveSize(HWND top, int edge, POINT screen) { return false; }
  virtual bool GetMonitorRects(HWND hwnd, RECT* monitor, RECT* work_area) { return false; }
  // The screen's pixels per logical inch; false: the headless value applies.
  virtual bool GetScreenDpi(int* dpi_x, int* dpi_y) { return false; }
  // The clipboard and the dialogs; false: not handled here (the headless behaviour applies).
  virtual bool SetClipboardText(const std::wstring& text) { return false; }
  virtual bool GetClipboardText(std::wstring* text) { return false; }
  virtual bool OpenFileDialog(HWND owner, const std::wstring& title,
                              const std::vector<FileFilter>& filters, bool multi_select,
                              std::vector<std::wstring>* paths) {
    return false;
  }
  virtual bool FolderDialog(HWND owner, const std::wstring& title, std::wstring* folder) {
    return false;
  }
  virtual bool SaveFileDialog(HWND owner, const std::wstring& title, std::wstring* path) {
    return false;
  }
  // Native child widgets: `widget` (a widget of the backend's toolkit) shows at the window's
  // rectangle, clipped to its ancestors, while the window is visible; null detaches it. False
  // when the backend has no such widgets.
  virtual bool SetNativeWidget(HWND hwnd, void* widget) { return false; }
  // The keyboard focus moved to `hwnd` (0: none of ours).
  virtual void Focused(HWND hwnd) {}
};

// Installs the backend (null: headless). Call before the first window is created.
void SetWindowBackend(std::unique_ptr<WindowBackend> backend);
WindowBackend* GetWindowBackend();

// Lets a window carry a native widget of the display backend (see WindowBackend); false
// without a backend that supports it.
bool SetWindowNativeWidget(HWND hwnd, void* widget);

// The children of a window, bottom first.
std::vector<HWND> GetChildWindows(HWND hwnd);
// The visible windows that `owner` owns, directly or through others, stacked above it; the
// lowest first.
std::vector<HWND> GetOwnedWindowsAbove(HWND owner);
// Draws a window's surface and those of its visible children at their places into `cr`,
// whose origin is the window's top-left corner.
void PaintWindowTree(HWND hwnd, cairo_t* cr);
// A backend calls this right after it put a top-level's pixels on the screen: the window and
// its children get WM_DRAWN_ON_SCREEN.
void ReportDrawnOnScreen(HWND top);

// The screen of the headless model: the monitor and its work area.
void SetHeadlessScreen(const RECT& monitor, const RECT& work_area);

}  // namespace os
