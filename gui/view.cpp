/*
 * Keeps a tree of views and carries layout, painting, pointer input and drags through it. A view's
 * frame is its place in its parent's coordinates, while its bounds hold its own scroll origin and
 * the same size; hit testing, painting and point conversion shift by the difference. Parents share
 * ownership of children and children point back plainly, so adding and removing keep both sides in
 * step. Left-button and hover handlers set state flags and tell observers at once, while clicks
 * are queued for the nearest event handler up the tree.
 */
#include "gui/view.h"

#include <algorithm>
#include <cwctype>

#include "gui/ui_event_queue.h"

namespace gui {
namespace {

enum UIEvent { kEnter = 0, kLeave = 1, kMove = 2, kLeftDown = 3, kLeftUp = 4, kDrag = 5 };

std::wstring Upper(std::wstring_view text) {
  std::wstring upper(text);
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return upper;
}

// The extension of a path's file name, upper-cased; empty when the name has no ".".
std::wstring UpperExtension(const std::wstring& path) {
  // Only the part after the last separator counts, so a dot in a folder does not: C:\v1.2\readme
  // gives an empty result, a\b.tar.gz gives GZ.
  const size_t slash = path.find_last_of(L"/\\");
  const std::wstring_view name = slash == std::wstring::npos
                                     ? std::wstring_view(path)
                                     : std::wstring_view(path).substr(slash + 1);
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring_view::npos) return {};
  return Upper(name.substr(dot + 1));
}

// True when `ext` occurs in `filter` followed by ";" or by the end of the filter.
bool FilterHasExtension(const std::wstring& filter, const std::wstring& ext) {
  for (size_t at = filter.find(ext); at != std::wstring::npos; at = filter.find(ext, at + 1)) {
    // A hit with more letters behind it is passed over: JPE in *.JPEG;*.JPE fails at 2, where G
    // follows, and matches at 9, at the filter's end.
    const size_t end = at + ext.size();
    if (end == filter.size() || filter[end] == L';') return true;
  }
  return false;
}

}  // namespace

CView::CView() = default;

CView::~CView() {
  // Children that outlive this view (held elsewhere) must not reach it any more.
  for (const ViewPtr& child : children_) {
    if (child->parent_ == this) child->parent_ = nullptr;
  }
}

void CView::RequestLayout() {
  if (parent_ != nullptr) parent_->LayoutChild(this);
}

void CView::SetSize(int parent_width, int parent_height) {
  ApplyFrame(layout_.Compute(parent_width, parent_height));
  LayoutChildren();
  OnLayout();
}

// The scroll origin in bounds_.x and bounds_.y stays, so resizing or moving a view does not scroll
// it back.
void CView::ApplyFrame(const Rect& frame) {
  frame_ = frame;
  bounds_.width = frame.width;
  bounds_.height = frame.height;
}

void CView::LayoutChild(CView* child) {
  if (child != nullptr) child->SetSize(frame_.width, frame_.height);
}

void CView::LayoutChildren() {
  // By index: a child's layout may change the children (lists build rows as they lay out).
  for (size_t i = 0; i < children_.size(); ++i) {
    ViewPtr child = children_[i];
    child->SetSize(frame_.width, frame_.height);
  }
}

CView* CView::GetRootView() { return parent_ != nullptr ? parent_->GetRootView() : nullptr; }

WindowHandle CView::GetHWND() {
  CView* root = GetRootView();
  // A root view that returns itself would call this again without end unless it overrides it,
  // hence the test against this.
  return root != nullptr && root != this ? root->GetHWND() : 0;
}

CWindow* CView::GetWindow() {
  CView* root = GetRootView();
  return root != nullptr && root != this ? root->GetWindow() : nullptr;
}

int CView::IndexOfChild(const CView* child) const {
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == child) return static_cast<int>(i);
  }
  return -1;
}

void CView::AddChildView(ViewPtr child) { InsertChild(std::move(child), GetChildCount()); }

void CView::AddChildren(const std::vector<ViewPtr>& children) {
  for (const ViewPtr& child : children) AddChildView(child);
}

