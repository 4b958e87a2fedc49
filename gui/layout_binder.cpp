/*
 * Looks up views by name under a root and collects one line of text per failure, carrying on
 * afterwards so that a single pass can report several.
 */
#include "gui/layout_binder.h"

#include <cstdio>

#include "platform/text_codec.h"

namespace gui {

CLayoutBinder::CLayoutBinder(std::string_view layout, const CView* root)
    : layout_(layout), root_(root) {}

CLayoutBinder::~CLayoutBinder() {
#ifndef NDEBUG
  // The program prints nothing; a development build says at once which skin is broken.
  for (const std::string& problem : problems_) std::fprintf(stderr, "%s\n", problem.c_str());
#endif
}

// A missing view is recorded here and returned as null, so Bind reports a wrong class only for a
// view that exists.
CView* CLayoutBinder::Find(std::wstring_view name) {
  CView* view = root_ != nullptr ? root_->FindViewByName(name) : nullptr;
  if (view == nullptr)
    problems_.push_back(layout_ + ": no view named \"" + os::WideToUtf8(name) + "\"");
  return view;
}

void CLayoutBinder::WrongClass(std::wstring_view name, const CView& view, const wchar_t* wanted) {
  problems_.push_back(layout_ + ": \"" + os::WideToUtf8(name) + "\" is a " +
                      os::WideToUtf8(view.GetClassName()) + ", not a " + os::WideToUtf8(wanted));
}

}  // namespace gui
