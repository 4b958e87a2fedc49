// Selection groups: containers that keep at most one of their members selected.
#pragma once

#include "gui/child_layout_container.h"

namespace gui {

class CGroup : public CChildLayoutContainer, public IEventSelectChangedObserver {
 public:
  KELM_VIEW_CLASS(L"Group", CChildLayoutContainer)

  CGroup() = default;
  ~CGroup() override;
  CGroup(const CGroup&) = delete;
  CGroup& operator=(const CGroup&) = delete;

  void InsertChild(ViewPtr child, int index) override;
  void OnDescendantRemoved(CView* child) override;
  void OnSelectChanged(CView* member) override;
  void DeselectOthers(CView* member);
  // The member selected last; null when none is (or it has left the group).
  CView* GetCurrent() const { return current_; }

 private:
  CView* current_ = nullptr;
};

class CGroupH : public CGroup {
 public:
  KELM_VIEW_CLASS(L"GroupH", CGroup)

 protected:
  int EffectiveLayout() const override { return kLayoutRow; }
};

class CGroupV : public CGroup {
 public:
  KELM_VIEW_CLASS(L"GroupV", CGroup)

 protected:
  int EffectiveLayout() const override { return kLayoutColumn; }
};

// The group made from the tag "TabBar": takes only tab items; it answers as a "Group".
class CTabBar : public CGroup {
 public:
  static constexpr const wchar_t* kTabItemClassName = L"TabItem";
  void InsertChild(ViewPtr child, int index) override;
};

}  // namespace gui
