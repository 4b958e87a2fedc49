// The CLIPBOARD selection as another X client sees it.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace e2e {

// The selection as UTF-8, asked for by a window of our own connection; empty when nobody
// owns it or no answer came within a few seconds.
std::string ReadClipboard(Display* dpy);

}  // namespace e2e
