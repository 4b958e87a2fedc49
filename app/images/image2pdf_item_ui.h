// The row of a picture on the image pages: the whole picture scaled down into "icon" (decoded
// near the size shown, so a long list of large pictures costs memory by the rows on screen),
// its file name, and "item-delete", which carries the row.
#pragma once

#include <string>

#include "app/pages/tf_item_ui.h"

namespace gui {
class CImageView;
class CLabel;
}  // namespace gui

class CImage2PDFItemUI : public CTFItemUI {
 public:
  static constexpr const wchar_t* kViewName = L"CImage2PDFItemUI";
  static constexpr const wchar_t* kLayout = L"tf_image_transfroming_item.xml";
  // The thumbnail box when the layout gives "icon" no fixed size.
  static constexpr int kDefaultThumbWidth = 120;
  static constexpr int kDefaultThumbHeight = 90;

  CImage2PDFItemUI();

  // Builds the children from the row layout (read once per run).
  void LoadTemplate() override;
  // Shows the picture file itself, scaled to fit with its aspect kept, and its name.
  void SetIcon(const std::wstring& path) override;
  const std::wstring& GetImagePath() const { return path_; }

 protected:
  std::wstring GetLayoutName() const override { return kLayout; }

 private:
  gui::CImageView* icon_ = nullptr;
  gui::CLabel* title_ = nullptr;
  std::wstring path_;
};
