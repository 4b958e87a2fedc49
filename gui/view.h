// gui::CView: the base of every on-screen element, a node of a retained-mode tree that lays
// itself out, paints itself into a render target and reacts to routed mouse input. UI thread
// only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/render/kelm_render.h"
#include "core/lifetime.h"
#include "gui/cursor.h"
#include "gui/event_handler.h"
#include "gui/geometry.h"
#include "gui/layout_params.h"
#include "gui/view_observers.h"

namespace gui {

class CWindow;
class CView;

using ViewPtr = std::shared_ptr<CView>;
using WindowHandle = std::uint32_t;  // a window of the window layer; 0 = none
using DragFormat = std::uint32_t;

// State flags of a view.
inline constexpr std::uint32_t kStateHover = 0x1;
inline constexpr std::uint32_t kStatePushed = 0x2;
inline constexpr std::uint32_t kStateDisabled = 0x4;
inline constexpr std::uint32_t kStateSelected = 0x100;
// The byte of flags that belongs to every state-colour key.
inline constexpr std::uint32_t kStateKeyMask = 0xFF00;

// Declares a view class's name in the layout vocabulary: kClassName, GetClassName and
// IsClass, which is also true for every base's name. Written first in the class body, as
// KELM_VIEW_CLASS(L"Button", CView); what follows it is public.
#define KELM_VIEW_CLASS(name, base)                                   \
 public:                                                              \
  static constexpr const wchar_t* kClassName = name;                  \
  const wchar_t* GetClassName() const override { return kClassName; } \
  bool IsClass(std::wstring_view class_name) const override {         \
    return class_name == kClassName || base::IsClass(class_name);     \
  }

// The same for a view whose layout element has a tag of its own, kInterfaceName, which
// IsClass also answers to: KELM_VIEW_CLASS_TAGGED(L"HeadIconUI", L"HeadIcon", CButton).
#define KELM_VIEW_CLASS_TAGGED(name, tag, base)                                                   \
 public:                                                                                          \
  static constexpr const wchar_t* kClassName = name;                                              \
  static constexpr const wchar_t* kInterfaceName = tag;                                           \
  const wchar_t* GetClassName() const override { return kClassName; }                             \
  bool IsClass(std::wstring_view class_name) const override {                                     \
    return class_name == kClassName || class_name == kInterfaceName || base::IsClass(class_name); \
  }

class CView : public std::enable_shared_from_this<CView> {
 public:
  static constexpr const wchar_t* kClassName = L"View";

  CView();
  virtual ~CView();
  CView(const CView&) = delete;
  CView& operator=(const CView&) = delete;

  // Class names of the layout vocabulary; IsClass is also true for every base's name.
  virtual const wchar_t* GetClassName() const { return kClassName; }
  virtual bool IsClass(std::wstring_view name) const { return name == kClassName; }
  virtual std::wstring GetTooltip() const { return tooltip_; }

  // Layout.
  virtual void RequestLayout();
  virtual void SetSize(int parent_width, int parent_height);
  virtual void LayoutChild(CView* child);
  virtual void LayoutChildren();
  virtual void OnLayout() {}

  // Tree.
  virtual CView* GetParent() const { return parent_; }
  virtual void SetParent(CView* parent) { parent_ = parent; }
  virtual CView* GetRootView();
  virtual WindowHandle GetHWND();
  virtual CWindow* GetWindow();
  int IndexOfChild(const ViewPtr& child) const { return IndexOfChild(child.get()); }
  virtual int IndexOfChild(const CView* child) const;
  // Takes the child and hands it back for the caller's use, as the tree now owns it.
  template <typename T>
  T* AddChild(std::shared_ptr<T> child) {
    T* added = child.get();
    AddChildView(ViewPtr(std::move(child)));
    return added;
  }
  template <typename T>
  T* AddChild(std::unique_ptr<T> child) {
    return AddChild(std::shared_ptr<T>(std::move(child)));
  }
  void AddChildren(const std::vector<ViewPtr>& children);
  // Refuses null, the view itself and its ancestors; the index is clamped to the children.
  virtual void InsertChild(ViewPtr child, int index);
  void RemoveChild(const CView* child) { RemoveChildAt(IndexOfChild(child)); }
  void RemoveChild(const ViewPtr& child) { RemoveChild(child.get()); }
  virtual void RemoveChildAt(int index);
  virtual void RemoveAllChildren();
  virtual void RemoveFromParent();
  virtual int GetChildCount() const { return static_cast<int>(children_.size()); }
  virtual void OnChildAdded(CView* child) {}
  virtual void OnDescendantRemoved(CView* child);
  virtual void OnAttaching(CView* new_parent) {}
  virtual void OnAttached() {}
  virtual ViewPtr FindView(std::wstring_view name) const;

