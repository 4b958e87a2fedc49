/*
 * Builds the rows of the PDF lists and fills them from their tasks. Merge and split rows apply
 * their template in the constructor, while the PDF-to-Word row waits for LoadTemplate. Child views
 * are looked up by name once and kept as plain pointers; one that the layout lacks stays null and
 * is passed over. Clickable children and number fields carry their row as user data, which leads
 * from the view back to the row.
 */
#include "app/pdf/pdf_item_ui.h"

#include "app/common/task_event_relay.h"
#include "app/pages/convert_controller.h"
#include "core/format_util.h"
#include "engine/convert_task.h"
#include "gui/button.h"
#include "gui/edit.h"
#include "gui/label.h"

// A null link, or a view of another type, fails both casts and is left alone.
void SetLinkText(gui::CView* link, const std::wstring& text) {
  if (auto* label = dynamic_cast<gui::CLabel*>(link)) {
    label->SetText(text);
  } else if (auto* button = dynamic_cast<gui::CButtonText*>(link)) {
    button->GetLabel()->SetText(text);
  }
}

namespace {

// A link takes only the view attributes of its layout element: the page-range link borrows
// the font and colour of the row's "开始" (or "删除"), so both read as the row's actions.
void LookLikeRowAction(gui::CView* row, gui::CView* link) {
  auto* label = dynamic_cast<gui::CLinkLabel*>(link);
  // The delete button serves as model where the row has no start button, as in merge rows.
  gui::CView* action = row->FindViewByName(L"item-start");
  if (action == nullptr) action = row->FindViewByName(L"item-delete");
  auto* button = dynamic_cast<gui::CButtonText*>(action);
  if (label == nullptr || button == nullptr) return;
  const gui::CLabel* model = button->GetLabel();
  label->GetFont()->SetName(model->GetFontName());
  label->GetFont()->SetSize(static_cast<int>(model->GetFont()->GetSize()));
  label->SetTextColor(model->GetTextColor());
}

}  // namespace

void CPDF2WordItemUI::LoadTemplate() {
  // The base call comes first because the children looked up below exist only once the template is
  // loaded.
  CTFItemUI::LoadTemplate();
  choose_ = FindViewByName(L"choose-page");
  if (choose_ != nullptr) choose_->SetUserData(this);
  LookLikeRowAction(this, choose_);
}

CTFPDFLinkItemUI::CTFPDFLinkItemUI(const std::wstring& layout) {
  ApplyTemplate(layout);
  choose_ = FindViewByName(L"choose-page");
  if (choose_ != nullptr) choose_->SetUserData(this);
  LookLikeRowAction(this, choose_);
}

CTFPDFUnlinkItemUI::CTFPDFUnlinkItemUI(const std::wstring& layout) {
  SetName(kViewName);
  ApplyTemplate(layout);
  choose_ = FindViewByName(L"choose");
  range_frame_ = FindViewByName(L"range-edit-frame");
  edit_frame_ = FindViewByName(L"edit-frame");
  start_edit_ = dynamic_cast<gui::CEdit*>(FindViewByName(L"start-edit"));
  end_edit_ = dynamic_cast<gui::CEdit*>(FindViewByName(L"end-edit"));
  edit_ = dynamic_cast<gui::CEdit*>(FindViewByName(L"edit"));
  for (gui::CEdit* field : {start_edit_, end_edit_, edit_}) {
    if (field == nullptr) continue;
    field->SetUserData(this);
    field->SetDigitsOnly(true);
  }
  // Only the list field takes commas, so 3,5,9 can be typed there but not in the range fields.
  // Digits and commas are also exactly what IsNumberListText accepts.
  if (edit_ != nullptr) edit_->AddAllowedChar(L',');
  if (choose_ != nullptr) choose_->SetUserData(this);
}

void CTFPDFUnlinkItemUI::SetChooseEnabled(bool enabled) {
  // For a text button only the label changes state; the button's own enabled flag is not touched.
  if (auto* button = dynamic_cast<gui::CButtonText*>(choose_)) {
    button->GetLabel()->SetEnabled(enabled);
  } else if (choose_ != nullptr) {
    choose_->SetEnabled(enabled);
  }
}

// The two frames are switched in opposite directions, so one call leaves just one of them showing.
void CTFPDFUnlinkItemUI::ShowRangeEdits(bool range) {
  if (range_frame_ != nullptr) range_frame_->SetVisible(range);
  if (edit_frame_ != nullptr) edit_frame_->SetVisible(!range);
}

void FillPdfRow(CConvertController& page, CTFItemUI* row, const ConvertTaskPtr& task, bool progress,
                const std::wstring& size_text) {
  // A page without a source falls back to the pdf icon.
  const std::wstring kind = page.GetSource() ? page.GetSource()->GetKindName() : L"pdf";
  row->SetIcon(L"transform/icon/" + kind + L".png");
  row->SetTitle(task->GetFileName());
  row->SetSize(size_text.empty() ? FormatFileSize(static_cast<int64_t>(task->GetFileSize()))
                                 : size_text);
  row->SetChecked(page.IsChecked(task.get()));
  // With `progress` false the row's progress and running state are not touched at all.
  if (progress) {
    row->SetProgress(task->GetProgress());
    row->SetRunning(task->IsRunning());
  }
  // Row and task are tied in both directions here, so a row reused for another task has to pass
  // through this function again. The row gets a plain pointer, which does not keep the task alive.
  row->SetUserData(task.get());
  task->SetItemUI(row);
  task->SetDelegate(page.starter().GetRelay());
}
