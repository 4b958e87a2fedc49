/*
 * Merges the ticked PDFs through a single task kept in merge_. StartAll checks the input, creates
 * the task, marks it busy and asks for confirmation; StartMerge then reserves the output name and
 * starts it. Reports arrive in OnTaskOutput and OnTaskError, which recognise the merge by
 * comparing pointers with merge_. A refusal, a missing output name, success and failure each clear
 * the busy mark and merge_, because StartAll does nothing while the merge is busy.
 */
#include "app/pdf/pdf_link_controller.h"

#include <utility>

#include "app/pdf/pdf_page_steps.h"

#include "app/common/alert_controllers.h"
#include "app/common/task_event_relay.h"
#include "core/file_util.h"
#include "core/format_util.h"
#include "engine/local_task.h"
#include "gui/edit.h"
#include "gui/label.h"
#include "skin_layouts/tf_pdflink_output.h"
#include "skin_layouts/tf_pdflink_transfroming.h"

gui::CView* CPDFLinkConvertController::CreateView(const std::wstring& /*list_layout*/,
                                                  const std::wstring& /*output_layout*/) {
  SetRouteBigFiles(false);
  gui::CView* root = CConvertController::CreateView(kListLayout, kOutputLayout);
  if (root == nullptr) return nullptr;
  skin::TfPdflinkOutputLayout bar;
  bar.Bind(root);
  name_edit_ = bar.output_file;
  // Prefilled because StartAll refuses an empty name.
  if (name_edit_ != nullptr) name_edit_->SetText(kDefaultName);
  skin::TfPdflinkTransfromingLayout list;
  list.Bind(root);
  if (list.column3_txt != nullptr) list.column3_txt->SetText(L"页数范围");
  return root;
}

void CPDFLinkConvertController::OnClick(gui::CView* view) {
  if (view != nullptr && view->GetName() == L"choose-page") {
    ranges_.Choose<CTFPDFLinkItemUI>(*this, view);
    return;
  }
  CConvertController::OnClick(view);
}

gui::CItem* CPDFLinkConvertController::CreateItemUI(gui::CListBody* body, int index) {
  auto* row = body->TakeRow<CTFPDFLinkItemUI>();
  const ConvertTaskPtr task = GetTaskList() != nullptr ? GetTaskList()->GetAt(index) : nullptr;
  if (task == nullptr) return row;
  // Rows show no progress: the work is reported by the merge task, not by the tasks of the rows.
  FillPdfRow(*this, row, task, false);
  row->SetChooseText(ranges_.ChooseText(task.get()));
  return row;
}

std::wstring CPDFLinkConvertController::BuildPageListText() const {
  std::wstring text;
  // The entries are joined with nothing in between, so any separator has to come from
  // GetPageListText itself. A file without a chosen range goes in from page 1 to its page count.
  for (const ConvertTaskPtr& task : GetCheckedTasks()) {
    const std::optional<PageRange> range = GetPageRange(task.get());
    text +=
        task->GetPageListText(range ? range->first : 1, range ? range->last : task->GetPageCount());
  }
  return text;
}

