// Files dragged in from another program's window: a GTK window of this process offering
// text/uri-list, dragged with XTest as a user drags from a file manager.
#pragma once

#include <filesystem>
#include <vector>

// Xlib's display, without Xlib's macros: they must come after everything else.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier)
using Display = _XDisplay;

namespace e2e {

// The waits run GTK's events with ours: both sides of a drag must move.
class DragSource {
 public:
  DragSource();
  ~DragSource();
  DragSource(const DragSource&) = delete;
  DragSource& operator=(const DragSource&) = delete;

  // Drags `files` from the source window to `to` (screen) and lets go there once the window
  // under the pointer accepts them; returns once the drag ended. False (with a test failure
  // naming the step) when the source did not show on the screen, the drag did not start, the
  // target never accepted the files or the drag did not end.
  bool Drag(Display* dpy, const std::vector<std::filesystem::path>& files, int to_x, int to_y);

 private:
  void* window_ = nullptr;  // GtkWidget
};

// Runs GTK's pending events of this process.
void RunGtkEvents();

}  // namespace e2e
