// The GTK backend under a window manager (run under Xvfb and openbox): the window manager
// puts every window in a frame, moves it by its caption, maximises it and iconifies it; the
// window model follows what the X server really shows.
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "message_pump.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "platform/window_backend.h"

// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xatom.h>
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)
#include <X11/Xutil.h>

#include "support/x_property.h"   // NOLINT(llvm-include-order)
#include "support/x_windows.h"    // NOLINT(llvm-include-order)
#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace os {
namespace {

constexpr int kCaptionHeight = 30;
constexpr std::uint32_t kCaptionRgb = 0x2060C0;
constexpr std::uint32_t kBodyRgb = 0xF0A000;
constexpr std::uint32_t kEdgeRgb = 0x00A050;  // a 4-pixel band along the right and bottom

struct Record {
  UINT msg;
  LPARAM lp;
};
std::vector<Record> g_records;
// The caption answers the hit test as a caption; otherwise it is client area that starts the
// move itself once the pointer moves with the button down, as the program's windows do.
bool g_caption_hit = true;

// A window with a caption strip at the top and a band along its right and bottom edges, laid
// out for the size its last WM_SIZE gave: drawn at another size, the band is off its edge.
LRESULT FramedProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_EXITSIZEMOVE:
      g_records.push_back({msg, lp});
      break;
    case WM_NCHITTEST: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ScreenToClient(hwnd, &pt);
      return pt.y < kCaptionHeight && g_caption_hit ? HTCAPTION : HTCLIENT;
    }
    case WM_MOUSEMOVE:
      if ((wp & MK_LBUTTON) != 0 && GET_Y_LPARAM(lp) < kCaptionHeight) {
        SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      cairo_t* cr = BeginPaint(hwnd, &ps);
      int width = 0;
      int height = 0;
      for (const Record& r : g_records) {
        if (r.msg == WM_SIZE) {
          width = LOWORD(static_cast<std::uintptr_t>(r.lp));
          height = HIWORD(static_cast<std::uintptr_t>(r.lp));
        }
      }
      const auto fill = [&](std::uint32_t rgb, int x, int y, int w, int h) {
        cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                             (rgb & 0xFF) / 255.0);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
      };
      fill(kBodyRgb, 0, 0, width, height);
      fill(kCaptionRgb, 0, 0, width, kCaptionHeight);
      fill(kEdgeRgb, width - 4, 0, 4, height);
      fill(kEdgeRgb, 0, height - 4, width, 4);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

// A card: white all over.
constexpr std::uint32_t kCardRgb = 0xFFFFFF;
LRESULT CardProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_PAINT) return DefWindowProc(hwnd, msg, wp, lp);
  PAINTSTRUCT ps;
  cairo_t* cr = BeginPaint(hwnd, &ps);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  EndPaint(hwnd, &ps);
  return 0;
}

using testpump::PumpFor;
using testpump::PumpUntil;

std::string Text(const xtest::XRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
         std::to_string(r.h);
}

xtest::XRect Of(const RECT& rc) {
  return {static_cast<int>(rc.left), static_cast<int>(rc.top), static_cast<int>(rc.right - rc.left),
          static_cast<int>(rc.bottom - rc.top)};
}

class GtkWindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("KELM_RUN_GTK_WM") || !std::getenv("DISPLAY")) {
      GTEST_SKIP() << "runs under Xvfb and openbox as platform_window_gtk_openbox";
    }
    ASSERT_TRUE(gtk::Initialize());
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
    ASSERT_TRUE(xtest::HasWindowManager(dpy_));
    WNDCLASS wc;
    wc.lpfnWndProc = FramedProc;
    wc.lpszClassName = L"FramedTest";
    RegisterClass(&wc);
    g_records.clear();
    g_caption_hit = true;
  }
  void TearDown() override {
    if (hwnd_ != 0) DestroyWindow(hwnd_);
    PumpFor(50);
    if (dpy_) XCloseDisplay(dpy_);
  }

  // An off-centre window of the main window's usual size, shown and drawn.
  void Open(const wchar_t* title) {
    hwnd_ = CreateWindowEx(0, L"FramedTest", title, WS_POPUP, 117, 202, 1045, 620, 0, nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] {
      xwin_ = xtest::FindWindowByTitle(dpy_, WideToUtf8(title));
      return xwin_ != 0 && Settled(Of(RECT{117, 202, 117 + 1045, 202 + 620}));
    })) << Text(Real());
  }

  xtest::XRect Real() const { return xwin_ ? xtest::Geometry(dpy_, xwin_) : xtest::XRect{}; }
  xtest::XRect Model() const {
    RECT rc;
    GetWindowRect(hwnd_, &rc);
    return Of(rc);
  }

  // The X window, the model and the layout agree on `want`, and the drawing fits it: the
  // band sits at the window's right and bottom edges.
  bool Settled(const xtest::XRect& want) {
    const xtest::XRect real = Real();
    const xtest::XRect model = Model();
    if (Text(real) != Text(want) || Text(model) != Text(want)) return false;
    RECT client;
    GetClientRect(hwnd_, &client);
    if (client.right != want.w || client.bottom != want.h) return false;
    const xtest::Screenshot shot(dpy_, want.x, want.y, want.w, want.h);
    return xtest::Near(shot.At(want.x + want.w - 2, want.y + want.h / 2), kEdgeRgb) &&
           xtest::Near(shot.At(want.x + want.w / 2, want.y + want.h - 2), kEdgeRgb) &&
           xtest::Near(shot.At(want.x + 10, want.y + 10), kCaptionRgb) &&
           xtest::Near(shot.At(want.x + want.w / 2, want.y + want.h / 2), kBodyRgb);
  }

  long WmState() const { return xtest::WmState(dpy_, xwin_); }

  bool InClientList() const {
    const std::vector<unsigned long> clients =
        xtest::ReadProperty(dpy_, DefaultRootWindow(dpy_), "_NET_CLIENT_LIST", XA_WINDOW);
    return std::find(clients.begin(), clients.end(), xwin_) != clients.end();
  }

  // Asks the window manager to activate the window, as a taskbar or Alt+Tab does.
  void ActivateFromOutside() {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xwin_;
    e.xclient.message_type = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // from a pager
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, DefaultRootWindow(dpy_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(dpy_);
  }

  Display* dpy_ = nullptr;
  HWND hwnd_ = 0;
  Window xwin_ = 0;
};

// Maximised and restored again and again: after each step the window on the screen, the
// model's rectangle and the layout have the same size, and the restored rectangle is the one
// the window had before.
TEST_F(GtkWindowManagerTest, MaximiseAndRestoreLayOutAtTheRealSize) {
  Open(L"wm-maximise");
  RECT monitor;
  RECT work;
  ASSERT_TRUE(GetMonitorRects(hwnd_, &monitor, &work));
  const xtest::XRect full = Of(work);
  const xtest::XRect normal{117, 202, 1045, 620};
  const struct {
    WPARAM command;
    xtest::XRect want;
  } steps[] = {
      {SC_MAXIMIZE, full}, {SC_RESTORE, normal}, {SC_MAXIMIZE, full}, {SC_RESTORE, normal}};
  for (const auto& step : steps) {
    SendMessage(hwnd_, WM_SYSCOMMAND, step.command, 0);
    EXPECT_TRUE(PumpUntil([&] { return Settled(step.want); }))
        << (step.command == SC_MAXIMIZE ? "maximised" : "restored") << ": want " << Text(step.want)
        << ", X " << Text(Real()) << ", model " << Text(Model());
    PumpFor(300);  // late answers of the window manager change nothing
    EXPECT_TRUE(Settled(step.want)) << "X " << Text(Real()) << ", model " << Text(Model());
  }
}

