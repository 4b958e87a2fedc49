// Scroll bars: gui::CScrollBar keeps the position of a scrolled view and moves a draggable
// thumb; gui::CScrollBarV is the vertical one, with a top and a bottom button. The bar hides
// itself while everything fits.
#pragma once

#include <memory>

#include "gui/button.h"
#include "gui/frame.h"
#include "gui/timer_service.h"
#include "gui/view_observers.h"

namespace gui {

class CScrollBar;

class IScrollBarDelegate {
 public:
  virtual ~IScrollBarDelegate() = default;
  virtual void OnScroll(CScrollBar* bar, int position) = 0;
  virtual void OnScrollEnd(CScrollBar* bar) {}  // never called
};

class CScrollBar : public CFrame, public utils::ITimerEvent, public IUIEventObserver {
 public:
  CScrollBar();
  ~CScrollBar() override;

  using CFrame::OnMouseDrag;
  void OnLayout() override;
  void OnTimer(UINT id) override {}
  int OnMouseDrag(CView* view) override;

  void SetPosition(int position);
  void SetPageHeight(int height);
  void SetContentHeight(int height) { content_ = height; }
  virtual void UpdateThumb() = 0;

  int GetPosition() const { return position_; }
  int GetPageHeight() const { return page_; }
  int GetContentHeight() const { return content_; }
  int GetStep() const { return step_; }
  bool IsDragging() const { return dragging_; }
  void SetDelegate(IScrollBarDelegate* delegate) { delegate_ = delegate; }
  IScrollBarDelegate* GetDelegate() const { return delegate_; }
  // The movable thumb; the bar watches its drags. Replaces the previous one.
  void SetThumb(std::shared_ptr<CButton> thumb);
  CButton* GetThumb() const { return thumb_.get(); }
  void SetMinThumbLength(int length) { min_thumb_ = length; }
  int GetMinThumbLength() const { return min_thumb_; }

 protected:
  // content - page: how far the position can go; 0 or less when everything fits.
  int Range() const { return content_ - page_; }
  void ShowForRange();

  int step_ = 5;
  int content_ = 0;
  int position_ = 0;
  int page_ = 0;
  bool dragging_ = false;
  std::shared_ptr<CButton> thumb_;
  int min_thumb_ = 14;
  utils::TimerOwner timer_;
  IScrollBarDelegate* delegate_ = nullptr;
};

class CScrollBarV : public CScrollBar {
 public:
  KELM_VIEW_CLASS(L"VScroll", CFrame)
  CScrollBarV();
  void UpdateThumb() override;
  void SetButtons(std::shared_ptr<CButton> top, std::shared_ptr<CButton> bottom);
  // The thumb's top for a position, and the position for a thumb top.
  int ThumbTopFor(int position) const;
  int PositionForThumbTop(int top) const;

 private:
  std::shared_ptr<CButton> top_;
  std::shared_ptr<CButton> bottom_;
};

}  // namespace gui
