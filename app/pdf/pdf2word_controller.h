// The PDF-to-Word list: converted locally without a cost question, the Word format picked in
// the output bar, and a page range per file chosen from the row's "choose-page" link.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/common/password_set_controller.h"
#include "app/pages/convert_controller.h"
#include "app/pdf/choose_page_controller.h"
#include "app/pdf/pdf_item_ui.h"
#include "app/pdf/pdf_page_rules.h"
#include "app/pdf/pdf_page_steps.h"
#include "core/safe_map.h"

class CPDF2WordController : public CConvertController {
 public:
  static constexpr const wchar_t* kListLayout = L"tf_pdf2word_transfroming.xml";
  static constexpr const wchar_t* kOutputLayout = L"tf_pdf2word_output.xml";
  static constexpr const wchar_t* kChooseMessage = L"如选择转换该单页，输入n-n即可";

  void OnClick(gui::CView* view) override;
  // The page's own layouts whatever the category page passes, then the format picker with
  // "docx" chosen.
  gui::CView* CreateView(const std::wstring& list_layout,
                         const std::wstring& output_layout) override;
  bool RunsLocally() const override { return true; }
  gui::CItem* CreateItemUI(gui::CListBody* body, int index) override;
  void StartTask(const ConvertTaskPtr& task) override;
  void OnFilesAdded() override { ReloadList(); }

  // The range chosen for the task; nothing: every page.
  std::optional<PageRange> GetPageRange(const CKMConvertTask* task) const {
    return ranges_.Get(task);
  }
  // ".doc", ".docx" or ".rtf" as the format picker stands now.
  std::wstring GetOutputExtension() const;
  gui::CView* GetFormatView() const { return format_; }
  // The page-range popup that is open; null when none is.
  CPDFChoosePageController* GetChoosePopup() const { return ranges_.GetChoosePopup(); }
  // The password popup the range step opened; null once closed.
  std::shared_ptr<CPasswordSetController> GetRangePasswordPopup() const {
    return ranges_.GetPasswordPopup();
  }

 private:
  CPdfPageRanges ranges_{kChooseMessage};
  gui::CView* format_ = nullptr;
  CPdfOutputNames pdf_output_names_;
};
