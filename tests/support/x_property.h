// Reading a window's X property for the tests that look at real windows under Xvfb.
#pragma once

#include <sys/types.h>

#include <vector>

// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xatom.h>  // NOLINT(llvm-include-order)
#include <X11/Xlib.h>

namespace xtest {

// The items of the property `name` of `window`, read up to `max_items` long: each item (8, 16
// or 32 bits on the wire) in one unsigned long, as Xlib hands out the 32-bit ones. Empty when
// the window has no such property of `type` (AnyPropertyType: of any type). X errors (a
// window that has just gone) are the caller's to ignore.
inline std::vector<unsigned long> ReadProperty(Display* dpy, Window window, const char* name,
                                               Atom type = AnyPropertyType, long max_items = 1024) {
  Atom actual_type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(dpy, window, XInternAtom(dpy, name, False), 0, max_items, False, type,
                         &actual_type, &format, &items, &after, &data) != Success ||
      data == nullptr) {
    return values;
  }
  values.reserve(items);
  for (unsigned long i = 0; i < items; ++i) {
    if (format == 32) {
      values.push_back(reinterpret_cast<const unsigned long*>(data)[i]);
    } else if (format == 16) {
      values.push_back(reinterpret_cast<const unsigned short*>(data)[i]);
    } else {
      values.push_back(data[i]);
    }
  }
  XFree(data);
  return values;
}

// The process that marked the window as its own (_NET_WM_PID); 0 when none did.
inline pid_t WindowPid(Display* dpy, Window window) {
  const std::vector<unsigned long> pid = ReadProperty(dpy, window, "_NET_WM_PID", XA_CARDINAL, 1);
  return pid.size() == 1 ? static_cast<pid_t>(pid.front()) : 0;
}

}  // namespace xtest
