// A real window on an X server (run under Xvfb): painted pixels reach the screen and
// synthetic X input (XTest) comes back as window messages.
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "message_pump.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/drop_target.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "platform/window_backend.h"
#include "support/test_env.h"

// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>  // NOLINT(llvm-include-order)

#include "support/x_windows.h"    // NOLINT(llvm-include-order)
#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace os {
namespace {

struct Seen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  HWND hwnd;
};
std::vector<Seen> g_seen;
bool g_move_on_press = false;

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  g_seen.push_back({msg, wp, lp, hwnd});
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      cairo_t* cr = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      cairo_set_source_rgb(cr, 1, 0, 0);
      cairo_rectangle(cr, 0, 0, rc.right / 2.0, rc.bottom);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0, 0, 1);
      cairo_rectangle(cr, rc.right / 2.0, 0, rc.right / 2.0, rc.bottom);
      cairo_fill(cr);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (g_move_on_press) SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wp, lp);
  }
}

bool Saw(UINT msg, std::function<bool(const Seen&)> match = nullptr) {
  for (const auto& s : g_seen) {
    if (s.msg == msg && (!match || match(s))) return true;
  }
  return false;
}

using testpump::PumpFor;
using testpump::PumpUntil;

class GtkWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testenv::DisplayTestsRun()) {
      GTEST_SKIP() << "runs under Xvfb as platform_window_gtk_xvfb";
    }
    ASSERT_TRUE(gtk::Initialize());
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
  }
  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
  }

  std::uint32_t PixelAt(int x, int y) { return xtest::Pixel(dpy_, x, y); }

  void Motion(int x, int y) { xtest::Motion(dpy_, x, y); }
  void Button(bool down) { xtest::Button(dpy_, down); }
  void Key(KeySym sym) { xtest::Key(dpy_, sym); }

  Display* dpy_ = nullptr;
};

TEST_F(GtkWindowTest, PaintsInputAndScreenshot) {
  WNDCLASS wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = Proc;
  wc.hCursor = IDC_ARROW;
  wc.lpszClassName = L"KelmoriaWindow";
  RegisterClass(&wc);
  HWND w = CreateWindowEx(0, L"KelmoriaWindow", L"Quenvar2018", WS_POPUP | WS_VISIBLE, 100, 100,
                          200, 150, 0, nullptr);
  ASSERT_NE(w, 0u);

  // What was painted is on the screen.
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(110, 110) == 0xFF0000; }))
      << std::hex << PixelAt(110, 110);
  EXPECT_EQ(PixelAt(290, 240), 0x0000FFu);
  EXPECT_TRUE(Saw(WM_PAINT));

  // Synthetic pointer input arrives in client coordinates.
  Motion(150, 160);
  ASSERT_TRUE(PumpUntil([&] {
    return Saw(WM_MOUSEMOVE,
               [](const Seen& s) { return GET_X_LPARAM(s.lp) == 50 && GET_Y_LPARAM(s.lp) == 60; });
  }));
  Button(true);
  Button(false);
  Button(true);
  Button(false);
  ASSERT_TRUE(PumpUntil([&] { return Saw(WM_LBUTTONDBLCLK); }));
  EXPECT_TRUE(Saw(WM_LBUTTONDOWN, [](const Seen& s) { return GET_X_LPARAM(s.lp) == 50; }));
  EXPECT_TRUE(Saw(WM_LBUTTONUP));
  EXPECT_EQ(GetActiveWindow(), w);

  // Keys reach the focused window, text through the input method.
  SetFocus(w);
  PumpUntil([&] {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    return focus > PointerRoot;
  });
  Key(XK_a);
  Key(XK_Return);
  ASSERT_TRUE(PumpUntil([&] { return Saw(WM_CHAR, [](const Seen& s) { return s.wp == 13; }); }));
  EXPECT_TRUE(Saw(WM_KEYDOWN, [](const Seen& s) { return s.wp == 'A'; }));
  EXPECT_TRUE(Saw(WM_CHAR, [](const Seen& s) { return s.wp == 'a'; }));

  // A drag that starts moving the window carries it with the pointer.
  g_move_on_press = true;
  Motion(150, 160);
  Button(true);
  ASSERT_TRUE(PumpUntil([&] { return Saw(WM_ENTERSIZEMOVE); }));
  Motion(180, 190);
  Button(false);
  RECT rc;
  // Both far corners: the window at its new place may be repainted a part at a time.
  ASSERT_TRUE(PumpUntil([&] {
    GetWindowRect(w, &rc);
    return rc.left == 130 && rc.top == 130 && PixelAt(135, 135) == 0xFF0000 &&
           PixelAt(315, 265) == 0x0000FF;
  })) << rc.left
      << "," << rc.top;

  const std::string png = (testenv::Root() / "gtk-window.png").string();
  XImage* shot = XGetImage(dpy_, DefaultRootWindow(dpy_), 130, 130, 200, 150, AllPlanes, ZPixmap);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(XGetPixel(shot, 5, 5) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(XGetPixel(shot, 195, 145) & 0xFFFFFF, 0x0000FFu);
  XDestroyImage(shot);

  // Maximised to the work area of the X screen, then back.
  SendMessage(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  GetWindowRect(w, &rc);
  EXPECT_EQ(rc.right - rc.left, DisplayWidth(dpy_, DefaultScreen(dpy_)));
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(5, 5) == 0xFF0000; }));
  SendMessage(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(5, 5) != 0xFF0000; }));
  GetWindowRect(w, &rc);
  EXPECT_EQ(rc.left, 130);
  EXPECT_EQ(rc.right - rc.left, 200);

  // The clipboard goes through the X selection.
  EXPECT_TRUE(SetClipboardText(L"剪贴板文字"));
  EXPECT_EQ(GetClipboardText(), L"剪贴板文字");

  DestroyWindow(w);
  EXPECT_FALSE(IsWindow(w));
}

