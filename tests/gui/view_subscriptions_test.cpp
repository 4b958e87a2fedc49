// Registrations on views that undo themselves: each undoes only its own, and nothing once its
// view is gone (ASan sees any touch of a freed view).
#include "gui/view_subscriptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/view.h"
#include "gui/window_controller.h"

namespace {

using gui::CView;

class SeenStatus : public gui::IViewStatusObserver {
 public:
  void OnViewVisibilityChanged(CView*, bool visible) override { seen.push_back(visible); }
  std::vector<bool> seen;
};

class PlainController : public gui::CViewController {};

TEST(ViewSubscriptionsTest, AnObserverHearsUntilItsSubscriptionGoes) {
  auto view = std::make_shared<CView>();
  SeenStatus observer;
  utils::Subscription observed = gui::ObserveStatus(*view, &observer);
  view->SetVisible(false);
  observed.Reset();
  view->SetVisible(true);
  EXPECT_EQ(observer.seen, std::vector<bool>{false});

  // The view going first leaves nothing to undo.
  observed = gui::ObserveStatus(*view, &observer);
  view.reset();
  observed.Reset();
}

TEST(ViewSubscriptionsTest, AScreensRootForgetsItThenLeavesTheTree) {
  auto parent = std::make_shared<CView>();
  auto root = std::make_shared<CView>();
  parent->AddChild(root);
  auto controller = std::make_unique<PlainController>();
  {
    const utils::Subscription in_tree = gui::LeaveTreeWhenDone(*root);
    const utils::Subscription attached = controller->AttachView(root);
    EXPECT_EQ(root->GetViewController(), controller.get());
    EXPECT_EQ(root->GetParent(), parent.get());
  }
  EXPECT_EQ(root->GetViewController(), nullptr);
  EXPECT_EQ(root->GetOwnEventHandler(), nullptr);
  EXPECT_EQ(root->GetParent(), nullptr);

  // A controller that took over meanwhile stays.
  PlainController other;
  {
    const utils::Subscription attached = controller->AttachView(root);
    other.SetView(root.get());
  }
  EXPECT_EQ(root->GetOwnEventHandler(), &other);
  EXPECT_EQ(root->GetViewController(), &other);
  { const utils::Subscription handled = gui::HandleEvents(*root, controller.get()); }
  EXPECT_EQ(root->GetOwnEventHandler(), nullptr);

  // Nor does a view gone first see its undo.
  utils::Subscription attached = controller->AttachView(root);
  utils::Subscription in_tree = gui::LeaveTreeWhenDone(*root);
  root.reset();
  in_tree.Reset();
  attached.Reset();
}

}  // namespace
