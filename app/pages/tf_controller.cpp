/*
 * Runs a conversion page with a normal list, a list for big files and a list of completed items.
 * TakeTypes comes first, since CreateView reads the kinds it sets and falls back to 0 without
 * them. CreateView then loads the layout, makes both conversion lists and adds the completed tab.
 * The lists report back here as their delegate; completed items go into a store picked by the
 * page's code, and the completed rows are built from it on request. Row clicks and menu commands
 * look their item up in the store again before they act on it.
 */
#include "app/pages/tf_controller.h"

#include <algorithm>
#include <map>
#include <utility>

#include "app/pages/tf_item_ui.h"
#include "app/pages/tf_table_controller.h"
#include "core/file_util.h"
#include "core/path_util.h"
#include "core/process_runner.h"
#include "gui/child_layout_container.h"
#include "gui/gui_app.h"
#include "gui/menu.h"
#include "gui/xml_load.h"
#include "platform/dialogs.h"
#include "platform/window.h"
#include "skin_layouts/tf_completed.h"

namespace {

std::map<ConvertTypeCode, ConvertControllerFactory>& ListClasses() {
  // Local to the function, so a class registered during another file's static initialisation finds
  // the map already built.
  static std::map<ConvertTypeCode, ConvertControllerFactory> classes;
  return classes;
}

void SetMinLeft(gui::CView* view, int left) {
  // Null when the layout has no such view; there is nothing to move then.
  if (view == nullptr) return;
  view->GetLayout().min_left = left;
  view->RequestLayout();
}

}  // namespace

void RegisterConvertControllerClass(ConvertTypeCode code, ConvertControllerFactory factory) {
  // A second registration for the same code replaces the first.
  ListClasses()[code] = std::move(factory);
}

CBaseTFController::CBaseTFController() = default;

CBaseTFController::~CBaseTFController() = default;

ConvertTypeCode CBaseTFController::GetCode() const {
  // A side whose type is not set yet counts as kind 0, so the code can be asked for before
  // TakeTypes.
  return MakePageCode(source_ ? source_->GetKind() : 0, target_ ? target_->GetKind() : 0);
}

void CBaseTFController::TakeTypes(uint32_t source, uint32_t target) {
  source_ = std::make_shared<CTFDocument>(source);
  target_ = std::make_shared<CTFDocument>(target);
  std::wstring folder = GuiApp::Get() != nullptr ? GuiApp::Get()->GetDataFolder() : L"";
  if (!folder.empty()) AppendBackslash(folder);
  folder += L"ct/";
  MakeDirectories(folder);
  // GetCode reads the two documents, so they are set above first. A code of 12 gives "ct/12_CMP"
  // under the data folder, which keeps the completed items of different conversions apart.
  completed_ = CompletedStore::Shared(folder + std::to_wstring(GetCode()) + L"_CMP");
}

std::shared_ptr<CConvertController> CBaseTFController::CreateConvertController(uint32_t source,
                                                                               uint32_t target) {
  const auto it = ListClasses().find(MakePageCode(source, target));
  // An empty factory is treated like a missing one: the page gets the plain CConvertController.
  if (it != ListClasses().end() && it->second) return it->second();
  return std::make_shared<CConvertController>();
}

std::optional<CBaseTFController::PageTabs> CBaseTFController::LoadPage(const std::wstring& layout) {
  gui::CXMLLoad loader;
  root_ = loader.LoadView(gui::ResolveSkinXmlPath(layout));
  const bool loaded = root_ != nullptr;
  // An empty view stands in for a layout that does not load, so CreateView still has a root to
  // return and the line below has one to watch.
  if (!loaded) root_ = std::make_shared<gui::CView>();
  // The page's views may outlive it inside a window's tree: they leave the tree with it.
  root_in_tree_ = gui::LeaveTreeWhenDone(*root_);
  if (!loaded) return std::nullopt;
  // Bound before the lists go in, whose layouts may reuse these names.
  views_.Bind(root_.get());
  if (views_.nav_tab_bar != nullptr) views_.nav_tab_bar->SetSkipHidden(true);
  // The first two tabs are required. nav2 may be null, and CreateView checks it before use.
  if (views_.nav0 == nullptr || views_.nav1 == nullptr) return std::nullopt;
  return PageTabs{views_.nav0, views_.nav1, views_.nav2};
}

