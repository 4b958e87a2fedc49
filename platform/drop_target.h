// Files dropped from other programs: a window registers a target and is told about drags of
// file lists over it. Points are client coordinates of the registered window.
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"

namespace os {

inline constexpr DWORD DROPEFFECT_NONE = 0;
inline constexpr DWORD DROPEFFECT_COPY = 1;

class IFileDropTarget {
 public:
  virtual ~IFileDropTarget() = default;
  // The effect the drop would have; DROPEFFECT_NONE refuses it.
  virtual DWORD DragEnter(const std::vector<std::wstring>& files, POINT pt) = 0;
  virtual DWORD DragOver(POINT pt) = 0;
  virtual void DragLeave() = 0;
  virtual void Drop(const std::vector<std::wstring>& files, POINT pt) = 0;
};

// One target per window, not owned; FALSE when the window already has one or is not ours.
BOOL RegisterDragDrop(HWND hwnd, IFileDropTarget* target);
BOOL RevokeDragDrop(HWND hwnd);
// The registered target of the window or of its nearest ancestor that has one (backends).
IFileDropTarget* GetDropTarget(HWND hwnd, HWND* registered);

}  // namespace os
