// Where a view of one of the skin's layouts lies when its window is laid out at a given size,
// for the Xvfb tests that click the views of real windows.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/view.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "support/x_windows.h"
#include "support/xtest_input.h"

namespace xtest {

// The rectangle of `name` in a window of the layout `file` laid out at `w` x `h`; empty (and
// a test failure) when the layout has no such view.
inline gui::Rect LayoutViewRect(const std::wstring& file, const wchar_t* name, int w, int h) {
  auto window = std::make_shared<gui::CWindow>();
  window->Create(0, 0, 0, w, h, L"layout", os::WS_POPUP);
  gui::CXMLLoad loader;
  EXPECT_TRUE(loader.LoadWindow(window.get(), file)) << os::WideToUtf8(file);
  os::SetWindowPos(window->GetHWND(), 0, 0, 0, w, h, os::SWP_NOZORDER);
  gui::CView* view = window->GetRootView()->FindViewByName(name);
  EXPECT_NE(view, nullptr) << os::WideToUtf8(name);
  return view ? view->GetRectInWindow() : gui::Rect{};
}

// The centre of `view` (window coordinates) of the window placed at `window` on the screen.
inline int CentreX(const XRect& window, const gui::Rect& view) {
  return window.x + view.x + view.width / 2;
}
inline int CentreY(const XRect& window, const gui::Rect& view) {
  return window.y + view.y + view.height / 2;
}

// Clicks the centre of `view` of the window placed at `window`.
inline void ClickView(Display* dpy, const XRect& window, const gui::Rect& view,
                      unsigned int button = kLeft) {
  Click(dpy, CentreX(window, view), CentreY(window, view), button);
}

}  // namespace xtest
