/*
 * Builds a list row from a layout template and fills its children through setters, so a recycled
 * row can be given another record's values.
 */
#include "app/records/record_item_ui.h"

#include "core/file_util.h"
#include "gui/image_view.h"
#include "gui/label.h"
#include "gui/xml_load.h"

namespace {

// The static object keeps the returned reference valid after the call.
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
  // Binding follows ApplyAttributes, which gives the row its children.
  views_.Bind(this);
}

void CRecordItemUI::SetIcon(const std::wstring& path) {
  if (views_.icon == nullptr) return;
  if (path.empty()) {
    views_.icon->SetImage(nullptr);  // a recycled row keeps no earlier icon
    return;
  }
  // A path that exists as given is used directly; another, such as "transform/icon/word.png", is
  // looked up in the skin.
  views_.icon->SetImageFile(FileExists(path) ? path : gui::ResolveSkinPath(path), 0);
}

void CRecordItemUI::SetTitle(const std::wstring& text) { SetLabel(views_.title, text); }
void CRecordItemUI::SetSize(const std::wstring& text) { SetLabel(views_.size, text); }
void CRecordItemUI::SetTime(const std::wstring& text) { SetLabel(views_.time, text); }
void CRecordItemUI::SetConvertType(const std::wstring& text) { SetLabel(views_.convertype, text); }
