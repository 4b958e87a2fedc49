/*
 * Ties the main window's views to the screens, the account and the conversion engine. Creation
 * binds everything first and loads the account last, because a cached sign-in calls back into
 * those bindings at once. From then on the account's listeners drive what the window shows, clicks
 * go to a category tab or to a table of view names, and commands from other processes are decoded
 * and applied on the UI thread. Posted work reaches the window as a timer message, so one handler
 * serves both wakes and delayed tasks. Closing undoes the start: pages, account, engine, then the
 * message loop.
 */
#include "app/shell/main_controller.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/companion/app_controller.h"
#include "app/companion/contact_controller.h"
#include "app/images/image2other_root_controller.h"
#include "app/pages/tf_table_controller.h"
#include "app/pdf/pdf_pages.h"
#include "app/records/convert_record_controller.h"
#include "app/shell/instance_handover.h"
#include "app/user/account_api_wrapper.h"
#include "app/user/login_controller.h"
#include "app/user/user_center_controller.h"
#include "app/user/user_info_controller.h"
#include "app/user/vip_ad_controller.h"
#include "core/app_config.h"
#include "core/file_util.h"
#include "core/open_url.h"
#include "core/settings.h"
#include "engine/convert_task_manager.h"
#include "gui/button.h"
#include "gui/gui_app.h"
#include "gui/image_view.h"
#include "gui/window.h"
#include "gui/xml_attributes.h"
#include "platform/text_codec.h"
#include "platform/window.h"

namespace {

// The head picture fills its round frame.
constexpr int kHeadImageMode = 3;
constexpr const wchar_t* kTooBigTip = L"您选择的文档太大，请联系我们客服处理，谢谢！";

}  // namespace

CMainController::CMainController(CAccountApiWrapper& account, std::function<void()> quit_loop)
    : account_(account),
      quit_loop_(std::move(quit_loop)),
      login_(std::make_shared<CLoginController>(account)),
      user_center_(std::make_shared<CUserCenterController>(account, *this)),
      user_card_(std::make_shared<CUserInfoController>(account, *this)) {
  // The index is the category's identity: GetCategory and kCategoryViews use the same order, so a
  // change here must be made there too. AddFileFromCommand relies on 0 being the hot category.
  categories_[0] = std::make_shared<CHotTFTableController>();
  categories_[1] = std::make_shared<CPDFTFTableController>();
  categories_[2] = std::make_shared<COfficeTFTableController>();
  categories_[3] = std::make_shared<CImageTFTableController>();
  categories_[4] = std::make_shared<CPDFToolsTableController>();
  for (const auto& category : categories_) category->BindShell({this, &account_});
}

// Also closes the card when the controller goes without its window having closed; after a normal
// close this is a second call.
CMainController::~CMainController() {
  if (user_card_) user_card_->Close();
}

// Built once, at the first click. The keys are views of string literals, which live as long as the
// program; a key made from a temporary string would dangle.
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
      // Account.
      {L"usercenter", &CMainController::ShowUserCenterOrLogin},
      {L"userhead", &CMainController::OnUserHeadClick},
      // Conversion records.
      {L"convertRecords", &CMainController::ShowConvertRecords},
  };
  return table;
}

// The order matters. The listeners must be in place and the engine initialised before the account
// module loads, since OnLogin passes the member's data to the engine and refreshes the screens.
void CMainController::OnWindowCreated(gui::CWindow* window) {
  SetIcon(kIconResource);
  views_.Bind(window->GetRootView());
  // The PDF pages' lists, before any category page is made.
  RegisterPdfPageControllers();
  RegisterImagePages();
  BindCategories();
  BindAccountScreens();
  BindConvertRecords();
  GetConvertTaskManager()->Init();
  // Pairs Init with the single CleanUp in OnWindowClosing; a window that closes without having got
  // this far skips it.
  engine_started_ = true;
  // May sign a cached user in at once, and so call OnLogin.
  account_.LoadAccountModule();
  // Work queued before the waker was installed has posted no message to this window, so one pass
  // is run by hand right after.
  WakeThroughWindow();
  ServeUiQueues();
}

