/*
 * Checks the parsers that turn attribute text into numbers, flags, colours, pairs, rectangles,
 * image specs and alignments. The table tests stream the input text, so a failing row names
 * itself. The parsers differ on bad input: numbers, flags and colours fall to zero or false,
 * optionals come back empty, the image spec takes the caller's defaults, and the alignment parser
 * leaves its outputs alone.
 */
#include "gui/attribute_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace gui {
namespace {

// Leading spaces and one sign are accepted and reading stops at the first non-digit, so "3.9"
// gives 3. Text without a leading number gives 0, and values out of range clamp to the int limits.
TEST(AttributeValuesTest, Int) {
  struct Case {
    const wchar_t* text;
    int expected;
  } cases[] = {
      {L"42", 42},
      {L"  -7", -7},
      {L"+13", 13},
      {L"12px", 12},
      {L"px12", 0},
      {L"", 0},
      {L"-", 0},
      {L" ", 0},
      {L"0010", 10},
      {L"3.9", 3},
      {L"99999999999", INT_MAX},
      {L"-99999999999", INT_MIN},
      {L"2147483647", INT_MAX},
      {L"-2147483648", INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseIntValue(c.text), c.expected) << c.text;
}

// True is a non-zero number or exactly the word "true" in any case. "0x1" is false because the
// number ends after its 0.
TEST(AttributeValuesTest, Bool) {
  struct Case {
    const wchar_t* text;
    bool expected;
  } cases[] = {
      {L"1", true},      {L"2", true},      {L"-1", true},     {L"true", true}, {L"TRUE", true},
      {L"True", true},   {L"0", false},     {L"false", false}, {L"yes", false}, {L"", false},
      {L" true", false}, {L"true1", false}, {L"01", true},     {L"0x1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseBoolValue(c.text), c.expected) << c.text;
}

// Hex digits are read up to the first other character, so "12zz" gives 0x12. In " #1" the "#" is
// not the first character, so it is not skipped and nothing is read.
TEST(AttributeValuesTest, Color) {
  struct Case {
    const wchar_t* text;
    std::uint32_t expected;
  } cases[] = {
      {L"#80000000", 0x80000000u},  // half-transparent black
      {L"FFFFFF", 0x00FFFFFFu},     // six digits: alpha 0, fully transparent
      {L"#FF336699", 0xFF336699u},
      {L"ff336699", 0xFF336699u},
      {L"0xFF112233", 0xFF112233u},
      {L"#", 0u},
      {L"", 0u},
      {L"zz", 0u},
      {L"12zz", 0x12u},
      {L"##FF", 0u},                // only one "#" is skipped
      {L"1FFFFFFFF", 0xFFFFFFFFu},  // beyond 32 bits saturates
      {L"-1", 0xFFFFFFFFu},
      {L" #1", 0u},
      {L"0x", 0u},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseColorValue(c.text), c.expected) << c.text;
}

// Exactly one character is skipped between the numbers. In "10,,20" the second number would have
// to start at a comma, so there is no value; anything after the second number is ignored.
TEST(AttributeValuesTest, Pair) {
  EXPECT_EQ(ParsePairValue(L"10,20"), (PairValue{10, 20}));
  EXPECT_EQ(ParsePairValue(L"10x20"), (PairValue{10, 20}));  // any one separator
  EXPECT_EQ(ParsePairValue(L"-3, 4"), (PairValue{-3, 4}));
  EXPECT_EQ(ParsePairValue(L"1,2,3"), (PairValue{1, 2}));
  for (const wchar_t* bad : {L"", L"10", L"10,", L"10,,20", L"a,b", L",20"})
    EXPECT_FALSE(ParsePairValue(bad).has_value()) << bad;
}

// The separator rule is that of a pair, and all four numbers are required.
TEST(AttributeValuesTest, Rect) {
  EXPECT_EQ(ParseRectValue(L"1,2,3,4"), (RectValue{1, 2, 3, 4}));
  EXPECT_EQ(ParseRectValue(L"10 20 30 40"), (RectValue{10, 20, 30, 40}));
  for (const wchar_t* bad : {L"", L"1,2,3", L"1,2,3,", L"1;;2;3;4", L"x"})
    EXPECT_FALSE(ParseRectValue(bad).has_value()) << bad;
}

// The 3 and 1 passed in are the fallback counts. A count below 1 is replaced on its own, so
// ",-2,5" gives 3 and 5, while an unreadable one ends the parsing and leaves both defaults.
TEST(AttributeValuesTest, ImageSpec) {
  struct Case {
    const wchar_t* text;
    ImageSpec expected;
  } cases[] = {
      {L"btn.png", {L"btn.png", 3, 1}},
      {L"btn.png,4", {L"btn.png", 4, 1}},
      {L"btn.png,4,2", {L"btn.png", 4, 2}},
      {L",4", {L",4", 3, 1}},  // a leading comma: the whole value is the file
      {L"btn.png,", {L"btn.png", 3, 1}},
      {L"btn.png,x,2", {L"btn.png", 3, 1}},
      {L"btn.png,0,0", {L"btn.png", 3, 1}},  // no zero-cell grids
      {L"btn.png,-2,5", {L"btn.png", 3, 5}},
      {L"btn.png,2,", {L"btn.png", 2, 1}},
      {L"", {L"", 3, 1}},
      {L"a,b.png,2", {L"a", 3, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseImageSpec(c.text, 3, 1), c.expected) << c.text;
}

TEST(AttributeValuesTest, Align) {
  struct Case {
    const wchar_t* text;
    int horizontal;
    int vertical;
  } cases[] = {
      {L"right-bottom", 1, 1},
      {L"center-top", 2, 0},  // "top" comes before "center" in the vertical order
      {L"center", 2, 2},
      {L"stretch", 3, 3},
      {L"hcenter", 2, 9},
      {L"vcenter", 9, 2},
      {L"hstretch-vcenter", 3, 2},
      {L"left-right", 0, 9},    // "left" first in the horizontal order
      {L"Right-Bottom", 9, 9},  // case-sensitive
      {L"", 9, 9},
      {L"---", 9, 9},
      {L"bottom-stretch", 3, 1},
  };
  for (const Case& c : cases) {
    // 9 is no alignment code, so a 9 left afterwards shows that the parser did not touch that
    // axis.
    int h = 9;
    int v = 9;
    ParseAlignValue(c.text, &h, &v);
    EXPECT_EQ(h, c.horizontal) << c.text;
    EXPECT_EQ(v, c.vertical) << c.text;
  }
}

// Text alignment ignores case but child layout does not: "Center" is accepted, "Horizontal" is
// not.
TEST(AttributeValuesTest, TextAlignAndChildLayout) {
  EXPECT_EQ(ParseTextAlignValue(L"left"), 0);
  EXPECT_EQ(ParseTextAlignValue(L"Center"), 1);
  EXPECT_EQ(ParseTextAlignValue(L"RIGHT"), 2);
  EXPECT_FALSE(ParseTextAlignValue(L"middle").has_value());
  EXPECT_FALSE(ParseTextAlignValue(L"").has_value());

  EXPECT_EQ(ParseChildLayoutValue(L"horizontal"), kChildLayoutRow);
  EXPECT_EQ(ParseChildLayoutValue(L"vertical"), kChildLayoutColumn);
  EXPECT_FALSE(ParseChildLayoutValue(L"Horizontal").has_value());
  EXPECT_FALSE(ParseChildLayoutValue(L"").has_value());
}

}  // namespace
}  // namespace gui