// A pointer that jumps (a warp, or a window shown under a still pointer) brings only the
// crossing events: the cursor position and the window under it follow all the same.
TEST_F(GtkWindowTest, APointerThatJumpsIsSeenWhereItLands) {
  WNDCLASS wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = L"JumpTest";
  RegisterClass(&wc);
  const auto make = [](int x, int y) {
    return CreateWindowEx(0, L"JumpTest", L"jump", WS_POPUP | WS_VISIBLE, x, y, 200, 150, 0,
                          nullptr);
  };
  const HWND a = make(100, 350);
  const HWND b = make(400, 350);
  const auto at = [](POINT want) {
    POINT pt{-1, -1};
    GetCursorPos(&pt);
    return pt.x == want.x && pt.y == want.y;
  };
  const auto moved_in = [](HWND hwnd, int x, int y) {
    return Saw(WM_MOUSEMOVE,
               [&](const Seen& s) { return s.hwnd == hwnd && s.lp == MAKELPARAM(x, y); });
  };
  Motion(150, 400);
  ASSERT_TRUE(PumpUntil([&] { return at({150, 400}) && moved_in(a, 50, 50); }));

  g_seen.clear();
  Motion(450, 410);  // straight from one window into the other
  EXPECT_TRUE(PumpUntil([&] { return at({450, 410}) && moved_in(b, 50, 60); }));

  Motion(1000, 900);  // out onto the bare screen
  EXPECT_TRUE(PumpUntil([&] { return at({1000, 900}); }));

  g_seen.clear();
  const HWND c = make(950, 800);  // shows under the still pointer
  EXPECT_TRUE(PumpUntil([&] { return moved_in(c, 50, 100); }));
  EXPECT_TRUE(at({1000, 900}));

  DestroyWindow(c);
  DestroyWindow(b);
  DestroyWindow(a);
  PumpFor(50);
}

