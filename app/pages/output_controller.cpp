/*
 * Decides where converted documents are written and backs the output-folder field of a page. The
 * free functions build a default folder per conversion code, create and test a folder, and report
 * a bad one by alert. COutputController loads a layout, finds the edit field in it and passes that
 * field or its text to those functions. The text of the field is the folder setting itself, so
 * CreateView has to run before the other methods have anything to work on.
 */
#include "app/pages/output_controller.h"

#include <fstream>

#include "core/file_util.h"
#include "core/path_util.h"
#include "gui/edit.h"
#include "gui/gui_app.h"
#include "gui/view_subscriptions.h"
#include "gui/xml_load.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"

namespace {

constexpr const wchar_t* kNoFolderText = L"请选中文档的输出路径";
constexpr const wchar_t* kUnwritableText = L"无法写入输出路径：";

// A file can be made in the folder; works whoever runs the program, the superuser too.
bool CanWriteInto(const std::wstring& folder) {
  std::wstring probe = folder;
  AppendBackslash(probe);
  probe += L".kelm-write-check";
  {
    // The inner scope closes the stream before the probe file is deleted; an open file can refuse
    // deletion on some platforms.
    std::ofstream out(os::WideToUtf8(probe), std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return false;
  }
  DeleteFilePath(probe);
  return true;
}

}  // namespace

// The operation is tested before the target kind, so a merge goes to Merge/ whatever kind
// GetTargetKind gives its code. A code matched by neither switch yields an empty string, which
// puts its files directly in Doc Cache/.
std::wstring OutputSubfolder(ConvertTypeCode code) {
  switch (code) {
    case kConvertPdfDecrypt:
      return L"Decrypt/";
    case kConvertPdfMerge:
      return L"Merge/";
    case kConvertPdfEncrypt:
      return L"Encrypt/";
    case kConvertPdfSplit:
      return L"Split/";
    default:
      break;
  }
  switch (GetTargetKind(code)) {
    case kDocWord:
      return L"Word/";
    case kDocPowerPoint:
      return L"PPT/";
    case kDocPdf:
      return L"PDF/";
    case kDocJpg:
      return L"JPG/";
    case kDocExcel:
      return L"Excel/";
    case kDocHtml:
      return L"HTML/";
    default:
      return L"";
  }
}

// With no GuiApp or an empty data folder the result stays relative, for example Doc Cache/Word/
// for a Word target.
std::wstring DefaultOutputFolder(ConvertTypeCode code) {
  std::wstring folder = GuiApp::Get() != nullptr ? GuiApp::Get()->GetDataFolder() : L"";
  if (!folder.empty()) AppendBackslash(folder);
  return folder + L"Doc Cache/" + OutputSubfolder(code);
}

OutputFolderState PrepareOutputFolder(const std::wstring& folder) {
  if (folder.empty()) return OutputFolderState::kEmpty;
  // Creates the folder as a side effect. This has to come before the write test, since opening a
  // file does not create missing directories.
  if (!MakeDirectories(folder) || !CanWriteInto(folder)) return OutputFolderState::kUnwritable;
  return OutputFolderState::kReady;
}

bool CheckOutputFolder(CMyBaseViewController* page, const std::wstring& folder) {
  switch (PrepareOutputFolder(folder)) {
    case OutputFolderState::kReady:
      return true;
    case OutputFolderState::kEmpty:
      page->ShowOKAlert(kNoFolderText);
      return false;
    case OutputFolderState::kUnwritable:
      page->ShowOKAlert(kUnwritableText + folder);
      return false;
  }
  return false;
}

void ChooseOutputFolderInto(gui::CEdit* field, os::HWND owner) {
  const std::wstring folder = os::BrowseForFolder(owner, L"");
  // An empty result leaves the field's present folder untouched.
  if (!folder.empty() && field != nullptr) field->SetText(folder);
}

void OpenOutputFolderOf(const gui::CEdit* field) {
  if (field != nullptr) os::OpenFolderAndSelect(field->GetText());
}

COutputController::~COutputController() = default;

void COutputController::OnClick(gui::CView* view) {
  const std::wstring& name = view->GetName();
  if (name == L"output") {
    ChooseOutputFolder();
  } else if (name == L"explorerDir") {
    OpenOutputFolder();
  } else if (owner_ != nullptr) {
    // Names not handled here go on to the owner, so a page can react to other controls of this
    // layout.
    owner_->OnClick(view);
  }
}

void COutputController::OpenOutputFolder() { OpenOutputFolderOf(field_); }

gui::CView* COutputController::CreateView(const std::wstring& layout) {
  gui::CXMLLoad loader;
  root_ = loader.LoadView(gui::ResolveSkinXmlPath(layout));
  if (!root_) return nullptr;
  // Stays null when the layout has no edit of this name; GetOutputFolder then returns an empty
  // string and CheckOutputFolder shows the no-folder alert.
  field_ = dynamic_cast<gui::CEdit*>(root_->FindViewByName(L"output-label"));
  root_in_tree_ = gui::LeaveTreeWhenDone(*root_);
  root_attached_ = AttachView(root_);
  return root_.get();
}

void COutputController::SetOutputFolder(const std::wstring& text) {
  if (field_ != nullptr) field_->SetText(text);
}

std::wstring COutputController::GetOutputFolder() const {
  return field_ != nullptr ? field_->GetText() : std::wstring();
}

// The leading :: reaches the free function, which the member of the same name would otherwise
// hide.
bool COutputController::CheckOutputFolder() { return ::CheckOutputFolder(this, GetOutputFolder()); }

void COutputController::ChooseOutputFolder() { ChooseOutputFolderInto(field_, GetHWND()); }
