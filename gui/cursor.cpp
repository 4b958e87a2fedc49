/*
 * Holds the process-wide cursor function in an atomic pointer.
 */
#include "gui/cursor.h"

#include <atomic>

namespace gui {
namespace {

std::atomic<CursorSetter> g_setter{nullptr};

}  // namespace

void SetCursorSetter(CursorSetter setter) { g_setter.store(setter); }

void ApplyCursor(CursorHandle cursor) {
  // Loaded once, so a concurrent reset to null cannot fall between test and call.
  CursorSetter setter = g_setter.load();
  if (setter != nullptr) setter(cursor);
}

}  // namespace gui
