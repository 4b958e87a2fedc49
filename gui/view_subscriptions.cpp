/*
 * Makes a registration on a view at once, where there is one to make, and returns a subscription
 * holding the matching undo, bound to the view's life token because the lambda captures the view
 * by bare reference.
 */
#include "gui/view_subscriptions.h"

#include "gui/list_body.h"
#include "gui/view.h"

namespace gui {

utils::Subscription HandleEvents(CView& view, IEventHandler* handler) {
  view.SetEventHandler(handler);
  return utils::Subscription(view.GetLifeToken().Bind([&view, handler] {
    // Compared first, so a subscription that ends late leaves a newer handler in place.
    if (view.GetOwnEventHandler() == handler) view.SetEventHandler(nullptr);
  }));
}

utils::Subscription ObserveStatus(CView& view, IViewStatusObserver* observer) {
  view.AddStatusObserver(observer);
  return utils::Subscription(
      view.GetLifeToken().Bind([&view, observer] { view.RemoveStatusObserver(observer); }));
}

// The undo clears without comparing, so end an earlier subscription on the same body before making
// a new one.
utils::Subscription UseDataSource(CListBody& body, IListBodyDataSource* source) {
  body.SetDataSource(source);
  return utils::Subscription(body.GetLifeToken().Bind([&body] { body.SetDataSource(nullptr); }));
}

utils::Subscription UseDelegate(CListBody& body, IListBodyDelegate* delegate) {
  body.SetDelegate(delegate);
  return utils::Subscription(body.GetLifeToken().Bind([&body] { body.SetDelegate(nullptr); }));
}

utils::Subscription LeaveTreeWhenDone(CView& view) {
  return utils::Subscription(view.GetLifeToken().Bind([&view] { view.RemoveFromParent(); }));
}

}  // namespace gui