// Moves a child here from wherever it is. Taking it by value keeps it alive while the old parent
// drops its share. Null, this view itself and its ancestors are refused. OnAttaching runs while
// the old parent still holds the child; OnAttached and OnChildAdded run with the new link in
// place.
void CView::InsertChild(ViewPtr child, int index) {
  if (!child) return;
  for (const CView* v = this; v != nullptr; v = v->parent_) {
    if (v == child.get()) return;  // a view cannot contain itself
  }
  child->OnAttaching(this);
  if (CView* old_parent = child->GetParent()) old_parent->RemoveChild(child.get());
  // Clamped after the removal because the old parent may be this view: with three children, moving
  // the first to index 3 finds two left and inserts at 2, the end.
  index = std::clamp(index, 0, GetChildCount());
  children_.insert(children_.begin() + index, child);
  child->SetParent(this);
  child->OnAttached();
  OnChildAdded(child.get());
}

void CView::RemoveChildAt(int index) {
  if (index < 0 || index >= GetChildCount()) return;
  const ViewPtr child = children_[static_cast<size_t>(index)];  // alive until we are done
  // The notice climbs to the root while the child is still linked. An override may change the
  // list, so the child's index is looked up again before erasing.
  OnDescendantRemoved(child.get());
  const int now = IndexOfChild(child.get());
  if (now >= 0) children_.erase(children_.begin() + now);
  // A removed child forgets its parent at once, so nothing reaches this view through it.
  if (child->GetParent() == this) child->SetParent(nullptr);
}

void CView::RemoveAllChildren() {
  for (int i = GetChildCount() - 1; i >= 0; --i) {
    if (i < GetChildCount()) RemoveChildAt(i);
  }
}

void CView::RemoveFromParent() {
  if (parent_ != nullptr) parent_->RemoveChild(this);
}

void CView::OnDescendantRemoved(CView* child) {
  if (parent_ != nullptr) parent_->OnDescendantRemoved(child);
}

ViewPtr CView::FindView(std::wstring_view name) const {
  if (name.empty()) return nullptr;
  // Direct children are tried before any deeper level, so a later child named ok wins over an ok
  // nested in an earlier one.
  if (ViewPtr direct = FindChildByName(name)) return direct;
  for (const ViewPtr& child : children_) {
    if (ViewPtr found = child->FindView(name)) return found;
  }
  return nullptr;
}

CView* CView::HitTest(int x, int y) {
  // A hidden or disabled view shuts off its whole subtree; one with the mouse off is only passed
  // over itself, and its children can still be hit.
  if (!visible_ || !IsEnabled() || !bounds_.Contains(x, y)) return nullptr;
  if (!children_.empty()) {
    if (CView* hit = HitTestChildren(x, y)) return hit;
  }
  return mouse_enabled_ ? this : nullptr;
}

CView* CView::HitTestChildren(int x, int y) {
  // Last to first, the reverse of the paint order, so the topmost of overlapping children wins.
  for (size_t i = children_.size(); i-- > 0;) {
    CView* child = children_[i].get();
    const Point p = ConvertPoint(child, x, y);
    if (CView* hit = child->HitTest(p.x, p.y)) return hit;
  }
  return nullptr;
}

void CView::NotifyUIObservers(int event) {
  const std::set<IUIEventObserver*> observers = ui_observers_;  // observers may leave
  for (IUIEventObserver* observer : observers) {
    switch (event) {
      case kEnter:
        observer->OnMouseEnter(this);
        break;
      case kLeave:
        observer->OnMouseLeave(this);
        break;
      case kMove:
        observer->OnMouseMove(this);
        break;
      case kLeftDown:
        observer->OnLButtonDown(this);
        break;
      case kLeftUp:
        observer->OnLButtonUp(this);
        break;
      default:
        observer->OnMouseDrag(this);
        break;
    }
  }
}

void CView::OnMouseMove(int x, int y) { NotifyUIObservers(kMove); }

void CView::OnMouseEnter() {
  SetHover(true);
  NotifyUIObservers(kEnter);
}

void CView::OnMouseLeave() {
  SetHover(false);
  NotifyUIObservers(kLeave);
}

void CView::OnLButtonDown(int x, int y) {
  SetPushed(true);
  left_press_point_ = {x, y};
  last_drag_point_ = {x, y};
  NotifyUIObservers(kLeftDown);
}

void CView::OnLButtonUp(int x, int y) {
  SetPushed(false);
  NotifyUIObservers(kLeftUp);
  // Observers hear of each release, but a click needs the release inside the bounds of a visible,
  // enabled view, so dragging off the view cancels it.
  if (visible_ && IsEnabled() && bounds_.Contains(x, y)) PostClick();
}

