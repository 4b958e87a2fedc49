/*
 * Turns a list of pictures into one PDF or Word file and shows the steps on a page.
 * StartConversion packs the pictures into an archive, reserves an output name and creates a task;
 * AskPrice then leads to StartRunningTask or CancelRunningTask. The running task, its archive,
 * name lease and progress popup belong together and are dropped together by ForgetRunningTask.
 * Task reports arrive through a relay and count only while their task is still running_, which
 * also blocks a second start.
 */
#include "app/images/image2other_root_controller.h"

#include <utility>

#include "app/common/alert_controllers.h"
#include "app/common/progress_controller.h"
#include "app/common/task_event_relay.h"
#include "app/pages/completed_store.h"
#include "app/pages/cost_question.h"
#include "app/pages/tf_table_controller.h"
#include "core/file_util.h"
#include "core/format_util.h"
#include "core/path_util.h"
#include "engine/convert_task_list.h"
#include "gui/button.h"
#include "gui/child_layout_container.h"
#include "gui/gui_app.h"
#include "gui/view_subscriptions.h"
#include "gui/xml_load.h"

namespace {

constexpr uint32_t kJpgKind = 4;
constexpr uint32_t kWordKind = 1;
constexpr uint32_t kPdfKind = 3;

}  // namespace

// One class serves both targets; each page learns its own from GetTarget.
void RegisterImagePages() {
  for (uint32_t target : {kPdfKind, kWordKind}) {
    RegisterTFPageClass(MakePageCode(kJpgKind, target),
                        [] { return std::make_shared<CImage2OtherRootController>(); });
  }
}

CImage2OtherRootController::CImage2OtherRootController() = default;

CImage2OtherRootController::~CImage2OtherRootController() = default;

std::wstring CImage2OtherRootController::GetImageOutputFolder() {
  std::wstring folder = GuiApp::Get() != nullptr ? GuiApp::Get()->GetDataFolder() : L"";
  if (!folder.empty()) AppendBackslash(folder);
  return folder + L"Doc Cache/JPG/";
}

// Builds the picture list with its output bar, then the knotty list, then the completed tab. If
// the layout fails to load, the controllers stay null, which is why later methods test them before
// use.
gui::CView* CImage2OtherRootController::CreateView(const std::wstring&) {
  const std::optional<PageTabs> tabs = LoadPage(kRootLayout);
  const gui::ViewPtr& root = GetRoot();
  if (!tabs) return root.get();
  tabs_ = *tabs;
  const uint32_t source = GetSource() ? GetSource()->GetKind() : kJpgKind;
  const uint32_t target = GetTarget() ? GetTarget()->GetKind() : kPdfKind;

  images_ = std::make_shared<CImageController>(GetImageList(MakePageCode(source, target)));
  gui::ViewPtr image_view = images_->CreateView();
  if (image_view) {
    root->InsertChild(image_view, 0);
    tabs->lists->SetRelatedView(image_view.get());
    output_ = std::make_shared<COutputController>();
    output_->SetOwner(this);
    if (gui::CView* bar = output_->CreateView(gui::ResolveSkinXmlPath(output_layout_))) {
      image_view->AddChild(bar->shared_from_this());
      images_->SetOutputBar(bar);
    }
    const std::wstring folder = GetImageOutputFolder();
    MakeDirectories(folder);
    output_->SetOutputFolder(folder);
  }

  knotty_ = std::make_shared<CImageConvertKnottyListController>();
  knotty_->SetDelegate(this);
  knotty_->SetKnottyDelegate(this);
  knotty_->BindShell(shell());
  knotty_->SetTypes(source, target);
  if (gui::CView* knotty_view = knotty_->CreateView(gui::ResolveSkinXmlPath(list_layout_),
                                                    gui::ResolveSkinXmlPath(output_layout_))) {
    // Hidden at first; the extra tab is tied to it as its related view.
    knotty_view->SetVisible(false);
    root->InsertChild(knotty_view->shared_from_this(), 0);
    if (tabs->extra != nullptr) tabs->extra->SetRelatedView(knotty_view);
    knotty_->Refresh(false, false);
  }

  AddCompletedTab(*tabs->completed);
  AttachRoot();
  OnKnottyCountChanged(0);
  images_->ReloadList();
  return root.get();
}

