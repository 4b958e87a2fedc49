/*
 * Keeps a borrowed drop target in the window's own record and does its work under the window lock.
 */
#include "platform/drop_target.h"

#include "platform/window_internal.h"

namespace os {

BOOL RegisterDragDrop(HWND hwnd, IFileDropTarget* target) {
  std::lock_guard lock(internal::WindowLock());
  internal::Window* w = internal::FindLocked(hwnd);
  if (!w || !target || w->drop) return FALSE;
  w->drop = target;
  return TRUE;
}

BOOL RevokeDragDrop(HWND hwnd) {
  std::lock_guard lock(internal::WindowLock());
  internal::Window* w = internal::FindLocked(hwnd);
  if (!w || !w->drop) return FALSE;
  w->drop = nullptr;
  return TRUE;
}

IFileDropTarget* GetDropTarget(HWND hwnd, HWND* registered) {
  std::lock_guard lock(internal::WindowLock());
  // A child without a target falls back to its parent; null comes back when the chain ends or a
  // handle is not found.
  for (internal::Window* w = internal::FindLocked(hwnd); w;
       w = w->parent ? internal::FindLocked(w->parent) : nullptr) {
    if (w->drop) {
      if (registered) *registered = w->hwnd;
      return w->drop;
    }
  }
  return nullptr;
}

}  // namespace os