void CView::OnRButtonDown(int x, int y) { right_press_point_ = {x, y}; }

void CView::OnRButtonUp(int x, int y) {
  if (visible_ && IsEnabled() && bounds_.Contains(x, y)) PostRightClick();
}

void CView::OnLButtonDblClk(int x, int y) { PostDoubleClick(); }

void CView::OnMouseDrag(int x, int y) {
  if (movable_) MoveByDrag(x, y);
  NotifyUIObservers(kDrag);
}

void CView::OnDropFiles(const std::vector<std::wstring>& paths) {
  SetHover(false);
  if (IEventHandler* handler = GetEventHandler()) handler->OnDropFiles(this, paths);
}

void CView::PostClick() { UiEventQueue::Post(kUiEventClick, this, GetEventHandler()); }

void CView::PostRightClick() { UiEventQueue::Post(kUiEventRightClick, this, GetEventHandler()); }

void CView::PostDoubleClick() { UiEventQueue::Post(kUiEventDoubleClick, this, GetEventHandler()); }

// The nearest handler on the way up wins. It is picked when the click is posted, not at delivery,
// so a later change does not affect queued events.
IEventHandler* CView::GetEventHandler() {
  if (event_handler_ != nullptr) return event_handler_;
  return parent_ != nullptr ? parent_->GetEventHandler() : nullptr;
}

void CView::UpdateCursor() { ApplyCursor(cursor_ != 0 ? cursor_ : kArrowCursor); }

void CView::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (view_controller_ != nullptr) view_controller_->OnViewVisibilityChanged(this);
  const std::set<IViewStatusObserver*> observers = status_observers_;
  for (IViewStatusObserver* observer : observers) observer->OnViewVisibilityChanged(this, visible);
  Invalidate();
}

void CView::SetEnabled(bool enabled) {
  const std::uint32_t old = state_;
  if (enabled) {
    state_ &= ~kStateDisabled;
  } else {
    state_ |= kStateDisabled;
  }
  if (state_ != old) Invalidate();
}

void CView::SetSelected(bool selected) {
  const std::uint32_t old = state_;
  if (selected) {
    state_ |= kStateSelected;
  } else {
    state_ &= ~kStateSelected;
  }
  if (state_ == old) return;
  Invalidate();
  // Told only on a real change, so selecting a selected view is silent and an observer that sets
  // it again does not loop.
  if (select_observer_ != nullptr) select_observer_->OnSelectChanged(this);
}

void CView::SetHover(bool hover) {
  if (hover) {
    state_ |= kStateHover;
  } else {
    state_ &= ~kStateHover;
  }
  Invalidate();
}

void CView::SetPushed(bool pushed) {
  if (pushed) {
    state_ |= kStatePushed;
  } else {
    state_ &= ~kStatePushed;
  }
  Invalidate();
}

void CView::Paint(IGUIRender* render) {
  if (!visible_ || render == nullptr) return;
  const GUIRect frame{frame_.x, frame_.y, frame_.width, frame_.height};
  // The clip covers background, image, state colour, content and children alike, drawn in that
  // order, so children end up on top; Restore lifts the clip for the next sibling.
  render->Save();
  if (corner_radius_ != 0) {
    render->ClipRoundRect(frame, corner_radius_);
  } else {
    render->ClipRect(frame);
  }
  PaintBackground(render);
  PaintBkImage(render);
  PaintStateColor(render);
  PaintContent(render);
  PaintChildren(render);
  render->Restore();
}

void CView::PaintBackground(IGUIRender* render) {
  const GUIRect frame{frame_.x, frame_.y, frame_.width, frame_.height};
  render->FillRect(background_color_, frame);
  if (border_color_ != 0 && border_width_ != 0)
    render->StrokeRect(border_color_, frame, border_width_);
}

void CView::PaintBkImage(IGUIRender* render) {
  if (background_image_) {
    render->DrawBkImage(background_image_.get(), {frame_.x, frame_.y, frame_.width, frame_.height});
  }
}

void CView::PaintStateColor(IGUIRender* render) {
  const GUIColor color = GetStateColor();
  if (color != 0) render->FillRect(color, {frame_.x, frame_.y, frame_.width, frame_.height});
}