// Two windows shown and activated in one turn, before the X server answered either: the
// late focus events must not start the windows taking the keyboard from each other, which
// left GTK no turn to draw. Both are drawn and the second keeps the keyboard.
TEST_F(GtkWindowTest, TwoWindowsActivatedInOneTurnSettle) {
  WNDCLASS wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = L"FocusTest";
  RegisterClass(&wc);
  const HWND first = CreateWindowEx(0, L"FocusTest", L"focus-first", WS_POPUP | WS_VISIBLE, 100,
                                    600, 200, 150, 0, nullptr);
  SetActiveWindow(first);
  const HWND second = CreateWindowEx(0, L"FocusTest", L"focus-second", WS_POPUP | WS_VISIBLE, 400,
                                     600, 200, 150, 0, nullptr);
  SetActiveWindow(second);
  const auto focused_x_window = [&] {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    return focus;
  };
  EXPECT_TRUE(PumpUntil([&] {
    return PixelAt(110, 610) == 0xFF0000 && PixelAt(410, 610) == 0xFF0000 &&
           GetActiveWindow() == second &&
           focused_x_window() == xtest::FindWindowByTitle(dpy_, "focus-second");
  })) << std::hex
      << PixelAt(110, 610) << " " << PixelAt(410, 610) << "; active "
      << (GetActiveWindow() == second ? "second" : "other");
  DestroyWindow(second);
  DestroyWindow(first);
  PumpFor(50);
}

void GiveUris(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  const gchar* uris[] = {"file:///tmp/a.pdf", "file:///tmp/b%20c.doc", nullptr};
  gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
}

// Files dragged from another program's window (a GTK drag source here) reach the drop
// target registered on our window.
// A child window carrying a GTK widget: the widget shows at the child's place, cut to its
// parent, exactly while the child is visible; SetFocus gives it GTK's focus; it goes with the
// window.
TEST_F(GtkWindowTest, NativeChildWidgetsFollowTheirWindow) {
  WNDCLASS wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = L"NativeHostTest";
  RegisterClass(&wc);
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = L"NativeChildTest";
  RegisterClass(&wc);
  const HWND top = CreateWindowEx(0, L"NativeHostTest", L"native", WS_POPUP | WS_VISIBLE, 500, 300,
                                  300, 200, 0, nullptr);
  ASSERT_NE(top, 0u);
  // Half of the child lies outside its parent, to the right and below.
  const HWND child = CreateWindowEx(0, L"NativeChildTest", L"", WS_CHILD | WS_VISIBLE, 200, 100,
                                    200, 200, top, nullptr);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_can_focus(area, TRUE);
  g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                     cairo_set_source_rgb(cr, 0, 1, 0);
                     cairo_paint(cr);
                     return TRUE;
                   }),
                   nullptr);
  ASSERT_TRUE(SetWindowNativeWidget(child, area));
  constexpr std::uint32_t kGreen = 0x00FF00;
  EXPECT_TRUE(PumpUntil([&] {
    return PixelAt(500 + 250, 300 + 150) == kGreen && PixelAt(500 + 50, 300 + 50) == 0xFF0000u;
  }));
  EXPECT_NE(PixelAt(500 + 310, 300 + 150), kGreen);  // cut at the parent's edge
  RECT rc;
  GetWindowRect(top, &rc);
  EXPECT_EQ(rc.right - rc.left, 300);

  SetFocus(child);
  EXPECT_TRUE(gtk_widget_has_focus(area));
  SetFocus(top);
  EXPECT_FALSE(gtk_widget_has_focus(area));

  ShowWindow(child, SW_HIDE);
  EXPECT_TRUE(PumpUntil([&] { return PixelAt(500 + 250, 300 + 150) != kGreen; }));
  ShowWindow(child, SW_SHOW);
  EXPECT_TRUE(PumpUntil([&] { return PixelAt(500 + 250, 300 + 150) == kGreen; }));
  DestroyWindow(child);
  EXPECT_TRUE(PumpUntil([&] { return PixelAt(500 + 250, 300 + 150) != kGreen; }));
  DestroyWindow(top);
  PumpFor(50);
}

