// The rows of the PDF pages: PDF to Word and merge rows with a page-range link, and the split
// row with its mode link and number fields.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "app/pages/tf_item_ui.h"
#include "engine/convert_task_list.h"

class CConvertController;

namespace gui {
class CEdit;
}  // namespace gui

// Shows `text` on a link or a text button: the label itself, or the button's label.
void SetLinkText(gui::CView* link, const std::wstring& text);

// A PDF-to-Word row; the list completes it with LoadTemplate.
class CPDF2WordItemUI : public CTFItemUI {
 public:
  static constexpr const wchar_t* kViewName = L"CPDF2WordItemUI";
  static constexpr const wchar_t* kLayout = L"tf_pdf2word_transfroming_item.xml";

  CPDF2WordItemUI() { SetName(kViewName); }
  void LoadTemplate() override;
  // "choose-page": "3-3P", or "全部" for every page.
  void SetChooseText(const std::wstring& text) { SetLinkText(choose_, text); }
  gui::CView* GetChoose() const { return choose_; }

 protected:
  std::wstring GetLayoutName() const override { return kLayout; }

 private:
  gui::CView* choose_ = nullptr;
};

// A merge row: ready when made. It has no start of its own: a merge starts from the page.
class CTFPDFLinkItemUI : public CTFItemUI {
 public:
  static constexpr const wchar_t* kLayout = L"tf_pdflink_transfroming_item.xml";

  // `layout` is for tests.
  explicit CTFPDFLinkItemUI(const std::wstring& layout = kLayout);
  void LoadTemplate() override {}
  void SetChooseText(const std::wstring& text) { SetLinkText(choose_, text); }
  gui::CView* GetChoose() const { return choose_; }

 private:
  gui::CView* choose_ = nullptr;
};

// A split row: ready when made. Row 0's "choose" opens the mode menu; the fields take digits
// ("edit" also commas) and report their text when editing ends.
class CTFPDFUnlinkItemUI : public CTFItemUI {
 public:
  static constexpr const wchar_t* kViewName = L"CTFPDFUnlinkItemUI";
  static constexpr const wchar_t* kLayout = L"tf_pdfunlink_transfroming_item.xml";

  explicit CTFPDFUnlinkItemUI(const std::wstring& layout = kLayout);
  void LoadTemplate() override {}

  void SetChooseEnabled(bool enabled);
  void SetChooseText(const std::wstring& text) { SetLinkText(choose_, text); }
  // True: the two range fields; false: the single list field.
  void ShowRangeEdits(bool range);

  gui::CView* GetChoose() const { return choose_; }
  gui::CEdit* GetStartEdit() const { return start_edit_; }
  gui::CEdit* GetEndEdit() const { return end_edit_; }
  gui::CEdit* GetEdit() const { return edit_; }

 private:
  gui::CView* choose_ = nullptr;
  gui::CView* range_frame_ = nullptr;
  gui::CView* edit_frame_ = nullptr;
  gui::CEdit* start_edit_ = nullptr;
  gui::CEdit* end_edit_ = nullptr;
  gui::CEdit* edit_ = nullptr;
};

// What every row of a PDF page shows of its task: the source kind's icon, the file name, the
// size (or `size_text` when given), the tick and, when `progress`, the progress. The row is
// bound to the task and the task reports to the page through the page's relay.
void FillPdfRow(CConvertController& page, CTFItemUI* row, const ConvertTaskPtr& task, bool progress,
                const std::wstring& size_text = std::wstring());