void CView::PaintChildren(IGUIRender* render) {
  if (children_.empty()) return;
  // From here children draw in this view's scrolled coordinates: with frame x 20 and bounds x 5
  // the shift is 15, so a child at 10 lands at 25.
  render->Translate(frame_.x, frame_.y);
  render->Translate(-bounds_.x, -bounds_.y);
  render->Save();
  render->ClipRect({bounds_.x, bounds_.y, bounds_.width, bounds_.height});
  for (size_t i = 0; i < children_.size(); ++i) {
    CView* child = children_[i].get();
    if (ShouldPaintChild(child)) child->Paint(render);
  }
  render->Restore();
  // The two shifts came before Save, so Restore does not undo them and they are reversed by hand.
  render->Translate(bounds_.x, bounds_.y);
  render->Translate(-frame_.x, -frame_.y);
}

void CView::Invalidate() {
  CView* root = GetRootView();
  if (root != nullptr && root != this) root->Invalidate();
}

void CView::ReleaseResources() {
  background_image_.reset();
  for (const ViewPtr& child : children_) child->ReleaseResources();
}

void CView::SetScrollOrigin(int x, int y) {
  bounds_.x = x;
  bounds_.y = y;
}

ViewPtr CView::GetChildAt(int index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

ViewPtr CView::FindChildByName(std::wstring_view name) const {
  for (const ViewPtr& child : children_) {
    if (child->name_ == name) return child;
  }
  return nullptr;
}

void CView::SetViewVisible(std::wstring_view name, bool visible) {
  if (ViewPtr view = FindView(name)) view->SetVisible(visible);
}

void CView::SetViewSelected(std::wstring_view name, bool selected) {
  if (ViewPtr view = FindView(name)) view->SetSelected(selected);
}

void CView::SelectViewByName(std::wstring_view name) {
  ViewPtr view = FindView(name);
  if (view && !view->IsSelected()) view->SetSelected(true);
}

void CView::SetChildSelected(int index, bool selected) {
  if (ViewPtr child = GetChildAt(index)) child->SetSelected(selected);
}

int CView::GetSelectedChildIndex() const {
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i]->IsSelected()) return static_cast<int>(i);
  }
  return -1;
}

CView* CView::ChildAtPoint(int x, int y) {
  for (size_t i = children_.size(); i-- > 0;) {
    CView* child = children_[i].get();
    if (!child->visible_ || !child->IsEnabled()) continue;
    const Point p = ConvertPoint(child, x, y);
    if (child->bounds_.Contains(p.x, p.y)) return child;
  }
  return nullptr;
}

// Clears the whole subtree, disabled and selected flags included, and asks for no repaint and
// tells no observer.
void CView::ClearStateFlags() {
  state_ = 0;
  for (const ViewPtr& child : children_) child->ClearStateFlags();
}

Point CView::LocalToWindow(int x, int y) const {
  for (const CView* v = this; v != nullptr; v = v->parent_) {
    // Each level turns own coordinates into the parent's: 12 in a view at frame x 100, scrolled to
    // 40, becomes 72.
    x += v->frame_.x - v->bounds_.x;
    y += v->frame_.y - v->bounds_.y;
  }
  return {x, y};
}

Point CView::ConvertPoint(const CView* target, int x, int y) const {
  if (target == nullptr || target == this) return {x, y};
  // The usual case, a direct child, needs no walk up to the window.
  if (target->parent_ == this) {
    // Undoes one step of LocalToWindow: parent x 15 in a child at 10, scrolled to 30, is 35.
    return {x - target->frame_.x + target->bounds_.x, y - target->frame_.y + target->bounds_.y};
  }
  const Point p = LocalToWindow(x, y);
  const Point q = target->LocalToWindow(target->bounds_.x, target->bounds_.y);
  return {p.x - q.x + target->bounds_.x, p.y - q.y + target->bounds_.y};
}

Rect CView::GetRectInWindow() const {
  const Point p = LocalToWindow(bounds_.x, bounds_.y);
  return {p.x, p.y, frame_.width, frame_.height};
}

void CView::SetBorder(GUIColor color, int width) {
  border_color_ = color;
  border_width_ = width;
}