TEST_F(GtkWindowTest, FilesDraggedFromAnotherWindowReachTheDropTarget) {
  struct Target : IFileDropTarget {
    std::vector<std::wstring> entered;
    std::vector<std::wstring> dropped;
    POINT at;
    DWORD DragEnter(const std::vector<std::wstring>& files, POINT) override {
      entered = files;
      return DROPEFFECT_COPY;
    }
    DWORD DragOver(POINT) override { return DROPEFFECT_COPY; }
    void DragLeave() override {}
    void Drop(const std::vector<std::wstring>& files, POINT pt) override {
      dropped = files;
      at = pt;
    }
  } target;
  WNDCLASS wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = L"DropWindow";
  RegisterClass(&wc);
  HWND w = CreateWindowEx(0, L"DropWindow", L"drop", WS_POPUP | WS_VISIBLE, 400, 100, 200, 150, 0,
                          nullptr);
  ASSERT_TRUE(RegisterDragDrop(w, &target));

  GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(source), FALSE);
  gtk_window_move(GTK_WINDOW(source), 100, 400);
  gtk_window_set_default_size(GTK_WINDOW(source), 100, 100);
  static GtkTargetEntry uri_list[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(source, GDK_BUTTON1_MASK, uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(source, "drag-data-get", G_CALLBACK(GiveUris), nullptr);
  gtk_widget_show_all(source);
  ASSERT_TRUE(
      PumpUntil([&] { return PixelAt(410, 110) == 0xFF0000 && gtk_widget_get_mapped(source); }));

  Motion(150, 450);
  PumpFor(50);
  Button(true);
  for (int step = 1; step <= 10; ++step) {
    Motion(150 + step * 35, 450 - step * 30);
    PumpFor(30);
  }
  ASSERT_TRUE(PumpUntil([&] { return !target.entered.empty(); }));
  Button(false);
  ASSERT_TRUE(PumpUntil([&] { return !target.dropped.empty(); }));
  EXPECT_EQ(target.dropped, (std::vector<std::wstring>{L"/tmp/a.pdf", L"/tmp/b c.doc"}));
  EXPECT_EQ(target.at.x, 100);
  EXPECT_EQ(target.at.y, 50);
  gtk_widget_destroy(source);
  DestroyWindow(w);
}

// Answers the open file chooser from a window timer: timers keep running while the dialog is up.
LRESULT AnswerChooser(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_TIMER) return DefWindowProc(hwnd, msg, wp, lp);
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t; t = t->next) {
    if (!GTK_IS_FILE_CHOOSER_DIALOG(t->data) || !gtk_widget_get_visible(GTK_WIDGET(t->data))) {
      continue;
    }
    // Tried again on every tick: the chooser answers only once it has loaded the folder.
    auto* chooser = GTK_FILE_CHOOSER(t->data);
    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
    const char* name = filter ? gtk_file_filter_get_name(filter) : "";
    const std::string dir =
        *static_cast<std::string*>(reinterpret_cast<void*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)));
    if (std::string(name) != "PDF 文件") continue;  // the first filter must be the selected one
    GSList* chosen = gtk_file_chooser_get_filenames(chooser);
    const guint count = g_slist_length(chosen);
    g_slist_free_full(chosen, g_free);
    gchar* current = gtk_file_chooser_get_current_folder(chooser);
    const bool in_dir = current && dir == current;
    g_free(current);
    if (count == 2) {
      gtk_dialog_response(GTK_DIALOG(t->data), GTK_RESPONSE_ACCEPT);
    } else if (!in_dir) {
      gtk_file_chooser_set_current_folder(chooser, dir.c_str());
    } else {
      gtk_file_chooser_select_all(chooser);  // what the filter shows: the two PDFs
    }
  }
  g_list_free(tops);
  return 0;
}

