/*
 * Builds the rows of the conversion lists from skin layouts and fills them. A row applies its
 * layout first, then looks up its named children and keeps plain pointers to them. The setters
 * write through those pointers and skip any child the layout lacks. Both row classes share the
 * layout cache and the icon lookup.
 */
#include "app/pages/tf_item_ui.h"

#include <map>
#include <memory>

#include "core/file_util.h"
#include "gui/gui_app.h"
#include "gui/image_view.h"
#include "gui/label.h"
#include "gui/progress.h"
#include "gui/xml_load.h"

namespace {

template <typename T>
T* Find(gui::CView* row, const wchar_t* name) {
  return dynamic_cast<T*>(row->FindViewByName(name));
}

// Sets a label's text when the row has that label.
void SetLabel(gui::CLabel* label, const std::wstring& text) {
  if (label != nullptr) label->SetText(text);
}

}  // namespace

bool ApplyRowTemplate(gui::CView* row, const std::wstring& layout) {
  // One parsed layout per file for the whole run; rows only apply it. UI thread only.
  static std::map<std::wstring, std::unique_ptr<gui::CXMLAttributeTemplate>> templates;
  // The first request for a name creates an empty slot; the reference stays valid because map
  // nodes do not move. A failed Load leaves the slot in place, and the next row tries it again.
  std::unique_ptr<gui::CXMLAttributeTemplate>& slot = templates[layout];
  if (!slot) slot = std::make_unique<gui::CXMLAttributeTemplate>();
  if (!slot->Load(gui::ResolveSkinXmlPath(layout))) return false;
  gui::CXMLLoad loader;
  loader.ApplyAttributes(row, slot->GetRoot(), slot->GetTemplates());
  return true;
}

// Tries the path as given, then behind the resource folder, then as a skin path that is not
// checked for existence. The folder and path are joined without a separator, so one of them must
// bring it.
void ShowRowIcon(gui::CImageView* icon, const std::wstring& path) {
  if (icon == nullptr) return;
  if (FileExists(path)) {
    icon->SetImageFile(path, 0);
    return;
  }
  // The skin's images: the program's resource folder, which is the skin folder beside it.
  const GuiApp* app = GuiApp::Get();
  if (app != nullptr && !app->GetResourceFolder().empty() &&
      FileExists(app->GetResourceFolder() + path)) {
    icon->SetImageFile(app->GetResourceFolder() + path, 0);
    return;
  }
  icon->SetImageFile(gui::ResolveSkinPath(path), 0);
}

CTFItemUI::CTFItemUI() { SetName(kViewName); }

// GetLayoutName is virtual, so this runs after construction; called from the constructor it would
// miss a derived row's layout.
void CTFItemUI::LoadTemplate() { ApplyTemplate(GetLayoutName()); }

void CTFItemUI::ApplyTemplate(const std::wstring& layout) {
  if (!ApplyRowTemplate(this, layout)) return;
  icon_ = Find<gui::CImageView>(this, L"icon");
  title_ = Find<gui::CLabel>(this, L"title");
  size_ = Find<gui::CLabel>(this, L"size");
  progress_ = Find<gui::CProgress>(this, L"progress");
  if (progress_ != nullptr) progress_->SetMaxValue(100);
  check_ = FindViewByName(L"item-check");
  start_ = FindViewByName(L"item-start");
  pause_ = FindViewByName(L"item-pause");
  delete_ = FindViewByName(L"item-delete");
  // A click on a control leads back to the row, and the row to its task.
  for (gui::CView* control : {check_, start_, pause_, delete_}) {
    if (control != nullptr) control->SetUserData(static_cast<gui::CView*>(this));
  }
  if (pause_ != nullptr) pause_->SetVisible(false);
}

void CTFItemUI::SetIcon(const std::wstring& path) {
  // A fresh row's stored path is empty, so setting an empty path on it does nothing.
  if (icon_ == nullptr || path == icon_path_) return;
  icon_path_ = path;
  ShowRowIcon(icon_, path);
}
void CTFItemUI::SetTitle(const std::wstring& text) { SetLabel(title_, text); }
void CTFItemUI::SetSize(const std::wstring& text) { SetLabel(size_, text); }

void CTFItemUI::SetProgress(float progress) {
  // The bar runs to 100 and the cast drops the fraction: 0.5 shows 50, 0.999 shows 99.
  if (progress_ != nullptr) progress_->SetValue(static_cast<int>(progress * 100.0f));
}

void CTFItemUI::SetChecked(bool checked) {
  if (check_ != nullptr) check_->SetSelected(checked);
}

void CTFItemUI::SetDeleteEnabled(bool enabled) {
  if (delete_ != nullptr) delete_->SetEnabled(enabled);
}

// Delete is left out here because SetDeleteEnabled switches it separately.
void CTFItemUI::SetControlsEnabled(bool enabled) {
  for (gui::CView* control : {start_, pause_, check_}) {
    if (control != nullptr) control->SetEnabled(enabled);
  }
}

CTFCompletedItemUI::CTFCompletedItemUI(const std::wstring& layout) {
  if (!ApplyRowTemplate(this, layout)) return;
  icon_ = Find<gui::CImageView>(this, L"icon");
  title_ = Find<gui::CLabel>(this, L"title");
  size_ = Find<gui::CLabel>(this, L"size");
  time_ = Find<gui::CLabel>(this, L"time");
}

void CTFCompletedItemUI::SetIcon(const std::wstring& path) {
  if (icon_ == nullptr || path == icon_path_) return;
  icon_path_ = path;
  ShowRowIcon(icon_, path);
}
void CTFCompletedItemUI::SetTitle(const std::wstring& text) { SetLabel(title_, text); }
void CTFCompletedItemUI::SetSize(const std::wstring& text) { SetLabel(size_, text); }
void CTFCompletedItemUI::SetTime(const std::wstring& text) { SetLabel(time_, text); }
