/*
 * Drives a root frame directly with mouse calls, without a window, and checks which child each
 * call reaches. Two 100x100 probes lie side by side in a 200x100 root, so an x below 100 hits the
 * left one and a larger x the right one. Hover, wheel and drag calls act on the views at once,
 * while clicks wait in UiEventQueue until Drain hands them to the nearest handler up the tree.
 * That queue is shared by all tests, so the fixture drains it before and after each one. The later
 * tests remove or destroy views while the root still tracks them or an event for them is still
 * queued.
 */
#include "gui/frame.h"

#include <gtest/gtest.h>

#include "gui/ui_event_queue.h"
#include "platform/message_queue.h"
#include "view_test_util.h"

namespace {

using gui::CView;
using gui::UiEventQueue;
using guitest::Delivered;
using guitest::MakeRoot;
using guitest::MakeView;
using guitest::RecordingHandler;

// Records the mouse input a view receives, in order.
class Probe : public CView {
 public:
  // Enter and leave are passed on to CView so that its own handling still runs; move, drag and
  // wheel below are only logged.
  void OnMouseEnter() override {
    log.push_back("enter");
    CView::OnMouseEnter();
  }
  void OnMouseLeave() override {
    log.push_back("leave");
    CView::OnMouseLeave();
  }
  void OnMouseMove(int x, int y) override {
    log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  }
  void OnMouseDrag(int x, int y) override {
    log.push_back("drag " + std::to_string(x) + "," + std::to_string(y));
  }
  void OnMouseWheel(int notches) override { log.push_back("wheel " + std::to_string(notches)); }
  std::vector<std::string> log;
};

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The queue is static, so events left by an earlier test would otherwise be counted in this
    // one.
    UiEventQueue::Drain();
    root_ = MakeRoot(200, 100);
    root_->SetEventHandler(&handler_);
    left_ = MakeView<Probe>(L"left", 0, 0, 100, 100);
    right_ = MakeView<Probe>(L"right", 100, 0, 100, 100);
    root_->AddChild(left_);
    root_->AddChild(right_);
    root_->LayoutChildren();
  }
  // Empties the queue while handler_ and the views still exist.
  void TearDown() override { UiEventQueue::Drain(); }

  std::shared_ptr<guitest::TestRoot> root_;
  RecordingHandler handler_;
  std::shared_ptr<Probe> left_;
  std::shared_ptr<Probe> right_;
};

TEST_F(FrameTest, HoverFollowsThePointer) {
  // The move that brings the pointer into a view logs only "enter"; the next one inside it logs
  // "move 20,30". Crossing to x 150 gives left_ a "leave" and right_ an "enter", again without a
  // move.
  root_->OnMouseMove(10, 10);
  root_->OnMouseMove(20, 30);
  root_->OnMouseMove(150, 50);
  EXPECT_EQ(left_->log, (std::vector<std::string>{"enter", "move 20,30", "leave"}));
  EXPECT_EQ(right_->log, (std::vector<std::string>{"enter"}));
  EXPECT_TRUE(right_->IsHover());
  EXPECT_FALSE(left_->IsHover());
  // A wheel call carries no position; it goes to the child hovered last.
  root_->OnMouseWheel(-2);
  EXPECT_EQ(right_->log.back(), "wheel -2");
  root_->OnMouseLeave();
  EXPECT_FALSE(right_->IsHover());
  EXPECT_EQ(root_->GetHoveredChild(), nullptr);
}

TEST_F(FrameTest, ClickIsQueuedAndDeliveredAtThePump) {
  os::EnsureMessageQueue();
  // Removes messages already waiting, so the one found after the click must come from the click.
  os::MSG msg;
  while (os::PeekMessage(&msg, os::PM_REMOVE)) {
  }
  root_->OnLButtonDown(10, 10);
  EXPECT_TRUE(left_->IsPushed());
  // The release is two pixels away from the press but still inside left_, which is enough for a
  // click.
  root_->OnLButtonUp(12, 12);
  EXPECT_FALSE(left_->IsPushed());
  EXPECT_TRUE(handler_.events.empty()) << "never during the release";
  EXPECT_EQ(UiEventQueue::Size(), 1u);
  ASSERT_TRUE(os::PeekMessage(&msg, os::PM_REMOVE)) << "posting wakes the loop";
  EXPECT_EQ(msg.message, 0x401u);
  UiEventQueue::Drain();
  EXPECT_EQ(handler_.events, (std::vector<Delivered>{{gui::kUiEventClick, left_.get()}}));
  EXPECT_EQ(UiEventQueue::Size(), 0u);
}

