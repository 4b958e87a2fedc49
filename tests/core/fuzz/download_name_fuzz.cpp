// Whatever name an answer offers, the stored name stays one plain entry of its folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/download_name.h"
#include "core/text_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring name = utils::SafeDownloadFileName(
      Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size)));
  if (name.empty() || name.find_first_of(L"/\\") != std::wstring::npos) std::abort();
  if (name.find_first_not_of(L'.') == std::wstring::npos) std::abort();
  for (wchar_t c : name) {
    if (c < 0x20 || c == 0x7f) std::abort();
  }
  if (WideToUtf8(name).size() > 200) std::abort();
  return 0;
}
