/*
 * Carries a page from a click on a PDF row to the point where work on the file can begin. Waiting
 * for the probe and for popups happens in callbacks, so they hold tasks weakly and lock them
 * again, and a life token stops whatever would run too late. CPdfPageRanges chains the steps:
 * Choose checks the file, EnsurePdfPassword gets past the password, and ShowPopup asks for the
 * pages and stores them under the task id. CPdfOutputNames stands apart: it keeps leases in one
 * list, which Reserve sweeps before it adds to it.
 */
#include "app/pdf/pdf_page_steps.h"

#include <utility>

#include "app/common/my_base_controllers.h"
#include "app/common/password_set_controller.h"
#include "app/pages/convert_controller.h"
#include "app/pages/pdf_task_checks.h"
#include "engine/convert_task.h"

namespace {

constexpr const wchar_t* kWrongPasswordText = L"密码错误，请重新输入！";

}  // namespace

void EnsurePdfPassword(CConvertController& page, const utils::LifeToken& alive,
                       const ConvertTaskPtr& task, std::function<void()> next,
                       std::function<void()> cancel, CPopupHandle<CPasswordSetController>& shown) {
  // The callbacks do not keep the task alive. If it goes while the probe or the popup is pending,
  // neither `next` nor `cancel` is run from here.
  const std::weak_ptr<CKMConvertTask> weak = task;
  CConvertController* owner = &page;
  CPopupHandle<CPasswordSetController>* const held = &shown;
  task->WhenProbed([owner, alive, weak, held, next = std::move(next),
                    cancel = std::move(cancel)](bool needs_password) mutable {
    RunOnUiThreadWhileAlive(alive, [owner, weak, held, needs_password, next, cancel] {
      const ConvertTaskPtr probed = weak.lock();
      if (!probed) return;
      // A password that is already stored skips the popup, so a protected file is not asked about
      // again at its next step.
      if (!needs_password || !probed->GetPassword().empty()) {
        if (next) next();
        return;
      }
      *held = ShowPasswordSet(
          owner->GetHWND(), probed->GetFileName(),
          [owner, weak, next](const std::wstring& password) {
            const ConvertTaskPtr asked = weak.lock();
            // With the task gone there is nothing left to unlock: the answer counts as accepted,
            // but `next` does not run.
            if (!asked) return true;
            if (!asked->SetPassword(password)) {
              owner->ShowOKAlert(kWrongPasswordText);
              return false;
            }
            if (next) next();
            return true;
          },
          cancel);
    });
  });
}

std::optional<std::wstring> CPdfOutputNames::Reserve(CConvertController& page,
                                                     const ConvertTaskPtr& task,
                                                     const std::wstring& folder,
                                                     const OutputName& name,
                                                     const std::wstring& extension) {
  // Names of other tasks that have ended: their files are written (or they failed).
  std::erase_if(held_, [&](const Held& held) {
    // The names of `task` itself stay even though it may not be running yet: a split reserves one
    // name per piece before it starts, and reserving the second piece must not let go of the
    // first.
    const ConvertTaskPtr owner = held.task.lock();
    return owner == nullptr || (owner != task && !owner->IsRunning());
  });
  COutputNameLease lease = ReserveOutputPath(folder, name, extension);
  if (lease.IsEmpty()) {
    page.ShowOKAlert(kTextTooManySameNames);
    return std::nullopt;
  }
  // The path is copied out before the lease moves into the list; after the move `lease` no longer
  // holds it.
  std::wstring path = lease.GetPath();
  held_.push_back({task, std::move(lease)});
  return path;
}

// Drops each lease of the task, which can be several for one split. Leases whose task is already
// gone lock to null and wait for the sweep in Reserve.
void CPdfOutputNames::Release(const CKMConvertTask* task) {
  std::erase_if(held_, [&](const Held& held) { return held.task.lock().get() == task; });
}

std::optional<PageRange> CPdfPageRanges::Get(const CKMConvertTask* task) const {
  // Contains decides, so a task without a choice comes back as nothing and not as some range
  // value.
  if (task == nullptr || !ranges_.Contains(task->GetId())) return std::nullopt;
  return ranges_.Get(task->GetId());
}

std::wstring CPdfPageRanges::ChooseText(const CKMConvertTask* task) const {
  const std::optional<PageRange> range = Get(task);
  return range ? FormatPageRange(*range) : L"全部";
}

CPDFChoosePageController* CPdfPageRanges::GetChoosePopup() const {
  // The lock ends with this method, so the returned pointer does not keep the popup alive; use it
  // at once and do not store it.
  const std::shared_ptr<CPDFChoosePageController> popup = choose_popup_.lock();
  return popup && !popup->IsClosed() ? popup.get() : nullptr;
}

void CPdfPageRanges::Choose(CConvertController& page, gui::CView* control, ShowText show) {
  const ConvertTaskPtr task = page.TaskFromItem(control);
  if (task == nullptr || !CheckPdfValid(page, *task)) return;
  // The range popup opens later, after the password step, so the task is held weakly until then.
  const std::weak_ptr<CKMConvertTask> weak = task;
  EnsurePdfPassword(
      page, life_.GetToken(), task,
      [this, &page, weak, show = std::move(show)] {
        if (const ConvertTaskPtr asked = weak.lock()) ShowPopup(page, asked, show);
      },
      [] {}, password_popup_);
}

void CPdfPageRanges::ShowPopup(CConvertController& page, const ConvertTaskPtr& task,
                               ShowText show) {
  if (page.FindTask(task.get()) == nullptr) return;  // left the list while the password was asked
  const int32_t id = task->GetId();
  choose_popup_ = ShowChoosePage(
      page.GetHWND(), 1, task->GetPageCount(), message_,
      [this, alive = life_.GetToken(), id, weak = std::weak_ptr<CKMConvertTask>(task),
       show = std::move(show)](int32_t first, int32_t last) {
        const ConvertTaskPtr chosen = weak.lock();
        // The token is tested before `ranges_` is touched, because `this` may no longer exist when
        // the popup answers.
        if (!alive.IsAlive() || chosen == nullptr) return true;
        // Stored before it is shown, and under the id captured when the popup opened; a second
        // choice replaces the first.
        ranges_.Set(id, PageRange{first, last});
        show(*chosen, FormatPageRange({first, last}));
        return true;
      });
}
