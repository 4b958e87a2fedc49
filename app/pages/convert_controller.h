// One list of documents to convert on a conversion page: its rows and tick boxes, the tasks
// behind them, the output bar below it, and every road that puts documents into it (the
// open-file dialog, drops, the command channel) with the size rules and the PDF password
// step. Its task starter (task_starter.h) starts what is ticked; the list answers the
// starter's page questions and shows what its tasks report. A page holds two: the normal list
// and the big-file list. The pages of the PDF tools and the image page derive from it and
// replace some of its operations.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/common/my_base_controllers.h"
#include "app/common/password_set_controller.h"
#include "app/pages/completed_store.h"
#include "app/pages/task_starter.h"
#include "app/pages/tf_document.h"
#include "core/lifetime.h"
#include "core/safe_map.h"
#include "engine/convert_task.h"
#include "engine/convert_task_delegate.h"
#include "engine/convert_task_list.h"
#include "gui/list_body.h"
#include "gui/view.h"
#include "gui/view_observers.h"
#include "gui/view_subscriptions.h"

namespace gui {
class CEdit;
}  // namespace gui

class CConvertController;

// What a list asks of its page; called on the UI thread.
class CConvertControllerDelegate {
 public:
  virtual ~CConvertControllerDelegate() = default;
  virtual void OnCompletedItemsAdded(CConvertController* list, const CompletedItemPtr& item) = 0;
  virtual void ShowCompletedPage(CConvertController* list) = 0;
  virtual void OnBigFilesAdded(CConvertController* list,
                               const std::vector<std::wstring>& paths) = 0;
  virtual void OnBigFileListEmpty(CConvertController* list) = 0;
};

