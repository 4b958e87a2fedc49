/*
 * Drives the list that turns PDFs into Word files. A page range belongs to one file: it passes
 * through the password step and the range popup into `ranges_`, from where CreateItemUI reads it
 * for the row and StartTask for the options. The format is one choice for the whole list, read
 * from the output bar at each start. A popup can answer after the page or the task is gone, so its
 * callback tests both before it stores anything.
 */
#include "app/pdf2word_controller.h"

#include <utility>

#include "app/pdf_page_steps.h"

#include "app/pdf_item_ui.h"
#include "core/os_version.h"
#include "core/path_util.h"
#include "engine/pdf2word_task.h"
#include "gui/group.h"

gui::CView* CPDF2WordController::CreateView(const std::wstring& /*list_layout*/,
                                            const std::wstring& /*output_layout*/) {
  gui::CView* root = CConvertController::CreateView(kListLayout, kOutputLayout);
  if (root == nullptr) return nullptr;
  format_ = root->FindViewByName(L"wordFormat");
  // "docx" is selected only on systems later than Vista; elsewhere the layout's own selection
  // stands.
  if (format_ != nullptr && IsLaterThanVista()) {
    if (gui::CView* docx = format_->FindViewByName(L"docx")) docx->SetSelected(true);
  }
  return root;
}

std::wstring CPDF2WordController::GetOutputExtension() const {
  if (format_ == nullptr) return L".doc";
  // The first selected child decides. ".doc" is also the answer when there is no picker, when
  // nothing is selected and when the selected name is another one.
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
    ChoosePageRange(view);
    return;
  }
  // Everything but the link goes to the base class, a null view included.
  CConvertController::OnClick(view);
}

void CPDF2WordController::StartTasks(const TaskVector& /*tasks*/, Action confirm,
                                     Action /*abort*/) {
  if (confirm) confirm();
}

gui::CItem* CPDF2WordController::CreateItemUI(gui::CListBody* body, int index) {
  auto* row = TakeRow<CPDF2WordItemUI>(body);
  // A row that already has children keeps them; loading the template again would add a second set.
  if (row->GetChildCount() == 0) row->LoadTemplate();
  const ConvertTaskPtr task = GetTaskList() != nullptr ? GetTaskList()->GetAt(index) : nullptr;
  if (task == nullptr) return row;
  FillPdfRow(*this, row, task, true);
  const std::optional<PageRange> range = GetPageRange(task.get());
  row->SetChooseText(range ? FormatPageRange(*range) : L"全部");
  return row;
}

std::optional<PageRange> CPDF2WordController::GetPageRange(const CKMConvertTask* task) const {
  // Contains is asked first, so a task without a choice gives nothing and not a range value.
  if (task == nullptr || !ranges_.Contains(task->GetId())) return std::nullopt;
  return ranges_.Get(task->GetId());
}

CPDFChoosePageController* CPDF2WordController::GetChoosePopup() const {
  const std::shared_ptr<CPDFChoosePageController> popup = choose_popup_.lock();
  // The returned pointer does not keep the popup alive, so it is for immediate use only.
  return popup && !popup->IsClosed() ? popup.get() : nullptr;
}

void CPDF2WordController::ChoosePageRange(gui::CView* control) {
  const ConvertTaskPtr task = TaskFromItem(control);
  // CheckPdfReadable refuses only after a finished probe. A file still being probed passes, and
  // EnsurePdfPassword waits for it.
  if (task == nullptr || !CheckPdfReadable(*this, task)) return;
  const std::weak_ptr<CKMConvertTask> weak = task;
  EnsurePdfPassword(
      *this, page_alive_, task,
      [this, weak] {
        if (const ConvertTaskPtr asked = weak.lock()) ShowRangePopup(asked);
      },
      [] {}, &password_popup_);
}

void CPDF2WordController::ShowRangePopup(const ConvertTaskPtr& task) {
  if (FindTask(task.get()) == nullptr) return;  // left the list while the password was asked
  const int32_t id = task->GetId();
  choose_popup_ =
      ShowChoosePage(GetHWND(), 1, task->GetPageCount(), kChooseMessage,
                     [this, alive = std::weak_ptr<const int>(page_alive_), id,
                      weak = std::weak_ptr<CKMConvertTask>(task)](int32_t first, int32_t last) {
                       const ConvertTaskPtr chosen = weak.lock();
                       // The page is tested before any member is used, since `this` may be gone by
                       // now.
                       if (alive.expired() || chosen == nullptr) return true;
                       // The range is stored even when the row cannot be updated; CreateItemUI
                       // shows it when the row is made again. The row is written only while its
                       // user data is still this task, because it may show another file by then.
                       ranges_.Set(id, PageRange{first, last});
                       if (auto* row = static_cast<CPDF2WordItemUI*>(chosen->GetItemUI());
                           row != nullptr && row->GetUserData() == chosen.get())
                         row->SetChooseText(FormatPageRange({first, last}));
                       return true;
                     });
}

void CPDF2WordController::StartTask(const ConvertTaskPtr& task) {
  const std::wstring extension = GetOutputExtension();
  const std::optional<PageRange> range = GetPageRange(task.get());
  PDF2WordOptions options;
  options.password = task->GetPassword();
  options.pages = task->GetPageCount();
  // Without a choice a file of 12 pages runs from 1 to 12; with "3-3P" chosen, both ends are 3 and
  // one page is converted.
  options.start_page = range ? range->first : 1;
  options.end_page = range ? range->last : task->GetPageCount();
  const std::optional<std::wstring> output = pdf_output_names_.Reserve(
      *this, task, GetOutputPath(), GetFileName(task->GetFilePath(), true), extension);
  // Reserve has already told the user why there is no name, so the task is simply not started.
  if (!output) return;
  // `options` is a local and ends with this method, so its address is good only during the call.
  task->Start(*output, &options);
}
