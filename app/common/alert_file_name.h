// How the conversion pages name a file in an alert that gives a reason beside the name.
#pragma once

#include <cstddef>
#include <string>

#include "core/format_util.h"

// An alert's message holds about three lines: a longer name is shortened in its middle so
// that the reason after it stays in view.
inline constexpr size_t kAlertNameChars = 32;

inline std::wstring AlertFileName(const std::wstring& name) {
  return ShortenFileName(name, kAlertNameChars);
}
