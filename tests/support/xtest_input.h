// Synthetic X input for the tests that drive real windows under Xvfb (XTest).
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace xtest {

inline void Motion(Display* dpy, int x, int y) {
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XFlush(dpy);
}

inline void Button(Display* dpy, bool down) {
  XTestFakeButtonEvent(dpy, 1, down ? True : False, CurrentTime);
  XFlush(dpy);
}

// Presses and releases the key that types `sym`.
inline void Key(Display* dpy, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(dpy, sym);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  XFlush(dpy);
}

}  // namespace xtest
