// The view-event queue: clicks, right clicks and double clicks that views post from their
// mouse handlers, delivered later, in order, by PumpUiQueue on the UI thread. An entry names
// its view and handler by plain pointer; an entry keeps its view's life token weakly and is
// dropped once the view is gone, and a handler that is destroyed takes its entries out
// (ForgetHandler), so a delivery never reaches a destroyed object.
#pragma once

#include <cstddef>

namespace gui {

class CView;
class IEventHandler;

enum UiEventKind : int { kUiEventClick = 0, kUiEventRightClick = 1, kUiEventDoubleClick = 2 };

class UiEventQueue {
 public:
  // Appends {kind, view, handler} and wakes the calling thread's loop (on the UI thread through
  // the UI task queue's waker, else thread message WM_USER + 1). An entry without handler is
  // dropped at delivery.
  static void Post(UiEventKind kind, CView* view, IEventHandler* handler);
  // Delivers the entries one by one from the front until the queue is empty, entries queued
  // by a handler during the drain included.
  static void Drain();
  // Drops every entry of `view` at once (a destroyed view's entries are skipped anyway).
  static void ForgetView(const CView* view);
  // Drops every entry whose handler is `handler` (called when the handler is destroyed).
  static void ForgetHandler(const IEventHandler* handler);
  static size_t Size();
};

}  // namespace gui