// Types into the open file chooser from a window timer: "/" opens its location field, and the
// keys sent with it in one burst reach that field before GTK's next layout. What the field
// holds then answers the chooser.
struct Typist {
  Display* dpy = nullptr;
  int step = 0;
  int ticks = 0;
  std::string typed;  // the location field's text after the burst
};

LRESULT TypeIntoChooser(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_TIMER) return DefWindowProc(hwnd, msg, wp, lp);
  auto* typist = reinterpret_cast<Typist*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t; t = t->next) {
    if (!GTK_IS_FILE_CHOOSER_DIALOG(t->data) || !gtk_widget_get_mapped(GTK_WIDGET(t->data))) {
      continue;
    }
    auto* window = GTK_WINDOW(t->data);
    if (++typist->ticks > 200) {  // a generous bound: the check below says what went wrong
      gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
    } else if (typist->step == 0) {
      const Window xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window)));
      XWindowAttributes a{};
      if (XGetWindowAttributes(typist->dpy, xid, &a) && a.map_state == IsViewable) {
        XSetInputFocus(typist->dpy, xid, RevertToParent, CurrentTime);
        XFlush(typist->dpy);
        typist->step = 1;
      }
    } else if (typist->step == 1 && gtk_window_is_active(window)) {
      for (const KeySym sym : {XK_slash, XK_q, XK_z}) {
        const KeyCode code = XKeysymToKeycode(typist->dpy, sym);
        XTestFakeKeyEvent(typist->dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(typist->dpy, code, False, CurrentTime);
      }
      XSync(typist->dpy, False);  // all six events are on their way to GTK together
      typist->step = 2;
    } else if (typist->step == 2) {
      // Answered once the field shows the whole burst, or after a generous while.
      GtkWidget* focus = gtk_window_get_focus(window);
      const std::string text =
          focus && GTK_IS_ENTRY(focus) ? gtk_entry_get_text(GTK_ENTRY(focus)) : "";
      typist->typed = text;
      if (text == "/qz") gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
    }
  }
  g_list_free(tops);
  return 0;
}

void CountMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer count) {
  ++*static_cast<int*>(count);
}

// Paints the whole window in the colour kept in its user data (0xRRGGBB).
LRESULT ColourProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_PAINT) return DefWindowProc(hwnd, msg, wp, lp);
  PAINTSTRUCT ps;
  cairo_t* cr = BeginPaint(hwnd, &ps);
  const auto rgb = static_cast<std::uint32_t>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                       (rgb & 0xFF) / 255.0);
  cairo_paint(cr);
  EndPaint(hwnd, &ps);
  return 0;
}

// One popup closes and gives its owner the focus back, and the next popup opens at once (a
// question answered, then the progress of what it started). The X server reports the owner's
// focus after the new popup was asked to take it: that late report must not take the focus
// back, or the two windows pass it to and fro and the new popup is never drawn.
TEST_F(GtkWindowTest, APopupOpenedJustAfterItsOwnerTookTheFocusBackIsDrawnAndKeepsIt) {
  WNDCLASS wc;
  wc.lpfnWndProc = ColourProc;
  wc.lpszClassName = L"FocusColourTest";
  RegisterClass(&wc);
  const auto make = [](HWND owner, std::uint32_t rgb) {
    const HWND hwnd = CreateWindowEx(0, L"FocusColourTest", L"focus", WS_POPUP, 100, 400, 300, 200,
                                     owner, nullptr);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(rgb));
    ShowWindow(hwnd, SW_SHOW);
    return hwnd;
  };
  const auto focus = [&] {
    Window window = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &window, &revert);
    return window;
  };
  const HWND owner = make(0, 0xFF0000);
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(200, 500) == 0xFF0000u; }));
  const Window owner_focus = focus();
  const HWND question = make(owner, 0x00FF00);
  ASSERT_TRUE(PumpUntil(
      [&] { return PixelAt(200, 500) == 0x00FF00u && focus() != owner_focus && focus() > 1; }));

  SetActiveWindow(owner);
  ShowWindow(question, SW_HIDE);
  const HWND progress = make(owner, 0x0000FF);
  EXPECT_TRUE(PumpUntil([&] { return PixelAt(200, 500) == 0x0000FFu; }))
      << std::hex << PixelAt(200, 500);
  EXPECT_TRUE(PumpUntil([&] { return focus() != owner_focus && focus() > 1; }));
  EXPECT_EQ(GetActiveWindow(), progress);

  DestroyWindow(progress);
  DestroyWindow(question);
  DestroyWindow(owner);
  PumpFor(50);
}