void CMainController::WakeThroughWindow() {
  GuiApp* app = GuiApp::Get();
  if (app == nullptr) return;
  // The waker captures the window handle and the shared flag by value, never the controller, so it
  // reads no member of it whichever thread posts the work. Only the post that turns the flag from
  // false to true sends a message: three posts in a row give one WM_TIMER.
  waker_ = app->GetTaskQueue().UseWaker([hwnd = GetHWND(), posted = wake_posted_] {
    // A window gone since only loses the post.
    if (!posted->exchange(true)) os::PostMessage(hwnd, os::WM_TIMER, kPumpTimerId, 0);
  });
}

void CMainController::ServeUiQueues() {
  // Cleared first: work posted while this pass runs wakes the window again.
  wake_posted_->store(false);
  PumpUiQueue();
  GuiApp* app = GuiApp::Get();
  // The wait is read after the pump, because the tasks just run may have queued or used up delayed
  // ones. INFINITE means none is waiting. A window timer repeats until killed, so each pass either
  // stops it or sets it anew. A wait of 0 is raised to 1 ms, and 250 stays 250.
  const DWORD wait = app != nullptr ? app->GetTaskQueue().NextDueWait() : INFINITE;
  if (wait == INFINITE)
    KillTimer(kPumpTimerId);
  else
    SetTimer(kPumpTimerId, std::max<DWORD>(wait, 1));
}

gui::CloseRequestDecision CMainController::OnWindowClosing(gui::CWindow*, WPARAM) {
  // Work posted while the window closes no longer wakes it.
  waker_.Reset();
  const os::HWND hwnd = GetHWND();
  // Only a normal window's place is saved. A maximised or minimised one reports a rectangle that
  // is not where it should reopen, so the earlier saved place is kept.
  if (!os::IsZoomed(hwnd) && !os::IsIconic(hwnd)) {
    os::RECT rect;
    if (os::GetWindowRect(hwnd, &rect)) {
      GetSettings().SavePosition(rect.left, rect.top, rect.right, rect.bottom);
    }
  }
  GetSettings().SaveViewMode();
  // Pages are released while the account and the engine are still up, and the engine is cleaned up
  // only after both.
  for (const auto& category : categories_) category->ReleasePages();
  account_.UnloadAccountModule();
  if (user_card_) user_card_->Close();
  if (engine_started_) {
    GetConvertTaskManager()->CleanUp();
    engine_started_ = false;
  }
  // Comes last, so the loop is told to end only when the shutdown steps above are done.
  if (quit_loop_) quit_loop_();
  return gui::CloseRequestDecision::kClose;
}

void CMainController::OnClick(gui::CView* view) {
  // Tabs are matched by address and come first; other views are looked up by name, and a name not
  // in the table is ignored.
  if (OnCategoryTabClick(view)) return;
  const auto& table = ClickTable();
  const auto it = table.find(view->GetName());
  if (it != table.end()) (this->*(it->second))();
}

// Posted, not sent, so this click handler has returned before the window starts to close.
void CMainController::OnCloseClick() { os::PostMessage(GetHWND(), os::WM_CLOSE, 0, 0); }

void CMainController::OnMinClick() {
  os::SendMessage(GetHWND(), os::WM_SYSCOMMAND, os::SC_MINIMIZE, 0);
}

// Goes through WM_SYSCOMMAND, as the restore button does, so that OnSysCommand sees the change and
// swaps the two buttons.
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
  // Each companion has one slot. A live window is only raised; otherwise a new controller takes
  // the slot and the old one's reference is dropped.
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
  // The structure and its bytes are valid only while this message is handled. Decoding copies them
  // into strings of its own, so nothing may keep these pointers.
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
        // The empty variant has no ApplyCommand overload, so the call must be compiled out for it;
        // undecodable input ends here without effect. A new command type needs an overload to
        // build.
        if constexpr (!std::is_same_v<std::decay_t<decltype(c)>, std::monostate>) ApplyCommand(c);
      },
      command);
}

