// Paths to and from the program's wide texts, for the app tests.
#pragma once

#include <filesystem>
#include <string>

#include "platform/text_codec.h"

namespace apptest {

inline std::wstring W(const std::filesystem::path& path) { return os::Utf8ToWide(path.string()); }
inline std::filesystem::path N(const std::wstring& path) {
  return std::filesystem::path(os::WideToUtf8(path));
}

}  // namespace apptest
