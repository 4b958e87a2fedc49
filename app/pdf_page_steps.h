// Steps the local PDF pages share before they act on a file: the PDF must have opened, its
// password must be known, and every output gets a name no file and no running task holds.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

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

// The output path "<folder>/<stem><extension>", made unique against files, the outputs of the
// page's running tasks and `given` (names handed out earlier in the same start). Nothing, after
// the OK alert, when (1) to (999) are all taken: the start is refused, nothing is overwritten.
std::optional<std::wstring> ReserveOutputPath(CConvertController& page, const std::wstring& folder,
                                              const std::wstring& stem,
                                              const std::wstring& extension,
                                              const std::set<std::wstring>& given = {});