  // Hit testing, in the view's own (content) coordinates.
  virtual CView* HitTest(int x, int y);
  virtual CView* HitTestChildren(int x, int y);

  // Mouse input, in the view's own coordinates.
  virtual void OnMouseMove(int x, int y);
  virtual void OnMouseEnter();
  virtual void OnMouseLeave();
  virtual void OnLButtonDown(int x, int y);
  virtual void OnLButtonUp(int x, int y);
  virtual void OnRButtonDown(int x, int y);
  virtual void OnRButtonUp(int x, int y);
  virtual void OnLButtonDblClk(int x, int y);
  virtual void OnMouseDrag(int x, int y);
  virtual void OnMouseWheel(int notches) {}
  virtual void OnKeyDown(std::uint32_t key) {}
  virtual void OnDragOver(int x, int y) {}
  virtual void OnDragEnter() { SetHover(true); }
  virtual void OnDragLeave() { SetHover(false); }
  virtual void OnDropFiles(const std::vector<std::wstring>& paths);
  virtual void OnDropData(DragFormat tag, int x, int y) {}
  virtual bool AcceptsDragFormat(DragFormat tag) const { return drag_formats_.count(tag) != 0; }

  // Queue a click, right click or double click for the next pump of the UI queues.
  virtual void PostClick();
  virtual void PostRightClick();
  virtual void PostDoubleClick();
  virtual IEventHandler* GetEventHandler();
  virtual void UpdateCursor();

  // States.
  virtual void SetVisible(bool visible);
  virtual void SetEnabled(bool enabled);
  virtual void SetSelected(bool selected);
  virtual void SetHover(bool hover);
  virtual void SetPushed(bool pushed);

  // Painting, in the parent's coordinates.
  virtual void Paint(IGUIRender* render);
  virtual void PaintBackground(IGUIRender* render);
  virtual void PaintBkImage(IGUIRender* render);
  virtual void PaintStateColor(IGUIRender* render);
  virtual void PaintContent(IGUIRender* render) {}
  virtual void PaintChildren(IGUIRender* render);
  virtual bool ShouldPaintChild(CView* child) { return true; }
  virtual void Invalidate();
  virtual void ReleaseResources();

  // Plain accessors.
  const std::wstring& GetName() const { return name_; }
  void SetName(std::wstring_view name) { name_.assign(name); }
  const Rect& GetFrame() const { return frame_; }
  // The visible area in content coordinates: {scroll x, scroll y, width, height}.
  const Rect& GetBounds() const { return bounds_; }
  void SetScrollOrigin(int x, int y);
  LayoutParams& GetLayout() { return layout_; }
  const std::vector<ViewPtr>& GetChildren() const { return children_; }
  ViewPtr GetChildAt(int index) const;
  ViewPtr FindChildByName(std::wstring_view name) const;
  CView* FindViewByName(std::wstring_view name) const { return FindView(name).get(); }
  void SetViewVisible(std::wstring_view name, bool visible);
  void SetViewSelected(std::wstring_view name, bool selected);
  void SelectViewByName(std::wstring_view name);
  void SetChildSelected(int index, bool selected);
  int GetSelectedChildIndex() const;
  CView* ChildAtPoint(int x, int y);
  void ClearStateFlags();

  // Coordinates.
  Point LocalToWindow(int x, int y) const;
  Point ConvertPoint(const CView* target, int x, int y) const;
  Rect GetRectInWindow() const;

  // Flags and looks.
  bool IsVisible() const { return visible_; }
  bool IsEnabled() const { return (state_ & kStateDisabled) == 0; }
  bool IsSelected() const { return (state_ & kStateSelected) != 0; }
  bool IsHover() const { return (state_ & kStateHover) != 0; }
  bool IsPushed() const { return (state_ & kStatePushed) != 0; }
  std::uint32_t GetState() const { return state_; }
  bool IsMouseEnabled() const { return mouse_enabled_; }
  void SetMouseEnabled(bool enabled) { mouse_enabled_ = enabled; }
  void SetBackgroundColor(GUIColor color) { background_color_ = color; }
  GUIColor GetBackgroundColor() const { return background_color_; }
  void SetBorder(GUIColor color, int width);
  void SetCornerRadius(int radius) { corner_radius_ = radius; }
  // The previous image is destroyed; null clears.
  void SetBackgroundImage(GUIImagePtr image) { background_image_ = std::move(image); }
  IGUIImage* GetBackgroundImage() const { return background_image_.get(); }
  void SetStateColor(std::uint32_t key, GUIColor color) { state_colors_[key] = color; }
  GUIColor GetStateColor() const;
  void SetTooltip(std::wstring_view text) { tooltip_.assign(text); }
  void SetCursor(CursorHandle cursor) { cursor_ = cursor; }
  CursorHandle GetCursor() const { return cursor_; }
  void SetDragMovesWindow(bool moves) { drag_moves_window_ = moves; }
  bool DragMovesWindow() const { return drag_moves_window_; }
  void SetMovable(bool movable) { movable_ = movable; }
  bool IsMovable() const { return movable_; }
  void SetDragBounds(int left, int top, int right, int bottom);
  void MoveByDrag(int x, int y);
  void SetDropFilter(std::wstring_view filter) { drop_filter_.assign(filter); }
  const std::wstring& GetDropFilter() const { return drop_filter_; }
  void AddDragFormat(DragFormat tag) { drag_formats_.insert(tag); }
  // Where the last left and right presses happened and where drag moving measures from, in
  // the view's own coordinates.
  Point GetLeftPressPoint() const { return left_press_point_; }
  Point GetRightPressPoint() const { return right_press_point_; }
  Point GetLastDragPoint() const { return last_drag_point_; }

