/*
 * Turns attribute text into numbers, colours, pairs, image grids and alignment codes. ReadInt does
 * the decimal work: it moves a position past what it read, so ReadInts and ParseImageSpec can go
 * on from there. Text left over after the last number wanted is ignored. No state is kept between
 * calls, and unreadable input shows as an empty optional, a default or an output left as it was.
 */
#include "gui/attribute_values.h"

#include <climits>
#include <cwctype>
#include <vector>

namespace gui {
namespace {

// The range runs from code 9 to 13: tab, line feed, vertical tab, form feed and carriage return.
// The locale plays no part.
bool IsSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Reads one decimal integer at `pos` the way %d does: white space, sign, digits. Nothing when
// no digit follows; `pos` then stays where it was. Saturates at the int range.
std::optional<int> ReadInt(std::wstring_view text, size_t* pos) {
  size_t i = *pos;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  if (i >= text.size() || !IsDigit(text[i])) return std::nullopt;
  long long value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // Once the value is past the int range, further digits are consumed but not added, so long
    // long cannot overflow. With "99999999999" the value stops at 9999999999 after ten digits, the
    // last digit is skipped, and the result is INT_MAX.
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text[i] - L'0');
  }
  *pos = i;
  // The sign is applied before clamping, so "-2147483648" comes out exactly.
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Reads `count` integers with exactly one separator character between each two.
bool ReadInts(std::wstring_view text, int* out, size_t count) {
  size_t pos = 0;
  for (size_t n = 0; n < count; ++n) {
    if (n > 0) {
      if (pos >= text.size()) return false;
      // In "10,20" the first read leaves pos at 2, and this step starts the second at 3. "10, 20"
      // also works because ReadInt skips white space, but "10 ,20" fails: the space counts as the
      // separator and the comma is no digit.
      ++pos;  // the separator, whatever it is
    }
    std::optional<int> value = ReadInt(text, &pos);
    if (!value) return false;
    // A later failure leaves the earlier slots filled, so callers must drop the array when the
    // result is false.
    out[n] = *value;
  }
  return true;
}

bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
      return false;
  }
  return true;
}

// Text without a separator gives one token, and neighbouring separators give empty ones. The
// tokens are views into the text and must not outlive its buffer.
std::vector<std::wstring_view> SplitTokens(std::wstring_view text, wchar_t separator) {
  std::vector<std::wstring_view> tokens;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    if (end == std::wstring_view::npos) {
      tokens.push_back(text.substr(start));
      return tokens;
    }
    tokens.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

struct AlignWord {
  std::wstring_view word;
  int value;
};

// The first word of `order` found among the tokens decides the axis.
void PickAlign(const std::vector<std::wstring_view>& tokens, const AlignWord* order, size_t n,
               int* axis) {
  for (size_t i = 0; i < n; ++i) {
    for (std::wstring_view token : tokens) {
      // The order table outranks the position in the text: "right-left" gives left, because that
      // word stands first in kHorizontal.
      if (token == order[i].word) {
        *axis = order[i].value;
        return;
      }
    }
  }
}

}  // namespace

int ParseIntValue(std::wstring_view text) {
  size_t pos = 0;
  return ReadInt(text, &pos).value_or(0);
}

bool ParseBoolValue(std::wstring_view text) {
  return ParseIntValue(text) != 0 || EqualsIgnoreCase(text, L"true");
}

std::uint32_t ParseColorValue(std::wstring_view text) {
  // The "#" is removed before white space is skipped, so "# FF" gives 255 while " #FF" has no
  // digits and gives 0.
  if (!text.empty() && text.front() == L'#') text.remove_prefix(1);
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  // "0x" is part of base 16 only when a hex digit follows it.
  if (i + 2 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X') &&
      HexDigit(text[i + 2]) >= 0) {
    i += 2;
  }
  std::uint64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
    value = value * 16 + static_cast<std::uint64_t>(HexDigit(text[i]));
    if (value > 0xFFFFFFFFu) overflow = true;
    // Pinning the value keeps the next multiplication by 16 well inside 64 bits, however many
    // digits follow.
    if (overflow) value = 0xFFFFFFFFu;
  }
  if (overflow) return 0xFFFFFFFFu;
  auto result = static_cast<std::uint32_t>(value);
  // Negation wraps modulo 2 to the 32nd, so "-1" gives 0xFFFFFFFF.
  return negative ? 0u - result : result;
}

std::optional<PairValue> ParsePairValue(std::wstring_view text) {
  int values[2] = {};
  if (!ReadInts(text, values, 2)) return std::nullopt;
  return PairValue{values[0], values[1]};
}

std::optional<RectValue> ParseRectValue(std::wstring_view text) {
  int values[4] = {};
  if (!ReadInts(text, values, 4)) return std::nullopt;
  return RectValue{values[0], values[1], values[2], values[3]};
}

ImageSpec ParseImageSpec(std::wstring_view text, int default_columns, int default_rows) {
  ImageSpec spec{std::wstring(text), default_columns, default_rows};
  size_t comma = text.find(L',');
  if (comma == std::wstring_view::npos || comma == 0) return spec;
  spec.file = std::wstring(text.substr(0, comma));
  size_t pos = comma + 1;
  std::optional<int> columns = ReadInt(text, &pos);
  // "a.png,3,2" gives 3 columns and 2 rows. "a.png,0,2" keeps the default columns and still takes
  // 2 rows, while "a.png,x,2" stops here with both defaults.
  if (!columns) return spec;
  if (*columns >= 1) spec.columns = *columns;
  if (pos < text.size() && text[pos] == L',') {
    ++pos;
    std::optional<int> rows = ReadInt(text, &pos);
    if (rows && *rows >= 1) spec.rows = *rows;
  }
  return spec;
}

void ParseAlignValue(std::wstring_view text, int* horizontal, int* vertical) {
  static constexpr AlignWord kHorizontal[] = {
      {L"left", kAlignLeft},     {L"right", kAlignRight},      {L"hcenter", kAlignCenter},
      {L"center", kAlignCenter}, {L"hstretch", kAlignStretch}, {L"stretch", kAlignStretch}};
  static constexpr AlignWord kVertical[] = {
      {L"top", kAlignLeft},      {L"bottom", kAlignRight},     {L"vcenter", kAlignCenter},
      {L"center", kAlignCenter}, {L"vstretch", kAlignStretch}, {L"stretch", kAlignStretch}};
  // Since "center" and "stretch" stand in both tables, either word alone sets both axes; "left"
  // alone leaves the vertical one untouched.
  std::vector<std::wstring_view> tokens = SplitTokens(text, L'-');
  if (horizontal != nullptr) PickAlign(tokens, kHorizontal, std::size(kHorizontal), horizontal);
  if (vertical != nullptr) PickAlign(tokens, kVertical, std::size(kVertical), vertical);
}

std::optional<int> ParseTextAlignValue(std::wstring_view text) {
  if (EqualsIgnoreCase(text, L"left")) return 0;
  if (EqualsIgnoreCase(text, L"center")) return 1;
  if (EqualsIgnoreCase(text, L"right")) return 2;
  return std::nullopt;
}

std::optional<int> ParseChildLayoutValue(std::wstring_view text) {
  if (text == L"horizontal") return kChildLayoutRow;
  if (text == L"vertical") return kChildLayoutColumn;
  return std::nullopt;
}

}  // namespace gui
