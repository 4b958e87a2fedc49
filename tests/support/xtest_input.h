// Synthetic X input for the tests that drive real windows under Xvfb (XTest).
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <string>

#include "support/x_property.h"

namespace xtest {

// X's pointer buttons: 4 and 5 turn the wheel up and down.
constexpr unsigned int kLeft = 1;
constexpr unsigned int kMiddle = 2;
constexpr unsigned int kRight = 3;
constexpr unsigned int kWheelUp = 4;
constexpr unsigned int kWheelDown = 5;

inline void Motion(Display* dpy, int x, int y) {
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XFlush(dpy);
}

inline void Button(Display* dpy, bool down, unsigned int button = kLeft) {
  XTestFakeButtonEvent(dpy, button, down ? True : False, CurrentTime);
  XFlush(dpy);
}

// A window manager runs on the display (it named its check window on the root).
inline bool WindowManagerRuns(Display* dpy) {
  return ReadProperty(dpy, DefaultRootWindow(dpy), "_NET_SUPPORTING_WM_CHECK", AnyPropertyType, 1)
             .size() == 1;
}

// A window manager holds each press on a window with a grab of its own (to focus and raise
// the window) and passes it on after; keys sent meanwhile would reach the program before the
// click, as no user's could. Waits (two seconds at most) until nobody holds the pointer: the
// click has gone on to the window, ahead of anything sent after it.
inline void WaitClickPassedOn(Display* dpy) {
  if (!WindowManagerRuns(dpy)) return;
  for (int i = 0; i < 200; ++i) {
    if (XGrabPointer(dpy, DefaultRootWindow(dpy), False, 0, GrabModeAsync, GrabModeAsync, None,
                     None, CurrentTime) == GrabSuccess) {
      XUngrabPointer(dpy, CurrentTime);
      XFlush(dpy);
      return;
    }
    usleep(10000);
  }
}

// Presses and releases `button` where the pointer is.
inline void Press(Display* dpy, unsigned int button = kLeft) {
  Button(dpy, true, button);
  Button(dpy, false, button);
  WaitClickPassedOn(dpy);
}

// Moves the pointer to (x, y) and clicks there.
inline void Click(Display* dpy, int x, int y, unsigned int button = kLeft) {
  Motion(dpy, x, y);
  Press(dpy, button);
}

inline void RightClick(Display* dpy, int x, int y) { Click(dpy, x, y, kRight); }

// Two clicks at (x, y) sent together, well inside any double-click time.
inline void DoubleClick(Display* dpy, int x, int y, unsigned int button = kLeft) {
  Motion(dpy, x, y);
  Press(dpy, button);
  Press(dpy, button);
}

// Presses and releases the key that types `sym`.
inline void Key(Display* dpy, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(dpy, sym);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  XFlush(dpy);
}

// Types ASCII text as a user does, with Shift where the key needs it.
inline void TypeAscii(Display* dpy, const std::string& text) {
  const KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
  for (const char c : text) {
    const auto sym = static_cast<KeySym>(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    const bool shifted = XkbKeycodeToKeysym(dpy, code, 0, 0) != sym;
    if (shifted) XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
    XFlush(dpy);
  }
}

}  // namespace xtest