// Without a window manager a window presented or mapped again goes over every other. A box
// owned by a module's window that the main window owns stays above both: when the main window
// is activated, and when it is shown again.
TEST_F(GtkWindowTest, OwnedWindowsStayAboveTheirOwners) {
  WNDCLASS wc;
  wc.lpfnWndProc = ColourProc;
  wc.lpszClassName = L"StackColourTest";
  RegisterClass(&wc);
  const auto make = [](HWND owner, const wchar_t* title, std::uint32_t rgb, int x, int y) {
    const HWND hwnd =
        CreateWindowEx(0, L"StackColourTest", title, WS_POPUP, x, y, 300, 200, owner, nullptr);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(rgb));
    ShowWindow(hwnd, SW_SHOW);
    return hwnd;
  };
  const HWND main = make(0, L"stack-main", 0xFF0000, 100, 300);
  const HWND module = make(main, L"stack-module", 0x00FF00, 150, 350);
  const HWND box = make(module, L"stack-box", 0x0000FF, 200, 400);
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(250, 450) == 0x0000FFu; }));
  // The X server's stacking, asked once it has carried out all that GTK sent.
  const auto stacking = [&] {
    gdk_display_sync(gdk_display_get_default());
    std::string order;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count; ++i) {  // bottom first
      for (const char* name : {"stack-main", "stack-module", "stack-box"}) {
        if (children[i] == xtest::FindWindowByTitle(dpy_, name)) order += name + 6;
      }
    }
    if (children) XFree(children);
    return order;
  };
  ASSERT_EQ(stacking(), "mainmodulebox");
  const struct {
    const char* what;
    std::function<void()> step;
  } cases[] = {
      {"the main window activated", [&] { SetActiveWindow(main); }},
      {"the main window shown again",
       [&] {
         ShowWindow(main, SW_HIDE);
         ShowWindow(main, SW_SHOWNA);
       }},
  };
  for (const auto& c : cases) {
    c.step();
    EXPECT_EQ(stacking(), "mainmodulebox") << c.what;
  }
  DestroyWindow(box);
  DestroyWindow(module);
  DestroyWindow(main);
  PumpFor(50);
}

// A context menu is made visible with its owner at no size, then placed at the pointer. An X
// window cannot be empty: mapped at once it showed as a pixel at the screen's corner, and
// for a frame as a pixel at the pointer, where the click meant for an entry went to the owner.
TEST_F(GtkWindowTest, APopupMadeVisibleBeforeItIsPlacedGoesOnTheScreenAtItsPlaceAndSize) {
  WNDCLASS wc;
  wc.lpfnWndProc = ColourProc;
  wc.lpszClassName = L"PlacedColourTest";
  RegisterClass(&wc);
  const HWND owner = CreateWindowEx(0, L"PlacedColourTest", L"placed-owner", WS_POPUP, 100, 300,
                                    400, 300, 0, nullptr);
  SetWindowLongPtr(owner, GWLP_USERDATA, 0xFF0000);
  ShowWindow(owner, SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(250, 450) == 0xFF0000u; }));

  const HWND popup = CreateWindowEx(WS_EX_TOOLWINDOW, L"PlacedColourTest", L"placed-popup",
                                    WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, owner, nullptr);
  SetWindowLongPtr(popup, GWLP_USERDATA, 0x00FF00);
  gdk_display_sync(gdk_display_get_default());
  const Window early = xtest::FindWindowByTitle(dpy_, "placed-popup");
  EXPECT_FALSE(early != 0 && xtest::Viewable(dpy_, early));

  // Placed, it is on the screen where it was put, at its size, before the loop turns again.
  SetWindowPos(popup, HWND_TOP, 200, 400, 130, 110, SWP_NOACTIVATE);
  gdk_display_sync(gdk_display_get_default());
  const Window shown = xtest::FindWindowByTitle(dpy_, "placed-popup");
  ASSERT_NE(shown, 0u);
  EXPECT_TRUE(xtest::Viewable(dpy_, shown));
  const xtest::XRect at = xtest::Geometry(dpy_, shown);
  EXPECT_EQ(std::vector<int>({at.x, at.y, at.w, at.h}), std::vector<int>({200, 400, 130, 110}));
  EXPECT_EQ(xtest::TopLevelAt(dpy_, 320, 500), shown);
  EXPECT_TRUE(PumpUntil([&] { return PixelAt(250, 450) == 0x00FF00u; }));
  EXPECT_EQ(GetActiveWindow(), popup);
  DestroyWindow(popup);
  DestroyWindow(owner);
  PumpFor(50);
}

