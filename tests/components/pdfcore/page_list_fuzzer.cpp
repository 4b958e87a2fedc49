// Feeds arbitrary texts to the page-list parser: it must never crash, and what it accepts must
// be units whose fields hold no "##".
#include <cstddef>
#include <cstdint>
#include <string>

#include "components/pdfcore/page_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  for (size_t i = 0; i < size; ++i) {
    // A small alphabet makes separators likely.
    static const wchar_t kAlphabet[] = L"#;,0123456789ab/中";
    text.push_back(kAlphabet[data[i] % (sizeof kAlphabet / sizeof kAlphabet[0] - 1)]);
  }
  std::vector<pdfcore::PageListUnit> units;
  if (pdfcore::ParsePageList(text, &units)) {
    for (const auto& unit : units) {
      if (unit.path.empty() || unit.path.find(L"##") != std::wstring::npos ||
          unit.password.find(L"##") != std::wstring::npos) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