// A drag on the caption moves the window by the window manager; the press and the release
// are no click in the window.
TEST_F(GtkWindowManagerTest, ACaptionDragMovesTheWindowAndIsNoClick) {
  Open(L"wm-move");
  struct Drag {
    int dx, dy;
  };
  xtest::XRect at{117, 202, 1045, 620};
  const struct {
    bool caption_hit;
    Drag d;
  } cases[] = {{true, {150, 80}}, {true, {-60, 40}}, {false, {100, -50}}, {false, {-40, 70}}};
  for (const auto& [caption_hit, d] : cases) {
    SCOPED_TRACE(caption_hit ? "a caption by its hit test" : "a drag the window starts");
    g_caption_hit = caption_hit;
    g_records.clear();
    const int x = at.x + 300;
    const int y = at.y + 10;
    xtest::Motion(dpy_, x, y);
    PumpFor(100);
    xtest::Button(dpy_, true);
    PumpFor(200);
    for (int step = 1; step <= 10; ++step) {
      xtest::Motion(dpy_, x + d.dx * step / 10, y + d.dy * step / 10);
      PumpFor(30);
    }
    PumpFor(200);
    xtest::Button(dpy_, false);
    // A window that starts the move itself does so where the first motion took the pointer.
    at.x += caption_hit ? d.dx : d.dx - d.dx / 10;
    at.y += caption_hit ? d.dy : d.dy - d.dy / 10;
    EXPECT_TRUE(PumpUntil([&] { return Settled(at); }))
        << "want " << Text(at) << ", X " << Text(Real()) << ", model " << Text(Model());
    PumpFor(200);
    for (const Record& r : g_records) {
      EXPECT_NE(r.msg, static_cast<UINT>(WM_LBUTTONUP)) << "the drag ended as a click";
      if (caption_hit) {
        EXPECT_NE(r.msg, static_cast<UINT>(WM_LBUTTONDOWN)) << "the drag began as a click";
      }
    }
  }
}

