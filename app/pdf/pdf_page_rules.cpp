/*
 * Checks what was typed for a split and turns it into page pieces, each with a name part such as
 * P2-P5_. CheckSplitInput returns the message to show, or nothing when the input will do.
 * MakeSplitPieces relies on that check having passed for the same mode, input and page count, and
 * does not repeat it. Both read the text through ReadPageNumber and ParseNumberList, so the
 * numbers checked are the numbers used. Pages count from 1 and both ends of a piece belong to it.
 */
#include "app/pdf/pdf_page_rules.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <limits>

namespace {

constexpr int32_t kMaxPage = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinPage = std::numeric_limits<int32_t>::min();

std::wstring Format(const wchar_t* pattern, int32_t a) {
  wchar_t buffer[64];
  swprintf(buffer, std::size(buffer), pattern, a);
  return buffer;
}

std::wstring Format(const wchar_t* pattern, int32_t a, int32_t b) {
  // The longest text built here, P%d-P%d_ with two eleven-character numbers, takes 26 characters
  // and a terminator, so 64 are enough.
  wchar_t buffer[64];
  swprintf(buffer, std::size(buffer), pattern, a, b);
  return buffer;
}

std::optional<std::wstring> CheckPageScope(const SplitInputInfo* info, int32_t page_count) {
  if (info == nullptr || info->first_page.empty() || info->last_page.empty())
    return L"请输入拆分范围页码!";
  const int32_t first = ReadPageNumber(info->first_page);
  const int32_t last = ReadPageNumber(info->last_page);
  // With the order settled first, the lower limit need only be tested on `first` and the upper one
  // on `last`. 5 to 3 stops here, while 0 to 4 passes and fails the next test.
  if (last < first) return L"结束页必须大于等于起始页!";
  if (first < 1) return L"请输入大于0的数字!";
  if (last > page_count) return L"拆分页码超过PDF总页数!";
  return std::nullopt;
}

std::optional<std::wstring> CheckPoints(const SplitInputInfo* info, int32_t page_count) {
  if (info == nullptr || info->points.empty()) return L"请输入拆分点!";
  // Must precede the parsing: ReadPageNumber stops at the first odd character and would take 3x
  // for 3.
  if (!IsNumberListText(info->points)) return L"拆分点输入格式错误!";
  // Starting at 1 lets the first point be page 1. Equal neighbours pass, so 3,3 is accepted and
  // 4,2 is not.
  int32_t previous = 1;
  for (const int32_t point : ParseNumberList(info->points)) {
    if (point < 1) return L"拆分页码必须大于0!";
    if (point > page_count) return L"拆分点超过文档页数范围!";
    if (point < previous) return L"拆分点必须大于等于前一个拆分点!";
    previous = point;
  }
  return std::nullopt;
}

std::optional<std::wstring> CheckCustomPages(const SplitInputInfo* info, int32_t page_count) {
  if (info == nullptr || info->pages.empty()) return L"请输入页码!";
  if (!IsNumberListText(info->pages)) return L"页码格式输入错误!";
  // A zero beside other numbers is let through: 0,3 passes, and MakeSplitPieces later skips the 0.
  const std::vector<int32_t> pages = ParseNumberList(info->pages);
  // A list of zeros names no page: the split would have nothing to write.
  if (std::all_of(pages.begin(), pages.end(), [](int32_t n) { return n == 0; }))
    return L"页码格式输入错误!";
  // A page past the end would fail in the library after the pieces before it were written.
  if (std::any_of(pages.begin(), pages.end(), [&](int32_t n) { return n > page_count; }))
    return L"拆分页码超过PDF总页数!";
  return std::nullopt;
}

}  // namespace

// Skips leading white space, takes one optional sign and reads digits up to the first other
// character. Text without digits gives 0, and values beyond 32 bits are clamped to the nearest
// limit.
int32_t ReadPageNumber(std::wstring_view text) {
  size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])) != 0) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Stopping here keeps the 64-bit value from overflowing however long the text is. 99999999999
    // stops after ten digits and ends as 2147483647.
    if (value > static_cast<int64_t>(kMaxPage) + 1) break;  // already beyond 32 bits
  }
  // The lower limit is widened before it is negated, as 2147483648 does not fit into 32 bits.
  if (negative)
    return value > -static_cast<int64_t>(kMinPage) ? kMinPage : static_cast<int32_t>(-value);
  return value > kMaxPage ? kMaxPage : static_cast<int32_t>(value);
}

std::wstring FormatPageRange(const PageRange& range) {
  return Format(L"%d-%dP", range.first, range.last);
}

std::vector<int32_t> ParseNumberList(std::wstring_view text) {
  std::vector<int32_t> numbers;
  // An empty entry ends the walk: 1,,2 gives 1 and 0, and the 2 is not read. A trailing comma also
  // adds a 0, and empty text gives a single 0, so the result is never empty.
  for (size_t comma = text.find(L','); comma != std::wstring_view::npos && comma > 0;
       comma = text.find(L',')) {
    numbers.push_back(ReadPageNumber(text.substr(0, comma)));
    text.remove_prefix(comma + 1);
  }
  numbers.push_back(ReadPageNumber(text));
  return numbers;
}

// Empty text passes, so callers test for it beforehand. Signs and spaces fail, which rules out
// negative numbers in a checked list.
bool IsNumberListText(std::wstring_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](wchar_t c) { return c == L',' || (c >= L'0' && c <= L'9'); });
}

std::optional<std::wstring> CheckSplitInput(SplitMode mode, const SplitInputInfo* info,
                                            int32_t page_count, const std::wstring& file_name) {
  switch (mode) {
    case SplitMode::kPageScope:
      return CheckPageScope(info, page_count);
    case SplitMode::kPoint:
      return CheckPoints(info, page_count);
    case SplitMode::kEveryPage:
      // A PDF that did not open has no page to write.
      if (page_count < 1) return file_name + L"不是有效的PDF文档";
      return std::nullopt;
    case SplitMode::kCustomPages:
      return CheckCustomPages(info, page_count);
  }
  return std::nullopt;
}

std::vector<SplitPiece> MakeSplitPieces(SplitMode mode, const SplitInputInfo& info,
                                        int32_t page_count) {
  std::vector<SplitPiece> pieces;
  const auto range = [&](int32_t from, int32_t to) {
    pieces.push_back({from, to, Format(L"P%d-P%d_", from, to)});
  };
  const auto single = [&](int32_t page) { pieces.push_back({page, page, Format(L"P%d_", page)}); };
  switch (mode) {
    case SplitMode::kPageScope:
      range(ReadPageNumber(info.first_page), ReadPageNumber(info.last_page));
      break;
    case SplitMode::kPoint: {
      // Neighbouring pieces share the page of the split point: 3,7 in a ten-page file gives 1-3,
      // 3-7 and 7-10.
      int32_t previous = 1;
      for (const int32_t point : ParseNumberList(info.points)) {
        range(previous, point);
        previous = point;
      }
      // A last point on the final page leaves no remainder, so no piece is added.
      if (previous < page_count) range(previous, page_count);
      break;
    }
    case SplitMode::kEveryPage:
      for (int32_t page = 1; page <= page_count; ++page) single(page);
      break;
    case SplitMode::kCustomPages:
      // Typed order and repeats are kept: 5,2,5 gives three pieces, with page 5 first and last.
      for (const int32_t page : ParseNumberList(info.pages))
        if (page != 0) single(page);
      break;
  }
  return pieces;
}
