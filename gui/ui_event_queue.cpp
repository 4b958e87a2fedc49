#include "gui/ui_event_queue.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>

#include "core/lifetime.h"
#include "gui/event_handler.h"
#include "gui/gui_app.h"
#include "gui/view.h"
#include "platform/message_queue.h"
#include "platform/thread.h"
#include "platform/win_types.h"

namespace gui {
namespace {

struct UiEvent {
  UiEventKind kind;
  CView* view;
  // Expires with the view: an event whose view is gone is dropped, never delivered.
  utils::LifeToken view_life;
  IEventHandler* handler;
};

// Used on the UI thread only; the lock keeps a stray destruction elsewhere from tearing it.
struct Queue {
  std::mutex mutex;
  std::deque<UiEvent> events;
};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}

}  // namespace

CGenericEventHandler::~CGenericEventHandler() { UiEventQueue::ForgetHandler(this); }

void UiEventQueue::Post(UiEventKind kind, CView* view, IEventHandler* handler) {
  {
    std::lock_guard<std::mutex> lock(TheQueue().mutex);
    TheQueue().events.push_back(
        {kind, view, view != nullptr ? view->GetLifeToken() : utils::LifeToken(), handler});
  }
  // Through the UI task queue's waker when there is one: the loop that drains the view events
  // also drains that queue.
  if (GuiApp* app = GuiApp::Get();
      app != nullptr && app->GetUiThreadId() == os::GetCurrentThreadId())
    app->GetTaskQueue().Wake();
  else
    os::PostThreadMessage(os::GetCurrentThreadId(), WM_USER + 1, 0, 0);
}

void UiEventQueue::Drain() {
  Queue& queue = TheQueue();
  for (;;) {
    UiEvent event{};
    {
      std::lock_guard<std::mutex> lock(queue.mutex);
      if (queue.events.empty()) return;
      event = queue.events.front();
      queue.events.pop_front();
    }
    if (event.handler == nullptr) continue;
    if (event.view != nullptr && !event.view_life.IsAlive()) continue;
    switch (event.kind) {
      case kUiEventClick:
        event.handler->OnClick(event.view);
        break;
      case kUiEventRightClick:
        event.handler->OnRightClick(event.view);
        break;
      case kUiEventDoubleClick:
        event.handler->OnDoubleClick(event.view);
        break;
    }
  }
}

void UiEventQueue::ForgetView(const CView* view) {
  std::lock_guard<std::mutex> lock(TheQueue().mutex);
  std::erase_if(TheQueue().events, [view](const UiEvent& e) { return e.view == view; });
}

void UiEventQueue::ForgetHandler(const IEventHandler* handler) {
  std::lock_guard<std::mutex> lock(TheQueue().mutex);
  std::erase_if(TheQueue().events, [handler](const UiEvent& e) { return e.handler == handler; });
}

size_t UiEventQueue::Size() {
  std::lock_guard<std::mutex> lock(TheQueue().mutex);
  return TheQueue().events.size();
}

}  // namespace gui
