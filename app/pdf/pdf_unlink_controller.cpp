/*
 * Runs the split list, where one mode holds for the page while each file keeps its own typed
 * numbers under its task id. OnClick sends menu items to SetMode, which rebuilds the list, and
 * sends the number fields to StoreTypedText. CreateItemUI writes the stored texts back into the
 * rows, so they survive a reload or a change of mode. At the start Validate checks the texts,
 * MakeSplitPieces turns them into pieces, and each piece gets a reserved path before the task
 * starts.
 */
#include "app/pdf/pdf_unlink_controller.h"

#include <set>
#include <utility>

#include <vector>
#include "app/common/alert_file_name.h"
#include "app/pdf/pdf_page_steps.h"

#include "core/path_util.h"
#include "engine/local_task.h"
#include "gui/edit.h"
#include "gui/label.h"
#include "gui/list_body.h"
#include "gui/menu.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/window.h"
#include "skin_layouts/tf_pdfunlink_transfroming.h"

namespace {

// The texts of one mode: the menu item name that OnClick compares, the label on the row's chooser
// and the help line.
struct ModeText {
  const wchar_t* menu_name;
  const wchar_t* row_label;
  const wchar_t* help;
};

// The order must match SplitMode: TextsOf uses the mode's value as the index, and OnClick casts
// the index back to a mode.
constexpr ModeText kModes[] = {
    {L"page-scope", L"页面范围", L"(说明：如文档100页,输入页面范围：10-50，则生成P10-P50一份文档)"},
    {L"point", L"拆分点", L"(说明：如文档100页,输入拆分点：10,50，生成1-10,10-50,50-100三份文档)"},
    {L"page", L"每一页", L""},
    {L"custom-page", L"自定义页码",
     L"(说明：如文档100页,输入拆分页码：2,10,50，则生成页码为2,10,50的三份文档)"},
};

const ModeText& TextsOf(SplitMode mode) { return kModes[static_cast<int>(mode)]; }

}  // namespace

gui::CView* CPDFUnlinkConvertController::CreateView(const std::wstring& /*list_layout*/,
                                                    const std::wstring& output_layout) {
  SetRouteBigFiles(false);
  gui::CView* root = CConvertController::CreateView(kListLayout, output_layout);
  if (root == nullptr) return nullptr;
  skin::TfPdfunlinkTransfromingLayout list;
  list.Bind(root);
  tips_ = list.tips;
  return root;
}

int CPDFUnlinkConvertController::GetItemCount(gui::CListBody* body) {
  const int count = CConvertController::GetItemCount(body);
  // Asking for the count also refreshes the help line, so it empties when the list does.
  if (tips_ != nullptr) tips_->SetText(count > 0 ? TextsOf(mode_).help : L"");
  return count;
}

void CPDFUnlinkConvertController::OnClick(gui::CView* view) {
  if (view == nullptr) return;
  const std::wstring& name = view->GetName();
  if (name == L"choose") {
    ShowModeMenu(view);
    return;
  }
  // Menu clicks arrive here because ShowModeMenu hands this controller to the menu. The matching
  // index is the mode: "custom-page" stands at 3, which is kCustomPages.
  for (int i = 0; i < static_cast<int>(std::size(kModes)); ++i) {
    if (name == kModes[i].menu_name) {
      SetMode(static_cast<SplitMode>(i));
      return;
    }
  }
  // Typing is only stored here; whether the numbers fit the file is judged by Validate at the
  // start.
  if (name == L"start-edit" || name == L"end-edit" || name == L"edit") {
    StoreTypedText(view);
    return;
  }
  CConvertController::OnClick(view);
}

// The clicked view's user data must be null or its row, since the cast below is unchecked.
void CPDFUnlinkConvertController::ShowModeMenu(gui::CView* clicked) {
  // Only the first row chooses the mode: it holds for every file.
  auto* row = static_cast<CTFPDFUnlinkItemUI*>(clicked->GetUserData());
  if (row == nullptr || row->GetIndex() != 0) return;
  gui::CWindow* window = clicked->GetWindow();
  if (window == nullptr) return;
  // The view's corner is turned into window coordinates, moved up by one pixel, then turned into
  // screen coordinates in place: a window y of 40 goes into ClientToScreen as 39.
  const gui::Point at = clicked->LocalToWindow(0, 0);
  os::POINT screen{at.x, at.y - 1};
  os::ClientToScreen(window->GetHWND(), &screen);
  menu_ = gui::CMenuWnd::Popup(window, gui::ResolveSkinXmlPath(kMenuLayout), this, screen.x,
                               screen.y, kMenuWidth, kMenuHeight);
  if (const std::shared_ptr<gui::CMenuWnd> menu = menu_.lock()) {
    if (gui::CView* content = menu->GetRootView()) content->SetUserData(clicked);
  }
}

void CPDFUnlinkConvertController::SetMode(SplitMode mode) {
  // Set before anything else, because the rows made after the reload read their label and fields
  // from `mode_`.
  mode_ = mode;
  if (tips_ != nullptr)
    tips_->SetText(GetTaskList() != nullptr && GetTaskList()->GetCount() > 0 ? TextsOf(mode).help
                                                                             : L"");
  gui::CList* list = GetList();
  // Without a list the mode is still kept; only the layout work is skipped.
  if (list == nullptr) return;
  if (gui::CListHeader* header = list->GetHeader()) {
    const gui::ViewPtr range = header->GetChildAt(2);
    const gui::ViewPtr numbers = header->GetChildAt(3);
    // Splitting every page needs no numbers, so the child at 3 shrinks to 0 and the child at 2
    // takes over its width, 86 + 86 = 172. The other modes set both back to 86, so switching to
    // and fro leaves nothing behind.
    const bool every_page = mode == SplitMode::kEveryPage;
    if (range) {
      range->GetLayout().width = every_page ? 172 : 86;
      range->GetLayout().margin_right = every_page ? 353 : 497;
    }
    if (numbers) numbers->GetLayout().width = every_page ? 0 : 86;
    header->RequestLayout();
  }
  list->RequestLayout();
  ReloadList();
}

