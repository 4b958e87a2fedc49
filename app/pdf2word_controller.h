// The PDF-to-Word list: converted locally without a cost question, the Word format picked in
// the output bar, and a page range per file chosen from the row's "choose-page" link.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/choose_page_controller.h"
#include "app/convert_controller.h"
#include "app/password_set_controller.h"
#include "app/pdf_item_ui.h"
#include "app/pdf_page_rules.h"
#include "app/pdf_page_steps.h"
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
  // Local work asks no price: the confirmation runs at once.
  void StartTasks(const TaskVector& tasks, Action confirm, Action abort) override;
  gui::CItem* CreateItemUI(gui::CListBody* body, int index) override;
  void StartTask(const ConvertTaskPtr& task) override;
  void OnFilesAdded() override { ReloadList(); }

  // The range chosen for the task; nothing: every page.
  std::optional<PageRange> GetPageRange(const CKMConvertTask* task) const;
  // ".doc", ".docx" or ".rtf" as the format picker stands now.
  std::wstring GetOutputExtension() const;
  gui::CView* GetFormatView() const { return format_; }
  // The page-range popup that is open; null when none is.
  CPDFChoosePageController* GetChoosePopup() const;
  // The password popup the range step opened; null once closed.
  std::shared_ptr<CPasswordSetController> GetRangePasswordPopup() const {
    return password_popup_.lock();
  }

 private:
  void ChoosePageRange(gui::CView* control);
  void ShowRangePopup(const ConvertTaskPtr& task);

  // By task id: an address may come back for a later task, an id never does.
  SafeMap<int32_t, PageRange> ranges_;
  gui::CView* format_ = nullptr;
  std::weak_ptr<CPDFChoosePageController> choose_popup_;
  std::weak_ptr<CPasswordSetController> password_popup_;
  // Gone with the page: popups and probes that outlive it find nothing to call.
  std::shared_ptr<const int> page_alive_ = std::make_shared<const int>(0);
  CPdfOutputNames pdf_output_names_;
};