// Without a compositor the X server leaves a window's pixels on the screen when it goes,
// until the windows under it are drawn again; a long paint of the program held that for half
// a second, and a closed menu still showed over the list. The windows under it show their
// own pictures again before the loop turns, whether it was hidden or destroyed.
TEST_F(GtkWindowTest, AWindowThatGoesTakesItsPictureWithIt) {
  WNDCLASS wc;
  wc.lpfnWndProc = ColourProc;
  wc.lpszClassName = L"GoneColourTest";
  RegisterClass(&wc);
  const auto make = [](HWND owner, std::uint32_t rgb, int x, int y, int w, int h) {
    const HWND hwnd =
        CreateWindowEx(0, L"GoneColourTest", L"gone", WS_POPUP, x, y, w, h, owner, nullptr);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(rgb));
    ShowWindow(hwnd, SW_SHOW);
    return hwnd;
  };
  const HWND owner = make(0, 0xFF0000, 100, 300, 400, 300);
  // Another box of the owner covers part of the popup's place, under the popup.
  const HWND other = make(owner, 0x0000FF, 280, 300, 300, 300);
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(250, 450) == 0xFF0000u; }));
  const struct {
    const char* what;
    std::function<void(HWND)> leave;
  } cases[] = {
      {"hidden", [](HWND popup) { ShowWindow(popup, SW_HIDE); }},
      {"destroyed", [](HWND popup) { DestroyWindow(popup); }},
  };
  for (const auto& c : cases) {
    const HWND popup = make(owner, 0x00FF00, 200, 400, 130, 110);
    ASSERT_TRUE(PumpUntil([&] {
      return PixelAt(250, 450) == 0x00FF00u && PixelAt(300, 450) == 0x00FF00u;
    })) << c.what;
    c.leave(popup);
    gdk_display_sync(gdk_display_get_default());  // no turn of the loop
    EXPECT_EQ(PixelAt(250, 450), 0xFF0000u) << c.what;
    EXPECT_EQ(PixelAt(300, 450), 0x0000FFu) << c.what;
    if (IsWindow(popup)) DestroyWindow(popup);
    PumpFor(50);
  }
  DestroyWindow(other);
  DestroyWindow(owner);
  PumpFor(50);
}

