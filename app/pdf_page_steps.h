// Steps the local PDF pages share before they act on a file: the PDF must have opened, its
// password must be known, and every output gets a name no file and no running task holds.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/output_name.h"
#include "engine/convert_task_list.h"

class CConvertController;
class CPasswordSetController;

// False, after the OK alert "<name>不是有效的PDF文档", for a PDF the library could not open.
bool CheckPdfReadable(CConvertController& page, const ConvertTaskPtr& task);

// Runs `next` on the UI thread once the file's probe ended and, for a protected PDF without
// its password, once the password popup got one the file opens with; Cancel runs `cancel`.
// Nothing runs once `alive` is gone. `shown`, when given, gets the password popup.
void EnsurePdfPassword(CConvertController& page, const std::shared_ptr<const int>& alive,
                       const ConvertTaskPtr& task, std::function<void()> next,
                       std::function<void()> cancel,
                       std::weak_ptr<CPasswordSetController>* shown = nullptr);

// The output names a page handed to its tasks. Each name is held (see ReserveOutputPath) while
// its task runs, so no other conversion of any page gets it before the file is written; the
// names of tasks that ended are let go at the page's next reservation.
class CPdfOutputNames {
 public:
  // "<folder>/<stem><extension>", made unique against files and every held name, for `task`.
  // Nothing, after the OK alert, when (1) to (999) are all taken: the start is refused and
  // nothing is overwritten.
  std::optional<std::wstring> Reserve(CConvertController& page, const ConvertTaskPtr& task,
                                      const std::wstring& folder, const std::wstring& stem,
                                      const std::wstring& extension);
  // Lets go of the names of `task` (its start was refused).
  void Release(const CKMConvertTask* task);

 private:
  struct Held {
    std::weak_ptr<CKMConvertTask> task;
    COutputNameLease lease;
  };
  std::vector<Held> held_;
};
