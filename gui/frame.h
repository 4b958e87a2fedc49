// gui::CFrame: a view that routes mouse and drag input to the deepest child under the
// pointer. Containers, list rows and every window's root view derive from it.
#pragma once

#include "gui/view.h"

namespace gui {

class CFrame : public CView {
 public:
  KELM_VIEW_CLASS(L"Frame", CView)

  CFrame();

  std::wstring GetTooltip() const override;
  void OnDescendantRemoved(CView* child) override;

  void OnMouseMove(int x, int y) override;
  void OnMouseLeave() override;
  void OnLButtonDown(int x, int y) override;
  void OnLButtonUp(int x, int y) override;
  void OnRButtonDown(int x, int y) override;
  void OnRButtonUp(int x, int y) override;
  void OnLButtonDblClk(int x, int y) override;
  void OnMouseWheel(int notches) override;
  void OnDragOver(int x, int y) override;
  void OnDragLeave() override;
  void UpdateCursor() override;

  CView* GetHoveredChild() const { return hovered_; }
  CView* GetLeftPressedChild() const { return left_pressed_; }
  CView* GetRightPressedChild() const { return right_pressed_; }
  CView* GetLastPressedChild() const { return last_pressed_; }
  bool IsLeftButtonDown() const { return left_down_; }
  bool IsRightButtonDown() const { return right_down_; }

 protected:
  CView* GetDragHoverChild() const override { return drag_hover_; }
  void ForgetDragHoverChild() override { drag_hover_ = nullptr; }
  // Lists re-point these at the rows they rebuild.
  void SetHoveredChild(CView* child) { hovered_ = child; }
  void SetLeftPressedChild(CView* child) { left_pressed_ = child; }

 private:
  void RouteMouseMove(int x, int y);

  // Descendants at any depth; cleared when their subtree is removed.
  CView* hovered_ = nullptr;
  CView* left_pressed_ = nullptr;
  CView* right_pressed_ = nullptr;
  CView* last_pressed_ = nullptr;
  CView* drag_hover_ = nullptr;
  bool left_down_ = false;
  bool right_down_ = false;
};

}  // namespace gui
