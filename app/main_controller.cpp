#include "app/main_controller.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "app/app_controller.h"
#include "app/contact_controller.h"
#include "app/instance_handover.h"
#include "app/page_account.h"
#include "app/pdf_pages.h"
#include "app/tf_table_controller.h"
#include "core/app_config.h"
#include "core/file_util.h"
#include "core/open_url.h"
#include "core/settings.h"
#include "engine/convert_task_manager.h"
#include "gui/gui_app.h"
#include "gui/window.h"
#include "platform/text_codec.h"
#include "platform/window.h"

namespace {

constexpr const wchar_t* kHotTab = L"main-hottab";
constexpr const wchar_t* kTooBigTip = L"您选择的文档太大，请联系我们客服处理，谢谢！";

}  // namespace

CMainController::CMainController(std::function<void()> quit_loop)
    : quit_loop_(std::move(quit_loop)) {
  categories_[0] = std::make_shared<CHotTFTableController>();
  categories_[1] = std::make_shared<CPDFTFTableController>();
  categories_[2] = std::make_shared<COfficeTFTableController>();
  categories_[3] = std::make_shared<CImageTFTableController>();
  categories_[4] = std::make_shared<CPDFToolsTableController>();
  page_account::AddListeners(this, {}, [this] { ShowCategoryGrids(); });
}

CMainController::~CMainController() { page_account::RemoveListeners(this); }

const std::map<std::wstring_view, CMainController::ClickHandler>& CMainController::ClickTable() {
  static const std::map<std::wstring_view, ClickHandler> table{
      {L"close", &CMainController::OnCloseClick},
      {L"min", &CMainController::OnMinClick},
      {L"max", &CMainController::OnMaxClick},
      {L"restore", &CMainController::OnRestoreClick},
      {L"transform", &CMainController::OnTransformClick},
      {L"read", &CMainController::OpenReaderProduct},
      {L"redact", &CMainController::OpenEditorProduct},
      {L"contact", &CMainController::ShowContact},
  };
  return table;
}

void CMainController::OnWindowCreated(gui::CWindow*) {
  SetIcon(kIconResource);
  // The PDF pages' lists, before any category page is made.
  RegisterPdfPageControllers();
  BindCategories();
  GetConvertTaskManager()->Init();
  engine_started_ = true;
  SetTimer(kPumpTimerId, kPumpIntervalMs);
}

gui::CloseRequestDecision CMainController::OnWindowClosing(gui::CWindow*, WPARAM) {
  const os::HWND hwnd = GetHWND();
  if (!os::IsZoomed(hwnd) && !os::IsIconic(hwnd)) {
    os::RECT rect;
    if (os::GetWindowRect(hwnd, &rect)) {
      GetSettings().SavePosition(rect.left, rect.top, rect.right, rect.bottom);
    }
  }
  GetSettings().SaveViewMode();
  for (const auto& category : categories_) category->ReleasePages();
  if (engine_started_) {
    GetConvertTaskManager()->CleanUp();
    engine_started_ = false;
  }
  if (quit_loop_) quit_loop_();
  return gui::CloseRequestDecision::kClose;
}

void CMainController::OnClick(gui::CView* view) {
  if (OnCategoryTabClick(view->GetName())) return;
  const auto& table = ClickTable();
  const auto it = table.find(view->GetName());
  if (it != table.end()) (this->*(it->second))();
}

void CMainController::OnCloseClick() { os::PostMessage(GetHWND(), os::WM_CLOSE, 0, 0); }

void CMainController::OnMinClick() {
  os::SendMessage(GetHWND(), os::WM_SYSCOMMAND, os::SC_MINIMIZE, 0);
}

void CMainController::OnMaxClick() {
  os::SendMessage(GetHWND(), os::WM_SYSCOMMAND, os::SC_MAXIMIZE, 0);
}

void CMainController::OnRestoreClick() {
  os::SendMessage(GetHWND(), os::WM_SYSCOMMAND, os::SC_RESTORE, 0);
}

void CMainController::OnTransformClick() {
  const std::string url = utils::GetConfigString("app", "product_url", "");
  if (!url.empty()) utils::OpenUrl::GetInstance().Open(os::Utf8ToWide(url));
}

void CMainController::OpenReaderProduct() { OpenCompanion(reader_, L"KelmPdf", "reader_url"); }

void CMainController::OpenEditorProduct() {
  OpenCompanion(editor_, L"Kelmpdfeditor", "editor_url");
}

