/*
 * Fills one row of the picture list with a thumbnail and a file name. LoadTemplate must run before
 * SetIcon, since it finds the two views that SetIcon writes to.
 */
#include "app/image2pdf_item_ui.h"

#include "components/render/kelm_render.h"
#include "core/path_util.h"
#include "gui/image_view.h"
#include "gui/label.h"
#include "gui/xml_load.h"

namespace {

// Image mode "fit": scaled to the largest size that fits, aspect kept, centred.
constexpr int kFitMode = 3;

// One template object serves all rows.
const gui::CXMLAttributeTemplate& RowTemplate() {
  static gui::CXMLAttributeTemplate row_template;
  row_template.Load(gui::ResolveSkinXmlPath(CImage2PDFItemUI::kLayout));
  return row_template;
}

}  // namespace

CImage2PDFItemUI::CImage2PDFItemUI() { SetName(kViewName); }

void CImage2PDFItemUI::LoadTemplate() {
  const gui::CXMLAttributeTemplate& row_template = RowTemplate();
  if (!row_template.GetRoot().IsValid()) return;
  gui::CXMLLoad loader;
  loader.ApplyAttributes(this, row_template.GetRoot(), row_template.GetTemplates());
  // Set again because the attributes just applied may bring a name of their own.
  SetName(kViewName);
  icon_ = dynamic_cast<gui::CImageView*>(FindViewByName(L"icon"));
  title_ = dynamic_cast<gui::CLabel*>(FindViewByName(L"title"));
  // Leads a click on the delete button back to its row.
  if (gui::CView* remove = FindViewByName(L"item-delete")) remove->SetUserData(this);
}

void CImage2PDFItemUI::SetIcon(const std::wstring& path) {
  // Skips a picture already shown. After a failed load the image is null, so the same path is
  // tried again.
  if (path == path_ && (icon_ == nullptr || icon_->GetImage() != nullptr)) return;
  path_ = path;
  if (title_ != nullptr) title_->SetText(GetFileName(path));
  if (icon_ == nullptr) return;
  const int width = icon_->GetLayout().width > 0 ? icon_->GetLayout().width : kDefaultThumbWidth;
  const int height =
      icon_->GetLayout().height > 0 ? icon_->GetLayout().height : kDefaultThumbHeight;
  GUIImagePtr image(GUIRenderCreateImage());
  if (!GUIRenderLoadImageScaled(image.get(), path, width, height)) {
    // Clears the old thumbnail, which would otherwise stand beside the new file name.
    icon_->SetImage(nullptr);
    return;
  }
  image->SetMode(kFitMode);
  // The icon takes over the image here, so the local pointer must let go.
  icon_->SetImage(image.release());
}
