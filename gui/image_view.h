// Image views: gui::CImageView draws one render-library image over its frame;
// gui::CAnimateImageView steps through a list of frames (or the image's own frames) on a timer
// of the timer service.
#pragma once

#include <vector>

#include "components/render/kelm_render.h"
#include "gui/timer_service.h"
#include "gui/view.h"

namespace gui {

class CImageView : public CView {
 public:
  KELM_VIEW_CLASS(L"ImageView", CView)

  CImageView();

  void PaintContent(IGUIRender* render) override;
  void ReleaseResources() override;

  // The previous image is destroyed; null clears. With auto size the layout takes the
  // image's (one cell's) size.
  virtual void SetImage(GUIImagePtr image);
  virtual void OnTimer(UINT id);

  // Nothing for an empty path.
  void SetImageFile(const std::wstring& path, int mode);
  IGUIImage* GetImage() const { return image_.get(); }
  void SetAutoSize(bool auto_size) { auto_size_ = auto_size; }
  bool IsAutoSize() const { return auto_size_; }

 private:
  GUIImagePtr image_;
  bool auto_size_ = false;
};

class CAnimateImageView : public CImageView, public utils::ITimerEvent {
 public:
  KELM_VIEW_CLASS(L"AnimateImageView", CImageView)

  CAnimateImageView();
  ~CAnimateImageView() override;

  void PaintContent(IGUIRender* render) override;
  void SetImage(GUIImagePtr image) override;
  void OnTimer(UINT id) override;

  void SetFrames(std::vector<GUIImagePtr> frames);
  // Restarts the timer when it runs.
  void SetDelay(int delay_ms);
  int GetDelay() const { return delay_; }
  int GetFrameIndex() const { return index_; }
  size_t GetFrameCount() const { return frames_.size(); }
  bool IsAnimating() const { return timer_.IsRunning(); }

 private:
  void Restart();

  utils::TimerOwner timer_;
  std::vector<GUIImagePtr> frames_;
  int index_ = 0;
  int delay_ = 100;
};

}  // namespace gui
