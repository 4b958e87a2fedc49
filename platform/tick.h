// The 32-bit millisecond tick (GetTickCount): wraps after 49.7 days; tests can inject it.
#pragma once

#include <functional>

#include "platform/win_types.h"

namespace os {

DWORD GetTickCount();

// Replaces the tick source for the whole process while the object lives (tests only).
class ScopedTickSource {
 public:
  explicit ScopedTickSource(std::function<DWORD()> source);
  ~ScopedTickSource();
  ScopedTickSource(const ScopedTickSource&) = delete;
  ScopedTickSource& operator=(const ScopedTickSource&) = delete;
};

}  // namespace os