// A sign-in handed over by another program applies only while nobody is signed in.
void CMainController::ApplyCommand(const LoginCommand& login) {
  if (login.user_id.empty() || account_.IsLoggedIn()) return;
  const LoginInfo info{login.login_type, login.user_id.c_str(), login.nickname.c_str(),
                       login.head_pic.c_str(), login.email.c_str()};
  account_.ApplyCommandLogin(info);
  account_.RefreshUserInfo();
}

// An empty path only raises the window. Otherwise the task takes a copy of the command, because
// the decoded one is gone by the time the task runs.
void CMainController::ApplyCommand(const AddFileCommand& add_file) {
  if (add_file.path.empty()) {
    BringWindowToFront(GetHWND());
    return;
  }
  // Handled at the next pump, once the sender has its answer.
  RunOnUiThreadLater([this, add_file] { AddFileFromCommand(add_file.path, add_file.password); });
}

void CMainController::AddFileFromCommand(const std::wstring& path, const std::wstring& password) {
  gui::SetSelectedIfBound(views_.main_hottab, true);
  CBaseTFTableController* hot = GetCategory(0);
  // The page may not exist yet, so this lookup can give null. It is asked for again at the end,
  // after GetCellTypes, and the file is added only if a page is there by then.
  if (CTFController* page = hot->GetPage(0)) {
    hot->ShowPage(page);
  } else {
    hot->GetCellTypes(0);
  }
  hot->HideNavBar();
  // A file too big for the page is refused over the page it was meant for, so the user
  // sees where it would have gone.
  if (GetFileSize64(path) >= kTooBigFileBytes) {
    // The limit itself is refused: a file of 94371840 bytes stops here, one of 94371839 is added.
    ShowTip(kTooBigTip);
    return;
  }
  if (CTFController* page = hot->GetPage(0)) page->AddFile(path, password);
}

LRESULT CMainController::OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool&) {
  const os::HWND hwnd = GetHWND();
  // The default handler changes the window's state before it returns, so comparing the zoomed
  // state before and after shows whether the buttons need to change. Minimising a normal window
  // reads false both times and leaves them alone.
  const bool was_zoomed = os::IsZoomed(hwnd) != FALSE;
  const LRESULT result = os::DefWindowProc(hwnd, msg, wParam, lParam);
  if ((os::IsZoomed(hwnd) != FALSE) != was_zoomed) UpdateWindowStateViews();
  return result;
}

void CMainController::UpdateWindowStateViews() {
  const os::HWND hwnd = GetHWND();
  // Minimised counts as not normal, so a maximised window that is minimised keeps its restore
  // button. The two buttons always get opposite values.
  const bool normal = !os::IsZoomed(hwnd) && !os::IsIconic(hwnd);
  if (GetWindowPtr() != nullptr) GetWindowPtr()->ShowShadow(normal);
  gui::SetVisibleIfBound(views_.max, normal);
  gui::SetVisibleIfBound(views_.restore, !normal);
}

LRESULT CMainController::OnTimer(UINT, WPARAM wParam, LPARAM, bool&) {
  // Posted wakes and the armed timer carry the same id and are served alike.
  if (wParam == kPumpTimerId) ServeUiQueues();
  return 0;
}

// ---- Conversion categories ----

namespace {

using skin::MainLayout;

// Pointers to members let the table be a constant although the views exist only once a window is
// bound.
struct CategoryViews {
  gui::CView* MainLayout::*frame;
  gui::CTabItem* MainLayout::*tab;
};

constexpr CategoryViews kCategoryViews[CMainController::kCategoryCount] = {
    {&MainLayout::hot_transform_frame, &MainLayout::main_hottab},
    {&MainLayout::pdf_transform_frame, &MainLayout::main_pdftab},
    {&MainLayout::office_transform_frame, &MainLayout::main_officetab},
    {&MainLayout::image_transform_frame, &MainLayout::main_imagetab},
    {&MainLayout::pdf_tool_frame, &MainLayout::main_pdftooltab},
};

}  // namespace

