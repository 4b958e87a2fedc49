/*
 * Asks the CLIPBOARD owner to convert the selection to UTF-8 and put it in a property of a
 * throwaway window, then pumps events until the reply arrives or five seconds pass.
 */
#include "e2e/clipboard.h"

#include <chrono>

#include "e2e/wait_for.h"

namespace e2e {

std::string ReadClipboard(Display* dpy) {
  const Window requestor = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  const Atom property = XInternAtom(dpy, "KELM_CLIP", False);
  XConvertSelection(dpy, clipboard, utf8, property, requestor, CurrentTime);
  XFlush(dpy);
  std::string text;
  bool answered = false;
  PumpUntil(
      [&] {
        XEvent event;
        while (XCheckTypedWindowEvent(dpy, requestor, SelectionNotify, &event)) {
          answered = true;
          // A zero property is a refusal: nobody owns the selection or its owner cannot give
          // UTF-8. The text stays empty.
          if (event.xselection.property == 0) return true;
          Atom type = 0;
          int format = 0;
          unsigned long items = 0;
          unsigned long after = 0;
          unsigned char* data = nullptr;
          // The length counts 32-bit units, so 1 << 16 reads at most 262144 bytes.
          if (XGetWindowProperty(dpy, requestor, property, 0, 1 << 16, True, AnyPropertyType, &type,
                                 &format, &items, &after, &data) == Success &&
              data != nullptr) {
            text.assign(reinterpret_cast<char*>(data), items);
            XFree(data);
          }
        }
        return answered;
      },
      std::chrono::milliseconds(5000));
  XDestroyWindow(dpy, requestor);
  return text;
}

}  // namespace e2e
