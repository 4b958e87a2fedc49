// Registrations on views that undo themselves when their subscription goes, so an owner that
// views may outlive (a window's tree keeps its children) forgets nothing by hand. Each undo is
// skipped when its view went first. UI thread only, like the views.
#pragma once

#include "core/lifetime.h"

namespace gui {

class CListBody;
class CView;
class IEventHandler;
class IListBodyDataSource;
class IListBodyDelegate;
class IViewStatusObserver;

// `handler` gets `view`'s events until the subscription goes (unless another took over).
[[nodiscard]] utils::Subscription HandleEvents(CView& view, IEventHandler* handler);
// `observer` hears `view`'s visibility changes until the subscription goes.
[[nodiscard]] utils::Subscription ObserveStatus(CView& view, IViewStatusObserver* observer);
// `body` asks `source` for its rows (tells `delegate` of moves) until the subscription goes.
[[nodiscard]] utils::Subscription UseDataSource(CListBody& body, IListBodyDataSource* source);
[[nodiscard]] utils::Subscription UseDelegate(CListBody& body, IListBodyDelegate* delegate);
// Takes `view` out of its parent when the subscription goes: a screen's root leaves the
// window's tree with the screen. Declare it before the screen's other view subscriptions, so
// the view has forgotten the screen when it leaves.
[[nodiscard]] utils::Subscription LeaveTreeWhenDone(CView& view);

}  // namespace gui