CBaseTFTableController* CMainController::GetCategory(int index) const {
  // Indexes such as -1 or 5 give null.
  return index >= 0 && index < kCategoryCount ? categories_[index].get() : nullptr;
}

void CMainController::BindCategories() {
  for (int i = 0; i < kCategoryCount; ++i) {
    // A skin without the frame skips the binding, but the tab is handed over either way, null
    // included.
    if (gui::CView* frame = views_.*kCategoryViews[i].frame) categories_[i]->BindView(frame);
    categories_[i]->SetTabItem(views_.*kCategoryViews[i].tab);
  }
}

bool CMainController::OnCategoryTabClick(const gui::CView* view) {
  for (int i = 0; i < kCategoryCount; ++i) {
    if (view == views_.*kCategoryViews[i].tab) {
      // Clicking a tab returns its category to the grid. The true result keeps OnClick from
      // searching the table as well.
      categories_[i]->ShowNavBar();
      return true;
    }
  }
  return false;
}

void CMainController::ShowCategoryGrids() {
  for (const auto& category : categories_) category->ShowNavBar();
}

// Account: binding, sign-in and sign-out, the member's information, the head's card.

void CMainController::BindAccountScreens() {
  if (views_.usercenter_frame != nullptr) user_center_->SetView(views_.usercenter_frame);
  if (views_.userhead != nullptr) views_.userhead->AddUIEventObserver(this);
  login_->SetViews(views_.login_bk, GetHWND());
  account_listeners_.push_back(account_.AddLoginListener(this, [this] { OnLogin(); }));
  account_listeners_.push_back(account_.AddLogoutListener(this, [this] { OnLogout(); }));
  account_listeners_.push_back(account_.SetUserInfoCallback([this] { OnUserInfoChanged(); }));
}

void CMainController::ShowUserCenter() {
  gui::SetSelectedIfBound(views_.usercenter, true);
  user_center_->ShowFirstTab();
}

void CMainController::ShowUserCenterOrLogin() {
  if (account_.IsLoggedIn()) {
    user_center_->ReloadCurrentTab();
    return;
  }
  // The hot tab is selected before the sign-in window appears, so a user who cancels is not left
  // on the user centre. The state is read again afterwards, and only a completed sign-in loads the
  // tab.
  gui::SetSelectedIfBound(views_.main_hottab, true);
  login_->ShowLogin(GetHWND());
  if (account_.IsLoggedIn()) user_center_->ReloadCurrentTab();
}

void CMainController::OnUserHeadClick() {
  if (!account_.IsLoggedIn()) login_->ShowLogin(GetHWND());
}

void CMainController::ShowHeadPicture(const std::wstring& path) {
  if (gui::CImageView* image = views_.userhead_image) {
    image->SetImageFile(path, kHeadImageMode);
    image->Invalidate();
  }
}

// The member's look of "会员中心" follows the member state both ways, at once.
void CMainController::ShowUserCenterLook(bool member) {
  if (gui::CButton* tab = views_.usercenter) {
    tab->SetImage(
        gui::GetImageFolder() + (member ? L"caption/usercenter1.png" : L"caption/usercenter.png"),
        3);
    tab->Invalidate();
  }
}

void CMainController::OnLogin() {
  const std::wstring head = account_.GetHeadPicture();
  // Membership is not looked at here, so the stock picture is the non-member one until
  // OnUserInfoChanged picks the head and the flags.
  ShowHeadPicture(head.empty() ? gui::GetImageFolder() + L"nonvip_head.png" : head);
  gui::SetVisibleIfBound(views_.convert_records, true);
  GetConvertTaskManager()->SetMemberInfo(account_.GetUserId(), account_.GetNickname(), L"2",
                                         account_.GetEmail());
  user_center_->ReloadCurrentTab();
}

