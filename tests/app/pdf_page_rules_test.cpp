// Page numbers as the PDF pages read them: a number never wraps past 32 bits, comma lists
// read as the split page reads them, every refusal of the split page, and the pieces it cuts.
#include "app/pdf/pdf_page_rules.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/text_codec.h"

namespace {

// Largest page number a text can give. Readings above it stop here, so an oversized entry still
// compares as past the end of any document instead of turning into a small page.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Reading skips leading blanks, takes an optional minus and then digits, and stops at the first
// other character, so "3abc" gives 3. Text with no leading number gives 0, which callers can't
// tell from a typed "0".
TEST(PdfPageRulesTest, ANumberReadsWholeAndNeverWraps) {
  const struct {
    const wchar_t* text;
    int32_t value;
  } cases[] = {
      {L"12", 12},
      {L"  7", 7},
      {L"3abc", 3},
      {L"abc", 0},
      {L"", 0},
      {L"65536", 65536},  // beyond 16 bits stays whole
      {L"2147483647", kMax},
      {L"2147483648", kMax},
      {L"4294967299", kMax},  // would wrap to 3
      {L"123456789012", kMax},
      {L"99999999999999999999999999", kMax},
      {L"-5", -5},
      {L"-99999999999", std::numeric_limits<int32_t>::min()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::WideToUtf8(c.text));
    EXPECT_EQ(ReadPageNumber(c.text), c.value);
  }
  // A single page still prints both ends. The second pair lies above 65535: cut to 16 bits it
  // would show as 4464-4465P.
  EXPECT_EQ(FormatPageRange({3, 3}), L"3-3P");
  EXPECT_EQ(FormatPageRange({70000, 70001}), L"70000-70001P");
}

// The two functions judge a text separately. "1, 2" parses to usable numbers yet isn't list text,
// while "10," is list text yet yields a 0, so a check of typed input needs both.
TEST(PdfPageRulesTest, CommaListsReadPartByPart) {
  const struct {
    const wchar_t* text;
    std::vector<int32_t> numbers;
    // True when the text holds nothing but digits and commas, which includes the empty text. A
    // blank, a minus sign or a letter makes it false.
    bool list_text;
  } cases[] = {
      {L"10,50", {10, 50}, true}, {L"2,0,7", {2, 0, 7}, true},
      {L"10,", {10, 0}, true},  // the empty tail reads 0
      {L",5", {0}, true},       // a leading comma stops the splitting
      {L"2,,3", {2, 0}, true},  // so does a comma right after another
      {L"", {0}, true},         // every text gives one number
      {L"7", {7}, true},          {L"1,123456789012", {1, kMax}, true},
      {L"1, 2", {1, 2}, false},  // a blank is not part of a list
      {L"第2页", {0}, false},     {L"-3", {-3}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::WideToUtf8(c.text));
    EXPECT_EQ(ParseNumberList(c.text), c.numbers);
    EXPECT_EQ(IsNumberListText(c.text), c.list_text);
  }
}

// Where a text breaks two rules, the row fixes which message wins. The points "10," read as 10 and
// 0, which is also a descending order, but the refusal is the one for zero, so that test must come
// before the order test.
TEST(PdfPageRulesTest, EachRefusalOfTheSplitPage) {
  const SplitInputInfo nothing;
  const struct {
    SplitMode mode;
    // Values stand in the order first page, last page, points, pages. A mode looks only at its
    // own: split points given "5" in the last place are still refused as missing.
    SplitInputInfo info;
    // False hands over a null pointer instead of the info. The modes that need text then refuse as
    // if the fields were empty, and the every-page mode doesn't need it.
    bool typed;
    // Page count of the document. Zero makes the every-page mode refuse, with the file name in the
    // message.
    int32_t pages;
    const wchar_t* refusal;  // null: accepted
  } cases[] = {
      // by page range
      {SplitMode::kPageScope, nothing, false, 100, L"请输入拆分范围页码!"},
      {SplitMode::kPageScope, {L"10", L"", L"", L""}, true, 100, L"请输入拆分范围页码!"},
      {SplitMode::kPageScope, {L"", L"10", L"", L""}, true, 100, L"请输入拆分范围页码!"},
      {SplitMode::kPageScope, {L"50", L"10", L"", L""}, true, 100, L"结束页必须大于等于起始页!"},
      {SplitMode::kPageScope, {L"0", L"0", L"", L""}, true, 100, L"请输入大于0的数字!"},
      {SplitMode::kPageScope, {L"90", L"120", L"", L""}, true, 100, L"拆分页码超过PDF总页数!"},
      {SplitMode::kPageScope,
       {L"1", L"123456789012", L"", L""},
       true,
       100,
       L"拆分页码超过PDF总页数!"},  // not wrapped to a small page
      {SplitMode::kPageScope, {L"10", L"50", L"", L""}, true, 100, nullptr},
      {SplitMode::kPageScope, {L"100", L"100", L"", L""}, true, 100, nullptr},
      // by split points
      {SplitMode::kPoint, nothing, false, 100, L"请输入拆分点!"},
      {SplitMode::kPoint, {L"", L"", L"", L"5"}, true, 100, L"请输入拆分点!"},
      {SplitMode::kPoint, {L"", L"", L"50,10", L""}, true, 100, L"拆分点必须大于等于前一个拆分点!"},
      {SplitMode::kPoint, {L"", L"", L"0", L""}, true, 100, L"拆分页码必须大于0!"},
      {SplitMode::kPoint, {L"", L"", L"10,", L""}, true, 100, L"拆分页码必须大于0!"},
      {SplitMode::kPoint, {L"", L"", L"10,101", L""}, true, 100, L"拆分点超过文档页数范围!"},
      {SplitMode::kPoint, {L"", L"", L"123456789012", L""}, true, 100, L"拆分点超过文档页数范围!"},
      {SplitMode::kPoint, {L"", L"", L"10 50", L""}, true, 100, L"拆分点输入格式错误!"},
      {SplitMode::kPoint, {L"", L"", L"10,50", L""}, true, 100, nullptr},
      {SplitMode::kPoint, {L"", L"", L"10,10,10", L""}, true, 100, nullptr},
      // every page
      {SplitMode::kEveryPage, nothing, false, 3, nullptr},
      {SplitMode::kEveryPage, nothing, false, 0, L"report.pdf不是有效的PDF文档"},
      // chosen pages
      {SplitMode::kCustomPages, nothing, false, 100, L"请输入页码!"},
      {SplitMode::kCustomPages, {L"", L"", L"5", L""}, true, 100, L"请输入页码!"},
      {SplitMode::kCustomPages, {L"", L"", L"", L"0,0"}, true, 100, L"页码格式输入错误!"},
      {SplitMode::kCustomPages, {L"", L"", L"", L"2;7"}, true, 100, L"页码格式输入错误!"},
      {SplitMode::kCustomPages, {L"", L"", L"", L"2,101"}, true, 100, L"拆分页码超过PDF总页数!"},
      {SplitMode::kCustomPages,
       {L"", L"", L"", L"4294967298"},
       true,
       100,
       L"拆分页码超过PDF总页数!"},
      {SplitMode::kCustomPages, {L"", L"", L"", L"2,0,7"}, true, 100, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "mode " << static_cast<int>(c.mode) << " "
                 << os::WideToUtf8(c.info.first_page + L"|" + c.info.last_page + L"|" +
                                   c.info.points + L"|" + c.info.pages)
                 << " of " << c.pages);
    const auto refusal =
        CheckSplitInput(c.mode, c.typed ? &c.info : nullptr, c.pages, L"report.pdf");
    // The streamed text is evaluated only when the expectation fails, so the optional is
    // dereferenced only while it holds a refusal. In the other branch value_or turns a missing
    // refusal into a readable mismatch.
    if (c.refusal == nullptr)
      EXPECT_FALSE(refusal.has_value()) << os::WideToUtf8(*refusal);
    else
      EXPECT_EQ(refusal.value_or(L"(accepted)"), c.refusal);
  }
}

// Neighbouring pieces share the split page: points 10 and 50 of 100 pages give 1-10, 10-50 and
// 50-100. A point on the last page adds no further piece. Among chosen pages a 0 is skipped and a
// repeated page is cut twice.
TEST(PdfPageRulesTest, ThePiecesOfEachMode) {
  const struct {
    SplitMode mode;
    SplitInputInfo info;
    int32_t pages;
    // First page, last page and name prefix, in cutting order. The vectors are compared whole, so
    // a reordered piece fails too.
    std::vector<SplitPiece> pieces;
  } cases[] = {
      {SplitMode::kPageScope, {L"10", L"50", L"", L""}, 100, {{10, 50, L"P10-P50_"}}},
      {SplitMode::kPoint,
       {L"", L"", L"10,50", L""},
       100,
       {{1, 10, L"P1-P10_"}, {10, 50, L"P10-P50_"}, {50, 100, L"P50-P100_"}}},
      {SplitMode::kPoint,
       {L"", L"", L"10,100", L""},
       100,
       {{1, 10, L"P1-P10_"}, {10, 100, L"P10-P100_"}}},
      {SplitMode::kEveryPage, {}, 3, {{1, 1, L"P1_"}, {2, 2, L"P2_"}, {3, 3, L"P3_"}}},
      {SplitMode::kCustomPages, {L"", L"", L"", L"2,0,7"}, 100, {{2, 2, L"P2_"}, {7, 7, L"P7_"}}},
      {SplitMode::kCustomPages, {L"", L"", L"", L"2,2"}, 100, {{2, 2, L"P2_"}, {2, 2, L"P2_"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode));
    EXPECT_EQ(MakeSplitPieces(c.mode, c.info, c.pages), c.pieces);
  }
}

}  // namespace
