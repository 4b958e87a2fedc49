// The merge page: the ticked PDFs, each with its page range, become one PDF in add order.
// One merge runs at a time; it needs no signed-in user.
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

namespace gui {
class CEdit;
}  // namespace gui

class CPDFLinkConvertController : public CConvertController {
 public:
  // Its own list: the header has the page-range column ("column3-txt") the rows fill.
  static constexpr const wchar_t* kListLayout = L"tf_pdflink_transfroming.xml";
  static constexpr const wchar_t* kOutputLayout = L"tf_pdflink_output.xml";
  static constexpr const wchar_t* kDefaultName = L"MergedPDF";
  static constexpr const wchar_t* kExtension = L".PDF";

  void OnClick(gui::CView* view) override;
  // Big files stay in this list; the list and the output bar (with the name field) are the
  // merge page's own.
  gui::CView* CreateView(const std::wstring& list_layout,
                         const std::wstring& output_layout) override;
  bool RunsLocally() const override { return true; }
  gui::CItem* CreateItemUI(gui::CListBody* body, int index) override;
  // The merge task is no row of the list: its reports are taken here.
  void OnTaskOutput(CKMConvertTask* task, const std::wstring& path) override;
  void OnTaskError(CKMConvertTask* task, const std::wstring& text) override;
  void OnTaskSucceeded(const ConvertTaskPtr& task, const std::wstring& path) override;
  void OnTaskFailed(const ConvertTaskPtr& task, const std::wstring& text) override;
  // One merge task for all ticked files.
  void StartAll() override;

  std::optional<PageRange> GetPageRange(const CKMConvertTask* task) const {
    return ranges_.Get(task);
  }
  // The page-list text of the ticked tasks, in add order, each with its range.
  std::wstring BuildPageListText() const;
  gui::CEdit* GetNameEdit() const { return name_edit_; }
  const ConvertTaskPtr& GetMergeTask() const { return merge_; }
  CPDFChoosePageController* GetChoosePopup() const { return ranges_.GetChoosePopup(); }
  // The password popup the range step opened; null once closed.
  std::shared_ptr<CPasswordSetController> GetRangePasswordPopup() const {
    return ranges_.GetPasswordPopup();
  }

 private:
  void StartMerge(const ConvertTaskPtr& merge, const std::wstring& page_list);
  void ForgetMerge();

  CPdfPageRanges ranges_;
  gui::CEdit* name_edit_ = nullptr;
  ConvertTaskPtr merge_;
  CPdfOutputNames pdf_output_names_;
};
