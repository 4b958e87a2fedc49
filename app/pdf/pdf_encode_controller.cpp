/*
 * Starts the encrypt and decrypt tasks, each writing a .pdf under a reserved name. Encrypting
 * takes two steps: StartTask only opens the popup, and the task is started later in OnPasswordSet
 * or given up in OnPasswordCancelled. Decrypting has nothing to ask and starts at once with the
 * password the task already holds. Both pages build their view through the same helper and differ
 * there only in the start picture.
 */
#include "app/pdf/pdf_encode_controller.h"

#include <utility>

#include "app/pdf/pdf_page_steps.h"

#include "core/path_util.h"
#include "engine/local_task.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/xml_load.h"

gui::CView* CreatePdfToolView(CConvertController& page, const std::wstring& list_layout,
                              const std::wstring& output_layout, const std::wstring& image) {
  page.SetRouteBigFiles(false);
  // The qualified name bypasses virtual dispatch. The pages' CreateView overrides call this
  // function, so a virtual call would recurse without end.
  gui::CView* root = page.CConvertController::CreateView(list_layout, output_layout);
  if (root == nullptr) return nullptr;
  if (auto* start = dynamic_cast<gui::CButton*>(root->FindViewByName(L"start"))) {
    start->SetImage(gui::ResolveSkinPath(image), 3);
    // The picture carries its own label.
    if (auto* text = dynamic_cast<gui::CButtonText*>(start)) text->GetLabel()->SetText(L"");
  }
  return root;
}

gui::CView* CPDFEncodeController::CreateView(const std::wstring& list_layout,
                                             const std::wstring& output_layout) {
  return CreatePdfToolView(*this, list_layout, output_layout, kStartImage);
}

CPDFEncodeSetController* CPDFEncodeController::GetEncodePopup() const {
  // popup_ may still hold a popup that has closed, and callers see that as null.
  return popup_ && !popup_->IsClosed() ? popup_.get() : nullptr;
}

void CPDFEncodeController::StartTask(const ConvertTaskPtr& task) {
  const utils::LifeToken alive = GetAliveToken();
  // The callbacks may run after the page is gone, so both test for life before touching `this`. A
  // dead page answers false, the same answer as for a refused password.
  popup_ = ShowEncodeSet(
      GetHWND(),
      [this, alive, task](const std::wstring& password, bool forbid_print, bool forbid_edit) {
        return alive.IsAlive() && OnPasswordSet(task, password, forbid_print, forbid_edit);
      },
      WhileAlive([this, task] { OnPasswordCancelled(task); }));
}

bool CPDFEncodeController::OnPasswordSet(const ConvertTaskPtr& task, const std::wstring& password,
                                         bool forbid_print, bool forbid_edit) {
  // False keeps the popup open for another try, and nothing has been reserved yet at this point.
  if (password.empty()) {
    ShowOKAlert(L"请设置访问密码");
    return false;
  }
  pdf_output_names_.Release(task.get());
  const std::optional<std::wstring> output = pdf_output_names_.Reserve(
      *this, task, GetOutputPath(), {{}, GetFileName(task->GetFilePath(), true), kSuffix}, L".pdf");
  if (!output) {
    starter().GiveUpStart(task);
    // True although nothing was started: another password would not supply the missing output
    // name, so the popup may close.
    return true;
  }
  PDFEncryptOptions options;
  options.password = password;
  options.forbid_print = forbid_print;
  options.forbid_edit = forbid_edit;
  task->Start(*output, options);
  return true;
}

void CPDFEncodeController::OnPasswordCancelled(const ConvertTaskPtr& task) {
  // The file goes back to the list, unstarted; the files queued behind it go on.
  starter().GiveUpStart(task);
}

gui::CView* CPDFDecodeController::CreateView(const std::wstring& list_layout,
                                             const std::wstring& output_layout) {
  return CreatePdfToolView(*this, list_layout, output_layout, kStartImage);
}

void CPDFDecodeController::StartTask(const ConvertTaskPtr& task) {
  // Same order as in OnPasswordSet: the old reservation goes before a new one is made.
  pdf_output_names_.Release(task.get());
  const std::optional<std::wstring> output = pdf_output_names_.Reserve(
      *this, task, GetOutputPath(), {{}, GetFileName(task->GetFilePath(), true), kSuffix}, L".pdf");
  if (!output) {
    starter().GiveUpStart(task);
    return;
  }
  task->Start(*output, PDFDecryptOptions{task->GetPassword()});
}