bool CBaseTFController::AddCompletedTab(gui::CTabItem& tab) {
  gui::CView* completed = CreateCompletedList(completed_layout_);
  if (completed == nullptr) return false;
  tab.SetRelatedView(completed);
  // The tab's present state decides whether the list shows at the start. The observer is added two
  // lines below, so this first change is not reported to OnViewVisibilityChanged.
  completed->SetVisible(tab.IsSelected());
  root_->AddChild(completed_view_);
  completed_observed_ = gui::ObserveStatus(*completed, this);
  return true;
}

void CBaseTFController::AttachRoot() { root_attached_ = AttachView(root_); }

gui::CView* CBaseTFController::CreateView(const std::wstring& layout) {
  const std::optional<PageTabs> tabs = LoadPage(layout);
  // The page then stays as loaded, without lists; normal_list_ and big_list_ remain null, which is
  // why the handlers below test them.
  if (!tabs) return root_.get();

  const uint32_t source = source_ ? source_->GetKind() : 0;
  const uint32_t target = target_ ? target_->GetKind() : 0;
  normal_list_ = CreateConvertController(source, target);
  normal_list_->SetDelegate(this);
  normal_list_->BindShell(shell());
  normal_list_->SetTypes(source, target);
  if (gui::CView* list_view = normal_list_->CreateView(list_layout_, output_layout_)) {
    // The root takes a share in the view's ownership. Both lists go in at index 0, so the children
    // end up as big list, normal list, then the layout's own views.
    root_->InsertChild(list_view->shared_from_this(), 0);
    tabs->lists->SetRelatedView(list_view);
  }

  big_list_ = CreateConvertController(source, target);
  big_list_->SetDelegate(this);
  big_list_->SetListKind(ListKind::kBigFiles);
  big_list_->BindShell(shell());
  big_list_->SetTypes(source, target);
  if (gui::CView* big_view = big_list_->CreateView(list_layout_, output_layout_)) {
    // Hidden from the start, because the normal list's tab is the one shown first and both views
    // share the page.
    big_view->SetVisible(false);
    root_->InsertChild(big_view->shared_from_this(), 0);
    if (tabs->extra != nullptr) tabs->extra->SetRelatedView(big_view);
  }

  if (AddCompletedTab(*tabs->completed)) AttachRoot();
  // Also sets the left limits of the open button and the tips for a bar without nav2.
  ShowBigFileTab(false);
  return root_.get();
}

gui::CView* CBaseTFController::CreateCompletedList(const std::wstring& layout) {
  gui::CXMLLoad loader;
  completed_view_ = loader.LoadView(gui::ResolveSkinXmlPath(layout));
  if (!completed_view_) return nullptr;
  skin::TfCompletedLayout completed;
  completed.Bind(completed_view_.get());
  completed_list_ = completed.list;
  if (completed_list_ != nullptr)
    completed_source_ = gui::UseDataSource(*completed_list_->GetListBody(), this);
  return completed_view_.get();
}

void CBaseTFController::ShowBigFileTab(bool show) {
  gui::CChildLayoutContainer* bar = views_.nav_tab_bar;
  if (bar == nullptr) return;
  // The tab and the two left limits switch together: one pair of values with nav2 in the bar,
  // another without it.
  bar->SetChildVisible(L"nav2", show);
  if (root_ == nullptr) return;
  SetOpenLeft(show ? kOpenLeftWithBigTab : kOpenLeft);
  SetMinLeft(views_.tips, show ? kTipsLeftWithBigTab : kTipsLeft);
}

void CBaseTFController::SetOpenLeft(int left) { SetMinLeft(views_.open, left); }

void CBaseTFController::SelectTab(gui::CTabItem* tab) {
  // A tab that is already selected is left alone, so its selection is not set a second time.
  if (tab != nullptr && !tab->IsSelected()) tab->SetSelected(true);
}

void CBaseTFController::OnCompletedItemsAdded(CConvertController*, const CompletedItemPtr& item) {
  // The store comes first, since the reload reads its rows from there.
  if (completed_) completed_->AddCompleted(item);
  ReloadCompleted();
}

