/*
 * Takes document paths from the open dialog, drops and commands, turns them into tasks and shows
 * those as rows. Paths wait in file_queue_ until ProcessQueue has checked their size and made a
 * task; when its probe ends, the task is ticked in checked_ or waits for a password. Rows are
 * built from the task list and checked_, so changes to them show after a reload. Rows and
 * questions keep bare task addresses, which FindTask matches against the tasks still listed.
 * SetTypes comes before CreateView, whose images, drop filter and default folder depend on the
 * kinds.
 */
#include "app/pages/convert_controller.h"

#include <cwctype>
#include <utility>

#include "app/common/alert_controllers.h"
#include "app/common/alert_file_name.h"
#include "app/common/password_set_controller.h"
#include "app/common/task_event_relay.h"
#include "app/pages/output_controller.h"
#include "app/pages/tf_item_ui.h"
#include "core/file_util.h"
#include "core/format_util.h"
#include "core/path_util.h"
#include "core/process_runner.h"
#include "engine/convert_task_manager.h"
#include "gui/edit.h"
#include "gui/gui_app.h"
#include "gui/image_view.h"
#include "gui/xml_load.h"
#include "platform/dialogs.h"

namespace {

constexpr const wchar_t* kEmptyFileText = L" 文件大小为0,无法转换";
constexpr const wchar_t* kNoSuchFileText = L" 文件不存在,无法转换";
constexpr const wchar_t* kTooBigText = L"您选择的文档太大，请联系我们客服处理，谢谢！";
constexpr const wchar_t* kWrongPasswordText = L"密码错误，请重新输入！";
constexpr const wchar_t* kResumableText = L"疑难件正在转换中，请稍等...";
constexpr const wchar_t* kPaidDeleteText = L"该文档已经付费，是否删除？";

std::wstring UpperCased(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

std::wstring LowerCased(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Why a file of no size is not taken: it is missing (typed into the open dialog, or gone
// since it was chosen) or empty.
std::wstring RefusalText(const std::wstring& path) {
  return AlertFileName(GetFileName(path)) + (FileExists(path) ? kEmptyFileText : kNoSuchFileText);
}

// Images of the list layout sit in the skin folder.
std::wstring SkinImage(const std::wstring& relative) {
  const GuiApp* app = GuiApp::Get();
  if (app != nullptr && !app->GetResourceFolder().empty()) {
    return app->GetResourceFolder() + relative;
  }
  return gui::ResolveSkinPath(relative);
}

}  // namespace

CConvertController::CConvertController() = default;

CConvertController::~CConvertController() {
  // The list belongs to the task manager's side and is not deleted here, only told to save.
  if (task_list_ != nullptr) task_list_->SaveTasks();
}

ConvertTypeCode CConvertController::GetCode() const {
  // Until SetTypes has found a task list, the code is worked out from the kinds, with 0 for one
  // that is not set.
  return task_list_ != nullptr
             ? task_list_->GetCode()
             : MakePageCode(source_ ? source_->GetKind() : 0, target_ ? target_->GetKind() : 0);
}

// ---------------------------------------------------------------------------------------
// Kinds, task list and account

void CConvertController::SetTypes(uint32_t source, uint32_t target) {
  source_ = std::make_shared<CTFDocument>(source);
  target_ = std::make_shared<CTFDocument>(target);
  // list_kind_ is read here to pick the list, so a later SetListKind does not change which tasks
  // this controller shows.
  task_list_ = GetConvertTaskManager()->GetTaskList(MakePageCode(source, target), list_kind_);
  if (task_list_ == nullptr) return;
  if (list_kind_ == ListKind::kNormal) {
    // Set before the restore below is asked for, so its end cannot be missed. The work is posted
    // because it touches views, and the alive token drops it once the controller is gone.
    task_list_->SetRestoreDoneCallback([this, alive = GetAliveToken()] {
      PostToUiThreadWhileAlive(alive, [this] {
        Refresh(task_list_->GetCount() > 0, true);
        UpdateCheckAll();
      });
    });
    if (shell().IsLoggedIn()) task_list_->RestoreOnlineRecords();
  }
  account_listeners_ = shell().AddListeners(
      this,
      [this] {
        if (list_kind_ == ListKind::kBigFiles || task_list_ == nullptr) return;
        // At the next pump: the sign-in's other listeners hand the engine the member first.
        RunOnUiThreadLater([this] { task_list_->RestoreOnlineRecords(); });
      },
      [this] { ClearTasks(true); });
}

// ---------------------------------------------------------------------------------------
// Views

gui::CView* CConvertController::CreateView(const std::wstring& list_layout,
                                           const std::wstring& output_layout) {
  gui::CView* root = CreateListView(list_layout);
  if (root == nullptr) return nullptr;
  if (gui::CView* bar = CreateOutputBar(output_layout)) {
    output_bar_ = bar;
    root->AddChild(bar->shared_from_this());
    if (output_field_ != nullptr) {
      // The folder depends on the conversion code, so SetTypes must have run; it is created before
      // the field shows it.
      const std::wstring folder = DefaultOutputFolder(GetCode());
      MakeDirectories(folder);
      output_field_->SetText(folder);
    }
  }
  root_attached_ = AttachView(root_);
  // Tasks can be in the list before there is a view. With none, the visibility given by the layout
  // stands.
  if (task_list_ != nullptr && task_list_->GetCount() > 0) Refresh(true, true);
  return root;
}

gui::CView* CConvertController::CreateListView(const std::wstring& list_layout) {
  gui::CXMLLoad loader;
  root_ = loader.LoadView(gui::ResolveSkinXmlPath(list_layout));
  if (!root_) return nullptr;
  root_in_tree_ = gui::LeaveTreeWhenDone(*root_);
  list_ = dynamic_cast<gui::CList*>(root_->FindViewByName(L"list"));
  if (list_ != nullptr) list_source_ = gui::UseDataSource(*list_->GetListBody(), this);
  check_all_ = root_->FindViewByName(L"allcheck");
  // An encrypted PDF on either side makes this a PDF tool page, so the image is
  // transform/open_pdf.png whichever side it is on. Otherwise the source kind's name goes into the
  // file name.
  const bool pdf_tool = (source_ && source_->GetKind() == kDocEncryptedPdf) ||
                        (target_ && target_->GetKind() == kDocEncryptedPdf);
  if (auto* open = dynamic_cast<gui::CImageView*>(root_->FindViewByName(L"center-open"))) {
    const std::wstring kind = pdf_tool ? L"pdf" : (source_ ? source_->GetKindName() : L"");
    open->SetImageFile(SkinImage(L"transform/open_" + kind + L".png"), 0);
  }
  // Both sides of the encrypt and decrypt pages take plain PDF files.
  root_->SetDropFilter(pdf_tool ? L"*.pdf;" : (source_ ? source_->GetOpenFilter() : L""));
  root_->SetMouseEnabled(true);
  root_->SetDragMovesWindow(true);
  root_observed_ = gui::ObserveStatus(*root_, this);
  return root_.get();
}

gui::CView* CConvertController::CreateOutputBar(const std::wstring& output_layout) {
  gui::CXMLLoad loader;
  gui::ViewPtr bar = loader.LoadView(gui::ResolveSkinXmlPath(output_layout));
  if (!bar) return nullptr;
  output_field_ = dynamic_cast<gui::CEdit*>(bar->FindViewByName(L"output-label"));
  // The list's root takes ownership once the bar is added; until then the loader's holds it.
  output_bar_keep_ = bar;
  return bar.get();
}

void CConvertController::Refresh(bool visible, bool reload) {
  // Only a real change of visibility is acted on, so the repeated calls from GetItemCount do not
  // ask for a new layout each time.
  if (list_ != nullptr && list_->IsVisible() != visible) {
    list_->SetVisible(visible);
    // Laid out again at the next pump, not from inside the list's own layout.
    if (visible) ScheduleLayout();
  }
  if (output_bar_ != nullptr && output_bar_->IsVisible() != visible) {
    output_bar_->SetVisible(visible);
  }
  if (reload) ReloadList();
}

void CConvertController::ScheduleLayout() {
  if (layout_pending_) return;
  layout_pending_ = true;
  RunOnUiThreadLater([this] {
    // Cleared before the layout is requested, so a call arriving during it can queue another.
    // Until then, further calls fold into the one already waiting.
    layout_pending_ = false;
    if (root_) root_->RequestLayout();
  });
}

void CConvertController::ScheduleRefresh() {
  if (refresh_pending_) return;
  refresh_pending_ = true;
  RunOnUiThreadLater([this] {
    refresh_pending_ = false;
    Refresh(true, true);
  });
}

void CConvertController::ReloadList() {
  if (list_ != nullptr) list_->ReloadData();
}

void CConvertController::OnViewVisibilityChanged(gui::CView* view, bool visible) {
  if (visible && view == root_.get()) {
    ReloadList();
    ScheduleLayout();
  }
}

int CConvertController::GetItemCount(gui::CListBody*) {
  const int count = task_list_ != nullptr ? static_cast<int>(task_list_->GetCount()) : 0;
  // The big-file list stays visible when empty and tells its page instead; the normal list hides
  // itself and the output bar. Both pass false for reload, because the list is reading its data
  // here and a reload would start that over.
  if (list_kind_ == ListKind::kBigFiles) {
    if (count == 0 && delegate_ != nullptr) delegate_->OnBigFileListEmpty(this);
    Refresh(true, false);
  } else {
    Refresh(count > 0, false);
  }
  return count;
}

gui::CItem* CConvertController::GetItemView(gui::CListBody* body, int index) {
  return CreateItemUI(body, index);
}

gui::CItem* CConvertController::CreateItemUI(gui::CListBody* body, int index) {
  const ConvertTaskPtr task =
      task_list_ != nullptr ? task_list_->GetAt(static_cast<long>(index)) : nullptr;
  if (!task) return nullptr;
  auto* row = body->TakeRow<CTFItemUI>();
  // A row taken from the body may have been used before and then still has its children, so the
  // template is loaded only into an empty one. Everything below is set on each call, as the row
  // may have shown another task.
  if (row->GetChildCount() == 0) row->LoadTemplate();
  row->SetIcon(L"transform/icon/" + (source_ ? source_->GetKindName() : L"") + L".png");
  row->SetTitle(GetFileName(task->GetFilePath()));
  row->SetSize(FormatFileSize(static_cast<int64_t>(task->GetFileSize())));
  row->SetChecked(checked_.Contains(task->GetId()));
  row->SetProgress(task->GetProgress());
  row->SetRunning(task->IsRunning());
  // A bare address that does not keep the task alive. TaskFromItem reads it back and only compares
  // it, so it may outlast the task.
  row->SetUserData(task.get());
  task->SetItemUI(row);
  task->SetDelegate(starter_.GetRelay());
  return row;
}

// ---------------------------------------------------------------------------------------
// Clicks

void CConvertController::OnClick(gui::CView* view) {
  const std::wstring& name = view->GetName();
  if (name == L"output") {
    ChooseOutputFolder();
  } else if (name == L"explorerDir") {
    OpenOutputFolder();
  } else if (name == L"start") {
    StartAll();
  } else if (name == L"item-start") {
    OnItemStart(view);
  } else if (name == L"item-delete") {
    OnItemDelete(view);
  } else if (name == L"open" || name == L"center-open") {
    OpenFiles();
  } else if (name == L"item-check") {
    OnItemCheck(view);
  } else if (name == L"allcheck") {
    OnCheckAll(view);
  }
}

void CConvertController::OnDoubleClick(gui::CView* view) {
  // Rows of this list are task rows; only a completed row opens anything.
  if (view == nullptr || !view->IsClass(CTFCompletedItemUI::kClassName)) return;
  // The cast is unchecked and relies on the class test above: task rows keep a task pointer in the
  // same user data.
  const auto* item = static_cast<const CompletedItem*>(view->GetUserData());
  if (item == nullptr) return;
  if (FileExists(item->file)) {
    ShellOpen(item->file);
  } else {
    ShowOKAlert(kMissingFileText);
  }
}

void CConvertController::OnDropFiles(gui::CView*, const std::vector<std::wstring>& paths) {
  AddFiles(paths);
}

void CConvertController::OpenFiles() {
  if (!source_) return;
  const std::wstring name = UpperCased(source_->GetKindName());
  const std::wstring filter = source_->GetOpenFilter();
  // The label joins the upper-case kind and the lower-case filter: pdf with *.pdf; reads
  // PDF文件(*.pdf;).
  const std::vector<os::FileFilter> filters{{name + L"文件(" + LowerCased(filter) + L")", filter}};
  AddFiles(os::ShowOpenFileDialog(GetHWND(), name, filters, true));
}

void CConvertController::OnItemPause(gui::CView* view) {
  if (const ConvertTaskPtr task = TaskFromItem(view)) task->Pause();
}

void CConvertController::OnItemCheck(gui::CView* view) {
  const ConvertTaskPtr task = TaskFromItem(view);
  if (!task) return;
  // The click has already changed the box by the time this runs, so for a task the server still
  // converts the box is set back by hand and the tick dropped.
  if (task->IsResumable()) {
    ShowResumableAlert();
    checked_.Erase(task->GetId());
    view->SetSelected(false);
  } else if (view->IsSelected()) {
    CheckTask(task);
    UpdateCheckAll();
  } else {
    checked_.Erase(task->GetId());
    // One unticked task is enough to rule out "all", so no counting is needed.
    if (check_all_ != nullptr) check_all_->SetSelected(false);
  }
}

void CConvertController::OnCheckAll(gui::CView* view) {
  if (task_list_ == nullptr) return;
  if (view != nullptr && view->IsSelected()) {
    for (size_t i = 0, n = task_list_->GetCount(); i < n; ++i) {
      const ConvertTaskPtr task = task_list_->GetAt(static_cast<long>(i));
      // Tasks the server still converts are passed over, and CheckTask also leaves out those whose
      // probe has not ended, so "all" means all that can be started now.
      if (task && !task->IsResumable()) CheckTask(task);
    }
  } else {
    checked_.Clear();
  }
  // Only checked_ has changed so far; the rows read their boxes from it when they are built again.
  ReloadList();
}

void CConvertController::OnItemDelete(gui::CView* view) {
  const ConvertTaskPtr task = TaskFromItem(view);
  if (!task) return;
  if (task->IsResumable()) {
    ShowResumableAlert();
  } else if (task->HasPayResponse()) {
    // Kept as an address for comparison only, so an open question does not hold the task.
    const CKMConvertTask* raw = task.get();
    // The answer may come after the list is gone.
    ShowAlert(kPaidDeleteText, WhileAlive([this, raw] {
                // The list may have let the task go while the question was open.
                if (const ConvertTaskPtr still = FindTask(raw)) {
                  starter_.ForgetStart(still);
                  RemoveTask(still, true);
                }
              }));
  } else {
    // The starter drops the task first, so no start is left pending for one that is no longer
    // listed.
    starter_.ForgetStart(task);
    RemoveTask(task, true);
  }
}

void CConvertController::StartAll() { starter_.StartTicked(); }

void CConvertController::OnItemStart(gui::CView* view) { starter_.StartRow(TaskFromItem(view)); }

void CConvertController::ShowResumableAlert() { ShowOKAlert(kResumableText, kResumableAlertMs); }

// ---------------------------------------------------------------------------------------
// Adding documents

void CConvertController::AddFiles(const std::vector<std::wstring>& paths) {
  std::vector<std::wstring> big;
  const std::wstring filter = source_ ? source_->GetOpenFilter() : L"";
  for (const std::wstring& path : paths) {
    if (!MatchesFilter(path, filter)) continue;
    // The limit itself still belongs here: 20971520 bytes are queued, 20971521 are routed. A file
    // of 100 MiB is routed as well, so this list shows no size alert for it. With routing off, or
    // in the big-file list, everything is queued.
    if (route_big_files_ && list_kind_ == ListKind::kNormal &&
        GetFileSize64(path) > kBigFileBytes) {
      big.push_back(path);
    } else {
      file_queue_.push_back(path);
    }
  }
  pending_big_.insert(pending_big_.end(), big.begin(), big.end());
  ProcessQueue();
}

void CConvertController::AddBigFiles(const std::vector<std::wstring>& paths) {
  // Paths come in without the kind filter or the routing test; ProcessQueue still refuses empty
  // and oversized files.
  file_queue_.insert(file_queue_.end(), paths.begin(), paths.end());
  ProcessQueue();
}

void CConvertController::ProcessQueue() {
  // While an alert is open or a slice is waiting, new paths only join the queue. The pending
  // callback calls this again and picks them up.
  if (queue_held_ || slice_pending_) return;
  int handled = 0;
  // The count starts at 0 on each call, so 120 good files are taken as 50, 50 and 20, with a trip
  // through the message loop between the groups.
  while (!file_queue_.empty()) {
    // A long drop goes on at the next pump now and then, so the window keeps answering.
    if (handled++ == kQueueSlice) {
      slice_pending_ = true;
      // Delayed, so the slice runs in a later pump than this one.
      PostToUiThreadDelayed(WhileAlive([this] {
                              slice_pending_ = false;
                              ProcessQueue();
                            }),
                            1);
      return;
    }
    const std::wstring path = file_queue_.front();
    // Taken off before the checks, so that after an alert the queue resumes with the next path
    // instead of refusing this one again.
    file_queue_.pop_front();
    const uint64_t size = GetFileSize64(path);
    // The upper limit is exclusive: 94371839 bytes pass and 94371840 are refused. Size 0 also
    // stands for a missing file, and RefusalText tells the two apart.
    if (size == 0 || size >= kTooBigFileBytes) {
      // One alert at a time; the rest of the queue waits until it closes, however it closes.
      queue_held_ = true;
      const std::wstring text = size == 0 ? RefusalText(path) : kTooBigText;
      auto resume = WhileAlive([this] {
        // Both the OK and the cancel callback lead here. The first one clears the flag and goes
        // on; a second finds it cleared and does nothing.
        if (!queue_held_) return;
        queue_held_ = false;
        ProcessQueue();
      });
      // The free function is called by its global name because the member of the same name would
      // hide it; its returned alert is needed for the cancel callback.
      std::shared_ptr<COKAlertController> alert = ::ShowOKAlert(GetHWND(), text, 0, resume);
      if (alert) alert->SetCancelCallback(resume);
      return;
    }
    if (task_list_ == nullptr) continue;
    const ConvertTaskPtr task = task_list_->GetOrCreateTask(path);
    if (!task) continue;
    // The task stores this function, so it captures the task weakly; a strong pointer would make
    // the task own itself. By the time the UI thread runs it, the task may have been removed,
    // which Holds checks.
    task->WhenProbed([this, alive = GetAliveToken(),
                      weak = std::weak_ptr<CKMConvertTask>(task)](bool needs_password) {
      RunOnUiThreadWhileAlive(alive, [this, weak, needs_password] {
        const ConvertTaskPtr probed = weak.lock();
        if (probed && Holds(probed)) OnTaskProbed(probed, needs_password);
      });
    });
  }
  // The big files go to their list once this queue is through, so the page shows one alert
  // at a time.
  if (!pending_big_.empty() && delegate_ != nullptr) {
    // Emptied before the page is called, so a call back into this function cannot hand the same
    // files over twice. Without a delegate they stay pending.
    const std::vector<std::wstring> big = std::move(pending_big_);
    pending_big_.clear();
    delegate_->OnBigFilesAdded(this, big);
  }
  ReloadList();
}

void CConvertController::OnTaskProbed(const ConvertTaskPtr& task, bool needs_password) {
  if (needs_password) {
    password_waiting_.push_back(task);
    // The task being asked about stays at the front of password_waiting_ until its popup is done,
    // and later ones line up behind it. With three such PDFs, the second is asked about when the
    // first has been answered or cancelled.
    if (!password_popup_) AskPassword(password_waiting_.front());
    return;
  }
  CheckTask(task);
  UpdateCheckAll();
  // Many files probed at once make one reload at the next pump, not one each.
  ScheduleRefresh();
  OnFilesAdded();
}

void CConvertController::AskPassword(const ConvertTaskPtr& task) {
  const CKMConvertTask* raw = task.get();
  // Closes one turn and opens the next. The popup handle is reset before AskPassword stores a new
  // popup in it.
  auto next = [this] {
    password_popup_.Reset();
    if (!password_waiting_.empty()) password_waiting_.pop_front();
    if (!password_waiting_.empty()) AskPassword(password_waiting_.front());
  };
  auto on_ok = [this, raw, next](const std::wstring& password) {
    const ConvertTaskPtr asked = FindTask(raw);
    // A wrong password returns false without moving on, so the same task keeps its turn. A task
    // that has left the list meanwhile counts as answered, or the ones behind it would never be
    // asked about.
    if (asked && !asked->SetPassword(password)) {
      ShowOKAlert(kWrongPasswordText);
      return false;
    }
    if (asked) {
      checked_.Set(asked->GetId(), asked);
      UpdateCheckAll();
      Refresh(true, true);
    }
    ProcessQueue();
    // Put off to a later pump, because next releases the popup whose callback is still running
    // here.
    RunOnUiThreadLater(next);
    return true;
  };
  auto on_cancel = [this, raw, next] {
    // Without its password the document cannot be converted, so cancelling takes it out of the
    // list, unless it has gone already.
    if (const ConvertTaskPtr asked = FindTask(raw)) RemoveTask(asked, true);
    UpdateCheckAll();
    ProcessQueue();
    RunOnUiThreadLater(next);
  };
  password_popup_ = ShowPasswordSet(GetHWND(), task->GetFileName(), on_ok, on_cancel);
}

void CConvertController::AddFile(const std::wstring& path, const std::wstring& password) {
  if (task_list_ == nullptr) return;
  if (GetFileSize64(path) == 0) {
    ShowOKAlert(RefusalText(path));
    return;
  }
  const ConvertTaskPtr task = task_list_->GetOrCreateTask(path);
  if (!task) return;
  // Given before the probe callback is registered; that callback ignores whether a password is
  // needed, so this road never opens the popup.
  task->SetPassword(password);
  // A PDF is ticked once its probe has read it.
  task->WhenProbed(
      [this, alive = GetAliveToken(), weak = std::weak_ptr<CKMConvertTask>(task)](bool) {
        RunOnUiThreadWhileAlive(alive, [this, weak] {
          const ConvertTaskPtr probed = weak.lock();
          if (!probed || !Holds(probed)) return;
          CheckTask(probed);
          UpdateCheckAll();
          ScheduleRefresh();
          OnFilesAdded();
        });
      });
  ReloadList();
}

// ---------------------------------------------------------------------------------------
// Tasks

void CConvertController::CheckTask(const ConvertTaskPtr& task) {
  // The gate for ticks from row boxes, "allcheck" and finished probes: a task still being probed
  // or converted by the server is silently left out. Setting the same id again just replaces the
  // entry.
  if (!task || task->IsResumable() || !task->IsProbeDone()) return;
  checked_.Set(task->GetId(), task);
}

bool CConvertController::IsChecked(const CKMConvertTask* task) const {
  return task != nullptr && checked_.Contains(task->GetId());
}

CConvertController::TaskVector CConvertController::GetCheckedTasks() const {
  TaskVector tasks;
  checked_.ForEach([&tasks](const int32_t&, const ConvertTaskPtr& task) {
    tasks.push_back(task);
    return true;
  });
  return tasks;
}

void CConvertController::UpdateCheckAll() {
  if (check_all_ == nullptr || task_list_ == nullptr) return;
  // Compares counts only, which works as long as removed tasks also leave checked_. With 3 tasks
  // and 2 ticked the box is clear; removing the unticked one gives 2 of 2 and selects it.
  check_all_->SetSelected(checked_.Size() == task_list_->GetCount());
}

void CConvertController::RemoveTask(const ConvertTaskPtr& task, bool reload) {
  if (!task) return;
  checked_.Erase(task->GetId());
  if (task_list_ != nullptr) task_list_->RemoveTask(task);
  // Comes after both removals, so the two counts it compares describe the same set of tasks.
  UpdateCheckAll();
  if (reload) ReloadList();
}

void CConvertController::ClearTasks(bool reload) {
  // The starter lets go of its tasks before the list drops them. Paths still in file_queue_ are
  // not touched.
  starter_.Clear();
  checked_.Clear();
  password_waiting_.clear();
  if (task_list_ != nullptr) task_list_->Clear();
  if (reload) ReloadList();
}

bool CConvertController::Holds(const ConvertTaskPtr& task) const {
  // The path finds the candidate and the pointer decides: if a document was removed and added
  // again, the new task has the same path but is another object, and the old one is not held.
  return task && task_list_ != nullptr && task_list_->FindTaskByPath(task->GetFilePath()) == task;
}

ConvertTaskPtr CConvertController::FindTask(const CKMConvertTask* task) const {
  if (task == nullptr || task_list_ == nullptr) return nullptr;
  for (size_t i = 0, n = task_list_->GetCount(); i < n; ++i) {
    ConvertTaskPtr candidate = task_list_->GetAt(static_cast<long>(i));
    // The given pointer is never dereferenced, so it may belong to a task that no longer exists.
    // The strong pointer returned keeps the match alive for the caller.
    if (candidate.get() == task) return candidate;
  }
  return nullptr;
}

ConvertTaskPtr CConvertController::TaskFromItem(gui::CView* control) const {
  if (control == nullptr) return nullptr;
  // Two steps: a control inside a row carries the row in its user data, and the row carries the
  // task. The row must have been stored as a gui::CView pointer for this cast to hold.
  const auto* row = static_cast<const gui::CView*>(control->GetUserData());
  if (row == nullptr) return nullptr;
  return FindTask(static_cast<const CKMConvertTask*>(row->GetUserData()));
}

void CConvertController::Untick(const ConvertTaskPtr& task) {
  if (task) checked_.Erase(task->GetId());
}

// ---------------------------------------------------------------------------------------
// Output folder

void CConvertController::ChooseOutputFolder() { ChooseOutputFolderInto(output_field_, GetHWND()); }

void CConvertController::OpenOutputFolder() { OpenOutputFolderOf(output_field_); }

std::wstring CConvertController::GetOutputPath() const {
  return output_field_ != nullptr ? output_field_->GetText() : std::wstring();
}

bool CConvertController::CheckOutputFolder() { return ::CheckOutputFolder(this, GetOutputPath()); }

std::wstring CConvertController::GetOutputFolder(CKMConvertTask*) {
  // Worked out from the code alone; the text in the output field is what GetOutputPath returns.
  const std::wstring folder = DefaultOutputFolder(GetCode());
  MakeDirectories(folder);
  return folder;
}
