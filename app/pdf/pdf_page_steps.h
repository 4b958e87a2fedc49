// Steps the local PDF pages share before they act on a file: the PDF must have opened, its
// password must be known, and every output gets a name no file and no running task holds.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/common/password_set_controller.h"
#include "app/pages/output_name.h"
#include "app/pdf/choose_page_controller.h"
#include "app/pdf/pdf_page_rules.h"
#include "core/lifetime.h"
#include "core/safe_map.h"
#include "engine/convert_task.h"
#include "engine/convert_task_list.h"

namespace gui {
class CView;
}  // namespace gui

class CConvertController;

// Runs `next` on the UI thread once the file's probe ended and, for a protected PDF without
// its password, once the password popup got one the file opens with; Cancel runs `cancel`.
// Nothing runs once `alive` is gone. `shown` gets the password popup, which closes when it goes;
// it must live as long as `alive`.
void EnsurePdfPassword(CConvertController& page, const utils::LifeToken& alive,
                       const ConvertTaskPtr& task, std::function<void()> next,
                       std::function<void()> cancel, CPopupHandle<CPasswordSetController>& shown);

// The output names a page handed to its tasks. Each name is held (see ReserveOutputPath) while
// its task runs, so no other conversion of any page gets it before the file is written; the
// names of tasks that ended are let go at the page's next reservation.
class CPdfOutputNames {
 public:
  // "<folder>/<name><extension>", made unique against files and every held name and fitted
  // to the longest file name, for `task`. Nothing, after the OK alert, when (1) to (999) are
  // all taken: the start is refused and nothing is overwritten.
  std::optional<std::wstring> Reserve(CConvertController& page, const ConvertTaskPtr& task,
                                      const std::wstring& folder, const OutputName& name,
                                      const std::wstring& extension);
  // Lets go of the names of `task`: its start was refused, or it starts again and is named
  // anew.
  void Release(const CKMConvertTask* task);

 private:
  struct Held {
    std::weak_ptr<CKMConvertTask> task;
    COutputNameLease lease;
  };
  std::vector<Held> held_;
};

// A page range per file of a page, chosen from its row's "choose-page" link in the page-range
// popup once the file's password is known. Kept by task id: an address may come back for a
// later task, an id never does.
class CPdfPageRanges {
 public:
  // `message`: the popup's hint; none when empty.
  explicit CPdfPageRanges(std::wstring message = {}) : message_(std::move(message)) {}

  // Opens the popup for the file of the row holding `control`; that row, of class Row, then
  // shows the range chosen. Popups and probes that outlive this object find nothing to call.
  template <typename Row>
  void Choose(CConvertController& page, gui::CView* control) {
    Choose(page, control, [](CKMConvertTask& task, const std::wstring& text) {
      if (auto* row = static_cast<Row*>(task.GetItemUI());
          row != nullptr && row->GetUserData() == &task)
        row->SetChooseText(text);
    });
  }

  // The range chosen for the task; nothing: every page.
  std::optional<PageRange> Get(const CKMConvertTask* task) const;
  // The row's link text: "3-3P", or "全部" for every page.
  std::wstring ChooseText(const CKMConvertTask* task) const;
  // The page-range popup that is open; null when none is.
  CPDFChoosePageController* GetChoosePopup() const;
  // The password popup the range step opened; null once closed.
  std::shared_ptr<CPasswordSetController> GetPasswordPopup() const {
    return password_popup_.GetWeak().lock();
  }

 private:
  using ShowText = std::function<void(CKMConvertTask& task, const std::wstring& text)>;
  void Choose(CConvertController& page, gui::CView* control, ShowText show);
  void ShowPopup(CConvertController& page, const ConvertTaskPtr& task, ShowText show);

  std::wstring message_;
  SafeMap<int32_t, PageRange> ranges_;
  std::weak_ptr<CPDFChoosePageController> choose_popup_;
  CPopupHandle<CPasswordSetController> password_popup_;
  utils::LifeAnchor life_;
};