void CMainController::OnLogout() {
  // Arms the advert again for the next sign-in. The rest takes back what OnLogin and
  // OnUserInfoChanged put on show and ends on the hot tab.
  vip_ad_pending_ = true;
  ShowHeadPicture(gui::GetImageFolder() + L"logo.png");
  gui::SetVisibleIfBound(views_.vipflag, false);
  gui::SetVisibleIfBound(views_.nonvipflag, false);
  gui::SetVisibleIfBound(views_.convert_records, false);
  ShowUserCenterLook(false);
  ShowCategoryGrids();
  user_center_->LoadBlank();
  if (user_card_) user_card_->Close();
  if (GetWindowPtr() != nullptr) GetWindowPtr()->GetRootView()->Invalidate();
  gui::SetSelectedIfBound(views_.main_hottab, true);
}

void CMainController::OnUserInfoChanged() {
  // Member information that arrives while nobody is signed in must not bring the flags back.
  if (!account_.IsLoggedIn()) return;
  const bool member = account_.HasBalance();
  gui::SetVisibleIfBound(views_.vipflag, member);
  gui::SetVisibleIfBound(views_.nonvipflag, !member);
  const std::wstring folder = gui::GetImageFolder();
  const std::wstring head = account_.GetHeadPicture();
  // Login type 0 gets a stock picture chosen by membership, even if the account has a picture;
  // other types show their own and fall back to the non-member one.
  if (account_.GetLoginType() == 0) {
    ShowHeadPicture(folder + (member ? L"vip_head.png" : L"nonvip_head.png"));
  } else {
    ShowHeadPicture(head.empty() ? folder + L"nonvip_head.png" : head);
  }
  ShowUserCenterLook(member);
  // The advert follows a fresh sign-in of a member with nothing left, once.
  if (vip_ad_pending_ && !account_.IsRestoredLogin() && !member) {
    gui::CView* view = views_.vip_ad;
    // Returns with the advert still pending, as nothing was shown.
    if (view == nullptr) return;
    // Cleared before Show, so another information callback during it cannot open a second advert.
    vip_ad_pending_ = false;
    vip_ad_ = std::make_shared<CVIPAdController>(account_, *this);
    vip_ad_->SetView(view);
    vip_ad_->Show();
  }
}

int CMainController::OnMouseEnter(gui::CView*) {
  if (account_.IsLoggedIn()) user_card_->ShowAt(GetHWND());
  return 0;
}

int CMainController::OnMouseLeave(gui::CView*) {
  // Leaving the head does not close the card here; that is left to the hover check.
  user_card_->StartHoverCheck();
  return 0;
}

// Conversion records.

void CMainController::BindConvertRecords() {
  // The user id is fetched through a call each time it is needed, so it follows sign-ins and
  // sign-outs instead of staying as it was at binding.
  records_ = std::make_unique<CConvertRecordController>([this] { return account_.GetUserId(); });
  records_->SetLoginHandler([this] { ShowUserCenterOrLogin(); });
  if (views_.convertrecords_frame != nullptr) records_->BindView(views_.convertrecords_frame);
  // The listeners hold this raw pointer. It stays good because account_listeners_ is declared
  // after records_ and so is destroyed first; keep that order.
  CConvertRecordController* records = records_.get();
  account_listeners_.push_back(account_.AddLoginListener(
      records, [records] { records->Refresh(CConvertRecordController::Failure::kQuiet); }));
  account_listeners_.push_back(
      account_.AddLogoutListener(records, [records] { records->Clear(); }));
}

void CMainController::ShowConvertRecords() {
  if (!account_.IsLoggedIn()) {
    login_->ShowLogin(GetHWND());
    return;
  }
  // Asked for by a click, so it uses Refresh's default failure handling, not the quiet one of the
  // sign-in refresh.
  if (records_) records_->Refresh();
}
