// Text conversions: UTF-8, UTF-16LE and the locale codeset, with invalid input.
#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// Compares conversions with fixed byte strings and feeds them malformed or unmappable input, which
// must yield substitute characters and not an error. The locale is process-wide, so the test that
// changes it sets C.UTF-8 before it ends.
TEST(TextCodecTest, Utf8RoundTripsChineseAndAstral) {
  const std::wstring text = L"转换成功 PDF→Word 😀";
  EXPECT_EQ(os::Utf8ToWide(os::WideToUtf8(text)), text);
  EXPECT_EQ(os::WideToUtf8(L"中"), "\xE4\xB8\xAD");
}

TEST(TextCodecTest, InvalidUtf8BecomesReplacementCharacters) {
  // Every undecodable byte gives its own U+FFFD, so the three-byte surrogate gives three.
  struct Case {
    std::string in;
    std::wstring out;
  } cases[] = {
      {"a\xFF"
       "b",
       L"a\uFFFDb"},
      {"\xE4\xB8", L"\uFFFD\uFFFD"},            // cut short
      {"\xC0\xAF", L"\uFFFD\uFFFD"},            // overlong "/"
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(os::Utf8ToWide(c.in), c.out) << c.in;
}

TEST(TextCodecTest, Utf16LeWithSurrogatePairsAndOddLength) {
  std::wstring text = L"A中😀";
  std::string bytes = os::WideToUtf16LE(text);
  // 中 is U+4E2D, stored as 2D 4E, which reads "-N"; 😀 becomes D83D DE00. The length 8 is explicit
  // because of the embedded zeros.
  EXPECT_EQ(bytes, std::string("A\0-N=\xD8\0\xDE", 8));
  EXPECT_EQ(os::Utf16LEToWide(bytes), text);
  EXPECT_EQ(os::Utf16LEToWide(bytes + "x"), text);  // a trailing odd byte is ignored
  EXPECT_EQ(os::Utf16LEToWide(std::string("\x00\xD8", 2)), L"\uFFFD");  // lone surrogate
}

TEST(TextCodecTest, AnsiFollowsTheLocaleCodeset) {
  setlocale(LC_ALL, "C");
  EXPECT_EQ(os::AnsiCodeset(), "UTF-8");  // plain C locale speaks UTF-8
  EXPECT_EQ(os::WideToAnsi(L"文档"), os::WideToUtf8(L"文档"));
  EXPECT_EQ(os::AnsiToWide("\xE6\x96\x87"), L"文");
  setlocale(LC_ALL, "C.UTF-8");
}

TEST(TextCodecTest, LegacyCodesetWithUnmappableAndInvalidBytes) {
  EXPECT_EQ(os::WideToCodeset(L"中文", "GB2312"), "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(os::CodesetToWide("\xD6\xD0\xCE\xC4", "GB2312"), L"中文");
  // The emoji is one character, so it gives one question mark.
  EXPECT_EQ(os::WideToCodeset(L"a😀b", "GB2312"), "a?b");
  EXPECT_EQ(os::CodesetToWide("a\xFF", "GB2312"), L"a?");
  EXPECT_EQ(os::WideToCodeset(L"x", "NO-SUCH-CODESET"), "");
}

}  // namespace
