// A conversion page: one (source kind, target kind) pair of a category, with three tabs: the
// documents to convert ("nav0"), the outputs produced so far ("nav1") and, only while it holds
// files, a list of big files ("nav2"). The page owns its two conversion lists and is their
// delegate; it shows the completed list with its right-click menu.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/my_base_controllers.h"
#include "app/pages/completed_store.h"
#include "app/pages/convert_controller.h"
#include "app/pages/tf_document.h"
#include "gui/list_body.h"
#include "gui/view.h"
#include "gui/view_observers.h"
#include "gui/view_subscriptions.h"
#include "skin_layouts/tf.h"

namespace gui {
class CChildLayoutContainer;
class CMenuWnd;
class CTabItem;
}  // namespace gui

class CBaseTFTableController;

// The list class of a pair; the pages of the PDF tools and PDF to Word register theirs.
using ConvertControllerFactory = std::function<std::shared_ptr<CConvertController>()>;
void RegisterConvertControllerClass(ConvertTypeCode code, ConvertControllerFactory factory);

class CBaseTFController : public CMyBaseViewController,
                          public gui::IListBodyDataSource,
                          public gui::IViewStatusObserver,
                          public CConvertControllerDelegate {
 public:
  static constexpr const wchar_t* kPageLayout = L"tf.xml";
  static constexpr const wchar_t* kListLayout = L"tf_transfroming.xml";
  static constexpr const wchar_t* kCompletedLayout = L"tf_completed.xml";
  static constexpr const wchar_t* kOutputLayout = L"tf_output.xml";
  static constexpr const wchar_t* kMenuLayout = L"menu_item.xml";
  static constexpr int kMenuWidth = 130;
  static constexpr int kMenuHeight = 110;
  // Where "open" and "tips" sit with and without the big-file tab.
  static constexpr int kOpenLeftWithBigTab = 332;
  static constexpr int kOpenLeft = 228;
  static constexpr int kTipsLeftWithBigTab = 430;
  static constexpr int kTipsLeft = 332;

  CBaseTFController();
  ~CBaseTFController() override;

  // ---- Event handler ----
  void OnClick(gui::CView* view) override;
  void OnRightClick(gui::CView* view) override;
  void OnDoubleClick(gui::CView* view) override;
  void OnDropFiles(gui::CView* view, const std::vector<std::wstring>& paths) override;

  // ---- Page operations ----
  // The page's root view from the page layout; an empty view when it does not load.
  virtual gui::CView* CreateView(const std::wstring& layout);
  virtual void OnMenuOpen(gui::CView* menu_item);
  virtual void OnMenuExplorer(gui::CView* menu_item);
  virtual void OnMenuSendMail(gui::CView* menu_item) {}
  virtual void OnMenuDelete(gui::CView* menu_item);
  // A new list of the class that fits the pair.
  virtual std::shared_ptr<CConvertController> CreateConvertController(uint32_t source,
                                                                      uint32_t target);

  // ---- Completed list ----
  int GetItemCount(gui::CListBody* body) override;
  gui::CItem* GetItemView(gui::CListBody* body, int index) override;
  using gui::CViewController::OnViewVisibilityChanged;
  void OnViewVisibilityChanged(gui::CView* view, bool visible) override;

  // ---- From the lists ----
  void OnCompletedItemsAdded(CConvertController* list, const CompletedItemPtr& item) override;
  void ShowCompletedPage(CConvertController* list) override;
  void OnBigFilesAdded(CConvertController* list, const std::vector<std::wstring>& paths) override;
  void OnBigFileListEmpty(CConvertController* list) override;

  // One file by command: up to 20 MiB to "nav0", larger to "nav2".
  void AddFile(const std::wstring& path, const std::wstring& password);
  void ShowBigFileTab(bool show);
  // Opens the output with its program; a missing one gives "文件不存在!" and leaves the list.
  void OpenCompletedItem(const CompletedItemPtr& item);
  void ReloadCompleted();

  const TFDocumentPtr& GetSource() const { return source_; }
  const TFDocumentPtr& GetTarget() const { return target_; }
  ConvertTypeCode GetCode() const;
  const std::shared_ptr<CConvertController>& GetNormalList() const { return normal_list_; }
  const std::shared_ptr<CConvertController>& GetBigFileList() const { return big_list_; }
  const std::shared_ptr<CompletedStore>& GetCompletedStore() const { return completed_; }
  gui::CList* GetCompletedList() const { return completed_list_; }
  gui::CChildLayoutContainer* GetTabBar() const { return views_.nav_tab_bar; }
  // The category that opened the page (shows it on request); may be null.
  void SetOwner(CBaseTFTableController* owner) { owner_ = owner; }
  CBaseTFTableController* GetOwner() const { return owner_; }
  // The menu open for a completed row, while it is open.
  const std::shared_ptr<gui::CMenuWnd>& GetMenu() const { return menu_; }
  // The item the open (or last) menu was opened for; empty once it has left the list.
  CompletedItemPtr GetMenuItem() const;

 protected:
  // The tabs of a page layout; "nav2" may be missing.
  struct PageTabs {
    gui::CTabItem* lists = nullptr;      // "nav0"
    gui::CTabItem* completed = nullptr;  // "nav1"
    gui::CTabItem* extra = nullptr;      // "nav2"
  };
  // The page layout becomes the root (an empty view when it does not load), its tab bar the
  // page's; nothing when the layout or one of its first two tabs is missing.
  std::optional<PageTabs> LoadPage(const std::wstring& layout);
  // The completed list on `tab`, a child of the root; false when its layout does not load.
  bool AddCompletedTab(gui::CTabItem& tab);
  // The root reports to this page from now on.
  void AttachRoot();
  const gui::ViewPtr& GetRoot() const { return root_; }
  // Keeps both kinds and loads the completed list of the pair.
  void TakeTypes(uint32_t source, uint32_t target);
  gui::CView* CreateCompletedList(const std::wstring& layout);
  // The completed item a completed row carries, while the store still holds it.
  CompletedItemPtr ItemOfRow(gui::CView* row) const;
  void SelectTab(gui::CTabItem* tab);
  // Where the page's "open" button sits from its left edge.
  void SetOpenLeft(int left);

  std::wstring list_layout_ = kListLayout;
  std::wstring completed_layout_ = kCompletedLayout;
  std::wstring output_layout_ = kOutputLayout;

 private:
  gui::ViewPtr root_;
  gui::ViewPtr completed_view_;
  gui::CList* completed_list_ = nullptr;
  std::shared_ptr<CompletedStore> completed_;
  TFDocumentPtr source_;
  TFDocumentPtr target_;
  std::shared_ptr<CConvertController> normal_list_;
  std::shared_ptr<CConvertController> big_list_;
  skin::TfLayout views_;
  CBaseTFTableController* owner_ = nullptr;
  std::shared_ptr<gui::CMenuWnd> menu_;
  // The menu's item is held here, never reached again through a row a reload may recycle.
  std::weak_ptr<CompletedItem> menu_item_;
  // The views forget the page before the root leaves the tree (members go in reverse).
  utils::Subscription root_in_tree_;
  utils::Subscription root_attached_;
  utils::Subscription completed_observed_;
  utils::Subscription completed_source_;
  // Closes the open menu, which calls back into this page, when another opens or the page goes.
  utils::Subscription menu_open_;
};

class CTFController : public CBaseTFController {
 public:
  // Keeps the kinds, makes "ct/" in the data folder and loads the pair's completed list.
  virtual void SetTypes(uint32_t source, uint32_t target);
  // The page view from "tf.xml", appended to `container` and laid out.
  virtual void LoadInto(gui::CView* container);
};
