// The receivers of view events: event handlers get the queued clicks and the dropped files of
// the views they handle; view controllers also hear when their bound view is shown or hidden.
#pragma once

#include <string>
#include <vector>

namespace gui {

class CView;

class IEventHandler {
 public:
  virtual ~IEventHandler() = default;
  virtual void OnClick(CView* view) = 0;
  virtual void OnRightClick(CView* view) = 0;
  virtual void OnDoubleClick(CView* view) = 0;
  // `paths` is lent for the call.
  virtual void OnDropFiles(CView* view, const std::vector<std::wstring>& paths) = 0;
};

// Ignores every event; the base of every controller. A handler that goes away takes its
// events still queued for it out of the view-event queue, so none reaches it afterwards.
class CGenericEventHandler : public IEventHandler {
 public:
  CGenericEventHandler() = default;
  ~CGenericEventHandler() override;
  CGenericEventHandler(const CGenericEventHandler&) = delete;
  CGenericEventHandler& operator=(const CGenericEventHandler&) = delete;

  void OnClick(CView* view) override {}
  void OnRightClick(CView* view) override {}
  void OnDoubleClick(CView* view) override {}
  void OnDropFiles(CView* view, const std::vector<std::wstring>& paths) override {}
};

class IViewController : public CGenericEventHandler {
 public:
  virtual void OnViewVisibilityChanged(CView* view) = 0;
};

}  // namespace gui
