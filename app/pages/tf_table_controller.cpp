/*
 * Turns a click on a numbered grid cell or tab into an open conversion page. The name gives the
 * cell number, the subclass's table gives the pair, and OpenPage builds the page and stores it
 * under that number, so later clicks find it. BindShell and BindView belong before the first
 * click: a page takes the shell when it is made, and without a container its view is not loaded.
 */
#include "app/pages/tf_table_controller.h"

#include <array>
#include <cwchar>
#include <string>
#include <utility>

#include "gui/button.h"
#include "gui/view.h"
#include "skin_layouts/main.h"

namespace {

struct Pair {
  uint32_t source;
  uint32_t target;
};

// A local static is built on first use, so registration also works from another file's static
// initializers.
std::map<ConvertTypeCode, TFPageFactory>& PageClasses() {
  static std::map<ConvertTypeCode, TFPageFactory> classes;
  return classes;
}

// A whole base-10 number, nothing else; false for anything other.
bool ParseCellNumber(const std::wstring& text, int* number) {
  // Six digits keep the value at 999999 or below, so the multiplication cannot overflow an int.
  if (text.empty() || text.size() > 6) return false;
  int value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + (c - L'0');
  }
  *number = value;
  return true;
}

// N comes from the table's size; cell 5 in the five-entry PDF table is outside it and opens
// nothing.
template <size_t N>
void OpenFromTable(CBaseTFTableController* table, const std::array<Pair, N>& cells, int cell) {
  if (cell < 0 || static_cast<size_t>(cell) >= N) return;
  table->OpenPage(cell, cells[cell].source, cells[cell].target);
}

// A pair's position is its cell number, so reordering a table changes which page "N" and "navN"
// open. Here cell 4 is {9, 3}.
constexpr std::array<Pair, 14> kHotCells{{{3, 1},
                                          {3, 6},
                                          {3, 2},
                                          {3, 4},
                                          {9, 3},
                                          {3, 9},
                                          {1, 3},
                                          {6, 3},
                                          {2, 3},
                                          {4, 3},
                                          {3, 8},
                                          {8, 3},
                                          {5, 1},
                                          {4, 1}}};
constexpr std::array<Pair, 5> kPdfCells{{{3, 1}, {3, 6}, {3, 2}, {3, 4}, {3, 7}}};
constexpr std::array<Pair, 4> kOfficeCells{{{1, 3}, {6, 3}, {2, 3}, {5, 1}}};
constexpr std::array<Pair, 3> kImageCells{{{3, 4}, {4, 3}, {4, 1}}};
constexpr std::array<Pair, 4> kToolCells{{{9, 3}, {3, 9}, {3, 8}, {8, 3}}};

}  // namespace

void RegisterTFPageClass(ConvertTypeCode code, TFPageFactory factory) {
  PageClasses()[code] = std::move(factory);
}

CBaseTFTableController::CBaseTFTableController() = default;

CBaseTFTableController::~CBaseTFTableController() { ReleasePages(); }

void CBaseTFTableController::OnClick(gui::CView* view) {
  if (!shell_.IsLoggedIn()) {
    shell_.ShowUserCenterOrLogin();
    return;
  }
  const std::wstring& name = view->GetName();
  int cell = 0;
  if (ParseCellNumber(name, &cell)) {
    // On a first click the tab is selected before its page exists; AddPage selects it again once
    // the view is there.
    if (tab_bar_ != nullptr) tab_bar_->SelectViewByName(L"nav" + std::to_wstring(cell));
    HideNavBar();
    GetCellTypes(cell);
  } else if (name.rfind(L"nav", 0) == 0 && ParseCellNumber(name.substr(3), &cell)) {
    GetCellTypes(cell);
  }
}

