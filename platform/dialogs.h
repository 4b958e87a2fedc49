// The open-file dialog, the folder browser and "open the folder and select the file".
// Call on the UI thread. Without a display backend the two dialogs answer what a test set
// with SetHeadlessDialogAnswer and remember what they were asked.
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"

namespace os {

// One entry of the file-type list: a description and patterns such as "*.pdf;*.PDF".
struct FileFilter {
  std::wstring description;
  std::wstring pattern;
};

// The chosen files in the dialog's order; empty when cancelled. The first filter is selected.
std::vector<std::wstring> ShowOpenFileDialog(HWND owner, const std::wstring& title,
                                             const std::vector<FileFilter>& filters,
                                             bool multi_select);
// The chosen folder; empty when cancelled.
std::wstring BrowseForFolder(HWND owner, const std::wstring& title);
// The path to save to, starting from `proposed` (its folder and name, when given); empty when
// cancelled. The chooser asks before replacing an existing file.
std::wstring ShowSaveFileDialog(HWND owner, const std::wstring& title,
                                const std::wstring& proposed);
// Shows the file in the file manager (its ShowItems call on the session bus), else opens the
// folder with the default handler. A path that does not exist opens its folder.
bool OpenFolderAndSelect(const std::wstring& path);

struct DialogRequest {
  enum Kind { kNone, kOpenFile, kFolder, kSaveFile } kind = kNone;
  std::wstring title;
  std::vector<FileFilter> filters;
  bool multi_select = false;
  std::wstring proposed;  // of a save dialog
};
void SetHeadlessDialogAnswer(const std::vector<std::wstring>& paths);
DialogRequest LastHeadlessDialog();

}  // namespace os