// Two unrelated windows overlap, and something outside the program (another program, a late
// map) put the lower one of the model on top on the screen. A click where they overlap goes to
// the window the user sees there, and the model takes the screen's order.
TEST_F(GtkWindowTest, AClickReachesTheWindowShownOnTopWhateverTheModelsOrder) {
  WNDCLASS wc;
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    g_seen.push_back({msg, wp, lp, hwnd});
    return ColourProc(hwnd, msg, wp, lp);
  };
  wc.lpszClassName = L"ShownColourTest";
  RegisterClass(&wc);
  const auto make = [](const wchar_t* title, std::uint32_t rgb, int x, int y) {
    const HWND hwnd =
        CreateWindowEx(0, L"ShownColourTest", title, WS_POPUP, x, y, 300, 200, 0, nullptr);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(rgb));
    ShowWindow(hwnd, SW_SHOW);
    return hwnd;
  };
  const HWND lower = make(L"shown-lower", 0xFF0000, 100, 300);
  const HWND upper = make(L"shown-upper", 0x00FF00, 200, 350);
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(250, 400) == 0x00FF00u; }));
  ASSERT_EQ(WindowFromPoint(POINT{250, 400}), upper);
  XRaiseWindow(dpy_, xtest::FindWindowByTitle(dpy_, "shown-lower"));
  XSync(dpy_, False);
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(250, 400) == 0xFF0000u; }));
  g_seen.clear();
  xtest::Click(dpy_, 250, 400);
  EXPECT_TRUE(PumpUntil([&] { return Saw(WM_LBUTTONUP); }));
  EXPECT_TRUE(Saw(WM_LBUTTONDOWN, [&](const Seen& s) { return s.hwnd == lower; }));
  EXPECT_FALSE(Saw(WM_LBUTTONDOWN, [&](const Seen& s) { return s.hwnd == upper; }));
  EXPECT_EQ(WindowFromPoint(POINT{250, 400}), lower);
  DestroyWindow(upper);
  DestroyWindow(lower);
  PumpFor(50);
}

TEST_F(GtkWindowTest, OpenFileDialogRunsOurLoopAndReturnsTheChosenFiles) {
  const auto dir = testenv::MakeDir("choose");
  testenv::WriteFile(dir / "a.pdf", "%PDF");
  testenv::WriteFile(dir / "b.PDF", "%PDF");
  testenv::WriteFile(dir / "c.txt", "x");
  std::string dir_text = dir.string();
  WNDCLASS wc;
  wc.lpfnWndProc = AnswerChooser;
  wc.lpszClassName = L"ChooserOwner";
  RegisterClass(&wc);
  HWND owner = CreateWindowEx(0, L"ChooserOwner", L"owner", WS_POPUP | WS_VISIBLE, 50, 50, 100, 100,
                              0, nullptr);
  SetWindowLongPtr(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&dir_text));
  SetTimer(owner, 1, 100);
  const auto files = ShowOpenFileDialog(owner, L"选择文件", {{L"PDF 文件", L"*.pdf"}}, true);
  KillTimer(owner, 1);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], Utf8ToWide((dir / "a.pdf").string()));
  EXPECT_EQ(files[1], Utf8ToWide((dir / "b.PDF").string()));
  DestroyWindow(owner);
}

// Keys typed in one burst with the one that opens the chooser's location field all land in
// it, and GTK has nothing to complain about on stderr.
TEST_F(GtkWindowTest, KeysTypedAsTheChoosersLocationFieldOpensReachIt) {
  int complaints = 0;
  const guint handler = g_log_set_handler(
      "Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), CountMessage,
      &complaints);
  Typist typist;
  typist.dpy = dpy_;
  WNDCLASS wc;
  wc.lpfnWndProc = TypeIntoChooser;
  wc.lpszClassName = L"ChooserTypist";
  RegisterClass(&wc);
  const HWND owner = CreateWindowEx(0, L"ChooserTypist", L"owner", WS_POPUP | WS_VISIBLE, 50, 50,
                                    100, 100, 0, nullptr);
  SetWindowLongPtr(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&typist));
  SetTimer(owner, 1, 50);
  ShowOpenFileDialog(owner, L"选择文件", {{L"PDF 文件", L"*.pdf"}}, false);
  KillTimer(owner, 1);
  g_log_remove_handler("Gtk", handler);
  EXPECT_EQ(typist.typed, "/qz");
  EXPECT_EQ(complaints, 0);
  DestroyWindow(owner);
}

}  // namespace
}  // namespace os
