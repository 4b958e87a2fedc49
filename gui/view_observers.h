// Observers a view tells about its visibility, its mouse input and its selection.
#pragma once

namespace gui {

class CView;

class IViewStatusObserver {
 public:
  virtual ~IViewStatusObserver() = default;
  virtual void OnViewVisibilityChanged(CView* view, bool visible) = 0;
};

// Told of the mouse input a view receives; the results are ignored.
class IUIEventObserver {
 public:
  virtual ~IUIEventObserver() = default;
  virtual int OnMouseEnter(CView* view) { return 0; }
  virtual int OnMouseLeave(CView* view) { return 0; }
  virtual int OnMouseMove(CView* view) { return 0; }
  virtual int OnLButtonDown(CView* view) { return 0; }
  virtual int OnLButtonUp(CView* view) { return 0; }
  virtual int OnMouseDrag(CView* view) { return 0; }
};

// The selection group a view belongs to.
class IEventSelectChangedObserver {
 public:
  virtual ~IEventSelectChangedObserver() = default;
  virtual void OnSelectChanged(CView* member) = 0;
};

}  // namespace gui
