// Expansion of "%name%" references in paths (ExpandEnvironmentStrings).
#pragma once

#include <string>

namespace os {

// Replaces "%appdata%", "%temp%", "%tmp%", "%localappdata%", "%programfiles%",
// "%userprofile%" (any case) by the folders of folders.h, and any other "%NAME%" by the
// environment variable NAME; an unknown name is left as it stands.
std::wstring ExpandEnvironmentStrings(const std::wstring& text);

}  // namespace os