void CBaseTFTableController::ShowPage(CBaseTFController* page) {
  if (page == nullptr) return;
  for (const auto& [cell, p] : pages_) {
    // The cell number doubles as the tab's child index in the bar.
    if (p.get() == page && tab_bar_ != nullptr) tab_bar_->SetChildSelected(cell, true);
  }
  if (tab_item_ != nullptr) tab_item_->SetSelected(true);
}

void CBaseTFTableController::BindView(gui::CView* view) {
  SetView(view);
  if (view == nullptr) return;
  skin::MainLayout::CategoryFrame parts;
  parts.Bind(view);
  grid_ = parts.frame1;
  page_area_ = parts.frame2;
  tab_bar_ = parts.nav_tab_bar;
  container_ = parts.container;
}

void CBaseTFTableController::OpenPage(int cell, uint32_t source, uint32_t target) {
  const auto it = pages_.find(cell);
  if (it != pages_.end() && it->second) return;
  std::shared_ptr<CTFController> page = CreatePage(source, target);
  if (!page) return;
  // The shell and the pair are set before LoadInto builds the view, and AddPage comes last because
  // it hands that view to the tab.
  page->BindShell(shell_);
  page->SetTypes(source, target);
  page->SetOwner(this);
  if (container_ != nullptr) page->LoadInto(container_);
  AddPage(cell, page);
}

std::shared_ptr<CTFController> CBaseTFTableController::CreatePage(uint32_t source,
                                                                  uint32_t target) {
  // A pair without a registered factory gets the ordinary page. A factory that returns null makes
  // OpenPage store nothing, so the next click tries again.
  const auto it = PageClasses().find(MakePageCode(source, target));
  if (it != PageClasses().end() && it->second) return it->second();
  return std::make_shared<CTFController>();
}

void CBaseTFTableController::AddPage(int cell, const std::shared_ptr<CTFController>& page) {
  pages_[cell] = page;
  if (tab_bar_ == nullptr || page->GetView() == nullptr) return;
  if (auto* tab = dynamic_cast<gui::CTabItem*>(tab_bar_->GetChildAt(cell).get())) {
    tab->SetRelatedView(page->GetView());
    // The tab may have been selected while it had no view, so the selection is repeated now that
    // it has one.
    if (tab->IsSelected()) tab->SetSelected(true);
  }
}

CTFController* CBaseTFTableController::GetPage(int cell) const {
  const auto it = pages_.find(cell);
  return it != pages_.end() ? it->second.get() : nullptr;
}

void CBaseTFTableController::ShowNavBar() {
  if (grid_ != nullptr) grid_->SetVisible(true);
  if (page_area_ != nullptr) page_area_->SetVisible(false);
}

void CBaseTFTableController::HideNavBar() {
  if (grid_ != nullptr) grid_->SetVisible(false);
  if (page_area_ != nullptr) page_area_->SetVisible(true);
}

// The tab bar is a borrowed pointer, so the bound view must still exist here, also when the
// destructor calls. A second call finds no pages and changes nothing.
void CBaseTFTableController::ReleasePages() {
  // The tabs forget the pages' views before the pages let them go.
  if (tab_bar_ != nullptr) {
    for (const auto& [cell, page] : pages_) {
      if (auto* tab = dynamic_cast<gui::CTabItem*>(tab_bar_->GetChildAt(cell).get())) {
        tab->SetRelatedView(nullptr);
      }
    }
  }
  pages_.clear();
}

void CHotTFTableController::GetCellTypes(int cell) {
  if (GetPage(cell) != nullptr) return;
  OpenFromTable(this, kHotCells, cell);
}

void CPDFTFTableController::GetCellTypes(int cell) { OpenFromTable(this, kPdfCells, cell); }

void COfficeTFTableController::GetCellTypes(int cell) { OpenFromTable(this, kOfficeCells, cell); }

void CImageTFTableController::GetCellTypes(int cell) { OpenFromTable(this, kImageCells, cell); }

void CPDFToolsTableController::GetCellTypes(int cell) { OpenFromTable(this, kToolCells, cell); }