void CPDFLinkConvertController::StartAll() {
  // A further start is ignored while the current merge is waiting for its answer or running.
  if (merge_ != nullptr && starter().IsBusy(merge_.get())) return;
  const TaskVector ticked = GetCheckedTasks();
  if (ticked.empty()) {
    ShowOKAlert(L"请先选择要合并的文档！");
    return;
  }
  if (name_edit_ == nullptr || name_edit_->GetText().empty()) {
    ShowOKAlert(L"输入文件名不能为空，请重输入！");
    return;
  }
  if (!CheckOutputFolder()) return;
  // Fixed before the confirmation, so ticks or ranges changed afterwards do not reach this merge.
  // The file name, in contrast, is read again in StartMerge.
  const std::wstring page_list = BuildPageListText();
  uint64_t total = 0;
  for (const ConvertTaskPtr& task : ticked) total += task->GetFileSize();
  // The one task stands for all files: it takes the first file's path and the summed size, so
  // files of 3 MB and 5 MB count as 8 MB.
  ConvertTaskPtr merge = GetTaskList()->CreateCombineTask(ticked.front()->GetFilePath(), total);
  if (merge == nullptr) return;
  merge_ = merge;
  // Set by hand, since FillPdfRow does this only for tasks that have a row.
  merge->SetDelegate(starter().GetRelay());
  // Marked before the question is asked, so a second click cannot create another merge while it is
  // open.
  starter().SetBusy(merge, true);
  starter().ConfirmTaskStart(
      merge, [this, merge, page_list] { StartMerge(merge, page_list); },
      [this, merge] {
        starter().SetBusy(merge, false);
        // The comparison keeps a late refusal from dropping a newer merge.
        if (merge_ == merge) merge_ = nullptr;
      });
}

void CPDFLinkConvertController::StartMerge(const ConvertTaskPtr& merge,
                                           const std::wstring& page_list) {
  const std::wstring name = name_edit_ != nullptr ? name_edit_->GetText() : kDefaultName;
  const std::optional<std::wstring> output =
      pdf_output_names_.Reserve(*this, merge, GetOutputPath(), {{}, name, {}}, kExtension);
  if (!output) {
    // A merge that never starts sends no report, so the mark has to go here or StartAll would keep
    // refusing.
    starter().SetBusy(merge, false);
    if (merge_ == merge) merge_ = nullptr;
    return;
  }
  merge->Start(*output, PDFMergeOptions{page_list});
}

void CPDFLinkConvertController::ForgetMerge() {
  // The mark is cleared while merge_ still names the task.
  if (merge_ != nullptr) starter().SetBusy(merge_, false);
  merge_ = nullptr;
}

void CPDFLinkConvertController::OnTaskOutput(CKMConvertTask* task, const std::wstring& path) {
  if (merge_ != nullptr && task == merge_.get()) {
    // The handlers take the shared handle, which merge_ has and the plain `task` pointer does not.
    OnTaskSucceeded(merge_, path);
    return;
  }
  CConvertController::OnTaskOutput(task, path);
}

void CPDFLinkConvertController::OnTaskError(CKMConvertTask* task, const std::wstring& text) {
  if (merge_ != nullptr && task == merge_.get()) {
    OnTaskFailed(merge_, text);
    return;
  }
  CConvertController::OnTaskError(task, text);
}

void CPDFLinkConvertController::OnTaskSucceeded(const ConvertTaskPtr& task,
                                                const std::wstring& path) {
  if (task == nullptr || task != merge_) return;
  auto item = std::make_shared<CompletedItem>();
  item->file = path;
  item->size = FormatFileSize(static_cast<int64_t>(GetFileSize64(path)));
  item->time = GetLocalTimeText();
  if (GetDelegate() != nullptr) GetDelegate()->OnCompletedItemsAdded(this, item);
  ClearTasks(true);
  // The alert can outlast the page, so its click action is wrapped to run only while the page
  // lives.
  ShowCompletedAlert(GetHWND(), L"转换成功", WhileAlive([this] {
                       if (GetDelegate() != nullptr) GetDelegate()->ShowCompletedPage(this);
                     }),
                     nullptr, 5000);
  // The merge may have used up the member's conversions, as every conversion does.
  shell().RefreshUserInfo();
  // Must stay last: OnTaskOutput passes merge_ itself by reference, so `task` becomes null here.
  ForgetMerge();
}

void CPDFLinkConvertController::OnTaskFailed(const ConvertTaskPtr& task, const std::wstring& text) {
  // The base call needs `task` first, because it may be a reference to merge_, which ForgetMerge
  // resets.
  CConvertController::OnTaskFailed(task, text);
  if (task != nullptr && task == merge_) ForgetMerge();
}
