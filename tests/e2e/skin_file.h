// Where the journeys find the layouts the programs of bin/ load.
#pragma once

#include <filesystem>
#include <string>

#include "platform/text_codec.h"
#include "support/test_env.h"

namespace e2e {

// A layout of the skin by its name ("main.xml"), or another file under bin/ by its path there
// ("AccountSkin/lgndlg.xml"), as the layout loader takes it.
inline std::wstring SkinFile(const std::string& layout) {
  const std::filesystem::path file = layout.find('/') == std::string::npos
                                         ? testenv::BinDir() / "skin" / "xml" / layout
                                         : testenv::BinDir() / layout;
  return os::Utf8ToWide(file.string());
}

}  // namespace e2e