TEST_F(FrameTest, ReleaseOutsideThePressedViewPostsNothing) {
  root_->OnLButtonDown(10, 10);
  root_->OnMouseMove(150, 10);  // a drag goes to the pressed view, not a hover change
  EXPECT_EQ(left_->log.back(), "drag 150,10");
  // left_ was pressed but the pointer is now over right_, so the release makes no click for
  // either.
  root_->OnLButtonUp(150, 10);
  UiEventQueue::Drain();
  EXPECT_TRUE(handler_.events.empty());
  // The release re-routes the hover to where the pointer is.
  EXPECT_TRUE(right_->IsHover());
}

TEST_F(FrameTest, RightAndDoubleClicks) {
  root_->OnRButtonDown(150, 10);
  EXPECT_EQ(root_->GetRightPressedChild(), right_.get());
  EXPECT_EQ(root_->GetLastPressedChild(), right_.get());
  // Press and release at different points of the same view still make a right click. The double
  // clicks below need no release: the call itself posts the event.
  root_->OnRButtonUp(150, 20);
  root_->OnLButtonDblClk(20, 20);
  // Disabled views are not hit: the frame itself takes the double click.
  left_->SetEnabled(false);
  root_->OnLButtonDblClk(20, 20);
  UiEventQueue::Drain();
  EXPECT_EQ(handler_.events, (std::vector<Delivered>{{gui::kUiEventRightClick, right_.get()},
                                                     {gui::kUiEventDoubleClick, left_.get()},
                                                     {gui::kUiEventDoubleClick, root_.get()}}));
}

TEST_F(FrameTest, HandlersComeFromTheNearestAncestorAndQueueInOrder) {
  RecordingHandler own;
  // right_ now has a handler closer than the root's, so its click goes to own, while left_ still
  // falls back to the root's handler.
  right_->SetEventHandler(&own);
  root_->OnLButtonDown(150, 10);
  root_->OnLButtonUp(150, 10);
  root_->OnLButtonDown(10, 10);
  root_->OnLButtonUp(10, 10);
  UiEventQueue::Drain();
  EXPECT_EQ(own.events, (std::vector<Delivered>{{gui::kUiEventClick, right_.get()}}));
  EXPECT_EQ(handler_.events, (std::vector<Delivered>{{gui::kUiEventClick, left_.get()}}));

  // A click queued by a handler during the drain is delivered in the same drain.
  struct Chaining : RecordingHandler {
    CView* next = nullptr;
    void OnClick(CView* view) override {
      RecordingHandler::OnClick(view);
      // next is cleared before the post. Otherwise right_'s own click would post another one, and
      // since Drain also delivers what is queued meanwhile, it would never finish.
      if (next != nullptr) std::exchange(next, nullptr)->PostClick();
    }
  } chaining;
  chaining.next = right_.get();
  root_->SetEventHandler(&chaining);
  // Without its own handler right_ falls back to the root's, so both clicks of the chain reach
  // chaining.
  right_->SetEventHandler(nullptr);
  left_->PostClick();
  UiEventQueue::Drain();
  EXPECT_EQ(chaining.events, (std::vector<Delivered>{{gui::kUiEventClick, left_.get()},
                                                     {gui::kUiEventClick, right_.get()}}));
  // Events without any handler are dropped.
  root_->SetEventHandler(nullptr);
  left_->PostClick();
  UiEventQueue::Drain();
  EXPECT_EQ(UiEventQueue::Size(), 0u);
}

// The queued event of a view that is removed and destroyed before the pump is dropped; run
// under AddressSanitizer this would report any use of the freed view.
TEST_F(FrameTest, DestroyedViewIsNeverReachedByItsQueuedEvent) {
  root_->OnLButtonDown(10, 10);
  root_->OnLButtonUp(10, 10);
  root_->OnRButtonDown(150, 10);
  root_->OnRButtonUp(150, 10);
  CView* gone = left_.get();
  // Gives up the fixture's reference so that the root holds the last one; gone only names the view
  // for the removal.
  left_.reset();
  root_->RemoveChild(gone);  // the last reference: the view is destroyed here
  EXPECT_EQ(root_->GetHoveredChild(), right_.get());
  UiEventQueue::Drain();
  EXPECT_EQ(handler_.events, (std::vector<Delivered>{{gui::kUiEventRightClick, right_.get()}}));

  // A view that is not shared (held some other way) is covered the same way.
  auto* plain = new Probe();
  // This view has no parent to inherit a handler from, so it is set on the view itself.
  plain->SetEventHandler(&handler_);
  plain->PostClick();
  delete plain;
  UiEventQueue::Drain();
  // The one event is the right click from before; the deleted view added nothing.
  EXPECT_EQ(handler_.events.size(), 1u);
}