  // Handlers, controllers and observers (not owned).
  void SetEventHandler(IEventHandler* handler) { event_handler_ = handler; }
  IEventHandler* GetOwnEventHandler() const { return event_handler_; }
  void SetViewController(IViewController* controller) { view_controller_ = controller; }
  IViewController* GetViewController() const { return view_controller_; }
  void AddUIEventObserver(IUIEventObserver* observer);
  void RemoveUIEventObserver(IUIEventObserver* observer) { ui_observers_.erase(observer); }
  void AddStatusObserver(IViewStatusObserver* observer);
  void RemoveStatusObserver(IViewStatusObserver* observer) { status_observers_.erase(observer); }
  void SetSelectChangedObserver(IEventSelectChangedObserver* observer) {
    select_observer_ = observer;
  }
  IEventSelectChangedObserver* GetSelectChangedObserver() const { return select_observer_; }

  // Data the view's owner attaches; the framework never reads it.
  CView* SetUserData(void* data) {
    user_data_ = data;
    return this;
  }
  void* GetUserData() const { return user_data_; }

  // Drops.
  bool AcceptsDroppedFiles(const std::vector<std::wstring>& paths) const;
  bool CanAcceptFiles(const std::vector<std::wstring>& paths, int x, int y);
  bool CanAcceptData(DragFormat tag, int x, int y);
  void DropData(DragFormat tag, int x, int y);
  // Files dropped at (x, y): the view there gets them when it is the one the drag tracked.
  void DropFiles(const std::vector<std::wstring>& paths, int x, int y);

  // A token that lives exactly as long as the view: queued events keep it to tell whether
  // their view still exists.
  utils::LifeToken GetLifeToken() const { return life_.GetToken(); }

 protected:
  // Frames track the view under a drag; the base has none.
  virtual CView* GetDragHoverChild() const { return nullptr; }
  virtual void ForgetDragHoverChild() {}
  void NotifyUIObservers(int event);
  // Sets the frame as layout does, without touching the layout record.
  void ApplyFrame(const Rect& frame);

  std::uint32_t state_ = 0;

 private:
  void AddChildView(ViewPtr child);
  // Where an accepted or refused drag is tracked: the view that saw the drag over itself.
  void TrackDrag(bool accepted, int x, int y);

  std::wstring name_;
  bool mouse_enabled_ = true;
  bool visible_ = true;
  CursorHandle cursor_ = 0;
  bool drag_moves_window_ = false;
  bool movable_ = false;
  std::wstring drop_filter_;
  Point left_press_point_;
  Point right_press_point_;
  Point last_drag_point_;
  GUIColor border_color_ = 0;
  int border_width_ = 0;
  int corner_radius_ = 0;
  GUIColor background_color_ = 0;
  GUIImagePtr background_image_;
  std::map<std::uint32_t, GUIColor> state_colors_;
  CView* parent_ = nullptr;
  std::vector<ViewPtr> children_;
  Rect frame_;
  LayoutParams layout_;
  int drag_left_ = -99999;
  int drag_top_ = -99999;
  int drag_right_ = 99999;
  int drag_bottom_ = 99999;
  Rect bounds_;
  std::wstring tooltip_;
  std::set<IViewStatusObserver*> status_observers_;
  std::set<IUIEventObserver*> ui_observers_;
  IEventSelectChangedObserver* select_observer_ = nullptr;
  IViewController* view_controller_ = nullptr;
  IEventHandler* event_handler_ = nullptr;
  std::set<DragFormat> drag_formats_;
  void* user_data_ = nullptr;
  utils::LifeAnchor life_;
};

}  // namespace gui
