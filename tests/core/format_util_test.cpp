/*
 * Checks the texts made for sizes, times and shortened file names against tables of expected
 * results.
 */
#include "core/format_util.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/text_util.h"

namespace {

TEST(FormatUtilTest, FormatByteSizeTable) {
  // A unit is left only above 1024: 1024 stays in bytes and 1025 becomes 1.00 KB. From two digits
  // up, 1536000 / 1024 / 1024 is about 1.465 and prints as 1.46 MB.
  const std::pair<uint64_t, const wchar_t*> cases[] = {
      {0, L"0 B"},           {1, L"1 B"},
      {150, L"150 B"},       {50, L"50.0 B"},
      {1024, L"1024 B"},     {1025, L"1.00 KB"},
      {10240, L"10.0 KB"},   {1048576, L"1024 KB"},
      {1536000, L"1.46 MB"}, {157286400, L"150 MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatByteSize(bytes), text) << bytes;
  EXPECT_EQ(FormatFileSize(10240), L"10.0 KB");
  EXPECT_EQ(FormatFileSize(-5), L"0 B");
}

TEST(FormatUtilTest, LocalTimeTextPadsTheHourWithABlank) {
  const std::string text = WideToUtf8(GetLocalTimeText());
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\d [ 12]\d:\d\d)"))) << text;
}

TEST(FormatUtilTest, ShortenFileNameKeepsTheBeginningAndTheEnd) {
  const struct {
    std::wstring name;
    // The limit counts characters, dots included: abcdefghijk.pdf has 15, and 7 + 3 dots + 4 for
    // the extension make 14.
    size_t max;
    std::wstring want;
  } cases[] = {
      {L"report.pdf", 32, L"report.pdf"},
      {L"abcdefghij.pdf", 14, L"abcdefghij.pdf"},
      {L"abcdefghijk.pdf", 14, L"abcdefg....pdf"},
      {L"很长很长很长很长很长很长很长很长.docx", 16, L"很长很长很长很长....docx"},
      {L"name-without-extension-that-is-long", 16, L"name-with...long"},
      {L"abcdef", 4, L"abcdef"},  // no room for a shortened name: kept whole
  };
  for (const auto& c : cases) {
    const std::wstring got = ShortenFileName(c.name, c.max);
    EXPECT_EQ(got, c.want) << WideToUtf8(c.name);
    if (c.name.size() > c.max && c.max > 4) EXPECT_EQ(got.size(), c.max);
  }
}

}  // namespace