TEST_F(FrameTest, RemovalClearsTrackedViewsInsideTheSubtree) {
  // Builds left_ > box > inner with all three at the same corner, so (10, 10) hits inner, the
  // deepest.
  auto box = MakeView<gui::CFrame>(L"box", 0, 0, 50, 50);
  auto inner = MakeView<Probe>(L"inner", 0, 0, 50, 50);
  box->AddChild(inner);
  left_->AddChild(box);
  root_->LayoutChildren();
  root_->OnMouseMove(10, 10);
  root_->OnLButtonDown(10, 10);
  ASSERT_EQ(root_->GetHoveredChild(), inner.get());
  ASSERT_EQ(root_->GetLeftPressedChild(), inner.get());
  // Makes the root track a drag target as well, besides the hovered and pressed views.
  root_->OnDragOver(10, 10);
  // The removal happens on left_, not on the root, yet the root must forget inner. box and inner
  // are still held here, so it is leaving the tree that clears the pointers, not destruction.
  left_->RemoveChild(box);  // a grandchild's subtree leaves
  EXPECT_EQ(root_->GetHoveredChild(), nullptr);
  EXPECT_EQ(root_->GetLeftPressedChild(), nullptr);
  EXPECT_EQ(root_->GetLastPressedChild(), nullptr);
  box.reset();
  inner.reset();
  root_->OnMouseMove(12, 12);  // nothing dangling is touched
  root_->OnLButtonUp(12, 12);
  root_->OnDragLeave();
  UiEventQueue::Drain();
}

TEST_F(FrameTest, TooltipAndCursorComeFromTheHoveredChild) {
  // Static, so the lambda can write to it without capturing anything.
  static gui::CursorHandle shown = 0;
  gui::SetCursorSetter([](gui::CursorHandle cursor) { shown = cursor; });
  root_->SetTooltip(L"root tip");
  right_->SetTooltip(L"right tip");
  right_->SetCursor(gui::kHandCursor);
  EXPECT_EQ(root_->GetTooltip(), L"root tip");
  root_->UpdateCursor();
  EXPECT_EQ(shown, gui::kArrowCursor);
  root_->OnMouseMove(150, 10);
  EXPECT_EQ(root_->GetTooltip(), L"right tip");
  root_->UpdateCursor();
  EXPECT_EQ(shown, gui::kHandCursor);
  // left_ has no tooltip of its own, so the root's text shows again.
  root_->OnMouseMove(10, 10);
  EXPECT_EQ(root_->GetTooltip(), L"root tip");
  // The setter outlives the test unless it is taken back here.
  gui::SetCursorSetter(nullptr);
}

TEST_F(FrameTest, UIObserversSeeTheMouseInOrder) {
  struct Observer : gui::IUIEventObserver {
    std::vector<int> seen;
    int OnMouseEnter(CView*) override { return Push(0); }
    int OnMouseLeave(CView*) override { return Push(1); }
    int OnMouseMove(CView*) override { return Push(2); }
    int OnLButtonDown(CView*) override { return Push(3); }
    int OnLButtonUp(CView*) override { return Push(4); }
    int OnMouseDrag(CView*) override { return Push(5); }
    int Push(int event) {
      seen.push_back(event);
      return 0;
    }
  } observer;
  // A plain CView, because Probe's move and drag do not pass on to CView.
  auto plain = MakeView(L"plain", 0, 0, 50, 50);
  plain->AddUIEventObserver(&observer);
  plain->AddUIEventObserver(nullptr);
  root_->RemoveAllChildren();
  root_->AddChild(plain);
  root_->LayoutChildren();
  root_->OnMouseMove(5, 5);
  root_->OnMouseMove(6, 6);
  root_->OnLButtonDown(6, 6);
  root_->OnMouseMove(7, 7);
  root_->OnLButtonUp(7, 7);
  root_->OnMouseMove(90, 90);
  // The moves give 0 and 2, the press 3, the pressed move 5 and the release 4. The second 2 comes
  // from the release, which routes the hover again at (7, 7). (90, 90) lies outside the 50x50 view
  // and gives 1.
  EXPECT_EQ(observer.seen, (std::vector<int>{0, 2, 3, 5, 4, 2, 1}));
}

}  // namespace
