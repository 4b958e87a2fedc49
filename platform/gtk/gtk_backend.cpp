#include "platform/gtk/gtk_backend.h"

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
// Xlib's macros come after the toolkit's headers.
#include <X11/Xatom.h>  // NOLINT(llvm-include-order)

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/drop_target.h"
#include "platform/text_codec.h"
#include "platform/thread.h"
#include "platform/window_backend.h"
#include "platform/window_input.h"
#include "platform/window_internal.h"

namespace os::gtk {
namespace {

HWND HwndOf(GtkWidget* widget) {
  return static_cast<HWND>(
      reinterpret_cast<std::uintptr_t>(g_object_get_data(G_OBJECT(widget), "kelm-hwnd")));
}

UINT VirtualKey(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return VK_F1 + (keyval - GDK_KEY_F1);
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return VK_RETURN;
    case GDK_KEY_Escape:
      return VK_ESCAPE;
    case GDK_KEY_BackSpace:
      return VK_BACK;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
      return VK_TAB;
    case GDK_KEY_space:
      return VK_SPACE;
    case GDK_KEY_Delete:
      return VK_DELETE;
    case GDK_KEY_Insert:
      return VK_INSERT;
    case GDK_KEY_Home:
      return VK_HOME;
    case GDK_KEY_End:
      return VK_END;
    case GDK_KEY_Page_Up:
      return VK_PRIOR;
    case GDK_KEY_Page_Down:
      return VK_NEXT;
    case GDK_KEY_Left:
      return VK_LEFT;
    case GDK_KEY_Up:
      return VK_UP;
    case GDK_KEY_Right:
      return VK_RIGHT;
    case GDK_KEY_Down:
      return VK_DOWN;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return VK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return VK_CONTROL;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
      return VK_MENU;
    default:
      return 0;
  }
}

const char* CursorName(HCURSOR cursor) {
  switch (cursor) {
    case IDC_HAND:
      return "pointer";
    case IDC_IBEAM:
      return "text";
    case IDC_WAIT:
      return "wait";
    case IDC_SIZEWE:
      return "ew-resize";
    case IDC_SIZENS:
      return "ns-resize";
    case IDC_SIZENWSE:
      return "nwse-resize";
    case IDC_SIZENESW:
      return "nesw-resize";
    case IDC_SIZEALL:
      return "move";
    default:
      return "default";
  }
}

GdkWindowEdge Edge(int edge) {
  switch (edge) {
    case 1:
      return GDK_WINDOW_EDGE_WEST;
    case 2:
      return GDK_WINDOW_EDGE_EAST;
    case 3:
      return GDK_WINDOW_EDGE_NORTH;
    case 4:
      return GDK_WINDOW_EDGE_NORTH_WEST;
    case 5:
      return GDK_WINDOW_EDGE_NORTH_EAST;
    case 6:
      return GDK_WINDOW_EDGE_SOUTH;
    case 7:
      return GDK_WINDOW_EDGE_SOUTH_WEST;
    default:
      return GDK_WINDOW_EDGE_SOUTH_EAST;
  }
}

void UpdateModifiers(guint state) {
  input::SetModifiers((state & GDK_SHIFT_MASK) != 0, (state & GDK_CONTROL_MASK) != 0,
                      (state & GDK_MOD1_MASK) != 0);
}

POINT Root(double x, double y) {
  return POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
}

class GtkBackend : public WindowBackend {
 public:
  GtkBackend() : im_(gtk_im_multicontext_new()) {
    g_signal_connect(im_, "commit", G_CALLBACK(+[](GtkIMContext*, gchar* text, gpointer) {
                       input::Text(Utf8ToWide(text));
                     }),
                     nullptr);
  }

  ~GtkBackend() override {
    CancelLeave();
    natives_.clear();  // destroyed with their top-level windows
    for (auto& [h, w] : tops_) gtk_widget_destroy(w);
    g_object_unref(im_);
  }

