// What a label of one of the skin's layouts looks like with a given text: the layout loaded
// headless with the project's loader, the label given the text, the window painted by the
// same drawing code the program uses. A journey compares it with the screen to read a text
// that the program shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/view.h"

namespace e2e {

class RenderedText {
 public:
  // The label `view` of `layout` (a file of bin/skin/xml, or a path under bin/ when it has a
  // folder) in a window of `w` x `h`, showing
  // `text`. Empty (Valid() false) when the layout has no such label.
  // With `centred`, the label centres its text, as a program may set it to.
  RenderedText(const std::string& layout, const wchar_t* view, const std::wstring& text, int w,
               int h, bool centred = false);

  bool Valid() const { return !pixels_.empty(); }
  // The label's place in the window.
  const gui::Rect& rect() const { return rect_; }
  // The label's pixel at (x, y) of the window, as 0xRRGGBB.
  std::uint32_t At(int x, int y) const;

 private:
  gui::Rect rect_;
  int stride_ = 0;
  std::vector<std::uint32_t> pixels_;  // the label's rectangle only
};

}  // namespace e2e