class CConvertController : public CMyBaseViewController,
                           public gui::IListBodyDataSource,
                           public CKMConvertTaskDelegate,
                           public gui::IViewStatusObserver {
 public:
  // Over this size a file goes to the page's big-file list (when routing is on).
  static constexpr uint64_t kBigFileBytes = 20971520;  // 20 MiB
  // From this size on a file is refused.
  static constexpr uint64_t kTooBigFileBytes = 94371840;  // 90 MiB
  static constexpr DWORD kResumableAlertMs = 3000;
  // Files of the queue handled in one go before the rest waits for the next pump.
  static constexpr int kQueueSlice = 50;

  using Action = std::function<void()>;
  using TaskVector = std::vector<ConvertTaskPtr>;

  CConvertController();
  ~CConvertController() override;

  // ---- Event handler ----
  void OnClick(gui::CView* view) override;
  void OnRightClick(gui::CView* view) override {}
  void OnDoubleClick(gui::CView* view) override;
  void OnDropFiles(gui::CView* view, const std::vector<std::wstring>& paths) override;

  // ---- The list's operations; pages replace some ----
  // The list part from `list_layout`, then the output bar from `output_layout`; the root of
  // the list becomes this controller's view. Null when the list layout does not load.
  virtual gui::CView* CreateView(const std::wstring& list_layout,
                                 const std::wstring& output_layout);
  // What the starter asks of the page, and the task events: the base does what an online
  // conversion needs.
  virtual bool CanStartTask(const ConvertTaskPtr& task) { return true; }
  virtual bool RunsLocally() const { return false; }
  virtual gui::CItem* CreateItemUI(gui::CListBody* body, int index);
  virtual void OnTaskSucceededMany(const ConvertTaskPtr& task,
                                   const std::vector<std::wstring>& paths);
  virtual void OnTaskSucceeded(const ConvertTaskPtr& task, const std::wstring& path);
  virtual void OnTaskFailed(const ConvertTaskPtr& task, const std::wstring& text);
  virtual void OnItemStart(gui::CView* view);
  virtual void OnItemPause(gui::CView* view);
  virtual void OnItemDelete(gui::CView* view);
  virtual void OnItemCheck(gui::CView* view);
  virtual void OpenFiles();
  virtual void StartAll();
  virtual void OnCheckAll(gui::CView* view);
  virtual void OpenOutputFolder();
  // The list view and the output bar are shown or hidden together; `reload` reloads the rows.
  virtual void Refresh(bool visible, bool reload);
  virtual void StartTask(const ConvertTaskPtr& task);
  // After files were added and ticked.
  virtual void OnFilesAdded() {}

  // ---- Data source ----
  int GetItemCount(gui::CListBody* body) override;
  gui::CItem* GetItemView(gui::CListBody* body, int index) override;
  // The list's root view shown: the rows reload.
  using gui::CViewController::OnViewVisibilityChanged;
  void OnViewVisibilityChanged(gui::CView* view, bool visible) override;

  // ---- Task events (any thread) ----
  void OnTaskProgress(CKMConvertTask* task, float progress) override;
  void OnTaskOutputs(CKMConvertTask* task,
                     std::shared_ptr<std::vector<std::wstring>> outputs) override;
  void OnTaskOutput(CKMConvertTask* task, const std::wstring& path) override;
  void OnTaskError(CKMConvertTask* task, const std::wstring& text) override;
  void OnTaskKnotty(CKMConvertTask* task) override;
  void OnTaskUnconvertible(CKMConvertTask* task) override;
  // The default folder of the list's code, created when missing.
  std::wstring GetOutputFolder(CKMConvertTask* task) override;

  // ---- Set-up, by the page before SetTypes ----
  void SetDelegate(CConvertControllerDelegate* page) { delegate_ = page; }
  CConvertControllerDelegate* GetDelegate() const { return delegate_; }
  void SetListKind(ListKind kind) { list_kind_ = kind; }
  ListKind GetListKind() const { return list_kind_; }
  // Off on the PDF tool pages: big files stay in this list.
  void SetRouteBigFiles(bool route) { route_big_files_ = route; }
  bool RoutesBigFiles() const { return route_big_files_; }
  // Takes the kinds, the task list of the code and the account listeners.
  void SetTypes(uint32_t source, uint32_t target);

  // ---- Adding documents ----
  // Files of the source kind: big ones to the page, the rest through the size checks.
  void AddFiles(const std::vector<std::wstring>& paths);
  // The big-file list takes every path through the size checks.
  void AddBigFiles(const std::vector<std::wstring>& paths);
  // One file by command, with its password.
  void AddFile(const std::wstring& path, const std::wstring& password);
  // Handles the queued paths one at a time; an alert holds the rest until it closes.
  void ProcessQueue();

  // ---- Tasks ----
  // Ticks a task that is probed and not followed from the server.
  void CheckTask(const ConvertTaskPtr& task);
  bool IsChecked(const CKMConvertTask* task) const;
  void RemoveTask(const ConvertTaskPtr& task, bool reload);
  void ClearTasks(bool reload);
  // The task of the row a control belongs to; null when the row's task has left the list.
  ConvertTaskPtr TaskFromItem(gui::CView* control) const;
  // The list's own task for a pointer it handed out; null once it has left the list.
  ConvertTaskPtr FindTask(const CKMConvertTask* task) const;
  // The task is still the list's own (found by its path, without walking the list).
  bool Holds(const ConvertTaskPtr& task) const;
  // Unticks a task without touching its row.
  void Untick(const ConvertTaskPtr& task);
  // Said when a document the server still converts is to be started, ticked or deleted.
  void ShowResumableAlert();
  // Selects "allcheck" exactly when every task is ticked.
  void UpdateCheckAll();
  void ReloadList();

  // ---- Output bar ----
  gui::CView* CreateOutputBar(const std::wstring& output_layout);
  void ChooseOutputFolder();
  std::wstring GetOutputPath() const;
  // Before anything starts: a folder that is set, exists or can be made, and takes files.
  bool CheckOutputFolder();

  // ---- Starting ----
  CTaskStarter& starter() { return starter_; }
  const CTaskStarter& starter() const { return starter_; }

  // ---- Accessors ----
  CConvertTaskList* GetTaskList() const { return task_list_; }
  const TFDocumentPtr& GetSource() const { return source_; }
  const TFDocumentPtr& GetTarget() const { return target_; }
  ConvertTypeCode GetCode() const;
  gui::CList* GetList() const { return list_; }
  gui::CView* GetCheckAll() const { return check_all_; }
  gui::CView* GetOutputBar() const { return output_bar_; }
  gui::CEdit* GetOutputField() const { return output_field_; }
  size_t GetCheckedCount() const { return checked_.Size(); }
  // The ticked tasks in id order.
  TaskVector GetCheckedTasks() const;
  size_t GetQueuedFileCount() const { return file_queue_.size(); }
  // The password popup of the PDF being asked about; null when none is open.
  CPasswordSetController* GetPasswordPopup() const { return password_popup_.get(); }

 protected:
  // The list part of CreateView; null when the layout does not load.
  gui::CView* CreateListView(const std::wstring& list_layout);
  // A probe ended for a task added from the queue: the password step, else ticked.
  void OnTaskProbed(const ConvertTaskPtr& task, bool needs_password);
  void AskPassword(const ConvertTaskPtr& task);
  // Lays the list's view out again at the next pump.
  void ScheduleLayout();
  // Shows the list and reloads it at the next pump, once however often it is asked.
  void ScheduleRefresh();

  // Guarded: the tick map. Tasks are held, so a removed task stays valid here.
  SafeMap<int32_t, ConvertTaskPtr> checked_;

 private:
  ListKind list_kind_ = ListKind::kNormal;
  bool route_big_files_ = true;
  CConvertControllerDelegate* delegate_ = nullptr;
  gui::ViewPtr root_;
  gui::CList* list_ = nullptr;
  TFDocumentPtr source_;
  TFDocumentPtr target_;
  gui::CView* output_bar_ = nullptr;
  gui::ViewPtr output_bar_keep_;
  gui::CEdit* output_field_ = nullptr;
  gui::CView* check_all_ = nullptr;
  CConvertTaskList* task_list_ = nullptr;
  // UI thread only.
  std::deque<std::wstring> file_queue_;
  // Big files of a drop, handed to the page once the queue is through.
  std::vector<std::wstring> pending_big_;
  // True while an alert or the password popup holds the queue.
  bool queue_held_ = false;
  bool layout_pending_ = false;
  bool refresh_pending_ = false;
  bool slice_pending_ = false;
  CPopupHandle<CPasswordSetController> password_popup_;
  // Probed PDFs waiting for their turn at the password popup, one popup at a time.
  std::deque<ConvertTaskPtr> password_waiting_;
  // After the task list it reads when it goes, which unhooks the tasks from the list.
  CTaskStarter starter_{*this};
  // The views may outlive the page inside a window's tree: the list forgets it, the root
  // stops reporting to it and forgets it, then leaves the tree (in this order, members going
  // in reverse). Sign-in and sign-out go first, before anything they touch.
  utils::Subscription root_in_tree_;
  utils::Subscription root_attached_;
  utils::Subscription root_observed_;
  utils::Subscription list_source_;
  utils::Subscription account_listeners_;
};
