/*
 * Checks the behaviour of view trees: adding, moving and removing children, lookup by name and
 * class, hit testing, coordinate conversion, state colours, drops and dragging. A typical case
 * builds a root, adds named views, runs LayoutChildren and then calls the root or a view directly,
 * checking frames, returned pointers or recorded callbacks. Hit tests and conversions work on
 * frames, so layout has to run before them and again after a view is added.
 */
#include "gui/view.h"

#include <gtest/gtest.h>

#include "gui/child_layout_container.h"
#include "gui/group.h"
#include "view_test_util.h"

namespace {

using gui::CView;
using gui::Point;
using gui::Rect;
using gui::ViewPtr;
using guitest::MakeRoot;
using guitest::MakeView;

class CountingController : public gui::IViewController {
 public:
  void OnViewVisibilityChanged(CView* view) override { ++changes; }
  int changes = 0;
};

class CountingStatusObserver : public gui::IViewStatusObserver {
 public:
  // Keeps each reported value in order, so a repeated or missing notice shows up as well as a
  // wrong one.
  void OnViewVisibilityChanged(CView* view, bool visible) override { seen.push_back(visible); }
  std::vector<bool> seen;
};

TEST(ViewTreeTest, InsertRemoveAndReparent) {
  auto a = std::make_shared<CView>();
  auto b = std::make_shared<CView>();
  auto c = std::make_shared<CView>();
  a->AddChild(b);
  // Index 0 puts c in front of b, which was appended first.
  a->InsertChild(c, 0);
  EXPECT_EQ(a->IndexOfChild(c), 0);
  EXPECT_EQ(a->IndexOfChild(b), 1);
  EXPECT_EQ(b->GetParent(), a.get());
  EXPECT_EQ(a->GetChildAt(5), nullptr);
  EXPECT_EQ(a->GetChildAt(-1), nullptr);

  // Inserting a child of another parent moves it.
  auto other = std::make_shared<CView>();
  // Adding b elsewhere takes it out of a by itself, leaving only c there; no RemoveChild is needed
  // first.
  other->AddChild(b);
  EXPECT_EQ(a->GetChildCount(), 1);
  EXPECT_EQ(b->GetParent(), other.get());

  // A removed child forgets its parent at once; out-of-range removals do nothing.
  other->RemoveChildAt(3);
  other->RemoveChild(b);
  EXPECT_EQ(b->GetParent(), nullptr);
  EXPECT_EQ(other->GetChildCount(), 0);

  // A view never becomes its own descendant; null children are ignored.
  b->AddChild(a);
  a->AddChild(b);  // b is a's parent now: refused
  // Still only c: accepting b would have made each view the ancestor of the other, and a walk up
  // or down the tree would never end.
  EXPECT_EQ(a->GetChildCount(), 1);
  a->AddChild(a);
  a->AddChild(ViewPtr());
  // The overload that takes ownership must ignore null just like the shared one.
  a->AddChild(std::unique_ptr<CView>());
  EXPECT_EQ(a->GetChildCount(), 1);

  // A shared view is shared with the tree and handed back.
  auto first = std::make_shared<CView>();
  EXPECT_EQ(a->AddChild(first), first.get());
  auto shared = std::make_shared<CView>();
  a->AddChild(shared);
  EXPECT_EQ(a->GetChildAt(2), shared);
  // One reference is held here and one by the tree, so the view keeps no further owner.
  EXPECT_EQ(shared.use_count(), 2);
  // Adding a child again moves it to the end.
  a->AddChild(c);
  // The order was c, first, shared and becomes first, shared, c. The child is moved and not listed
  // twice, which is why the index is 2 and not 3.
  EXPECT_EQ(a->IndexOfChild(c), 2);
  // The owning form takes a unique_ptr and hands the child back for use.
  auto owned = std::make_unique<CView>();
  // Taken before the move, because owned is empty afterwards.
  CView* const expected = owned.get();
  EXPECT_EQ(a->AddChild(std::move(owned)), expected);
  EXPECT_EQ(a->IndexOfChild(expected), a->GetChildCount() - 1);

  // Destroys the view behind expected, which only the tree owned, so that pointer must not be used
  // from here on. The views c and shared survive through the references held here and can still be
  // asked for their parent.
  a->RemoveAllChildren();
  EXPECT_EQ(a->GetChildCount(), 0);
  EXPECT_EQ(c->GetParent(), nullptr);
  EXPECT_EQ(shared->GetParent(), nullptr);
}

TEST(ViewTreeTest, ChildOutlivingItsParentForgetsIt) {
  auto child = std::make_shared<CView>();
  {
    auto parent = std::make_shared<CView>();
    parent->AddChild(child);
  }
  // The parent is gone although nobody removed the child, so the parent's destruction has to clear
  // the link. Both calls below pass requests upwards and would follow a stale pointer.
  EXPECT_EQ(child->GetParent(), nullptr);
  child->RequestLayout();  // must not reach the destroyed parent
  child->Invalidate();
}

TEST(ViewTreeTest, FindViewPrefersDirectChildren) {
  auto root = std::make_shared<CView>();
  auto deep_parent = MakeView(L"box", 0, 0, 1, 1);
  auto deep = MakeView(L"target", 0, 0, 1, 1);
  auto direct = MakeView(L"target", 0, 0, 1, 1);
  deep_parent->AddChild(deep);
  root->AddChild(deep_parent);
  root->AddChild(direct);
  // The box comes first and holds a target too, so a plain depth-first walk would return the deep
  // one. Direct children are compared before any subtree is entered.
  EXPECT_EQ(root->FindView(L"target"), direct);
  EXPECT_EQ(root->FindView(L"box"), deep_parent);
  EXPECT_EQ(root->FindView(L""), nullptr);
  EXPECT_EQ(root->FindView(L"missing"), nullptr);
  EXPECT_EQ(root->FindView(L"Target"), nullptr) << "names are case-sensitive";
  EXPECT_EQ(deep_parent->FindViewByName(L"target"), deep.get());
  EXPECT_EQ(root->FindChildByName(L"box"), deep_parent);
  EXPECT_EQ(root->FindChildByName(L"nope"), nullptr);
}

TEST(ViewTreeTest, ClassTestsAnswerTheBases) {
  // One view with the name it reports, further names IsClass must accept, and names it must
  // refuse.
  struct Case {
    std::shared_ptr<CView> view;
    const wchar_t* own;
    std::vector<const wchar_t*> also;
    std::vector<const wchar_t*> not_;
  };
  // Names count exactly as spelled here, Gird included. The tab bar reports Group and does not
  // answer to TabBar, so it cannot be told from a group by name.
  const Case cases[] = {
      {std::make_shared<CView>(), L"View", {}, {L"Frame"}},
      {std::make_shared<gui::CFrame>(), L"Frame", {L"View"}, {L"Group"}},
      {std::make_shared<gui::CHorizontalContainer>(),
       L"Horizontal",
       {L"ChildLayoutContainer", L"Frame", L"View"},
       {L"Vertical"}},
      {std::make_shared<gui::CGirdContainer>(), L"Gird", {L"ChildLayoutContainer"}, {}},
      {std::make_shared<gui::CGroupH>(), L"GroupH", {L"Group", L"ChildLayoutContainer"}, {}},
      {std::make_shared<gui::CTabBar>(), L"Group", {L"ChildLayoutContainer", L"View"}, {L"TabBar"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::wstring(c.view->GetClassName()), c.own);
    EXPECT_TRUE(c.view->IsClass(c.own));
    for (const wchar_t* name : c.also) EXPECT_TRUE(c.view->IsClass(name)) << name;
    for (const wchar_t* name : c.not_) EXPECT_FALSE(c.view->IsClass(name)) << name;
  }
}

TEST(ViewHitTest, DeepestVisibleEnabledViewWins) {
  auto root = MakeRoot(200, 200);
  auto panel = MakeView<gui::CFrame>(L"panel", 10, 10, 100, 100);
  // Offsets add up: 10 for the panel and 10 for the button put it at window 20 to 50. So (25, 25)
  // is inside it, while (15, 15) touches only the panel.
  auto button = MakeView(L"button", 10, 10, 30, 30);
  auto label = MakeView(L"label", 0, 0, 30, 30);
  // The label covers the whole button, so without this it would take every hit meant for the
  // button.
  label->SetMouseEnabled(false);
  button->AddChild(label);
  panel->AddChild(button);
  root->AddChild(panel);
  root->LayoutChildren();

  EXPECT_EQ(root->HitTestChildren(25, 25), button.get()) << "a label lets the hit through";
  EXPECT_EQ(root->HitTestChildren(15, 15), nullptr) << "frames are not targets themselves";
  EXPECT_EQ(root->HitTestChildren(5, 5), nullptr);

  // Overlapping siblings: the later one is on top.
  auto cover = MakeView(L"cover", 20, 20, 10, 10);
  panel->AddChild(cover);
  root->LayoutChildren();
  // The cover lies at window 30 to 40, inside the button's area, so (35, 35) is in both views and
  // the order of adding decides.
  EXPECT_EQ(root->HitTestChildren(35, 35), cover.get());
  EXPECT_EQ(root->HitTestChildren(25, 25), button.get());

  button->SetEnabled(false);
  // The hit does not fall back to the panel, because a frame is not a target itself.
  EXPECT_EQ(root->HitTestChildren(25, 25), nullptr);
  // Enabled again so that the null results below come from the hidden panel alone.
  button->SetEnabled(true);
  panel->SetVisible(false);
  EXPECT_EQ(root->HitTestChildren(25, 25), nullptr) << "a hidden parent hides its subtree";
  EXPECT_EQ(root->HitTestChildren(35, 35), nullptr);
  panel->SetVisible(true);

  // ChildAtPoint: direct children only, whatever their mouse setting.
  EXPECT_EQ(panel->ChildAtPoint(12, 12), button.get());
  // Points are in the receiver's own coordinates. The button starts at 10 inside the panel, so
  // (12, 12) there hits it, while (12, 12) in the root is just inside the panel.
  EXPECT_EQ(root->ChildAtPoint(12, 12), panel.get());
  EXPECT_EQ(root->ChildAtPoint(150, 150), nullptr);
}

TEST(ViewHitTest, ScrolledContentAndCoordinates) {
  auto root = MakeRoot(300, 300);
  auto scroller = MakeView<gui::CFrame>(L"scroller", 0, 0, 100, 50);
  auto row = MakeView(L"row", 0, 100, 100, 20);
  scroller->AddChild(row);
  root->AddChild(scroller);
  root->LayoutChildren();
  scroller->SetScrollOrigin(0, 100);

  EXPECT_EQ(root->HitTestChildren(10, 10), row.get()) << "window y 10 is content y 110";
  EXPECT_EQ(root->ConvertPoint(row.get(), 10, 10), (Point{10, 10}));
  // Converting into a scrolled view adds its scroll origin, 10 + 100 = 110. Going on to the row
  // takes off its top margin of 100, which gives the 10 above.
  EXPECT_EQ(root->ConvertPoint(scroller.get(), 10, 10), (Point{10, 110}));
  EXPECT_EQ(row->LocalToWindow(5, 5), (Point{5, 5}));
  // Content y 100 less the origin of 100 puts the row at the top of the window. The scroller's own
  // rectangle below does not move, as scrolling shifts only its content.
  EXPECT_EQ(row->GetRectInWindow(), (Rect{0, 0, 100, 20}));
  EXPECT_EQ(scroller->GetRectInWindow(), (Rect{0, 0, 100, 50}));
  EXPECT_EQ(row->ConvertPoint(row.get(), 3, 4), (Point{3, 4}));
  // Between unrelated branches the window is the common ground.
  auto side = MakeView(L"side", 150, 40, 20, 20);
  root->AddChild(side);
  root->LayoutChildren();
  // The row's corner is at window (0, 0) and the side view at (150, 40), hence the negative
  // result. It also shows that the second layout kept the scroll origin; otherwise the row would
  // be at y 100 and the answer 60.
  EXPECT_EQ(row->ConvertPoint(side.get(), 0, 0), (Point{-150, -40}));
}

TEST(ViewStateTest, StateColourFollowsThePriority) {
  auto view = std::make_shared<CView>();
  EXPECT_EQ(view->GetStateColor(), 0u);
  view->SetStateColor(gui::kStateHover, 0xFF00FF00);
  view->SetStateColor(gui::kStatePushed, 0xFFFF0000);
  view->SetStateColor(gui::kStateDisabled, 0xFF808080);
  struct Case {
    bool hover, pushed, disabled, selected;
    std::uint32_t colour;
  };
  // Disabled wins over pushed, and pushed over hover. The last two rows give 0 because a selected
  // view that is also hovered or pushed does not fall back to the colour of the single state.
  const Case cases[] = {
      {false, false, false, false, 0},        {true, false, false, false, 0xFF00FF00},
      {true, true, false, false, 0xFFFF0000}, {true, true, true, false, 0xFF808080},
      {true, false, false, true, 0},  // selected and hovered: key 0x101 is never filled
      {false, true, false, true, 0},
  };
  // All four flags are set in each round, since the same view is reused and would otherwise carry
  // state over from the previous row.
  for (const Case& c : cases) {
    view->SetHover(c.hover);
    view->SetPushed(c.pushed);
    view->SetEnabled(!c.disabled);
    view->SetSelected(c.selected);
    EXPECT_EQ(view->GetStateColor(), c.colour) << c.hover << c.pushed << c.disabled << c.selected;
  }
  // The last row left the view pushed and selected, so there are flags to clear.
  view->ClearStateFlags();
  EXPECT_EQ(view->GetState(), 0u);
}

TEST(ViewStateTest, ChangesInvalidateAndNotify) {
  auto root = MakeRoot(10, 10);
  auto view = std::make_shared<CView>();
  root->AddChild(view);
  CountingController controller;
  CountingStatusObserver observer;
  view->SetViewController(&controller);
  view->AddStatusObserver(&observer);
  // A null observer must be ignored; if it were stored, the notice sent by SetVisible(false) would
  // call through it.
  view->AddStatusObserver(nullptr);

  // Discards what building the tree counted, so the totals below are exact: 1 after hiding, 2
  // after disabling, then one each for hover and pushed makes 4.
  root->invalidations = 0;
  view->SetVisible(true);  // unchanged: nothing
  view->SetEnabled(true);
  EXPECT_EQ(root->invalidations, 0);
  view->SetVisible(false);
  EXPECT_EQ(controller.changes, 1);
  EXPECT_EQ(observer.seen, std::vector<bool>{false});
  EXPECT_EQ(root->invalidations, 1);
  view->SetEnabled(false);
  EXPECT_EQ(root->invalidations, 2);
  view->SetHover(false);  // hover and pushed always invalidate
  view->SetPushed(false);
  EXPECT_EQ(root->invalidations, 4);

  // Selection by name and index.
  auto named = MakeView(L"named", 0, 0, 1, 1);
  root->AddChild(named);
  root->SelectViewByName(L"named");
  EXPECT_TRUE(named->IsSelected());
  // The first view has index 0 and the named one index 1; -1 below means that no child is
  // selected.
  EXPECT_EQ(root->GetSelectedChildIndex(), 1);
  root->SetViewSelected(L"named", false);
  EXPECT_EQ(root->GetSelectedChildIndex(), -1);
  root->SetChildSelected(0, true);
  EXPECT_EQ(root->GetSelectedChildIndex(), 0);
  root->SetViewVisible(L"named", false);
  EXPECT_FALSE(named->IsVisible());
  root->SetViewVisible(L"absent", false);  // nothing
}

TEST(ViewDropTest, DropFilterTable) {
  struct Case {
    const wchar_t* filter;
    std::vector<std::wstring> paths;
    bool accepted;
  };
  // Case does not matter, and one matching path is enough for the whole list. A pattern must match
  // to the end, so *.docx refuses a.doc. A lone * takes even a name without an extension, a dot in
  // a folder name does not count as one, and an empty list is refused.
  const Case cases[] = {
      {L"*pdf", {L"/home/u/a.PDF"}, true},
      {L"*.docx;", {L"/home/u/a.doc"}, false},
      {L"*.doc;*.docx;", {L"/home/u/a.doc"}, true},
      {L"*.jpg;*.jpeg;*.png;", {L"/x/b.txt", L"/x/c.Jpeg"}, true},
      {L"*.jpg;", {L"/x/folder"}, false},
      {L"*;*.pdf", {L"/x/folder"}, true},
      {L"*.pdf", {L"/x.pdf/noext"}, false},
      {L"*.pdf", {}, false},
  };
  for (const Case& c : cases) {
    auto view = std::make_shared<CView>();
    view->SetDropFilter(c.filter);
    EXPECT_EQ(view->AcceptsDroppedFiles(c.paths), c.accepted) << c.filter;
  }
  // Without a filter, or when refused, the parent decides.
  auto parent = std::make_shared<CView>();
  parent->SetDropFilter(L"*.png;");
  auto child = std::make_shared<CView>();
  parent->AddChild(child);
  EXPECT_TRUE(child->AcceptsDroppedFiles({L"/a/b.png"}));
  child->SetDropFilter(L"*.pdf");
  // The child's own filter refuses a png, but that is not final: the parent is asked and takes it.
  // The gif below fails both filters.
  EXPECT_TRUE(child->AcceptsDroppedFiles({L"/a/b.png"}));
  EXPECT_FALSE(child->AcceptsDroppedFiles({L"/a/b.gif"}));
}

TEST(ViewDropTest, DroppedFilesReachTheHandlerAndDataTheHoveredTarget) {
  auto root = MakeRoot(100, 100);
  guitest::RecordingHandler handler;
  root->SetEventHandler(&handler);
  auto zone = MakeView(L"zone", 0, 0, 50, 50);
  zone->SetDropFilter(L"*.pdf");
  root->AddChild(zone);
  root->LayoutChildren();

  EXPECT_TRUE(root->CanAcceptFiles({L"/a.pdf"}, 10, 10));
  // CanAcceptFiles does more than answer: it marks the view under the point as hovered, and asking
  // again at (70, 70), outside the zone, takes the mark away.
  EXPECT_TRUE(zone->IsHover());
  EXPECT_FALSE(root->CanAcceptFiles({L"/a.pdf"}, 70, 70)) << "the root has no filter";
  EXPECT_FALSE(zone->IsHover());
  // Called on the zone, yet it is the root's handler that records it: the event travels up the
  // tree and still names the zone as the view dropped on.
  zone->OnDropFiles({L"/a.pdf"});
  ASSERT_EQ(handler.dropped.size(), 1u);
  EXPECT_EQ(handler.dropped[0].first, zone.get());

  struct DataSink : CView {
    void OnDropData(gui::DragFormat tag, int x, int y) override { drops.push_back({x, y}); }
    std::vector<Point> drops;
  };
  auto sink = MakeView<DataSink>(L"sink", 60, 60, 20, 20);
  sink->AddDragFormat(7);
  root->AddChild(sink);
  root->LayoutChildren();
  // Only format 7 was added to the sink, so 8 is refused at the same point.
  EXPECT_FALSE(root->CanAcceptData(8, 65, 65));
  EXPECT_TRUE(root->CanAcceptData(7, 65, 65));
  // Relies on the CanAcceptData call before it, which remembered the sink as the target. The point
  // arrives in the sink's coordinates: 65 - 60 = 5 and 66 - 60 = 6.
  root->DropData(7, 65, 66);
  EXPECT_EQ(sink->drops, std::vector<Point>{(Point{5, 6})});
  root->DropData(7, 65, 66);  // the drag-hover child was forgotten
  EXPECT_EQ(sink->drops.size(), 1u);
}

TEST(ViewDragTest, MovableViewFollowsTheDragInsideItsBounds) {
  auto root = MakeRoot(200, 200);
  auto thumb = MakeView(L"thumb", 10, 10, 20, 20);
  thumb->SetMovable(true);
  thumb->SetDragBounds(0, 0, 100, 100);
  root->AddChild(thumb);
  root->LayoutChildren();
  root->OnLButtonDown(15, 15);  // (5, 5) in the thumb
  root->OnMouseMove(25, 45);    // drag to (15, 35) in its old coordinates
  // The pointer moved by (10, 30) from the press, and the thumb goes from (10, 10) to (20, 40) by
  // the same amount.
  EXPECT_EQ(thumb->GetFrame(), (Rect{20, 40, 20, 20}));
  // The drag writes the margins as well as the frame; with the frame alone, the next layout would
  // put the thumb back at (10, 10).
  EXPECT_EQ(thumb->GetLayout().margin_left, 20);
  EXPECT_EQ(thumb->GetLayout().margin_top, 40);
  // Points relate to the press, not to the last move; the bounds clamp.
  thumb->OnMouseDrag(500, 5);
  // The whole thumb stays within the bounds, so its left edge stops at 100 - 20 = 80. The y of 5
  // equals the press point, so the top stays at 40.
  EXPECT_EQ(thumb->GetFrame(), (Rect{80, 40, 20, 20}));
  thumb->OnMouseDrag(-500, -500);
  EXPECT_EQ(thumb->GetFrame(), (Rect{0, 0, 20, 20}));
  root->OnLButtonUp(0, 0);
  // Layout keeps the dragged place.
  root->SetSize(200, 200);
  EXPECT_EQ(thumb->GetFrame(), (Rect{0, 0, 20, 20}));
}

}  // namespace