// Selects the tab first, then has the owner, if there is one, bring this page up. The argument is
// unused, so OnSucceeded can pass null.
void CImage2OtherRootController::ShowCompletedPage(CConvertController*) {
  SelectTab(tabs_.completed);
  if (GetOwner() != nullptr) GetOwner()->ShowPage(this);
}

void CImage2OtherRootController::OnClick(gui::CView* view) {
  const std::wstring& name = view->GetName();
  if (name == L"start") {
    StartConversion();
  } else if (name == L"open") {
    // The picture tab is selected only when OpenFiles reports success; otherwise the current tab
    // stays.
    if (images_ && images_->OpenFiles()) SelectTab(tabs_.lists);
  } else {
    CBaseTFController::OnClick(view);
  }
}

// A count above zero shows the extra tab and moves the open button to make room; zero undoes both.
void CImage2OtherRootController::OnKnottyCountChanged(int count) {
  gui::CChildLayoutContainer* bar = GetTabBar();
  if (bar == nullptr) return;
  const bool show = count > 0;
  bar->SetChildVisible(L"nav2", show);
  SetOpenLeft(show ? kOpenLeftWithKnottyTab : kOpenLeft);
  // "nav2" sits at index 1: when it goes while selected, the pictures show again.
  if (!show && bar->GetSelectedChildIndex() == 1) bar->SetChildSelected(0, true);
}

std::wstring CImage2OtherRootController::GetOutputFolder(CKMConvertTask*) {
  const std::wstring folder = GetImageOutputFolder();
  MakeDirectories(folder);
  return folder;
}

// Each check returns before running_ is set, so after any failure here the user can simply start
// again.
void CImage2OtherRootController::StartConversion() {
  if (running_ || !images_ || !output_) return;
  if (!output_->CheckOutputFolder()) return;
  std::vector<std::wstring> pictures;
  images_->GetImages().ForEach([&pictures](const std::wstring& path) {
    pictures.push_back(path);
    return true;
  });
  if (pictures.empty()) return;
  // A broken archive would be uploaded and charged: stop before the price question.
  std::unique_ptr<CImageArchive> archive = CImageArchive::Build(pictures);
  if (!archive) {
    ShowOKAlert(kFailedText);
    return;
  }
  const uint32_t target = GetTarget() ? GetTarget()->GetKind() : kPdfKind;
  // Never over an existing output, nor one a running conversion will write.
  COutputNameLease lease = ReserveOutputPath(output_->GetOutputFolder(), archive->GetStem(),
                                             target == kWordKind ? L".docx" : L".pdf");
  if (lease.IsEmpty()) {
    ShowOKAlert(kTextTooManySameNames);
    return;
  }
  output_path_ = lease.GetPath();
  const ConvertTypeCode code =
      MakePageCode(GetSource() ? GetSource()->GetKind() : kJpgKind, target);
  ConvertTaskPtr task = CreateConvertTask(archive->GetPath(), code, 0);
  if (!task) {
    ShowOKAlert(kFailedText);
    return;
  }
  // Handed to the members only once the task exists. running_ must be set before AskPrice, because
  // the answers are compared with it.
  archive_ = std::move(archive);
  output_lease_ = std::move(lease);
  running_ = task;
  AskPrice(task);
}

void CImage2OtherRootController::AskPrice(const ConvertTaskPtr& task) {
  // Weak, so an open question does not keep a dropped task alive; lock() then gives null and the
  // answer is ignored.
  std::weak_ptr<CKMConvertTask> weak = task;
  CostQuestionActions actions;
  // Started once the question has closed and given its owner back, so the progress popup
  // opens over the page and not under the closing question.
  actions.confirm = [this, weak] {
    RunOnUiThreadLater([this, weak] { StartRunningTask(weak.lock()); });
  };
  actions.abort = [this, weak] { CancelRunningTask(weak.lock()); };
  // Captures the shell by value and not the page.
  actions.recharge = [shell = shell()] { shell.ShowUserCenter(); };
  AskConversionCost(*this, {task.get()}, std::move(actions));
}

// The task has not started yet, so there is nothing to stop.
void CImage2OtherRootController::CancelRunningTask(const ConvertTaskPtr& task) {
  if (!task || task != running_) return;
  ForgetRunningTask();
}

