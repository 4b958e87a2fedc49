// The split page: every PDF of the list is cut into pieces by one mode for the whole page
// (a page range, split points, every page, chosen pages); each file gets its own numbers,
// typed into its row.
#pragma once

#include <memory>
#include <string>

#include "app/pages/convert_controller.h"
#include "app/pdf/pdf_item_ui.h"
#include "app/pdf/pdf_page_rules.h"
#include "app/pdf/pdf_page_steps.h"
#include "core/safe_map.h"

namespace gui {
class CLabel;
class CMenuWnd;
}  // namespace gui

class CPDFUnlinkConvertController : public CConvertController {
 public:
  static constexpr const wchar_t* kListLayout = L"tf_pdfunlink_transfroming.xml";
  static constexpr const wchar_t* kMenuLayout = L"menu_split.xml";
  // Four items of 32 and the border; as wide as the program's other menus.
  static constexpr int kMenuWidth = 130;
  static constexpr int kMenuHeight = 130;
  using InputInfo = SplitInputInfo;

  void OnClick(gui::CView* view) override;
  // Big files stay in this list; the list is the split page's, with the help line "tips".
  gui::CView* CreateView(const std::wstring& list_layout,
                         const std::wstring& output_layout) override;
  bool CanStartTask(const ConvertTaskPtr& task) override;
  bool RunsLocally() const override { return true; }
  gui::CItem* CreateItemUI(gui::CListBody* body, int index) override;
  void StartTask(const ConvertTaskPtr& task) override;
  // The base's count; the help line shows the mode's help while the list holds a file.
  int GetItemCount(gui::CListBody* body) override;

  static std::vector<int32_t> ParseNumberList(const std::wstring& text) {
    return ::ParseNumberList(text);
  }
  // The mode menu under the clicked view.
  void ShowModeMenu(gui::CView* clicked);
  void SetMode(SplitMode mode);
  SplitMode GetMode() const { return mode_; }
  // What the file got typed; null when nothing yet.
  std::shared_ptr<InputInfo> GetInput(const CKMConvertTask* task) const;
  gui::CMenuWnd* GetMenu() const { return menu_.lock().get(); }

 private:
  void StoreTypedText(gui::CView* edit);
  // The refusal as an OK alert; false when refused.
  bool Validate(const ConvertTaskPtr& task);

  SplitMode mode_ = SplitMode::kPageScope;
  gui::CLabel* tips_ = nullptr;
  SafeMap<int32_t, std::shared_ptr<InputInfo>> inputs_;  // by task id
  std::weak_ptr<gui::CMenuWnd> menu_;
  CPdfOutputNames pdf_output_names_;
};
