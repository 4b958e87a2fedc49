// The main window away from the screen's centre, moved by its caption, maximised, restored,
// minimised and brought back, as a user does with the caption and its buttons: after each
// step the window is where it should be, laid out for its real size, and the rectangle saved
// on close is the one it was restored to. Runs with and without a window manager.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "core/ini_file.h"
#include "e2e/journey_fixture.h"
#include "e2e/wait_for.h"
#include "platform/text_codec.h"
#include "platform/window.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xatom.h>  // NOLINT(llvm-include-order)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/x_windows.h"    // NOLINT(llvm-include-order)
#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace {

namespace fs = std::filesystem;
using e2e::JourneyTest;
using xtest::XRect;

constexpr std::uint32_t kCaptionBlue = 0x2B6DF8;
// A point of the caption with nothing on it, between the tabs and the member centre.
constexpr int kGripX = 560;
constexpr int kGripY = 36;

class MainWindowPlacement : public JourneyTest {
 protected:
  static void WriteRect(int left, int top, int right, int bottom) {
    fs::create_directories(IniPath().parent_path());
    IniFile pos(os::Utf8ToWide(IniPath().string()), L"pos");
    pos.WriteInt(L"left", left);
    pos.WriteInt(L"top", top);
    pos.WriteInt(L"right", right);
    pos.WriteInt(L"bottom", bottom);
  }
  static int ReadPos(const wchar_t* key) {
    return IniFile(os::Utf8ToWide(IniPath().string()), L"pos").ReadInt(key, -1);
  }

  static std::string Text(const XRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
           std::to_string(r.h);
  }

  // The window is at `want` on the screen and laid out for that size: the caption reaches its
  // right edge, where the close button sits.
  bool ShowsAt(const XRect& want) const {
    const XRect r = MainRect();
    if (Text(r) != Text(want)) return false;
    const xtest::Screenshot shot(dpy(), r.x, r.y, r.w, r.h);
    return xtest::Near(shot.At(r.x + 4, r.y + 4), kCaptionBlue, 24) &&
           xtest::Near(shot.At(r.x + r.w - 4, r.y + 4), kCaptionBlue, 24);
  }

  bool Viewable() const { return xtest::Viewable(dpy(), main_xwindow()); }

  // Asks the window manager to bring the window back, as a taskbar or Alt+Tab does.
  void ActivateFromOutside() {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = main_xwindow();
    e.xclient.message_type = XInternAtom(dpy(), "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy(), DefaultRootWindow(dpy()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(dpy());
  }

  // Presses on the caption, moves the pointer by (dx, dy) in steps a hand would make, and
  // lets go.
  void DragCaption(int dx, int dy) {
    const XRect r = MainRect();
    const int x = r.x + kGripX;
    const int y = r.y + kGripY;
    xtest::Motion(dpy(), x, y);
    e2e::PumpUntil([] { return false; }, std::chrono::milliseconds(150));
    xtest::Button(dpy(), true);
    for (int step = 1; step <= 10; ++step) {
      e2e::PumpUntil([] { return false; }, std::chrono::milliseconds(40));
      xtest::Motion(dpy(), x + dx * step / 10, y + dy * step / 10);
    }
    e2e::PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    xtest::Button(dpy(), false);
    xtest::WaitClickPassedOn(dpy());
  }
};

TEST_F(MainWindowPlacement, MovedMaximisedRestoredAndMinimisedByItsCaption) {
  WriteRect(117, 202, 117 + kMainW, 202 + kMainH);
  ASSERT_NE(Start(), nullptr);
  const XRect start{117, 202, kMainW, kMainH};
  ASSERT_TRUE(WaitFor([&] { return ShowsAt(start); }, "the window where it was left"))
      << Text(MainRect());

  Step("moved");
  // Kept whole on the screen: the right edge's pixels are looked at.
  DragCaption(80, 60);
  // The window follows the pointer from where the move began: at the press, or (under a
  // window manager) where the first motion took the pointer.
  XRect moved = start;
  EXPECT_TRUE(WaitFor(
      [&] {
        moved = MainRect();
        return moved.x >= start.x + 70 && moved.x <= start.x + 80 && moved.y >= start.y + 50 &&
               moved.y <= start.y + 60 && ShowsAt(moved);
      },
      "the window moved by its caption"))
      << Text(MainRect());
  // A loaded program may still be following the drag's last motions: where it comes to rest
  // is where the move left it.
  EXPECT_TRUE(WaitFor(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const XRect now = MainRect();
        const bool still = Text(now) == Text(moved);
        moved = now;
        return still && ShowsAt(moved);
      },
      "the window at rest after the move"))
      << Text(MainRect());
  Snapshot("moved");

  Step("maximised");
  ClickView("main.xml", L"max");
  const XRect full{0, 0, kScreenW, kScreenH};
  EXPECT_TRUE(WaitFor([&] { return ShowsAt(full) && os::IsZoomed(main_hwnd()); },
                      "the window maximised and laid out for the screen"))
      << Text(MainRect());
  Snapshot("maximised");

  Step("restored");
  ClickView("main.xml", L"restore");
  EXPECT_TRUE(WaitFor([&] { return ShowsAt(moved) && !os::IsZoomed(main_hwnd()); },
                      "the window restored and laid out for its size"))
      << Text(MainRect());
  Snapshot("restored");

  Step("minimised");
  const bool window_manager = xtest::HasWindowManager(dpy());
  for (const bool from_outside : {false, true}) {
    if (from_outside && !window_manager) continue;  // nobody outside could bring it back
    ClickView("main.xml", L"min");
    ASSERT_TRUE(WaitFor([&] { return os::IsIconic(main_hwnd()) && !Viewable(); }, "minimised"));
    if (window_manager) {
      // Iconified, not withdrawn: the window manager still lists it and can bring it back.
      EXPECT_TRUE(WaitFor([&] { return xtest::WmState(dpy(), main_xwindow()) == IconicState; },
                          "the window iconified"));
    }
    if (from_outside) {
      ActivateFromOutside();
    } else {
      os::ShowWindow(main_hwnd(), os::SW_RESTORE);
    }
    EXPECT_TRUE(WaitFor([&] { return Viewable() && !os::IsIconic(main_hwnd()) && ShowsAt(moved); },
                        "the window back where it was"))
        << Text(MainRect());
  }
  Snapshot("minimised-restored");

  Close();
  EXPECT_EQ(ReadPos(L"left"), moved.x);
  EXPECT_EQ(ReadPos(L"top"), moved.y);
  EXPECT_EQ(ReadPos(L"right"), moved.x + moved.w);
  EXPECT_EQ(ReadPos(L"bottom"), moved.y + moved.h);
  ExpectNoProgramLeft();
}

}  // namespace
