// The five conversion categories of the main window: each a grid of cells, one per (source
// kind, target kind) pair. A click on a cell opens that pair's page inside the category and
// keeps it for later clicks; the subclasses differ only in their cell table.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "app/common/screen_shell.h"
#include "app/pages/tf_controller.h"
#include "gui/window_controller.h"

// The page class of a pair when it is not the ordinary conversion page (the image pages).
using TFPageFactory = std::function<std::shared_ptr<CTFController>()>;
void RegisterTFPageClass(ConvertTypeCode code, TFPageFactory factory);

class CBaseTFTableController : public gui::CViewController {
 public:
  CBaseTFTableController();
  ~CBaseTFTableController() override;

  void OnClick(gui::CView* view) override;
  virtual void ShowPage(CBaseTFController* page);
  // Maps the cell to its pair and opens its page; a cell without a pair opens nothing.
  virtual void GetCellTypes(int cell) {}

  // The main window's roads and the account; every page opened from now on is bound to them.
  void BindShell(const ScreenShell& shell) { shell_ = shell; }
  // Finds "frame1", "frame2", "navTabBar" (inside "frame2") and "container".
  void BindView(gui::CView* view);
  void SetTabItem(gui::CView* tab) { tab_item_ = tab; }
  gui::CView* GetTabItem() const { return tab_item_; }
  // Opens the cell's page unless it has one.
  void OpenPage(int cell, uint32_t source, uint32_t target);
  void AddPage(int cell, const std::shared_ptr<CTFController>& page);
  // Null when the cell's page was never opened.
  CTFController* GetPage(int cell) const;
  size_t GetPageCount() const { return pages_.size(); }
  // Back to the grid / the page area instead of the grid.
  void ShowNavBar();
  void HideNavBar();
  // Lets the pages go (the main window closes).
  void ReleasePages();

  gui::CView* GetGrid() const { return grid_; }
  gui::CView* GetPageArea() const { return page_area_; }
  gui::CView* GetNavTabBar() const { return tab_bar_; }
  gui::CView* GetContainer() const { return container_; }

 protected:
  // A new page of the class that fits the pair.
  virtual std::shared_ptr<CTFController> CreatePage(uint32_t source, uint32_t target);

 private:
  gui::CView* grid_ = nullptr;
  gui::CView* page_area_ = nullptr;
  gui::CView* container_ = nullptr;
  gui::CView* tab_bar_ = nullptr;
  std::map<int, std::shared_ptr<CTFController>> pages_;
  gui::CView* tab_item_ = nullptr;
  ScreenShell shell_;
};

class CHotTFTableController : public CBaseTFTableController {
 public:
  void GetCellTypes(int cell) override;
};

class CPDFTFTableController : public CBaseTFTableController {
 public:
  void GetCellTypes(int cell) override;
};

class COfficeTFTableController : public CBaseTFTableController {
 public:
  void GetCellTypes(int cell) override;
};

class CImageTFTableController : public CBaseTFTableController {
 public:
  void GetCellTypes(int cell) override;
};

class CPDFToolsTableController : public CBaseTFTableController {
 public:
  void GetCellTypes(int cell) override;
};
