/*
 * Keeps a selection exclusive by observing the members. When one becomes selected, the group
 * deselects the rest and remembers it. The observer link is cut when a member leaves or the group
 * dies, so no member reports to a group that is gone.
 */
#include "gui/group.h"

namespace gui {

CGroup::~CGroup() {
  // Members that outlive the group must not tell it about their selection any more.
  for (const ViewPtr& child : GetChildren()) {
    if (child->GetSelectChangedObserver() == this) child->SetSelectChangedObserver(nullptr);
  }
}

void CGroup::InsertChild(ViewPtr child, int index) {
  CView* member = child.get();
  CChildLayoutContainer::InsertChild(std::move(child), index);
  // The parent shows whether the base class took the child; one it did not take is not observed.
  if (member == nullptr || member->GetParent() != this) return;
  member->SetSelectChangedObserver(this);
  if (member->IsSelected()) {
    DeselectOthers(member);
    current_ = member;
  }
}

void CGroup::OnDescendantRemoved(CView* child) {
  if (child->GetParent() == this && child->GetSelectChangedObserver() == this) {
    child->SetSelectChangedObserver(nullptr);
  }
  if (current_ == child) current_ = nullptr;
  CChildLayoutContainer::OnDescendantRemoved(child);
}

void CGroup::OnSelectChanged(CView* member) {
  // Deselecting the others may report back here; ignoring unselected members keeps those reports
  // from changing current_.
  if (member == nullptr || !member->IsSelected()) return;
  DeselectOthers(member);
  current_ = member;
}

void CGroup::DeselectOthers(CView* member) {
  for (int i = 0; i < GetChildCount(); ++i) {
    const ViewPtr child = GetChildAt(i);
    if (child.get() != member) child->SetSelected(false);
  }
}

void CTabBar::InsertChild(ViewPtr child, int index) {
  if (!child || std::wstring_view(child->GetClassName()) != kTabItemClassName) return;
  CGroup::InsertChild(std::move(child), index);
}

}  // namespace gui