GUIColor CView::GetStateColor() const {
  if (state_colors_.empty()) return 0;
  std::uint32_t key = 0;
  // Disabled outranks pushed and pushed outranks hover: the key holds the winner plus whatever
  // state bits kStateKeyMask keeps. With none of the three set the key stays 0, and a key without
  // an entry gives no colour.
  if ((state_ & kStateDisabled) != 0) {
    key = state_ & (kStateKeyMask | kStateDisabled);
  } else if ((state_ & kStatePushed) != 0) {
    key = state_ & (kStateKeyMask | kStatePushed);
  } else if ((state_ & kStateHover) != 0) {
    key = state_ & (kStateKeyMask | kStateHover);
  }
  const auto found = state_colors_.find(key);
  return found == state_colors_.end() ? 0 : found->second;
}

void CView::AddUIEventObserver(IUIEventObserver* observer) {
  if (observer != nullptr) ui_observers_.insert(observer);
}

void CView::AddStatusObserver(IViewStatusObserver* observer) {
  if (observer != nullptr) status_observers_.insert(observer);
}

void CView::SetDragBounds(int left, int top, int right, int bottom) {
  drag_left_ = left;
  drag_top_ = top;
  drag_right_ = right;
  drag_bottom_ = bottom;
}

void CView::MoveByDrag(int x, int y) {
  if (x == last_drag_point_.x && y == last_drag_point_.y) return;
  // The point is in the view's own coordinates, which move with the view, so the press point stays
  // the reference after a move. From frame x 50, a press at 10 and a pointer at 17 give 57; with
  // right limit 150 and width 100 that is held at 50. When the limits clash, left and top win.
  Rect moved = frame_;
  moved.x =
      std::max(drag_left_, std::min(frame_.x + x - last_drag_point_.x, drag_right_ - frame_.width));
  moved.y = std::max(drag_top_,
                     std::min(frame_.y + y - last_drag_point_.y, drag_bottom_ - frame_.height));
  ApplyFrame(moved);
  LayoutChildren();
  // Hands the layout the new frame, since the next SetSize takes the frame from there.
  layout_.UpdateFromFrame(moved);
  Invalidate();
}

bool CView::AcceptsDroppedFiles(const std::vector<std::wstring>& paths) const {
  if (!drop_filter_.empty()) {
    const std::wstring filter = Upper(drop_filter_);
    // One matching path is enough. A name without extension needs *; in the filter: *.TXT;*; takes
    // readme, *.TXT; does not. When nothing matches the parent is asked, so a filter also covers
    // the views inside it.
    for (const std::wstring& path : paths) {
      const std::wstring ext = UpperExtension(path);
      const bool accepted =
          ext.empty() ? filter.find(L"*;") != std::wstring::npos : FilterHasExtension(filter, ext);
      if (accepted) return true;
    }
  }
  return parent_ != nullptr && parent_->AcceptsDroppedFiles(paths);
}

void CView::TrackDrag(bool accepted, int x, int y) {
  if (accepted) {
    OnDragOver(x, y);
  } else {
    OnDragLeave();
  }
}

bool CView::CanAcceptFiles(const std::vector<std::wstring>& paths, int x, int y) {
  // With no child under the point this view's own filter decides; otherwise the hit view's does,
  // and that may climb back here.
  CView* hit = HitTestChildren(x, y);
  const bool accepted =
      hit == nullptr ? AcceptsDroppedFiles(paths) : hit->AcceptsDroppedFiles(paths);
  TrackDrag(accepted, x, y);
  return accepted;
}

bool CView::CanAcceptData(DragFormat tag, int x, int y) {
  CView* hit = HitTestChildren(x, y);
  const bool accepted = hit != nullptr && hit->AcceptsDragFormat(tag);
  TrackDrag(accepted, x, y);
  return accepted;
}

void CView::DropData(DragFormat tag, int x, int y) {
  CView* hit = HitTestChildren(x, y);
  // Delivered only when the view under the drop is the one the drag hover is on; elsewhere the
  // drop is discarded, and the hover is forgotten either way.
  if (hit != nullptr && hit == GetDragHoverChild()) {
    const Point p = ConvertPoint(hit, x, y);
    hit->OnDropData(tag, p.x, p.y);
  }
  ForgetDragHoverChild();
}

void CView::DropFiles(const std::vector<std::wstring>& paths, int x, int y) {
  CView* hit = HitTestChildren(x, y);
  if (hit != nullptr && hit == GetDragHoverChild()) hit->OnDropFiles(paths);
  ForgetDragHoverChild();
}

}  // namespace gui
