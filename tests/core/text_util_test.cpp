/*
 * Checks the text helpers by comparing results with fixed values: conversions between wide, UTF-8
 * and system code page text, integers to text and back, and upper-casing in place. The cases lean
 * on the edges, such as null input, extreme integers, bad radixes and buffers without a
 * terminator.
 */
#include "core/text_util.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(TextUtilTest, ConversionsRoundTripChineseText) {
  const std::wstring wide = L"文件大小 abc";
  EXPECT_EQ(Utf8ToWide(WideToUtf8(wide)), wide);
  // Tests run under C.UTF-8, so the system code page is UTF-8 too.
  EXPECT_EQ(AnsiToWide(WideToAnsi(wide)), wide);
  EXPECT_EQ(WideToStdString(wide), WideToAnsi(wide));
}

TEST(TextUtilTest, NullOrEmptyInputGivesEmptyOutput) {
  EXPECT_EQ(Utf8ToWide(static_cast<const char*>(nullptr)), L"");
  EXPECT_EQ(AnsiToWide(static_cast<const char*>(nullptr)), L"");
  EXPECT_EQ(WideToUtf8(static_cast<const wchar_t*>(nullptr)), "");
  EXPECT_EQ(WideToAnsi(static_cast<const wchar_t*>(nullptr)), "");
  EXPECT_EQ(Utf8ToWide(std::string()), L"");
  EXPECT_EQ(WideToUtf8(std::wstring()), "");
}

TEST(TextUtilTest, IntegerTextFollowsTheRunTimeRules) {
  EXPECT_EQ(IntToStringA(-42, 10), "-42");
  EXPECT_EQ(IntToStringA(INT_MIN, 10), "-2147483648");
  EXPECT_EQ(IntToStringA(255, 16), "ff");
  EXPECT_EQ(IntToStringA(-1, 16), "ffffffff");  // two's complement outside radix 10
  EXPECT_EQ(IntToStringA(5, 2), "101");
  // A radix of 1 is refused with empty text, while 36 is accepted, where the digit 35 is z.
  EXPECT_EQ(IntToStringA(5, 1), "");
  EXPECT_EQ(IntToString(35, 36), L"z");
  EXPECT_EQ(UIntToStdString(4294967295u, 10), "4294967295");
  EXPECT_EQ(UInt64ToStdString(18446744073709551615ull, 16), "ffffffffffffffff");
  EXPECT_EQ(UInt64ToStdString(0, 10), "0");
}

TEST(TextUtilTest, StringToNumbers) {
  EXPECT_EQ(StringToLong(L"123abc", 10), 123);
  EXPECT_EQ(StringToLong(L"  -7", 10), -7);
  EXPECT_EQ(StringToLong(L"ff", 16), 255);
  EXPECT_EQ(StringToLong(L"abc", 10), 0);
  // Values out of range stop at the nearest 32-bit limit instead of wrapping.
  EXPECT_EQ(StringToLong(L"99999999999", 10), INT32_MAX);
  EXPECT_EQ(StringToLong(L"-99999999999", 10), INT32_MIN);
  EXPECT_DOUBLE_EQ(StringToDouble(L" 2.5x"), 2.5);
  EXPECT_DOUBLE_EQ(StringToDouble(L"x"), 0.0);
}

TEST(TextUtilTest, UpperCaseTextNeedsATerminatorWithinTheSize) {
  wchar_t text[] = L"abc.pdf";
  // The size counts the terminator: seven characters plus the null make 8.
  EXPECT_EQ(UpperCaseText(text, 8), text);
  EXPECT_STREQ(text, L"ABC.PDF");
  wchar_t unterminated[3] = {L'a', L'b', L'c'};
  // No null within the 3 characters: the call fails before changing any of them, as the next check
  // shows.
  EXPECT_EQ(UpperCaseText(unterminated, 3), nullptr);
  EXPECT_EQ(unterminated[0], L'a');
  EXPECT_EQ(UpperCaseText(nullptr, 4), nullptr);
}

}  // namespace
