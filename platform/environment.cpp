/*
 * Expands names between percent signs in one pass from left to right; inserted values are not
 * scanned again.
 */
#include "platform/environment.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <optional>

#include "platform/folders.h"
#include "platform/text_codec.h"

namespace os {
namespace {

std::optional<std::wstring> Lookup(const std::wstring& name) {
  std::wstring lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
  if (lower == L"appdata") return AppDataDir();
  if (lower == L"localappdata") return AppDataDir();
  if (lower == L"temp" || lower == L"tmp") return TempDir();
  if (lower == L"programfiles" || lower == L"programfiles(x86)") return ProgramFilesDir();
  if (lower == L"userprofile") return HomeDir();
  // The name is passed in its original case, since environment names are case-sensitive on POSIX.
  // A variable that is set but empty counts as known.
  if (const char* v = std::getenv(WideToUtf8(name).c_str())) return Utf8ToWide(v);
  return std::nullopt;
}

}  // namespace

std::wstring ExpandEnvironmentStrings(const std::wstring& text) {
  std::wstring out;
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find(L'%', i);
    if (open == std::wstring::npos) break;
    size_t close = text.find(L'%', open + 1);
    if (close == std::wstring::npos) break;
    out.append(text, i, open - i);
    std::wstring name = text.substr(open + 1, close - open - 1);
    if (auto value = name.empty() ? std::nullopt : Lookup(name)) {
      out += *value;
      i = close + 1;
    } else {
      // Not a known name: keep the first "%" and look again from the second.
      out += L'%';
      // The second percent sign may open a real name: "50%x%temp%" keeps "50%x" and then expands
      // "%temp%".
      i = open + 1;
    }
  }
  // Copies what follows the last reference, including a lone percent sign.
  out.append(text, i, std::wstring::npos);
  return out;
}

}  // namespace os
