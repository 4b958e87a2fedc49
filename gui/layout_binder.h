// Binds a layout's named views to typed pointers once, so a controller holds its views instead
// of looking them up by name at each use. The structs that use it are written at build time
// from the names tables (cmake/skin_layouts.py); a name that is missing or names a view of
// another class fails the bind, and each such failure is reported naming the layout and the view.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gui/view.h"

namespace gui {

class CLayoutBinder {
 public:
  // `layout` names the layout in the reports ("skin/xml/main.xml").
  CLayoutBinder(std::string_view layout, const CView* root);
  ~CLayoutBinder();
  CLayoutBinder(const CLayoutBinder&) = delete;
  CLayoutBinder& operator=(const CLayoutBinder&) = delete;

  // `slot` becomes the first view named `name` under the root when it is a T; null otherwise.
  template <typename T>
  void Bind(std::wstring_view name, T*& slot) {
    CView* view = Find(name);
    slot = dynamic_cast<T*>(view);
    if (view != nullptr && slot == nullptr) WrongClass(name, *view, T::kClassName);
  }

  bool Succeeded() const { return problems_.empty(); }
  // One line per failed name: "skin/xml/main.xml: no view named \"close\"".
  const std::vector<std::string>& Problems() const { return problems_; }

 private:
  CView* Find(std::wstring_view name);
  void WrongClass(std::wstring_view name, const CView& view, const wchar_t* wanted);

  std::string layout_;
  const CView* root_;
  std::vector<std::string> problems_;
};

// A bound view is null when a broken skin lacks it: these change it only when it is there.
inline void SetVisibleIfBound(CView* view, bool visible) {
  if (view != nullptr) view->SetVisible(visible);
}
inline void SetSelectedIfBound(CView* view, bool selected) {
  if (view != nullptr) view->SetSelected(selected);
}

}  // namespace gui
