// The page numbers the PDF pages read from what the user typed: one page number, a page range,
// the comma lists of the split page, the split page's checks and the pieces it cuts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A base-10 integer at the start of `text` (blanks skipped, an optional sign); text that is
// not a number reads 0. A number beyond 32 bits reads as the nearest 32-bit value, so a long
// run of digits can never wrap to a small page.
int32_t ReadPageNumber(std::wstring_view text);

// First and last page of a conversion, both kept whole.
struct PageRange {
  int32_t first = 0;
  int32_t last = 0;
  bool operator==(const PageRange&) const = default;
};

// "3-3P" as a row shows a chosen range.
std::wstring FormatPageRange(const PageRange& range);

// Splits a comma list: while a comma stands after the first character, the part before it
// is one number and reading goes on after it; the rest is the last number. Empty or
// non-numeric parts read 0, so every text gives at least one number ("10," is 10 and 0; a
// leading comma stops the splitting, so ",5" is one 0).
std::vector<int32_t> ParseNumberList(std::wstring_view text);
// True when the text holds digits and commas only: anything else (pasted words, signs,
// blanks) cannot be a number list.
bool IsNumberListText(std::wstring_view text);

// The split page's modes, in the order of its menu.
enum class SplitMode : int32_t { kPageScope = 0, kPoint = 1, kEveryPage = 2, kCustomPages = 3 };

// What one file of the split page got typed; an empty text was never typed.
struct SplitInputInfo {
  std::wstring first_page;
  std::wstring last_page;
  std::wstring points;
  std::wstring pages;
};

// One output piece of a split: its pages and the name it gets before the input's name,
// "P10-P50_" or "P2_".
struct SplitPiece {
  int32_t first = 0;
  int32_t last = 0;
  std::wstring prefix;
  bool operator==(const SplitPiece&) const = default;
};

// Why a file of `page_count` pages cannot be split in `mode` with what it got typed (`info`
// null: nothing typed yet), or nothing when it can. `file_name` names the file in the text
// for a PDF that did not open.
std::optional<std::wstring> CheckSplitInput(SplitMode mode, const SplitInputInfo* info,
                                            int32_t page_count, const std::wstring& file_name);

// The pieces of a file that CheckSplitInput accepted, in output order.
std::vector<SplitPiece> MakeSplitPieces(SplitMode mode, const SplitInputInfo& info,
                                        int32_t page_count);
