#include "e2e/drag_source.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "e2e/wait_for.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)

#include "support/x_windows.h"  // NOLINT(llvm-include-order)
#include "support/xtest_input.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

// The source window on the screen, and the colour it paints itself with, far from the skin's
// so that the screen tells it has been drawn.
constexpr int kX = 1150;
constexpr int kY = 880;
constexpr int kSize = 100;
constexpr std::uint32_t kColour = 0x3C8C8C;

// What the current drag offers and how far it came. The source's signals set them.
struct DragState {
  std::vector<std::string> uris;
  GdkDragContext* started = nullptr;
  bool given = false;  // the target asked for the files
  bool ended = false;  // the source let go of the pointer
};

DragState& State() {
  static DragState state;
  return state;
}

void GiveUris(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  State().given = true;
  std::vector<gchar*> uris;
  for (std::string& uri : State().uris) uris.push_back(uri.data());
  uris.push_back(nullptr);
  gtk_selection_data_set_uris(data, uris.data());
}

gboolean Paint(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, ((kColour >> 16) & 0xFF) / 255.0, ((kColour >> 8) & 0xFF) / 255.0,
                       (kColour & 0xFF) / 255.0);
  cairo_paint(cr);
  return TRUE;
}

GtkWidget* NewSourceWindow() {
  GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(source), FALSE);
  gtk_window_move(GTK_WINDOW(source), kX, kY);
  gtk_window_set_default_size(GTK_WINDOW(source), kSize, kSize);
  // The keyboard stays with the program under test.
  gtk_window_set_accept_focus(GTK_WINDOW(source), FALSE);
  gtk_widget_set_app_paintable(source, TRUE);
  static GtkTargetEntry uri_list[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(source, GDK_BUTTON1_MASK, uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(source, "draw", G_CALLBACK(Paint), nullptr);
  g_signal_connect(source, "drag-data-get", G_CALLBACK(GiveUris), nullptr);
  g_signal_connect(
      source, "drag-begin",
      G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gpointer) { State().started = context; }),
      nullptr);
  g_signal_connect(source, "drag-end",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { State().ended = true; }),
                   nullptr);
  gtk_widget_show_all(source);
  return source;
}

// Runs GTK's events and ours until `done` holds, or for `bound`.
bool Serve(const std::function<bool()>& done, std::chrono::milliseconds bound = kBound) {
  return PumpUntil(
      [&] {
        RunGtkEvents();
        return done();
      },
      bound);
}

bool Served(const std::function<bool()>& done, const std::string& what) {
  return WaitFor(
      [&] {
        RunGtkEvents();
        return done();
      },
      what);
}

}  // namespace

void RunGtkEvents() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

DragSource::DragSource() {
  static const bool ready = gtk_init_check(nullptr, nullptr);
  EXPECT_TRUE(ready);
}

DragSource::~DragSource() {
  if (window_ != nullptr) gtk_widget_destroy(static_cast<GtkWidget*>(window_));
  RunGtkEvents();
  State() = DragState{};
}

bool DragSource::Drag(Display* dpy, const std::vector<fs::path>& files, int to_x, int to_y) {
  DragState& state = State();
  state = DragState{};
  for (const fs::path& file : files) {
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    state.uris.emplace_back(uri);
    g_free(uri);
  }
  if (window_ == nullptr) window_ = NewSourceWindow();
  auto* source = static_cast<GtkWidget*>(window_);
  // Pressed before it is drawn, the press could go to the window that was there.
  const int from_x = kX + kSize / 2;
  const int from_y = kY + kSize / 2;
  if (!Served(
          [&] {
            return gtk_widget_get_mapped(source) &&
                   xtest::Near(xtest::Pixel(dpy, from_x, from_y), kColour, 24);
          },
          "the drag source on the screen")) {
    return false;
  }
  xtest::Motion(dpy, from_x, from_y);
  Serve([] { return false; }, std::chrono::milliseconds(50));
  xtest::Button(dpy, true);
  // GTK starts the drag once the pointer went past its threshold with the button held.
  for (int step = 1; step <= 10 && state.started == nullptr; ++step) {
    xtest::Motion(dpy, from_x - step * 4, from_y - step * 4);
    Serve([&] { return state.started != nullptr; }, std::chrono::milliseconds(200));
  }
  if (state.started == nullptr) {
    xtest::Button(dpy, false);
    ADD_FAILURE() << "the drag did not start";
    return false;
  }
  constexpr int kSteps = 12;
  const int start_x = from_x - 40;
  const int start_y = from_y - 40;
  for (int step = 1; step <= kSteps; ++step) {
    xtest::Motion(dpy, start_x + (to_x - start_x) * step / kSteps,
                  start_y + (to_y - start_y) * step / kSteps);
    Serve([] { return false; }, std::chrono::milliseconds(40));
  }
  // The target asks for the files as the pointer comes over it and accepts them once it has
  // them; a small move makes it look again.
  int wiggle = 0;
  const bool accepted = Served(
      [&] {
        if (state.given && gdk_drag_context_get_selected_action(state.started) != 0) return true;
        xtest::Motion(dpy, to_x + (++wiggle % 2), to_y);
        return false;
      },
      "the drop target accepting the files");
  xtest::Button(dpy, false);
  // The source holds the pointer until the drop is done: clicks go elsewhere only after.
  const bool ended = Served([&] { return state.ended; }, "the drag ended");
  return accepted && ended;
}

}  // namespace e2e