void CBaseTFController::ShowCompletedPage(CConvertController*) {
  // The tab is chosen inside this page before the owner is asked to bring the page up, so the page
  // appears with its completed items.
  SelectTab(views_.nav1);
  if (owner_ != nullptr) owner_->ShowPage(this);
}

void CBaseTFController::OnBigFilesAdded(CConvertController*,
                                        const std::vector<std::wstring>& paths) {
  if (big_list_) big_list_->AddBigFiles(paths);
  // The tab appears but is not selected, so the user stays on the current list; AddFile below does
  // switch to it.
  ShowBigFileTab(true);
}

void CBaseTFController::OnBigFileListEmpty(CConvertController* list) {
  // The normal list has the same delegate, so the sender is compared: only the big list running
  // empty hides the tab.
  if (list == nullptr || list != big_list_.get()) return;
  // Read before the tab is hidden, so the answer cannot depend on what hiding does to the
  // selection. A user on another tab stays there.
  const bool was_selected = views_.nav2 != nullptr && views_.nav2->IsSelected();
  ShowBigFileTab(false);
  if (was_selected) SelectTab(views_.nav0);
}

void CBaseTFController::AddFile(const std::wstring& path, const std::wstring& password) {
  const uint64_t size = GetFileSize64(path);
  // The limit belongs to the normal list: a file of exactly kBigFileBytes goes there, one byte
  // more goes to the big list.
  if (size <= CConvertController::kBigFileBytes) {
    if (normal_list_) normal_list_->AddFile(path, password);
    SelectTab(views_.nav0);
  } else if (big_list_) {
    big_list_->AddFile(path, password);
    ShowBigFileTab(true);
    SelectTab(views_.nav2);
  }
}

void CBaseTFController::OnClick(gui::CView* view) {
  // The row menu is opened with this controller as its handler, so its commands arrive here
  // together with the page's own open button.
  const std::wstring& name = view->GetName();
  if (name == L"menu-open") {
    OnMenuOpen(view);
  } else if (name == L"menu-explorer") {
    OnMenuExplorer(view);
  } else if (name == L"menu-sendmail") {
    OnMenuSendMail(view);
  } else if (name == L"menu-delete") {
    OnMenuDelete(view);
  } else if (name == L"open") {
    SelectTab(views_.nav0);
    if (normal_list_) normal_list_->OpenFiles();
  }
}

CompletedItemPtr CBaseTFController::GetMenuItem() const {
  CompletedItemPtr item = menu_item_.lock();
  // The menu keeps only a weak pointer, and its item may have left the store while the menu was
  // open. The store is asked as well because a pointer held elsewhere could keep a removed item
  // alive.
  if (!item || !completed_ || !completed_->Contains(item.get())) return nullptr;
  return item;
}

void CBaseTFController::OnMenuOpen(gui::CView*) {
  if (CompletedItemPtr item = GetMenuItem()) OpenCompletedItem(item);
}

void CBaseTFController::OnMenuExplorer(gui::CView*) {
  if (CompletedItemPtr item = GetMenuItem()) os::OpenFolderAndSelect(item->file);
}

void CBaseTFController::OnMenuDelete(gui::CView*) {
  CompletedItemPtr item = GetMenuItem();
  if (!item) return;
  completed_->Remove(item.get());
  // Forgotten along with the entry, so a repeated command finds no item. The local pointer keeps
  // the item valid during the removal.
  menu_item_.reset();
  ReloadCompleted();
}

void CBaseTFController::OnRightClick(gui::CView* view) {
  if (view == nullptr || !view->IsClass(CTFCompletedItemUI::kClassName)) return;
  CompletedItemPtr item = ItemOfRow(view);
  if (!item) return;
  gui::CWindow* window = view->GetWindow();
  if (window == nullptr) return;
  os::POINT at{};
  os::GetCursorPos(&at);
  // Closes a menu still open from an earlier right click before menu_item_ changes; otherwise its
  // commands would act on the new row's item.
  menu_open_.Reset();
  menu_item_ = item;
  menu_ = gui::CMenuWnd::Popup(window, gui::ResolveSkinXmlPath(kMenuLayout), this, at.x, at.y,
                               kMenuWidth, kMenuHeight);
  if (menu_) {
    menu_open_ = utils::Subscription([menu = menu_] {
      // The user may have closed the menu already, so the window is destroyed only if it is still
      // open. The captured pointer keeps the menu object valid for this check.
      if (menu->IsOpen()) os::DestroyWindow(menu->GetHWND());
    });
  }
}