// Minimised, the window stays known to the window manager (iconic, in its client list) and
// comes back where it was: restored by the program, and by the window manager as a taskbar
// asks it to.
TEST_F(GtkWindowManagerTest, MinimiseIconifiesAndRestoreBringsItBackInPlace) {
  Open(L"wm-minimise");
  const xtest::XRect normal{117, 202, 1045, 620};
  const struct {
    const char* how;
    std::function<void()> restore;
  } cases[] = {
      {"by the program", [&] { SendMessage(hwnd_, WM_SYSCOMMAND, SC_RESTORE, 0); }},
      {"by the window manager", [&] { ActivateFromOutside(); }},
  };
  for (const auto& c : cases) {
    SendMessage(hwnd_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(hwnd_));
    EXPECT_TRUE(PumpUntil([&] { return WmState() == IconicState; }))
        << c.how << ": WM_STATE " << WmState();
    EXPECT_TRUE(InClientList()) << c.how;
    c.restore();
    EXPECT_TRUE(PumpUntil([&] { return WmState() == NormalState && !IsIconic(hwnd_); }))
        << c.how << ": WM_STATE " << WmState();
    EXPECT_TRUE(PumpUntil([&] { return Settled(normal); }))
        << c.how << ": X " << Text(Real()) << ", model " << Text(Model());
  }
  // Restored before the window manager has answered the minimise: its late answer does not
  // take the window away again.
  for (int round = 0; round < 3; ++round) {
    SendMessage(hwnd_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    SendMessage(hwnd_, WM_SYSCOMMAND, SC_RESTORE, 0);
    PumpFor(400);
    EXPECT_TRUE(PumpUntil([&] { return WmState() == NormalState && Settled(normal); }))
        << "round " << round << ": WM_STATE " << WmState() << ", iconic " << IsIconic(hwnd_);
    EXPECT_FALSE(IsIconic(hwnd_));
  }
}

// A small popup over the window (a card under the pointer) opened again and again: the window
// manager frames each one at the screen's corner before it places and maps it, and the model
// keeps the place the program asked for, so the pointer over the card is over it for the
// program too.
TEST_F(GtkWindowManagerTest, APopupKeepsItsPlaceWhileTheWindowManagerFramesIt) {
  Open(L"wm-popup-owner");
  const xtest::XRect asked{130, 274, 152, 122};
  for (int round = 0; round < 20; ++round) {
    const std::string title = "wm-popup-" + std::to_string(round);
    const HWND popup = CreateWindowEx(WS_EX_TOOLWINDOW, L"FramedTest", Utf8ToWide(title).c_str(),
                                      WS_POPUP, asked.x, asked.y, asked.w, asked.h, hwnd_, nullptr);
    ASSERT_NE(popup, 0);
    ShowWindow(popup, SW_SHOWNOACTIVATE);
    Window xpopup = 0;
    const auto model = [&] {
      RECT rc;
      GetWindowRect(popup, &rc);
      return Of(rc);
    };
    EXPECT_TRUE(PumpUntil([&] {
      xpopup = xpopup != 0 ? xpopup : xtest::FindWindowByTitle(dpy_, title);
      XWindowAttributes attributes{};
      return xpopup != 0 && XGetWindowAttributes(dpy_, xpopup, &attributes) != 0 &&
             attributes.map_state == IsViewable &&
             Text(xtest::Geometry(dpy_, xpopup)) == Text(asked);
    })) << "round "
        << round;
    PumpFor(100);  // the window manager's last word, if any
    EXPECT_EQ(Text(model()), Text(asked)) << "round " << round;
    DestroyWindow(popup);
    PumpFor(20);
  }
}

// A card that comes up under a pointer already at rest there (the user went on from the
// head before the card showed): the window manager frames it elsewhere first, and the pointer
// entering it is still where the server has it, not shifted by where the card was framed (a
// card that took the pointer for outside it closed itself at once).
TEST_F(GtkWindowManagerTest, APopupMappedUnderThePointerSeesThePointerWhereItIs) {
  Open(L"wm-under-pointer-owner");
  WNDCLASS wc;
  wc.lpfnWndProc = CardProc;
  wc.lpszClassName = L"WmUnderPointerCard";
  RegisterClass(&wc);
  const xtest::XRect card{130, 274, 152, 122};
  const POINT pointer{256, 374};
  for (int round = 0; round < 10; ++round) {
    xtest::Motion(dpy_, pointer.x, pointer.y);
    const auto cursor = [] {
      POINT at{};
      GetCursorPos(&at);
      return std::vector<long>({at.x, at.y});
    };
    ASSERT_TRUE(PumpUntil([&] {
      return cursor() == std::vector<long>({pointer.x, pointer.y});
    })) << "round "
        << round;
    const std::string title = "wm-under-pointer-" + std::to_string(round);
    const HWND popup =
        CreateWindowEx(WS_EX_TOOLWINDOW, L"WmUnderPointerCard", Utf8ToWide(title).c_str(), WS_POPUP,
                       card.x, card.y, card.w, card.h, hwnd_, nullptr);
    ShowWindow(popup, SW_SHOWNOACTIVATE);
    Window xpopup = 0;
    EXPECT_TRUE(PumpUntil([&] {
      xpopup = xpopup != 0 ? xpopup : xtest::FindWindowByTitle(dpy_, title);
      return xpopup != 0 && xtest::Viewable(dpy_, xpopup);
    })) << "round "
        << round;
    PumpFor(200);  // the crossing into the card
    EXPECT_EQ(cursor(), std::vector<long>({pointer.x, pointer.y})) << "round " << round;
    DestroyWindow(popup);
    PumpFor(50);
  }
}

}  // namespace
}  // namespace os
