/*
 * Checks that a group keeps at most one member selected. Members are selected on the views
 * themselves, and the group learns of it through the observer it sets on each, so that link has to
 * be cut when a member leaves or the group is destroyed. The row, column and tab bar variants are
 * covered as well.
 */
#include "gui/group.h"

#include <gtest/gtest.h>

#include "view_test_util.h"

namespace {

using gui::CView;
using guitest::MakeView;

// Differs from CView only in its class name, so that name is what the tab bar accepts it by.
class TabItem : public CView {
 public:
  const wchar_t* GetClassName() const override { return L"TabItem"; }
};

TEST(GroupTest, SelectingOneDeselectsTheOthers) {
  auto group = std::make_shared<gui::CGroup>();
  auto a = MakeView(L"a", 0, 0, 1, 1);
  auto b = MakeView(L"b", 0, 0, 1, 1);
  auto c = MakeView(L"c", 0, 0, 1, 1);
  group->AddChildren({a, b, c});
  a->SetSelected(true);
  EXPECT_EQ(group->GetCurrent(), a.get());
  b->SetSelected(true);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  EXPECT_EQ(group->GetCurrent(), b.get());
  b->SetSelected(false);
  EXPECT_EQ(group->GetSelectedChildIndex(), -1) << "a group may end with none selected";

  // A member that arrives selected takes the selection.
  c->SetSelected(true);
  auto d = MakeView(L"d", 0, 0, 1, 1);
  // Selected before it has a group, so the group has to notice the state when d is added.
  d->SetSelected(true);
  group->AddChild(d);
  EXPECT_FALSE(c->IsSelected());
  EXPECT_EQ(group->GetCurrent(), d.get());
}

TEST(GroupTest, MembersThatLeaveOrOutliveTheGroupAreLetGo) {
  auto a = MakeView(L"a", 0, 0, 1, 1);
  auto b = MakeView(L"b", 0, 0, 1, 1);
  {
    auto group = std::make_shared<gui::CGroupV>();
    group->AddChildren({a, b});
    a->SetSelected(true);
    // a stays selected but no longer counts for the group, so selecting b afterwards leaves it
    // alone.
    group->RemoveChild(a);
    EXPECT_EQ(group->GetCurrent(), nullptr);
    EXPECT_EQ(a->GetSelectChangedObserver(), nullptr);
    b->SetSelected(true);
    EXPECT_TRUE(a->IsSelected()) << "a left the group";
  }
  // The group is gone; its former member must not call into it.
  EXPECT_EQ(b->GetSelectChangedObserver(), nullptr);
  // Both changes would reach the destroyed group if the observer were still set.
  b->SetSelected(false);
  b->SetSelected(true);
}

TEST(GroupTest, GroupHAndGroupVLayOutAsRowAndColumn) {
  auto h = MakeView<gui::CGroupH>(L"h", 0, 0, 100, 100);
  auto v = MakeView<gui::CGroupV>(L"v", 0, 0, 100, 100);
  for (auto* group : {static_cast<CView*>(h.get()), static_cast<CView*>(v.get())}) {
    group->AddChild(MakeView(L"a", 0, 0, 10, 10));
    group->AddChild(MakeView(L"b", 0, 0, 10, 10));
    group->SetSize(100, 100);
  }
  // The first child is 10 by 10, so the second starts at x 10 in the row and at y 10 in the
  // column.
  EXPECT_EQ(h->GetChildAt(1)->GetFrame().x, 10);
  EXPECT_EQ(v->GetChildAt(1)->GetFrame().y, 10);
}

TEST(TabBarTest, AcceptsOnlyTabItems) {
  auto bar = std::make_shared<gui::CTabBar>();
  bar->AddChild(MakeView(L"label", 0, 0, 1, 1));
  EXPECT_EQ(bar->GetChildCount(), 0);
  auto first = std::make_shared<TabItem>();
  auto second = std::make_shared<TabItem>();
  bar->AddChildren({first, second});
  EXPECT_EQ(bar->GetChildCount(), 2);
  first->SetSelected(true);
  second->SetSelected(true);
  EXPECT_FALSE(first->IsSelected());
  EXPECT_EQ(std::wstring(bar->GetClassName()), L"Group");
}

}  // namespace