void CBaseTFController::OnDoubleClick(gui::CView* view) {
  if (view == nullptr || !view->IsClass(CTFCompletedItemUI::kClassName)) return;
  if (CompletedItemPtr item = ItemOfRow(view)) OpenCompletedItem(item);
}

void CBaseTFController::OpenCompletedItem(const CompletedItemPtr& item) {
  if (!item) return;
  if (FileExists(item->file)) {
    ShellOpen(item->file);
    return;
  }
  ShowOKAlert(kMissingFileText);
  // An entry whose file is gone is dropped once the user has been told, so it does not stay in the
  // list to fail again.
  if (completed_) completed_->Remove(item.get());
  ReloadCompleted();
}

void CBaseTFController::OnDropFiles(gui::CView*, const std::vector<std::wstring>& paths) {
  if (!source_ || !normal_list_) return;
  std::vector<std::wstring> taken;
  for (const std::wstring& path : paths) {
    // Files that do not match the source type's filter are left out without a message. Size is not
    // looked at here; OnBigFilesAdded takes the big ones a list hands over.
    if (MatchesFilter(path, source_->GetOpenFilter())) taken.push_back(path);
  }
  if (!taken.empty()) normal_list_->AddFiles(taken);
}

int CBaseTFController::GetItemCount(gui::CListBody*) {
  return completed_ ? static_cast<int>(completed_->GetCount()) : 0;
}

gui::CItem* CBaseTFController::GetItemView(gui::CListBody* body, int index) {
  const CompletedItemPtr item =
      completed_ ? completed_->GetAt(static_cast<size_t>(index)) : nullptr;
  if (!item) return nullptr;
  auto* row = body->TakeRow<CTFCompletedItemUI>();
  // The icon follows the target type, not the file: a kind name of "pdf" gives
  // "transform/icon/pdf.png".
  row->SetIcon(L"transform/icon/" + (target_ ? target_->GetKindName() : L"") + L".png");
  row->SetTitle(GetFileName(item->file));
  row->SetSize(item->size);
  row->SetTime(item->time);
  // A plain address that does not keep the item alive. ItemOfRow only compares it with the store's
  // items and does not read through it.
  row->SetUserData(item.get());
  return row;
}

CompletedItemPtr CBaseTFController::ItemOfRow(gui::CView* row) const {
  const auto* raw = static_cast<const CompletedItem*>(row->GetUserData());
  if (raw == nullptr || !completed_) return nullptr;
  // The row's pointer is trusted only while the store still holds that item.
  for (size_t i = 0, n = completed_->GetCount(); i < n; ++i) {
    CompletedItemPtr item = completed_->GetAt(i);
    if (item.get() == raw) return item;
  }
  return nullptr;
}

void CBaseTFController::OnViewVisibilityChanged(gui::CView* view, bool visible) {
  // Acts only when the completed frame becomes visible; hiding it, or a change of another view,
  // needs no reload.
  if (!visible || view == nullptr || view->GetName() != L"completed-frame") return;
  ReloadCompleted();
  // A tab shown after the last layout is laid out at the next pump.
  RunOnUiThreadLater([this] {
    if (completed_view_) completed_view_->RequestLayout();
  });
}

void CBaseTFController::ReloadCompleted() {
  // Null when the completed layout did not load or has no list.
  if (completed_list_ != nullptr) completed_list_->ReloadData();
}

void CTFController::SetTypes(uint32_t source, uint32_t target) { TakeTypes(source, target); }

void CTFController::LoadInto(gui::CView* container) {
  gui::CView* view = CreateView(kPageLayout);
  if (container == nullptr || view == nullptr) return;
  // The container shares ownership of the view with root_. Without a container the page is still
  // built, but stays outside any tree.
  container->AddChild(view->shared_from_this());
  container->RequestLayout();
}
