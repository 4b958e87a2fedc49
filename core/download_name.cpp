#include "core/download_name.h"

#include <algorithm>

namespace utils {
namespace {

// Below the usual 255-byte limit of a file name, leaving room for a temporary suffix.
constexpr size_t kMaxNameBytes = 200;

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }
bool IsControl(wchar_t c) { return c < 0x20 || c == 0x7f; }
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
size_t Utf8Length(wchar_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  return c < 0x10000 ? 3 : 4;
}

}  // namespace

std::wstring SafeDownloadFileName(const std::wstring& name) {
  auto last = std::find_if(name.rbegin(), name.rend(), IsSeparator);
  std::wstring out(last.base(), name.end());
  out.erase(std::remove_if(out.begin(), out.end(), IsControl), out.end());
  size_t lead = 0;
  while (lead < out.size() && IsBlank(out[lead])) ++lead;
  out.erase(0, lead);
  size_t bytes = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    bytes += Utf8Length(out[i]);
    if (bytes > kMaxNameBytes) {
      out.resize(i);
      break;
    }
  }
  // Judged after the cut: a long name may be left with nothing but dots or a blank end.
  while (!out.empty() && IsBlank(out.back())) out.pop_back();
  if (std::all_of(out.begin(), out.end(), [](wchar_t c) { return c == L'.'; })) {
    return kDefaultDownloadName;  // empty, ".", ".." and the like
  }
  return out;
}

}  // namespace utils
