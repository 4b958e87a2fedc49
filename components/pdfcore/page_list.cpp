#include "components/pdfcore/page_list.h"

#include <climits>

namespace pdfcore {
namespace {

constexpr std::wstring_view kSeparator = L"##";
constexpr std::wstring_view kUnitEnd = L"##;";

bool IsPageChar(wchar_t c) { return (c >= L'0' && c <= L'9') || c == L','; }

// Finds the end of the unit that starts at `from`: the position of the "##" that opens its page
// numbers, and the position just past its "##;". False when no unit end follows.
bool FindUnitEnd(std::wstring_view text, size_t from, size_t* pages_sep, size_t* next) {
  for (size_t i = text.find(kSeparator, from); i != std::wstring_view::npos;
       i = text.find(kSeparator, i + 1)) {
    size_t j = i + kSeparator.size();
    while (j < text.size() && IsPageChar(text[j])) ++j;
    if (text.substr(j, kUnitEnd.size()) == kUnitEnd) {
      *pages_sep = i;
      *next = j + kUnitEnd.size();
      return true;
    }
  }
  return false;
}

// "1,2,3," or "1,2,3" or "": numbers separated by single commas.
bool ParsePages(std::wstring_view text, std::vector<int>* pages) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t comma = text.find(L',', pos);
    if (comma == std::wstring_view::npos) comma = text.size();
    if (comma == pos) return false;  // an empty number: ",," or a leading comma
    long long value = 0;
    for (size_t k = pos; k < comma; ++k) {
      value = value * 10 + (text[k] - L'0');
      if (value > INT_MAX) value = INT_MAX;
    }
    pages->push_back(static_cast<int>(value));
    pos = comma + 1;
  }
  return true;
}

// "path##password": exactly one "##" (counted overlapping, so "a###b" is ambiguous).
bool SplitPathAndPassword(std::wstring_view head, PageListUnit* unit) {
  size_t sep = head.find(kSeparator);
  if (sep == std::wstring_view::npos || sep == 0) return false;
  if (head.find(kSeparator, sep + 1) != std::wstring_view::npos) return false;
  unit->path.assign(head.substr(0, sep));
  unit->password.assign(head.substr(sep + kSeparator.size()));
  return true;
}

}  // namespace

bool ParsePageList(std::wstring_view text, std::vector<PageListUnit>* units) {
  units->clear();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t pages_sep = 0;
    size_t next = 0;
    if (!FindUnitEnd(text, pos, &pages_sep, &next)) break;
    PageListUnit unit;
    size_t pages_begin = pages_sep + kSeparator.size();
    size_t pages_len = next - kUnitEnd.size() - pages_begin;
    if (!SplitPathAndPassword(text.substr(pos, pages_sep - pos), &unit) ||
        !ParsePages(text.substr(pages_begin, pages_len), &unit.pages)) {
      break;
    }
    units->push_back(std::move(unit));
    pos = next;
  }
  bool ok = pos == text.size() && !units->empty();
  if (!ok) units->clear();
  return ok;
}

}  // namespace pdfcore