void CImage2OtherRootController::StartRunningTask(const ConvertTaskPtr& task) {
  if (!task || task != running_) return;
  // The delegate first: a failure right at the start must reach the page. A paid conversion
  // goes on without its page; once the page is gone the relay reports to nobody.
  task->SetDelegate(GetRelay());
  // Opened before Start, so that a report arriving at once finds the popup and can close it.
  popup_ = ShowProgress(GetHWND(), [this] { OnProgressClosed(); });
  task->Start(output_path_, {});
}

// Closing the popup cancels only an unpaid conversion. For a paid one running_ stays set, so its
// result is still accepted and no second conversion starts until then.
void CImage2OtherRootController::OnProgressClosed() {
  popup_.Reset();
  if (!running_) return;
  if (running_->HasPayResponse()) {
    // Paid: the conversion goes on; its result is in the conversion records.
    ShowOKAlert(kStillRunningText);
    return;
  }
  running_->Stop();
  ForgetRunningTask();
}

// Makes the page ready for the next start. Releasing the lease frees the output name for other
// conversions.
void CImage2OtherRootController::ForgetRunningTask() {
  popup_.Reset();
  running_.reset();
  archive_.reset();
  output_lease_.Release();
}

// The relay is created once and reused, while the folder is made again on each call in case it was
// deleted.
CTaskEventRelay* CImage2OtherRootController::GetRelay() {
  const std::wstring folder = GetImageOutputFolder();
  MakeDirectories(folder);
  if (relay_ == nullptr) {
    relay_ = CTaskEventRelay::Create(this, GetAliveToken());
    relay_->SetOutputFolder(folder);
  }
  return relay_;
}

// Runs `fn` at once, despite its name. Reports from a task that was cancelled or replaced are
// dropped; the pointer is only compared, so an outdated one does no harm.
void CImage2OtherRootController::PostForTask(CKMConvertTask* task, std::function<void()> fn) {
  if (running_ && running_.get() == task) fn();
}

void CImage2OtherRootController::OnTaskProgress(CKMConvertTask* task, float progress) {
  PostForTask(task, [this, progress] {
    // The popup may be closed while a paid conversion goes on. A progress of 0.5 is passed on as
    // 50.
    if (popup_) popup_->SetProgress(progress * 100.0f);
  });
}

void CImage2OtherRootController::OnTaskOutput(CKMConvertTask* task, const std::wstring& path) {
  // The path is captured by value because OnSucceeded drops the task first, and the string behind
  // the reference may go with it.
  PostForTask(task, [this, path] { OnSucceeded(path); });
}

void CImage2OtherRootController::OnTaskError(CKMConvertTask* task, const std::wstring&) {
  PostForTask(task, [this] { OnFailed(kFailedText); });
}

void CImage2OtherRootController::OnTaskKnotty(CKMConvertTask* task) {
  PostForTask(task, [this] { OnKnotty(); });
}

void CImage2OtherRootController::OnTaskUnconvertible(CKMConvertTask* task) {
  PostForTask(task, [this] { OnFailed(kUnconvertibleText); });
}

// The pictures stay in the list, so the user can try again without choosing them anew.
void CImage2OtherRootController::OnFailed(const std::wstring& text) {
  ForgetRunningTask();
  ShowOKAlert(text);
}

void CImage2OtherRootController::OnKnotty() {
  // Must come before ForgetRunningTask, which empties running_.
  if (knotty_) knotty_->AddKnottyTask(running_);
  ForgetRunningTask();
  if (images_) images_->ClearImages();
  ShowOKAlert(kKnottyText);
}

// Frees the page first, then records the file with its size on disk and the local time. The record
// is stored before ReloadCompleted, so the list already holds it when the alert offers to show it.
void CImage2OtherRootController::OnSucceeded(const std::wstring& path) {
  ForgetRunningTask();
  if (images_) images_->ClearImages();
  auto item = std::make_shared<CompletedItem>();
  item->file = path;
  item->size = FormatFileSize(static_cast<int64_t>(GetFileSize64(path)));
  item->time = GetLocalTimeText();
  if (GetCompletedStore()) GetCompletedStore()->AddCompleted(item);
  ReloadCompleted();
  ShowCompletedAlert(GetHWND(), kSucceededText, WhileAlive([this] { ShowCompletedPage(nullptr); }),
                     [] {});
  shell().RefreshUserInfo();
}
