#include "core/download_name.h"

#include <algorithm>
#include <string_view>

#include "core/path_util.h"
#include "core/text_util.h"

namespace utils {
namespace {

// Below the usual 255-byte limit of a file name, leaving room for a temporary suffix.
constexpr size_t kMaxNameBytes = 200;

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }
bool IsControl(wchar_t c) { return c < 0x20 || c == 0x7f; }
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// An overlong name loses the end of its stem: the extension, which tells what the file is,
// stays when it is short enough to leave room for the stem.
std::wstring CutName(const std::wstring& name) {
  const size_t dot = name.rfind(L'.');
  const std::wstring_view stem = std::wstring_view(name).substr(0, dot);
  if (dot != std::wstring::npos && stem.find_first_not_of(L'.') != std::wstring_view::npos) {
    const std::wstring fitted =
        FitFileName(L"", stem, std::wstring_view(name).substr(dot), kMaxNameBytes);
    if (!fitted.empty()) return fitted;
  }
  return CutToUtf8Size(name, kMaxNameBytes);
}

}  // namespace

std::wstring SafeDownloadFileName(const std::wstring& name) {
  auto last = std::find_if(name.rbegin(), name.rend(), IsSeparator);
  std::wstring out(last.base(), name.end());
  out.erase(std::remove_if(out.begin(), out.end(), IsControl), out.end());
  size_t lead = 0;
  while (lead < out.size() && IsBlank(out[lead])) ++lead;
  out.erase(0, lead);
  out = CutName(out);
  // Judged after the cut: a long name may be left with nothing but dots or a blank end.
  while (!out.empty() && IsBlank(out.back())) out.pop_back();
  if (std::all_of(out.begin(), out.end(), [](wchar_t c) { return c == L'.'; })) {
    return kDefaultDownloadName;  // empty, ".", ".." and the like
  }
  return out;
}

}  // namespace utils
