/*
 * Runs the PDF-to-Word list: rows show each task with its page range, and a start combines that
 * range with the extension read from the format picker. CreateView sets format_, and without it
 * the extension is .doc. Clicks on the page link go to ranges_, whose stored choice is read back
 * both for the row text and for the start.
 */
#include "app/pdf/pdf2word_controller.h"

#include <utility>

#include "app/pdf/pdf_page_steps.h"

#include "app/pdf/pdf_item_ui.h"
#include "core/os_version.h"
#include "core/path_util.h"
#include "engine/pdf2word_task.h"
#include "gui/group.h"
#include "skin_layouts/tf_pdf2word_output.h"

gui::CView* CPDF2WordController::CreateView(const std::wstring& /*list_layout*/,
                                            const std::wstring& /*output_layout*/) {
  gui::CView* root = CConvertController::CreateView(kListLayout, kOutputLayout);
  if (root == nullptr) return nullptr;
  skin::TfPdf2wordOutputLayout bar;
  bar.Bind(root);
  format_ = bar.word_format;
  // Elsewhere the selection made by the layout stands.
  if (format_ != nullptr && IsLaterThanVista()) gui::SetSelectedIfBound(bar.docx, true);
  return root;
}

// The first selected child decides. No selection, or a selected child with another name, gives
// .doc.
std::wstring CPDF2WordController::GetOutputExtension() const {
  if (format_ == nullptr) return L".doc";
  for (int i = 0; i < format_->GetChildCount(); ++i) {
    const gui::ViewPtr child = format_->GetChildAt(i);
    if (!child->IsSelected()) continue;
    if (child->GetName() == L"docx") return L".docx";
    if (child->GetName() == L"rtf") return L".rtf";
    return L".doc";
  }
  return L".doc";
}

void CPDF2WordController::OnClick(gui::CView* view) {
  if (view != nullptr && view->GetName() == L"choose-page") {
    ranges_.Choose<CPDF2WordItemUI>(*this, view);
    return;
  }
  CConvertController::OnClick(view);
}

gui::CItem* CPDF2WordController::CreateItemUI(gui::CListBody* body, int index) {
  auto* row = body->TakeRow<CPDF2WordItemUI>();
  // A row that already has children keeps them, so the template is loaded only once per row.
  if (row->GetChildCount() == 0) row->LoadTemplate();
  const ConvertTaskPtr task = GetTaskList() != nullptr ? GetTaskList()->GetAt(index) : nullptr;
  if (task == nullptr) return row;
  FillPdfRow(*this, row, task, true);
  row->SetChooseText(ranges_.ChooseText(task.get()));
  return row;
}

void CPDF2WordController::StartTask(const ConvertTaskPtr& task) {
  const std::wstring extension = GetOutputExtension();
  const std::optional<PageRange> range = GetPageRange(task.get());
  PDF2WordOptions options;
  options.password = task->GetPassword();
  options.pages = task->GetPageCount();
  // Pages count from 1 and the end is included: a 12-page file without a chosen range goes out as
  // 1 to 12.
  options.start_page = range ? range->first : 1;
  options.end_page = range ? range->last : task->GetPageCount();
  // Release comes before Reserve, so a repeated start of the same task begins without its former
  // reservation.
  pdf_output_names_.Release(task.get());
  const std::optional<std::wstring> output = pdf_output_names_.Reserve(
      *this, task, GetOutputPath(), {{}, GetFileName(task->GetFilePath(), true), {}}, extension);
  if (!output) {
    starter().GiveUpStart(task);
    return;
  }
  task->Start(*output, options);
}
