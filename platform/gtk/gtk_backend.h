// The GTK 3 display backend of the window model (X11 only: popups are placed at screen
// positions). Top-level windows become undecorated GTK windows that show the model's surfaces;
// child windows are areas of their top-level. Input, the input method, window-manager moves and
// sizes, file drops, the clipboard and the file choosers go through GTK.
#pragma once

namespace os::gtk {

// Forces GDK_BACKEND=x11, opens the display and installs the backend; the calling thread
// becomes the UI thread and its message loop serves GLib's main context. False without a
// display (the model then stays headless). `program_class` is the class part of every
// window's WM_CLASS (the name part is its lower case).
bool Initialize(const char* program_class = "Kelmoria");

}  // namespace os::gtk
