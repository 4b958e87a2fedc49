#include "app/records/record_item_ui.h"

#include "core/file_util.h"
#include "gui/image_view.h"
#include "gui/label.h"
#include "gui/xml_load.h"

namespace {

const gui::CXMLAttributeTemplate& RowTemplate() {
  static gui::CXMLAttributeTemplate row_template;
  row_template.Load(gui::ResolveSkinXmlPath(CRecordItemUI::kLayout));
  return row_template;
}

void SetLabel(gui::CLabel* label, const std::wstring& text) {
  if (label != nullptr) label->SetText(text);
}

}  // namespace

CRecordItemUI::CRecordItemUI() {
  const gui::CXMLAttributeTemplate& row_template = RowTemplate();
  if (!row_template.GetRoot().IsValid()) return;
  gui::CXMLLoad loader;
  loader.ApplyAttributes(this, row_template.GetRoot(), row_template.GetTemplates());
  icon_ = dynamic_cast<gui::CImageView*>(FindViewByName(L"icon"));
  title_ = dynamic_cast<gui::CLabel*>(FindViewByName(L"title"));
  size_ = dynamic_cast<gui::CLabel*>(FindViewByName(L"size"));
  time_ = dynamic_cast<gui::CLabel*>(FindViewByName(L"time"));
  convert_type_ = dynamic_cast<gui::CLabel*>(FindViewByName(L"convertype"));
}

void CRecordItemUI::SetIcon(const std::wstring& path) {
  if (icon_ == nullptr) return;
  if (path.empty()) {
    icon_->SetImage(nullptr);  // a recycled row keeps no earlier icon
    return;
  }
  icon_->SetImageFile(FileExists(path) ? path : gui::ResolveSkinPath(path), 0);
}

void CRecordItemUI::SetTitle(const std::wstring& text) { SetLabel(title_, text); }
void CRecordItemUI::SetSize(const std::wstring& text) { SetLabel(size_, text); }
void CRecordItemUI::SetTime(const std::wstring& text) { SetLabel(time_, text); }
void CRecordItemUI::SetConvertType(const std::wstring& text) { SetLabel(convert_type_, text); }
