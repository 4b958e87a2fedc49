// Feeds arbitrary texts to the page-list parser: it must never crash, and what it accepts must
// be units whose fields hold no "##". ASCII bytes stand for themselves and any other byte for a
// Chinese character, so the seed lists read as the texts they are.
#include <cstddef>
#include <cstdint>
#include <string>

#include "components/pdfcore/page_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  text.reserve(size);
  for (size_t i = 0; i < size; ++i) text.push_back(data[i] < 0x80 ? data[i] : L'中');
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
