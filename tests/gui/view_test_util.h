// Small fixtures for the view tests: a root that counts invalidations, a handler that
// records delivered events, and a view factory.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/event_handler.h"
#include "gui/frame.h"
#include "gui/ui_event_queue.h"
#include "gui/view.h"

namespace guitest {

// Stands in for a window's root view: it is its own root and counts invalidations.
class TestRoot : public gui::CFrame {
 public:
  gui::CView* GetRootView() override { return this; }
  void Invalidate() override { ++invalidations; }
  int invalidations = 0;
};

struct Delivered {
  int kind;
  gui::CView* view;
  bool operator==(const Delivered&) const = default;
};

// A generic handler: when it goes, its queued events go with it.
class RecordingHandler : public gui::CGenericEventHandler {
 public:
  void OnClick(gui::CView* view) override { events.push_back({gui::kUiEventClick, view}); }
  void OnRightClick(gui::CView* view) override {
    events.push_back({gui::kUiEventRightClick, view});
  }
  void OnDoubleClick(gui::CView* view) override {
    events.push_back({gui::kUiEventDoubleClick, view});
  }
  void OnDropFiles(gui::CView* view, const std::vector<std::wstring>& paths) override {
    dropped.emplace_back(view, paths);
  }
  std::vector<Delivered> events;
  std::vector<std::pair<gui::CView*, std::vector<std::wstring>>> dropped;
};

// A view of type T with a fixed frame (left/top aligned) at (x, y, w, h) in its parent.
template <typename T = gui::CView>
std::shared_ptr<T> MakeView(const wchar_t* name, int x, int y, int w, int h) {
  auto view = std::make_shared<T>();
  view->SetName(name);
  gui::LayoutParams& layout = view->GetLayout();
  layout.margin_left = x;
  layout.margin_top = y;
  layout.width = w;
  layout.height = h;
  return view;
}

// A root of the given size with its layout stretched both ways.
inline std::shared_ptr<TestRoot> MakeRoot(int w, int h) {
  auto root = std::make_shared<TestRoot>();
  root->GetLayout().align_h = gui::LayoutParams::kAlignStretch;
  root->GetLayout().align_v = gui::LayoutParams::kAlignStretch;
  root->SetSize(w, h);
  return root;
}

}  // namespace guitest