  void Created(HWND hwnd) override {
    if (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) return;
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_set_data(G_OBJECT(win), "kelm-hwnd",
                      reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(hwnd)));
    gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
    // The model's position is that of the window's own pixels: a window manager's frame
    // goes around them, not at that place (a frame border would shift every click).
    gtk_window_set_gravity(GTK_WINDOW(win), GDK_GRAVITY_STATIC);
    gtk_widget_set_app_paintable(win, TRUE);
    const auto ex = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE));
    if (ex & WS_EX_LAYERED) {
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win))) {
        gtk_widget_set_visual(win, rgba);
      }
    }
    const HWND owner = GetAncestorRoot(GetWindow(hwnd, GW_OWNER));
    if (owner && tops_.count(owner)) {
      gtk_window_set_transient_for(GTK_WINDOW(win), GTK_WINDOW(tops_[owner]));
    }
    if (owner || (ex & WS_EX_TOOLWINDOW)) {
      gtk_window_set_skip_taskbar_hint(GTK_WINDOW(win), TRUE);
      gtk_window_set_skip_pager_hint(GTK_WINDOW(win), TRUE);
    }
    if (ex & WS_EX_TOPMOST) {
      gtk_window_set_keep_above(GTK_WINDOW(win), TRUE);
      gtk_widget_add_events(win, GDK_VISIBILITY_NOTIFY_MASK);
      g_signal_connect(win, "visibility-notify-event", G_CALLBACK(OnVisibility), nullptr);
    }
    gtk_window_set_title(GTK_WINDOW(win), WideToUtf8(GetWindowText(hwnd)).c_str());
    gtk_widget_add_events(win, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                   GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                   GDK_KEY_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK |
                                   GDK_ENTER_NOTIFY_MASK | GDK_FOCUS_CHANGE_MASK |
                                   GDK_STRUCTURE_MASK);
    g_signal_connect(win, "draw", G_CALLBACK(OnDraw), nullptr);
    g_signal_connect(win, "motion-notify-event", G_CALLBACK(OnMotion), nullptr);
    g_signal_connect(win, "button-press-event", G_CALLBACK(OnButton), nullptr);
    g_signal_connect(win, "button-release-event", G_CALLBACK(OnButton), nullptr);
    g_signal_connect(win, "scroll-event", G_CALLBACK(OnScroll), nullptr);
    g_signal_connect(win, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(win, "key-release-event", G_CALLBACK(OnKey), this);
    g_signal_connect(win, "enter-notify-event", G_CALLBACK(OnEnter), this);
    g_signal_connect(win, "leave-notify-event", G_CALLBACK(OnLeave), this);
    g_signal_connect(win, "focus-in-event", G_CALLBACK(OnFocusIn), this);
    g_signal_connect(win, "configure-event", G_CALLBACK(OnConfigure), this);
    g_signal_connect(win, "map-event", G_CALLBACK(OnMapped), this);
    g_signal_connect(win, "unmap-event", G_CALLBACK(OnUnmapped), this);
    g_signal_connect(win, "delete-event", G_CALLBACK(OnDelete), nullptr);
    SetUpDrops(win);
    ApplyIcons(hwnd, win);
    RECT rc;
    GetWindowRect(hwnd, &rc);
    gtk_window_move(GTK_WINDOW(win), rc.left, rc.top);
    gtk_window_set_default_size(GTK_WINDOW(win),
                                std::max(1L, static_cast<long>(rc.right - rc.left)),
                                std::max(1L, static_cast<long>(rc.bottom - rc.top)));
    tops_[hwnd] = win;
  }

  void Destroyed(HWND hwnd) override {
    RemoveNative(hwnd);
    auto it = tops_.find(hwnd);
    if (it == tops_.end()) return;
    for (auto n = natives_.begin(); n != natives_.end();) {
      n = GetAncestorRoot(n->first) == hwnd || !IsWindow(n->first) ? natives_.erase(n) : ++n;
    }
    if (hover_ == hwnd) hover_ = 0;
    if (requested_focus_ == hwnd) requested_focus_ = 0;
    requested_.erase(hwnd);
    iconic_asked_.erase(hwnd);
    gtk_widget_destroy(it->second);
    tops_.erase(it);
    LeaveScreenNow();
  }

  // A window closed or hidden leaves the screen at once, not when the loop next turns to
  // GTK: a busy turn left a closed menu over the list, eating the click meant for a row.
  static void LeaveScreenNow() {
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
  }

  void Placed(HWND hwnd) override {
    if (!natives_.empty()) PlaceNatives(GetAncestorRoot(hwnd));
    auto it = tops_.find(hwnd);
    if (it == tops_.end()) {
      Present(GetAncestorRoot(hwnd));
      return;
    }
    if (configuring_ == hwnd) return;  // the change came from the window manager
    GtkWindow* win = GTK_WINDOW(it->second);
    RECT rc;
    GetWindowRect(hwnd, &rc);
    // An X window is never empty: one mapped before it is given a size (a popup made visible
    // and placed just after) showed as a pixel at its old place while the click meant for it
    // went to the window below, and took its real size only a frame later. It goes on the
    // screen once it has one, at once with it.
    const bool has_area = rc.right > rc.left && rc.bottom > rc.top;
    const bool shown = IsWindowVisible(hwnd) && !IsIconic(hwnd) && has_area;
    auto& asked = requested_[hwnd];
    if (asked.empty() || !SameRect(asked.back(), rc)) asked.push_back(rc);
    if (asked.size() > 8) asked.erase(asked.begin());
    gtk_window_move(win, rc.left, rc.top);
    gtk_window_resize(win, std::max(1L, static_cast<long>(rc.right - rc.left)),
                      std::max(1L, static_cast<long>(rc.bottom - rc.top)));
    if (shown && !gtk_widget_get_visible(it->second)) {
      if (!NeedsShape(it->second, hwnd) || ShapeToPixels(it->second, hwnd)) {
        PutOnScreen(hwnd, it->second);
      }
    } else if (shown && (Iconified(it->second) || IconifyAsked(hwnd) ||
                         !gtk_widget_get_mapped(it->second))) {
      // Also when the window manager has not yet answered the iconify: its answer comes first.
      iconic_asked_[hwnd] = false;
      gtk_window_deiconify(win);
    } else if (!shown && gtk_widget_get_visible(it->second)) {
      // A window manager keeps an iconified window in its lists (taskbar, Alt+Tab) and
      // brings it back; without one nobody could, and the window is taken off the screen.
      if (IsWindowVisible(hwnd) && IsIconic(hwnd) && HasWindowManager(it->second)) {
        iconic_asked_[hwnd] = true;
        gtk_window_iconify(win);
      } else {
        gtk_widget_hide(it->second);
        UncoverNow(rc);
      }
      LeaveScreenNow();
    }
    gtk_widget_queue_draw(it->second);
  }

  bool IconifyAsked(HWND hwnd) const {
    auto it = iconic_asked_.find(hwnd);
    return it != iconic_asked_.end() && it->second;
  }

  static bool Iconified(GtkWidget* win) {
    GdkWindow* window = gtk_widget_get_window(win);
    return window != nullptr && (gdk_window_get_state(window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  }

  void Present(HWND top) override {
    auto it = tops_.find(top);
    if (it == tops_.end()) return;
    if (NeedsShape(it->second, top)) ShowShaped(top, it->second);
    gtk_widget_queue_draw(it->second);
  }

  // A shaped window is on the screen only while it has pixels to show: an X window with an
  // empty shape would still take its place in the stacking order, and is not dependably kept
  // empty across maps (a shadow whose faint pixels are all cut away covered its window black).
  void ShowShaped(HWND top, GtkWidget* win) {
    const bool any = ShapeToPixels(win, top);
    const bool shown = IsWindowVisible(top) && !IsIconic(top);
    if (shown && any && !gtk_widget_get_visible(win)) {
      PutOnScreen(top, win);
    } else if (!any && gtk_widget_get_visible(win)) {
      gtk_widget_hide(win);
    }
  }

  // Maps a top-level window over the others, with the windows it owns above it. The window
  // activated while it was off the screen gets the keyboard now.
  void PutOnScreen(HWND top, GtkWidget* win) {
    gtk_widget_show(win);
    RaiseOwned(top);
    if (GetActiveWindow() == top) Activated(top);
  }

  void TitleChanged(HWND hwnd) override {
    auto it = tops_.find(hwnd);
    if (it != tops_.end()) {
      gtk_window_set_title(GTK_WINDOW(it->second), WideToUtf8(GetWindowText(hwnd)).c_str());
    }
  }

  void IconsChanged(HWND hwnd) override {
    auto it = tops_.find(hwnd);
    if (it != tops_.end()) ApplyIcons(hwnd, it->second);
  }

  // A window made layered before it is first shown gets the alpha visual it would have had
  // from its creation; a window already on the screen keeps its visual.
  void StyleChanged(HWND hwnd) override {
    auto it = tops_.find(hwnd);
    if (it == tops_.end()) return;
    const bool topmost = (GetWindowLongPtr(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    gtk_window_set_keep_above(GTK_WINDOW(it->second), topmost ? TRUE : FALSE);
    if (gtk_widget_get_realized(it->second)) return;
    GdkScreen* screen = gtk_widget_get_screen(it->second);
    const bool layered = (GetWindowLongPtr(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
    GdkVisual* visual = layered ? gdk_screen_get_rgba_visual(screen) : nullptr;
    gtk_widget_set_visual(it->second,
                          visual != nullptr ? visual : gdk_screen_get_system_visual(screen));
  }

  void Activated(HWND top) override {
    auto it = tops_.find(top);
    if (it == tops_.end() || !gtk_widget_get_visible(it->second)) return;
    // A window that the X server has just given the keyboard is not asked for it again, and
    // one that has the focus already gets no report of it to wait for.
    if (focus_echo_ != top) {
      if (!gtk_window_is_active(GTK_WINDOW(it->second))) {
        requested_focus_ = top;
      }
      gtk_window_present(GTK_WINDOW(it->second));
    }
    gtk_im_context_set_client_window(im_, gtk_widget_get_window(it->second));
    gtk_im_context_focus_in(im_);
    RaiseOwned(top);
  }

  // Without a window manager a window that is presented or mapped goes over every other, the
  // windows it owns too (a message box over a module's window over the main window). They are
  // put back above it, and the ones they own above them, in our own stacking order.
  void RaiseOwned(HWND owner) {
    for (const HWND h : internal::ZOrder()) {  // bottom first
      if (h == owner || !OwnedBy(h, owner)) continue;
      auto it = tops_.find(h);
      if (it == tops_.end() || !gtk_widget_get_visible(it->second)) continue;
      if (GdkWindow* gw = gtk_widget_get_window(it->second)) gdk_window_raise(gw);
    }
  }

  static bool OwnedBy(HWND hwnd, HWND owner) {
    for (int depth = 0; depth < 64 && hwnd != 0; ++depth) {
      hwnd = GetAncestorRoot(GetWindow(hwnd, GW_OWNER));
      if (hwnd == owner) return true;
    }
    return false;
  }

  void CursorChanged(HCURSOR cursor) override {
    auto it = tops_.find(hover_);
    if (it == tops_.end()) return;
    GdkWindow* window = gtk_widget_get_window(it->second);
    if (!window) return;
    GdkCursor* c = gdk_cursor_new_from_name(gdk_window_get_display(window), CursorName(cursor));
    gdk_window_set_cursor(window, c);
    if (c) g_object_unref(c);
  }

  bool BeginMoveSize(HWND top, int edge, POINT screen) override {
    auto it = tops_.find(top);
    if (it == tops_.end() || !HasWindowManager(it->second)) {
      return false;  // no window manager to do it: the model follows the pointer
    }
    GtkWindow* win = GTK_WINDOW(it->second);
    if (edge == 0) {
      gtk_window_begin_move_drag(win, 1, screen.x, screen.y, GDK_CURRENT_TIME);
    } else {
      gtk_window_begin_resize_drag(win, Edge(edge), 1, screen.x, screen.y, GDK_CURRENT_TIME);
    }
    return true;
  }

  bool GetMonitorRects(HWND hwnd, RECT* monitor, RECT* work_area) override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    GdkMonitor* mon = nullptr;
    auto it = tops_.find(GetAncestorRoot(hwnd));
    if (it != tops_.end() && gtk_widget_get_window(it->second)) {
      mon = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(it->second));
    }
    if (!mon) mon = gdk_display_get_primary_monitor(display);
    if (!mon) mon = gdk_display_get_monitor(display, 0);
    if (!mon) return false;
    GdkRectangle g;
    gdk_monitor_get_geometry(mon, &g);
    *monitor = {g.x, g.y, g.x + g.width, g.y + g.height};
    gdk_monitor_get_workarea(mon, &g);
    *work_area = {g.x, g.y, g.x + g.width, g.y + g.height};
    return true;
  }

  bool GetScreenDpi(int* dpi_x, int* dpi_y) override {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return false;
    // The X resource Xft.dpi (or 96 when nobody set it) is what fonts are scaled by, so the
    // programs' own scaling follows the same value.
    const double resolution = gdk_screen_get_resolution(screen);
    const int dpi = resolution > 0 ? static_cast<int>(std::lround(resolution)) : 96;
    *dpi_x = dpi;
    *dpi_y = dpi;
    return true;
  }

  bool SetClipboardText(const std::wstring& text) override {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), WideToUtf8(text).c_str(),
                           -1);
    return true;
  }

  bool GetClipboardText(std::wstring* text) override {
    gchar* utf8 = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    *text = utf8 ? Utf8ToWide(utf8) : std::wstring();
    g_free(utf8);
    return true;
  }

  bool OpenFileDialog(HWND owner, const std::wstring& title, const std::vector<FileFilter>& filters,
                      bool multi_select, std::vector<std::wstring>* paths) override {
    GtkWidget* dialog = Chooser(owner, title, GTK_FILE_CHOOSER_ACTION_OPEN, "打开(_O)");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multi_select ? TRUE : FALSE);
    for (const auto& f : filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, WideToUtf8(f.description).c_str());
      std::string patterns = WideToUtf8(f.pattern);
      for (size_t start = 0; start <= patterns.size();) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos) end = patterns.size();
        const std::string one = patterns.substr(start, end - start);
        if (!one.empty()) {
          gtk_file_filter_add_pattern(filter, one.c_str());
          gchar* upper = g_utf8_strup(one.c_str(), -1);  // patterns match letter case here
          gtk_file_filter_add_pattern(filter, upper);
          g_free(upper);
        }
        start = end + 1;
      }
      gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the filter
      if (&f == &filters.front()) gtk_file_chooser_set_filter(chooser, filter);
    }
    if (RunModal(dialog) == GTK_RESPONSE_ACCEPT) {
      GSList* files = gtk_file_chooser_get_filenames(chooser);
      for (GSList* f = files; f; f = f->next) {
        paths->push_back(Utf8ToWide(static_cast<const char*>(f->data)));
        g_free(f->data);
      }
      g_slist_free(files);
    }
    gtk_widget_destroy(dialog);
    return true;
  }

  bool FolderDialog(HWND owner, const std::wstring& title, std::wstring* folder) override {
    GtkWidget* dialog = Chooser(owner, title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "选择(_S)");
    gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), TRUE);
    if (RunModal(dialog) == GTK_RESPONSE_ACCEPT) {
      if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
        *folder = Utf8ToWide(name);
        g_free(name);
      }
    }
    gtk_widget_destroy(dialog);
    return true;
  }

  bool SaveFileDialog(HWND owner, const std::wstring& title, std::wstring* path) override {
    GtkWidget* dialog = Chooser(owner, title, GTK_FILE_CHOOSER_ACTION_SAVE, "保存(_S)");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_create_folders(chooser, TRUE);
    const std::string proposed = WideToUtf8(*path);
    if (!proposed.empty()) {
      gchar* folder = g_path_get_dirname(proposed.c_str());
      gchar* name = g_path_get_basename(proposed.c_str());
      gtk_file_chooser_set_current_folder(chooser, folder);
      gtk_file_chooser_set_current_name(chooser, name);
      g_free(folder);
      g_free(name);
    }
    path->clear();
    if (RunModal(dialog) == GTK_RESPONSE_ACCEPT) {
      if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
        *path = Utf8ToWide(name);
        g_free(name);
      }
    }
    gtk_widget_destroy(dialog);
    return true;
  }

  // A native widget sits in a clipping box (a GtkLayout: it has its own window) placed in the
  // top-level's GtkFixed at the visible part of its window; the widget keeps its full size
  // inside, offset by what is clipped away.
  bool SetNativeWidget(HWND hwnd, void* widget) override {
    RemoveNative(hwnd);
    if (!widget) return true;
    const HWND top = GetAncestorRoot(hwnd);
    auto it = tops_.find(top);
    if (it == tops_.end()) return false;
    Native native;
    native.widget = GTK_WIDGET(widget);
    native.clip = gtk_layout_new(nullptr, nullptr);
    gtk_layout_put(GTK_LAYOUT(native.clip), native.widget, 0, 0);
    gtk_fixed_put(GTK_FIXED(FixedOf(it->second)), native.clip, 0, 0);
    natives_[hwnd] = native;
    PlaceNatives(top);
    return true;
  }

  void Focused(HWND hwnd) override {
    auto it = natives_.find(hwnd);
    if (it != natives_.end()) {
      gtk_widget_grab_focus(it->second.widget);
      return;
    }
    // The focus went to a window we draw: no native widget keeps the keys.
    auto top = tops_.find(GetAncestorRoot(hwnd));
    if (top != tops_.end()) gtk_window_set_focus(GTK_WINDOW(top->second), nullptr);
  }

 private:
  struct Native {
    GtkWidget* widget = nullptr;
    GtkWidget* clip = nullptr;
  };

  static GtkWidget* FixedOf(GtkWidget* win) {
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(win))) return child;
    GtkWidget* fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(win), fixed);
    gtk_widget_show(fixed);
    return fixed;
  }

  void RemoveNative(HWND hwnd) {
    auto it = natives_.find(hwnd);
    if (it == natives_.end()) return;
    GtkWidget* clip = it->second.clip;
    natives_.erase(it);
    gtk_widget_destroy(clip);  // and the widget inside, unless someone else holds it
  }

  // The visible part of a window in its top-level's client coordinates: its rectangle cut
  // by every ancestor's; empty when the window or an ancestor is hidden.
  static RECT VisiblePart(HWND hwnd, RECT* full) {
    RECT top_rc;
    const HWND top = GetAncestorRoot(hwnd);
    GetWindowRect(top, &top_rc);
    RECT rc;
    GetWindowRect(hwnd, &rc);
    OffsetBy(&rc, -top_rc.left, -top_rc.top);
    *full = rc;
    if (!IsWindowVisible(hwnd)) return RECT{};
    for (HWND a = hwnd; a && a != top; a = GetParent(a)) {
      const HWND parent = GetParent(a);
      if (!parent) break;
      RECT prc;
      GetWindowRect(parent, &prc);
      OffsetBy(&prc, -top_rc.left, -top_rc.top);
      rc.left = std::max(rc.left, prc.left);
      rc.top = std::max(rc.top, prc.top);
      rc.right = std::min(rc.right, prc.right);
      rc.bottom = std::min(rc.bottom, prc.bottom);
    }
    if (rc.right <= rc.left || rc.bottom <= rc.top) return RECT{};
    return rc;
  }

  static void OffsetBy(RECT* rc, LONG dx, LONG dy) {
    rc->left += dx;
    rc->right += dx;
    rc->top += dy;
    rc->bottom += dy;
  }

  void PlaceNatives(HWND top) {
    auto it = tops_.find(top);
    if (it == tops_.end()) return;
    GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(it->second));
    for (auto& [hwnd, native] : natives_) {
      if (!fixed || GetAncestorRoot(hwnd) != top) continue;
      RECT full;
      const RECT vis = VisiblePart(hwnd, &full);
      const int w = vis.right - vis.left;
      const int h = vis.bottom - vis.top;
      if (w <= 0 || h <= 0) {
        gtk_widget_hide(native.clip);
        continue;
      }
      gtk_fixed_move(GTK_FIXED(fixed), native.clip, vis.left, vis.top);
      gtk_widget_set_size_request(native.clip, w, h);
      gtk_layout_move(GTK_LAYOUT(native.clip), native.widget, full.left - vis.left,
                      full.top - vis.top);
      gtk_widget_set_size_request(native.widget, std::max(1L, long{full.right - full.left}),
                                  std::max(1L, long{full.bottom - full.top}));
      gtk_widget_show(native.widget);
      gtk_widget_show(native.clip);
    }
  }

  // The model's icon files as the window's icon list (_NET_WM_ICON); undecodable files are
  // left out.
  static void ApplyIcons(HWND hwnd, GtkWidget* win) {
    GList* list = nullptr;
    for (const std::wstring& file : GetWindowIcons(hwnd)) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(WideToUtf8(file).c_str(), nullptr)) {
        list = g_list_append(list, pixbuf);
      }
    }
    gtk_window_set_icon_list(GTK_WINDOW(win), list);
    g_list_free_full(list, g_object_unref);
  }

  static bool HasWindowManager(GtkWidget* widget) {
    GdkScreen* screen = gtk_widget_get_screen(widget);
    return GDK_IS_X11_SCREEN(screen) &&
           gdk_x11_screen_supports_net_wm_hint(screen,
                                               gdk_atom_intern_static_string("_NET_WM_MOVERESIZE"));
  }

  GtkWidget* Chooser(HWND owner, const std::wstring& title, GtkFileChooserAction action,
                     const char* accept) {
    auto it = tops_.find(GetAncestorRoot(owner));
    GtkWindow* parent = it == tops_.end() ? nullptr : GTK_WINDOW(it->second);
    return gtk_file_chooser_dialog_new(WideToUtf8(title).c_str(), parent, action, "取消(_C)",
                                       GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
  }

  // A key can give the focus to a widget that is shown only by it (the chooser's location
  // field comes up on "/" or Ctrl+L) and that GTK realizes at its next layout. The keys already
  // on their way (that key's release, the next keys typed quickly) would reach the new focus
  // before that: GTK refuses events to an unrealized widget, drops the key and complains on
  // stderr. The focus is made ready to take them.
  static gboolean ReadyFocusForKey(GtkWidget* window, GdkEventKey*, gpointer) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    if (focus != nullptr && !gtk_widget_get_realized(focus) && gtk_widget_get_realized(window)) {
      gtk_widget_realize(focus);
    }
    return FALSE;  // GTK goes on to give the key to its focus
  }

  // Runs our message loop until the dialog answers, so timers and sent messages go on.
  static int RunModal(GtkWidget* dialog) {
    struct State {
      int response = GTK_RESPONSE_NONE;
      bool done = false;
    } state;
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(ReadyFocusForKey), nullptr);
    g_signal_connect(dialog, "key-release-event", G_CALLBACK(ReadyFocusForKey), nullptr);
    const gulong id = g_signal_connect(dialog, "response",
                                       G_CALLBACK(+[](GtkDialog*, gint response, gpointer data) {
                                         auto* s = static_cast<State*>(data);
                                         s->response = response;
                                         s->done = true;
                                         PostThreadMessage(GetCurrentThreadId(), WM_NULL, 0, 0);
                                       }),
                                       &state);
    gtk_widget_show(dialog);
    while (!state.done) {
      MSG msg;
      if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          PostQuitMessage(static_cast<int>(msg.wParam));  // for the outer loop
          break;
        }
        DispatchMessage(&msg);
      } else {
        WaitMessage(INFINITE);
      }
    }
    g_signal_handler_disconnect(dialog, id);
    return state.response;
  }

  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer) {
    const HWND top = HwndOf(widget);
    drawing_ = true;
    DrawTop(top, cr);
    drawing_ = false;
    ReportDrawnOnScreen(top);
    return FALSE;  // GTK draws the native child widgets over it
  }

  static void DrawTop(HWND top, cairo_t* cr) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    PaintWindowTree(top, cr);
  }

  // Without a compositor the X server leaves the pixels of a window that goes on the screen
  // until the windows under it are drawn again, and that waits for the loop: a long paint of
  // the program held a closed menu over the list for half a second, where it took the clicks
  // the user aimed at the next one. The windows it covered draw their pictures there at once
  // (the server clips each to what shows of it); their native widgets keep theirs, redrawn by
  // GTK on its next turn.
  void UncoverNow(const RECT& gone) {
    if (drawing_ || gone.right <= gone.left || gone.bottom <= gone.top) return;
    for (const auto& [hwnd, win] : tops_) {
      GdkWindow* window = gtk_widget_get_window(win);
      RECT rc;
      if (window == nullptr || !gtk_widget_get_mapped(win) || !GetWindowRect(hwnd, &rc) ||
          gdk_screen_is_composited(gtk_widget_get_screen(win))) {
        continue;
      }
      const GdkRectangle part{
          static_cast<int>(std::max(gone.left, rc.left) - rc.left),
          static_cast<int>(std::max(gone.top, rc.top) - rc.top),
          static_cast<int>(std::min(gone.right, rc.right) - std::max(gone.left, rc.left)),
          static_cast<int>(std::min(gone.bottom, rc.bottom) - std::max(gone.top, rc.top))};
      if (part.width <= 0 || part.height <= 0) continue;
      cairo_region_t* region = cairo_region_create_rectangle(&part);
      for (const auto& [child, native] : natives_) {
        if (GetAncestorRoot(child) != hwnd || !gtk_widget_get_visible(native.clip)) continue;
        GdkRectangle taken;
        gtk_widget_get_allocation(native.clip, &taken);
        cairo_region_subtract_rectangle(region, &taken);
      }
      if (!cairo_region_is_empty(region)) {
        GdkDrawingContext* context = gdk_window_begin_draw_frame(window, region);
        DrawTop(hwnd, gdk_drawing_context_get_cairo_context(context));
        gdk_window_end_draw_frame(window, context);
      }
      cairo_region_destroy(region);
    }
  }

  static bool NeedsShape(GtkWidget* widget, HWND hwnd) {
    return (GetWindowLongPtr(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0 &&
           !gdk_screen_is_composited(gtk_widget_get_screen(widget));
  }

  // Without a compositor transparent pixels would show black: a layered window is cut to
  // the pixels it paints more than half opaque, taken from its whole tree as the screen would
  // show it. Shaped before it shows and after every paint, so it never covers what lies under
  // its transparent parts (a shadow over the window it surrounds, a page under a fully
  // covering window); the X server keeps the last shape while it is unchanged.
  // True when the shape holds any pixel.
  static bool ShapeToPixels(GtkWidget* widget, HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    if (rc.right <= 0 || rc.bottom <= 0) return false;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rc.right, rc.bottom);
    cairo_t* icr = cairo_create(image);
    PaintWindowTree(hwnd, icr);
    cairo_destroy(icr);
    cairo_surface_flush(image);
    cairo_region_t* region = gdk_cairo_region_create_from_surface(image);
    cairo_surface_destroy(image);
    auto* last = static_cast<cairo_region_t*>(g_object_get_data(G_OBJECT(widget), "kelm-shape"));
    if (!last || !cairo_region_equal(last, region)) {
      gtk_widget_shape_combine_region(widget, region);
      g_object_set_data_full(G_OBJECT(widget), "kelm-shape", cairo_region_reference(region),
                             reinterpret_cast<GDestroyNotify>(cairo_region_destroy));
    }
    const bool any = !cairo_region_is_empty(region);
    cairo_region_destroy(region);
    return any;
  }

  // The X server delivers pointer events to the window the user sees at the pointer. Where
  // the model's stacking differs (another program, a window manager or a late map raised one of
  // our windows over another), the model takes the screen's order, so the pointer reaches
  // the window shown there and not one hidden below it.
  static void FollowScreenStacking(GtkWidget* widget, POINT screen) {
    const HWND top = HwndOf(widget);
    RECT rc;
    if (!IsWindowVisible(top) || !GetWindowRect(top, &rc)) return;
    if (screen.x < rc.left || screen.x >= rc.right || screen.y < rc.top || screen.y >= rc.bottom) {
      return;
    }
    const HWND under = WindowFromPoint(screen);
    if (under == 0 || GetAncestorRoot(under) == top) return;
    SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* e, gpointer) {
    // While a button is held the pressed window gets the motion wherever the pointer is.
    const guint held = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;
    if ((e->state & held) == 0) FollowScreenStacking(widget, Root(e->x_root, e->y_root));
    UpdateModifiers(e->state);
    input::SetButtons((e->state & GDK_BUTTON1_MASK) != 0, (e->state & GDK_BUTTON3_MASK) != 0,
                      (e->state & GDK_BUTTON2_MASK) != 0);
    input::MouseMove(Root(e->x_root, e->y_root));
    return TRUE;
  }

  static gboolean OnButton(GtkWidget* widget, GdkEventButton* e, gpointer) {
    if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;  // our own
    if (e->type == GDK_BUTTON_PRESS) {
      gtk_window_set_focus(GTK_WINDOW(widget), nullptr);
      FollowScreenStacking(widget, Root(e->x_root, e->y_root));
    }
    UpdateModifiers(e->state);
    input::Button button = e->button == 1   ? input::Button::kLeft
                           : e->button == 3 ? input::Button::kRight
                                            : input::Button::kMiddle;
    input::MouseButton(button, e->type == GDK_BUTTON_PRESS, Root(e->x_root, e->y_root));
    return TRUE;
  }

  static gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer) {
    int delta = 0;
    if (e->direction == GDK_SCROLL_UP) delta = WHEEL_DELTA;
    if (e->direction == GDK_SCROLL_DOWN) delta = -WHEEL_DELTA;
    if (e->direction == GDK_SCROLL_SMOOTH) {
      delta = static_cast<int>(std::lround(-e->delta_y)) * WHEEL_DELTA;
    }
    if (delta != 0) input::MouseWheel(delta, Root(e->x_root, e->y_root));
    return TRUE;
  }

  static gboolean OnKey(GtkWidget* widget, GdkEventKey* e, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    if (gtk_window_get_focus(GTK_WINDOW(widget))) return FALSE;  // GTK gives it to that widget
    const bool down = e->type == GDK_KEY_PRESS;
    if (const UINT vk = VirtualKey(e->keyval)) input::Key(vk, down);
    gtk_im_context_filter_keypress(backend->im_, e);
    return TRUE;
  }

  // GDK puts a crossing into a window at the place it last knew for the window: a window
  // manager frames a new window at the screen's corner before it places it, and a card that
  // came up under the pointer saw the pointer shifted by its own place, took it for outside and
  // closed at once. The crossing's place within its window is right: the X server tells where
  // the window is. (Not the pointer's place now: a crossing served late would then move the
  // pointer ahead of the motions still queued behind it.)
  static POINT CrossingAt(GdkEventCrossing* e) {
    if (e->window == nullptr) return Root(e->x_root, e->y_root);
    gint left = 0;
    gint top = 0;
    gdk_window_get_origin(e->window, &left, &top);
    return Root(left + e->x, top + e->y);
  }

  // A pointer that jumps into a window (a warp, or a window shown under a still pointer)
  // brings only the crossing, no motion: the crossing moves the pointer as a motion would,
  // so the cursor position, the hovered window and the mouse messages follow at once.
  static gboolean OnEnter(GtkWidget* widget, GdkEventCrossing* e, gpointer self) {
    static_cast<GtkBackend*>(self)->hover_ = HwndOf(widget);
    const POINT at = CrossingAt(e);
    if (e->mode != GDK_CROSSING_NORMAL && e->mode != GDK_CROSSING_UNGRAB) {
      input::MouseAt(at);  // someone else holds the pointer: no message until it lets go
      return FALSE;
    }
    UpdateModifiers(e->state);
    input::SetButtons((e->state & GDK_BUTTON1_MASK) != 0, (e->state & GDK_BUTTON3_MASK) != 0,
                      (e->state & GDK_BUTTON2_MASK) != 0);
    input::MouseMove(at);
    return FALSE;
  }

  static gboolean OnLeave(GtkWidget* widget, GdkEventCrossing* e, gpointer self) {
    input::MouseAt(CrossingAt(e));
    if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;  // into a widget of its own
    auto* backend = static_cast<GtkBackend*>(self);
    if (backend->hover_ == HwndOf(widget)) backend->hover_ = 0;
    if (e->mode == GDK_CROSSING_NORMAL) input::MouseExit();
    return FALSE;
  }

  static gboolean OnFocusIn(GtkWidget* widget, GdkEventFocus*, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    const HWND hwnd = HwndOf(widget);
    // Focus events arrive late. One that answers an older request while the X server has
    // already given the keyboard to the window asked for since changes nothing: followed, it
    // made two windows activated in one turn take the keyboard from each other for ever
    // (leaving GTK no turn to draw the one on top), closed a menu just opened, or left the
    // keyboard with a box that had closed meanwhile. The server is asked where the keyboard is
    // rather than trusting a time: a loop held up for a while still has the newer report
    // queued behind the old one. A request the server did not carry out (another program
    // kept the focus) holds nothing.
    HWND& requested = backend->requested_focus_;
    if (requested != 0 && requested != hwnd && IsWindowVisible(requested) &&
        backend->HasKeyboard(requested)) {
      return FALSE;
    }
    requested = 0;
    if (!IsWindowVisible(hwnd)) return FALSE;  // hidden since: the keyboard went elsewhere
    gtk_im_context_set_client_window(backend->im_, gtk_widget_get_window(widget));
    gtk_im_context_focus_in(backend->im_);
    if (GetActiveWindow() != hwnd) {
      backend->focus_echo_ = hwnd;
      SetActiveWindow(hwnd);
      backend->focus_echo_ = 0;
    }
    return FALSE;
  }

  // The X server's keyboard focus is on the top-level of `top` (asked, not remembered).
  bool HasKeyboard(HWND top) {
    auto it = tops_.find(top);
    GdkWindow* window = it == tops_.end() ? nullptr : gtk_widget_get_window(it->second);
    if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return false;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    GdkDisplay* gdk_display = gdk_window_get_display(window);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // The focus may sit on a window inside it (GDK's focus window under a window manager);
    // a window that goes meanwhile ends the search.
    gdk_x11_display_error_trap_push(gdk_display);
    bool ours = false;
    for (int depth = 0; depth < 8 && focus > PointerRoot && !ours; ++depth) {
      ours = focus == GDK_WINDOW_XID(window);
      ::Window root = 0;
      ::Window parent = 0;
      ::Window* children = nullptr;
      unsigned int count = 0;
      if (ours || !XQueryTree(display, focus, &root, &parent, &children, &count)) break;
      if (children != nullptr) XFree(children);
      focus = parent == root ? 0 : parent;
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    return ours;
  }

  // Where the X server has the window now, in one reading: a configure event can carry a
  // size from one step of the window manager's work and a position from the next. False
  // while the window is not mapped: the window manager is still framing and placing it.
  static bool ServerRect(GtkWidget* widget, RECT* rc) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return false;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    GdkDisplay* gdk_display = gdk_window_get_display(window);
    gdk_x11_display_error_trap_push(gdk_display);
    ::Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int w = 0;
    unsigned int h = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    ::Window child = 0;
    XWindowAttributes attributes{};
    bool ok = XGetWindowAttributes(display, GDK_WINDOW_XID(window), &attributes) != 0 &&
              attributes.map_state != IsUnmapped;
    ok = ok &&
         XGetGeometry(display, GDK_WINDOW_XID(window), &root, &x, &y, &w, &h, &border, &depth) != 0;
    ok = ok &&
         XTranslateCoordinates(display, GDK_WINDOW_XID(window), root, 0, 0, &x, &y, &child) != 0;
    ok = gdk_x11_display_error_trap_pop(gdk_display) == 0 && ok;
    if (!ok) return false;
    *rc = RECT{x, y, x + static_cast<LONG>(w), y + static_cast<LONG>(h)};
    return true;
  }

  static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer self) {
    static_cast<GtkBackend*>(self)->FollowServerRect(widget);
    return FALSE;
  }

  // Under a window manager the window is where the window manager put it, and the model
  // follows. Only the late echo of one of our own requests that a newer one replaced is left
  // alone: following it would take the window back a step, and the newer answer is on its way.
  // A window not yet mapped is still being framed: its frame may stand at the screen's corner
  // for a moment, and no later event need tell when it moved (a card taken there looked to
  // the pointer as if it were elsewhere and closed under it). It is followed once mapped.
  void FollowServerRect(GtkWidget* widget) {
    const HWND hwnd = HwndOf(widget);
    RECT model;
    RECT real;
    if (!GetWindowRect(hwnd, &model) || !HasWindowManager(widget)) return;
    if (IsIconic(hwnd) || !ServerRect(widget, &real) || SameRect(real, model)) return;
    if (real.right - real.left <= 1 && model.right - model.left <= 1) return;
    const auto& asked = requested_[hwnd];
    for (size_t i = 0; i + 1 < asked.size(); ++i) {
      if (SameRect(asked[i], real) && !SameRect(asked.back(), real)) return;
    }
    configuring_ = hwnd;
    SetWindowPos(hwnd, 0, real.left, real.top, real.right - real.left, real.bottom - real.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    configuring_ = 0;
  }

  // Without a window manager nobody keeps a window above the others: a topmost window that
  // another one covers (a program's main window mapped after the updater's offer) raises
  // itself, unless what covers it asks to stay above too (two such windows would take turns
  // for ever).
  static gboolean OnVisibility(GtkWidget* widget, GdkEventVisibility* e, gpointer) {
    if (e->state == GDK_VISIBILITY_UNOBSCURED || HasWindowManager(widget)) return FALSE;
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window != nullptr && CoveredByOrdinaryWindow(window)) gdk_window_raise(window);
    return FALSE;
  }

  static bool CoveredByOrdinaryWindow(GdkWindow* window) {
    Display* display = GDK_WINDOW_XDISPLAY(window);
    GdkDisplay* gdk_display = gdk_window_get_display(window);
    const ::Window self = GDK_WINDOW_XID(window);
    const Atom state = gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_WM_STATE");
    const Atom above = gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_WM_STATE_ABOVE");
    gdk_x11_display_error_trap_push(gdk_display);
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    bool covered = false;
    XWindowAttributes own{};
    if (XGetWindowAttributes(display, self, &own) != 0 &&
        XQueryTree(display, gdk_x11_get_default_root_xwindow(), &root, &parent, &children,
                   &count) != 0) {
      bool past_self = false;
      for (unsigned int i = 0; i < count && !covered; ++i) {  // bottom first
        if (children[i] == self) {
          past_self = true;
          continue;
        }
        XWindowAttributes a{};
        if (!past_self || XGetWindowAttributes(display, children[i], &a) == 0 ||
            a.map_state != IsViewable || a.override_redirect || a.x >= own.x + own.width ||
            own.x >= a.x + a.width || a.y >= own.y + own.height || own.y >= a.y + a.height) {
          continue;
        }
        covered = !HasAtom(display, children[i], state, above);
      }
      if (children != nullptr) XFree(children);
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    return covered;
  }

  static bool HasAtom(Display* display, ::Window window, Atom property, Atom value) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 32, False, XA_ATOM, &type, &format, &items,
                           &after, &data) != Success ||
        data == nullptr) {
      return false;
    }
    bool found = false;
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < items && !found; ++i) found = atoms[i] == value;
    XFree(data);
    return found;
  }

  static bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }

  // The window manager iconified the window (its own button, a taskbar) or brought it back:
  // the model follows, through the system commands the program answers. The X server's maps
  // and unmaps tell it, in order: one that answers our own request is no news, one that a
  // newer request of ours replaces is stale.
  static gboolean OnMapped(GtkWidget* widget, GdkEvent*, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    backend->FollowMapState(widget, true);
    backend->FollowServerRect(widget);
    return FALSE;
  }
  static gboolean OnUnmapped(GtkWidget* widget, GdkEvent*, gpointer self) {
    static_cast<GtkBackend*>(self)->FollowMapState(widget, false);
    return FALSE;
  }
  void FollowMapState(GtkWidget* widget, bool mapped) {
    const HWND hwnd = HwndOf(widget);
    auto asked = iconic_asked_.find(hwnd);
    if (asked != iconic_asked_.end()) {
      if (asked->second != mapped) iconic_asked_.erase(asked);
      return;
    }
    if (!IsWindowVisible(hwnd) || !HasWindowManager(widget)) return;
    if (mapped && IsIconic(hwnd)) PostMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    if (!mapped && !IsIconic(hwnd) && Iconified(widget)) {
      PostMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    }
  }

  static gboolean OnDelete(GtkWidget* widget, GdkEvent*, gpointer) {
    PostMessage(HwndOf(widget), WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;
  }

  // File drops from the file manager: the list arrives with the first motion and stays for
  // the drag.
  struct Drag {
    HWND hwnd = 0;
    std::vector<std::wstring> files;
    bool have_files = false;
    bool entered = false;
    POINT last;
    DWORD effect = DROPEFFECT_NONE;
  };

  void SetUpDrops(GtkWidget* win) {
    static GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_dest_set(win, static_cast<GtkDestDefaults>(0), targets, 1, GDK_ACTION_COPY);
    g_signal_connect(win, "drag-motion", G_CALLBACK(OnDragMotion), this);
    g_signal_connect(win, "drag-leave", G_CALLBACK(OnDragLeave), this);
    g_signal_connect(win, "drag-drop", G_CALLBACK(OnDragDrop), this);
    g_signal_connect(win, "drag-data-received", G_CALLBACK(OnDragData), this);
  }

  // The drop target under a point of a top-level, and the point in its client coordinates.
  static IFileDropTarget* TargetAt(HWND top, POINT client, POINT* target_client) {
    POINT screen = client;
    ClientToScreen(top, &screen);
    HWND under = WindowFromPoint(screen);
    if (!under || GetAncestorRoot(under) != top) under = top;
    HWND registered = 0;
    IFileDropTarget* target = GetDropTarget(under, &registered);
    if (target) {
      *target_client = screen;
      ScreenToClient(registered, target_client);
    }
    return target;
  }

  void Over(GdkDragContext* ctx, guint time) {
    POINT pt;
    IFileDropTarget* target = TargetAt(drag_.hwnd, drag_.last, &pt);
    drag_.effect = DROPEFFECT_NONE;
    if (target) {
      if (!drag_.entered) {
        drag_.entered = true;
        drag_.effect = target->DragEnter(drag_.files, pt);
      }
      drag_.effect = target->DragOver(pt);
    }
    gdk_drag_status(
        ctx, drag_.effect != DROPEFFECT_NONE ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0),
        time);
  }

  static gboolean OnDragMotion(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time,
                               gpointer self) {
    auto* b = static_cast<GtkBackend*>(self);
    const HWND hwnd = HwndOf(widget);
    if (b->leave_source_ != 0) {  // left a window for another, or came back: end the old drag
      b->CancelLeave();
      LeaveLater(b);
    }
    if (b->drag_.hwnd != hwnd) b->drag_ = Drag{hwnd};
    b->drag_.last = {x, y};
    if (!b->drag_.have_files) {
      gtk_drag_get_data(widget, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
      return TRUE;
    }
    b->Over(ctx, time);
    return TRUE;
  }

  // GTK leaves before it drops: the leave waits for an idle turn and a drop cancels it.
  static void OnDragLeave(GtkWidget*, GdkDragContext*, guint, gpointer self) {
    auto* b = static_cast<GtkBackend*>(self);
    if (b->leave_source_ == 0) b->leave_source_ = g_idle_add(LeaveLater, b);
  }

  static gboolean LeaveLater(gpointer self) {
    auto* b = static_cast<GtkBackend*>(self);
    b->leave_source_ = 0;
    POINT pt;
    if (b->drag_.entered) {
      if (IFileDropTarget* t = TargetAt(b->drag_.hwnd, b->drag_.last, &pt)) t->DragLeave();
    }
    b->drag_ = Drag{};
    return G_SOURCE_REMOVE;
  }

  void CancelLeave() {
    if (leave_source_ != 0) g_source_remove(leave_source_);
    leave_source_ = 0;
  }

  static gboolean OnDragDrop(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time,
                             gpointer self) {
    auto* b = static_cast<GtkBackend*>(self);
    b->CancelLeave();
    b->drag_.last = {x, y};
    POINT pt;
    IFileDropTarget* target = TargetAt(HwndOf(widget), b->drag_.last, &pt);
    const bool ok = target && b->drag_.have_files && b->drag_.effect != DROPEFFECT_NONE;
    if (ok) target->Drop(b->drag_.files, pt);
    gtk_drag_finish(ctx, ok, FALSE, time);
    b->drag_ = Drag{};
    return TRUE;
  }

  static void OnDragData(GtkWidget* widget, GdkDragContext* ctx, gint, gint, GtkSelectionData* data,
                         guint, guint time, gpointer self) {
    auto* b = static_cast<GtkBackend*>(self);
    b->drag_.have_files = true;
    b->drag_.files.clear();
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
      for (gchar** u = uris; *u; ++u) {
        if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
          b->drag_.files.push_back(Utf8ToWide(path));
          g_free(path);
        }
      }
      g_strfreev(uris);
    }
    b->Over(ctx, time);
  }

  GtkIMContext* im_;
  std::map<HWND, GtkWidget*> tops_;
  std::map<HWND, Native> natives_;               // windows carrying a native widget
  std::map<HWND, std::vector<RECT>> requested_;  // our last geometry requests per window
  std::map<HWND, bool> iconic_asked_;  // iconify (true) or restore asked, not yet answered
  HWND hover_ = 0;
  HWND configuring_ = 0;
  // GTK is drawing one of the windows: another frame cannot begin meanwhile.
  static inline bool drawing_ = false;
  HWND focus_echo_ = 0;       // the window whose focus-in is being answered
  HWND requested_focus_ = 0;  // the window last asked for the keyboard, until it has it
  Drag drag_;
  guint leave_source_ = 0;
};

}  // namespace

bool Initialize(const char* program_class) {
  if (dynamic_cast<GtkBackend*>(GetWindowBackend())) return true;
  setenv("GDK_BACKEND", "x11", 1);
  // WM_CLASS of every window: the desktop groups the windows and finds the launcher entry
  // (StartupWMClass) by it. Both must be set before the display opens.
  if (program_class != nullptr && *program_class != '\0') {
    gchar* name = g_ascii_strdown(program_class, -1);
    if (g_get_prgname() == nullptr) g_set_prgname(name);
    g_free(name);
    gdk_set_program_class(program_class);
  }
  if (!gtk_init_check(nullptr, nullptr)) return false;
  ServeMainContext();
  SetWindowBackend(std::make_unique<GtkBackend>());
  return true;
}

}  // namespace os::gtk
