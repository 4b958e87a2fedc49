// The value formats of the layout files' attributes: integers, booleans, colours, pairs,
// rectangles, image references and the alignment words. Pure functions: any text, however
// malformed, gives a defined value and never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gui {

// Decimal, as the C library's wide atoi reads it: leading white space, an optional sign, the
// leading digits; 0 when there are none. Out-of-range values saturate at INT_MIN / INT_MAX.
int ParseIntValue(std::wstring_view text);

// A non-zero integer is true; otherwise "true" in any letter case is true; anything else
// ("yes", "", " true") is false.
bool ParseBoolValue(std::wstring_view text);

// Hexadecimal ARGB read as an unsigned base-16 number (as wcstoul does, on 32 bits), one
// leading "#" skipped. Six digits give alpha 0, a transparent colour, which layouts rely on.
// No digits give 0; a value beyond 32 bits gives 0xFFFFFFFF.
std::uint32_t ParseColorValue(std::wstring_view text);

struct PairValue {
  int first = 0;
  int second = 0;
  bool operator==(const PairValue&) const = default;
};

// "a,b": two decimal integers separated by exactly one character. Fewer numbers: nothing,
// and the attribute is ignored as if it were absent.
std::optional<PairValue> ParsePairValue(std::wstring_view text);

struct RectValue {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const RectValue&) const = default;
};

// "left,top,right,bottom": four decimal integers, one character between each two. Fewer
// numbers: nothing (the attribute is ignored).
std::optional<RectValue> ParseRectValue(std::wstring_view text);

struct ImageSpec {
  std::wstring file;
  int columns = 1;
  int rows = 1;
  bool operator==(const ImageSpec&) const = default;
};

// "file[,columns[,rows]]": the text before the first "," is the file (the whole value when
// there is no "," or when it is the first character). Counts that are missing, unreadable
// or below 1 take the defaults, so a sprite grid never has zero cells.
ImageSpec ParseImageSpec(std::wstring_view text, int default_columns, int default_rows);

// Alignment values of a layout record.
inline constexpr int kAlignLeft = 0;   // also top
inline constexpr int kAlignRight = 1;  // also bottom
inline constexpr int kAlignCenter = 2;
inline constexpr int kAlignStretch = 3;

// "align": tokens joined by "-". Each axis takes the first word of its own order that is
// among the tokens (horizontal: left, right, hcenter, center, hstretch, stretch; vertical:
// top, bottom, vcenter, center, vstretch, stretch); an axis with no match keeps its value.
// Words compare case-sensitively. So "center-top" is horizontal centre, vertical top.
void ParseAlignValue(std::wstring_view text, int* horizontal, int* vertical);

// "text-align": "left", "center", "right" in any letter case give 0, 1, 2; else nothing.
std::optional<int> ParseTextAlignValue(std::wstring_view text);

// Child layout of containers.
inline constexpr int kChildLayoutNone = 0;
inline constexpr int kChildLayoutRow = 1;
inline constexpr int kChildLayoutColumn = 2;

// "child-layout": "horizontal" (row) or "vertical" (column), case-sensitive; else nothing.
std::optional<int> ParseChildLayoutValue(std::wstring_view text);

}  // namespace gui