std::shared_ptr<CPDFUnlinkConvertController::InputInfo> CPDFUnlinkConvertController::GetInput(
    const CKMConvertTask* task) const {
  if (task == nullptr) return nullptr;
  // Hands out the stored object itself, so text typed later shows through the same pointer.
  return inputs_.Get(task->GetId());
}

void CPDFUnlinkConvertController::StoreTypedText(gui::CView* view) {
  auto* edit = dynamic_cast<gui::CEdit*>(view);
  const ConvertTaskPtr task = TaskFromItem(view);
  if (edit == nullptr || task == nullptr) return;
  std::shared_ptr<InputInfo> info = inputs_.Get(task->GetId());
  if (!info) {
    // The entry is made at the first typed text, which is why null can mean that nothing was typed
    // yet.
    info = std::make_shared<InputInfo>();
    inputs_.Set(task->GetId(), info);
  }
  const std::wstring& name = edit->GetName();
  if (name == L"start-edit") {
    info->first_page = edit->GetText();
  } else if (name == L"end-edit") {
    info->last_page = edit->GetText();
  } else if (mode_ == SplitMode::kCustomPages) {
    // One "edit" field serves both split points and custom pages. The mode decides where its text
    // goes, so "10,50" typed as points does not turn up as custom pages after a switch.
    info->pages = edit->GetText();
  } else {
    info->points = edit->GetText();
  }
}

gui::CItem* CPDFUnlinkConvertController::CreateItemUI(gui::CListBody* body, int index) {
  auto* row = body->TakeRow<CTFPDFUnlinkItemUI>();
  row->SetChooseText(TextsOf(mode_).row_label);
  row->SetChooseEnabled(index == 0);
  const ConvertTaskPtr task = GetTaskList() != nullptr ? GetTaskList()->GetAt(index) : nullptr;
  const std::shared_ptr<InputInfo> info = task ? GetInput(task.get()) : nullptr;
  const auto show = [](gui::CEdit* edit, const std::wstring& text) {
    if (edit != nullptr) edit->SetText(text);
  };
  if (mode_ == SplitMode::kPageScope) {
    row->ShowRangeEdits(true);
    // Empty text is written too when nothing is stored, so the row cannot show numbers left from
    // another use.
    show(row->GetStartEdit(), info ? info->first_page : std::wstring());
    show(row->GetEndEdit(), info ? info->last_page : std::wstring());
  } else {
    row->ShowRangeEdits(false);
    if (mode_ == SplitMode::kPoint) show(row->GetEdit(), info ? info->points : std::wstring());
    if (mode_ == SplitMode::kCustomPages) show(row->GetEdit(), info ? info->pages : std::wstring());
  }
  if (task == nullptr) return row;
  FillPdfRow(*this, row, task, false, std::to_wstring(task->GetPageCount()));
  return row;
}

bool CPDFUnlinkConvertController::Validate(const ConvertTaskPtr& task) {
  const std::shared_ptr<InputInfo> info = GetInput(task.get());
  const std::optional<std::wstring> refusal =
      CheckSplitInput(mode_, info.get(), task->GetPageCount(), AlertFileName(task->GetFileName()));
  if (!refusal) return true;
  ShowOKAlert(*refusal);
  return false;
}

bool CPDFUnlinkConvertController::CanStartTask(const ConvertTaskPtr& task) {
  return task != nullptr && Validate(task);
}

void CPDFUnlinkConvertController::StartTask(const ConvertTaskPtr& task) {
  // Checked again because the texts or the mode may have changed since CanStartTask, and
  // MakeSplitPieces needs accepted input. A refusal is passed on to the starter.
  if (!Validate(task)) {
    starter().GiveUpStart(task);
    return;
  }
  const std::shared_ptr<InputInfo> info = GetInput(task.get());
  const std::vector<SplitPiece> pieces =
      MakeSplitPieces(mode_, info ? *info : InputInfo{}, task->GetPageCount());
  const std::wstring stem = GetFileName(task->GetFilePath(), true);
  const std::wstring ext = GetFileExtension(task->GetFilePath());
  // The extension comes without its dot, so the dot is added here; a file without an extension
  // gets none.
  const std::wstring extension = ext.empty() ? std::wstring() : L"." + ext;
  PDFSplitOptions split;
  // Names left from an earlier start of this task go first. Reserve keeps a task's own names, so
  // they would otherwise count as taken against the new ones.
  pdf_output_names_.Release(task.get());
  for (const SplitPiece& piece : pieces) {
    // With the prefix "P10-P50_" and the input "report.pdf" the name asked for is
    // "P10-P50_report.pdf".
    const std::optional<std::wstring> path = pdf_output_names_.Reserve(
        *this, task, GetOutputPath(), {piece.prefix, stem, {}}, extension);
    // One piece without a name gives up the whole split: the names already reserved are let go and
    // nothing starts.
    if (!path) {
      pdf_output_names_.Release(task.get());
      starter().GiveUpStart(task);
      return;
    }
    split.targets.push_back({task->GetPageListText(piece.first, piece.last), *path});
  }
  // The output path is empty because each target carries its own.
  task->Start(std::wstring(), split);
}