void CMainController::OpenCompanion(std::shared_ptr<CAppController>& slot, const wchar_t* name,
                                    const char* address_key) {
  if (slot && slot->IsWindowAlive()) {
    BringWindowToFront(slot->GetHWND());
    return;
  }
  const std::string address = utils::GetConfigString("companion", address_key, "");
  slot = std::make_shared<CAppController>(GetHWND(), name, os::Utf8ToWide(address));
  slot->Show();
}

void CMainController::ShowContact() { CContactController::ShowOver(GetHWND()); }

LRESULT CMainController::OnQueryMainWindow(UINT, WPARAM, LPARAM, bool&) { return 1; }

LRESULT CMainController::OnCopyData(UINT, WPARAM wParam, LPARAM lParam, bool&) {
  const auto* data = reinterpret_cast<const os::COPYDATASTRUCT*>(lParam);
  // A second instance's command line is accepted and needs nothing more.
  if (wParam == kCopyDataCommand && data != nullptr && data->lpData != nullptr) {
    HandleCommand(data->lpData, data->cbData);
  }
  return 0;
}

void CMainController::HandleCommand(const void* bytes, size_t length) {
  const DecodedCommand command =
      DecodeCommand(std::string_view(static_cast<const char*>(bytes), length));
  std::visit(
      [this](const auto& c) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(c)>, std::monostate>) ApplyCommand(c);
      },
      command);
}

// Signing a user in from another program belongs to the account binding; until it takes
// the record, the command is read and dropped.
void CMainController::ApplyCommand(const LoginCommand&) {}

void CMainController::ApplyCommand(const AddFileCommand& add_file) {
  if (add_file.path.empty()) {
    BringWindowToFront(GetHWND());
    return;
  }
  // Handled at the next pump, once the sender has its answer.
  RunOnUiThreadLater([this, add_file] { AddFileFromCommand(add_file.path, add_file.password); });
}

void CMainController::AddFileFromCommand(const std::wstring& path, const std::wstring& password) {
  SetViewSelected(kHotTab, true);
  if (GetFileSize64(path) >= kTooBigFileBytes) {
    ShowTip(kTooBigTip);
    return;
  }
  CBaseTFTableController* hot = GetCategory(0);
  if (CTFController* page = hot->GetPage(0)) {
    hot->ShowPage(page);
  } else {
    hot->GetCellTypes(0);
  }
  hot->HideNavBar();
  if (CTFController* page = hot->GetPage(0)) page->AddFile(path, password);
}

LRESULT CMainController::OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool&) {
  const os::HWND hwnd = GetHWND();
  const bool was_zoomed = os::IsZoomed(hwnd) != FALSE;
  const LRESULT result = os::DefWindowProc(hwnd, msg, wParam, lParam);
  if ((os::IsZoomed(hwnd) != FALSE) != was_zoomed) UpdateWindowStateViews();
  return result;
}

void CMainController::UpdateWindowStateViews() {
  const os::HWND hwnd = GetHWND();
  const bool normal = !os::IsZoomed(hwnd) && !os::IsIconic(hwnd);
  if (GetWindowPtr() != nullptr) GetWindowPtr()->ShowShadow(normal);
  SetViewVisible(L"max", normal);
  SetViewVisible(L"restore", !normal);
}

LRESULT CMainController::OnTimer(UINT, WPARAM wParam, LPARAM, bool&) {
  if (wParam == kPumpTimerId) PumpUiQueue();
  return 0;
}

// ---- Conversion categories ----

namespace {

struct CategoryViews {
  const wchar_t* frame;
  const wchar_t* tab;
};

constexpr CategoryViews kCategoryViews[CMainController::kCategoryCount] = {
    {L"hot-transform-frame", L"main-hottab"},       {L"pdf-transform-frame", L"main-pdftab"},
    {L"office-transform-frame", L"main-officetab"}, {L"image-transform-frame", L"main-imagetab"},
    {L"pdf-tool-frame", L"main-pdftooltab"},
};

}  // namespace

CBaseTFTableController* CMainController::GetCategory(int index) const {
  return index >= 0 && index < kCategoryCount ? categories_[index].get() : nullptr;
}

void CMainController::BindCategories() {
  for (int i = 0; i < kCategoryCount; ++i) {
    if (gui::CView* frame = FindView(kCategoryViews[i].frame)) categories_[i]->BindView(frame);
    categories_[i]->SetTabItem(FindView(kCategoryViews[i].tab));
  }
}

bool CMainController::OnCategoryTabClick(const std::wstring& name) {
  for (int i = 0; i < kCategoryCount; ++i) {
    if (name == kCategoryViews[i].tab) {
      categories_[i]->ShowNavBar();
      return true;
    }
  }
  return false;
}

void CMainController::ShowCategoryGrids() {
  for (const auto& category : categories_) category->ShowNavBar();
}
