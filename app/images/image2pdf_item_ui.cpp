#include "app/images/image2pdf_item_ui.h"

#include <utility>

#include "components/render/kelm_render.h"
#include "core/path_util.h"
#include "gui/image_view.h"
#include "gui/label.h"

namespace {

// Image mode "fit": scaled to the largest size that fits, aspect kept, centred.
constexpr int kFitMode = 3;

}  // namespace

CImage2PDFItemUI::CImage2PDFItemUI() { SetName(kViewName); }

void CImage2PDFItemUI::LoadTemplate() {
  CTFItemUI::LoadTemplate();
  SetName(kViewName);
  icon_ = dynamic_cast<gui::CImageView*>(FindViewByName(L"icon"));
  title_ = dynamic_cast<gui::CLabel*>(FindViewByName(L"title"));
}

void CImage2PDFItemUI::SetIcon(const std::wstring& path) {
  if (path == path_ && (icon_ == nullptr || icon_->GetImage() != nullptr)) return;
  path_ = path;
  if (title_ != nullptr) title_->SetText(GetFileName(path));
  if (icon_ == nullptr) return;
  const int width = icon_->GetLayout().width > 0 ? icon_->GetLayout().width : kDefaultThumbWidth;
  const int height =
      icon_->GetLayout().height > 0 ? icon_->GetLayout().height : kDefaultThumbHeight;
  GUIImagePtr image(GUIRenderCreateImage());
  if (!GUIRenderLoadImageScaled(image.get(), path, width, height)) {
    icon_->SetImage(nullptr);
    return;
  }
  image->SetMode(kFitMode);
  icon_->SetImage(std::move(image));
}
