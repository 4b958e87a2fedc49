/*
 * Exercises the JSON reader and writer through their public calls: text is parsed into a tree,
 * then members are fetched by name or index into variables of the caller. A fetch answers twice,
 * with a bool for success and an output argument for the value, and the tests check both since a
 * refused fetch treats its output differently by type. The encoder tests compare the printed text
 * exactly or feed ToString() back into a decoder. The last test takes the CJsonEncoder and
 * CJSONDecoder pair through the same round trip, with doubles added.
 */
#include "core/json.h"

#include <gtest/gtest.h>

#include "core/cjson_codec.h"

namespace {

TEST(JsonDecoderTest, MembersAreFoundInAnyCase) {
  utils::JsonDecoder decoder;
  // Code and code collide once case is ignored, so the values 1 and 2 tell which member a lookup
  // reached. CODE matches neither spelling exactly and still gets 1.
  ASSERT_TRUE(decoder.Parse(R"({"Code": 1, "ErrorMsg": "好", "code": 2})"));
  int code = 0;
  EXPECT_TRUE(decoder.GetInt("code", code));
  EXPECT_EQ(code, 1);  // the first member of that name, in document order
  EXPECT_TRUE(decoder.GetInt("CODE", code));
  EXPECT_EQ(code, 1);
  std::string text;
  EXPECT_TRUE(decoder.GetString("errormsg", text));
  EXPECT_EQ(text, "好");
}

TEST(JsonDecoderTest, GetStringTakesStringsAndNumbersOnly) {
  utils::JsonDecoder decoder;
  ASSERT_TRUE(decoder.Parse(
      R"({"half": 12.5, "id": 123, "big": 12345678901234, "neg": -0.25, "flag": true,)"
      R"( "none": null, "obj": {}})"));
  // Numbers come back as text of limited precision: 12345678901234 turns into 1.23456789e+13 and
  // its last digits are lost, while 123 and 12.5 come through whole.
  const std::pair<const char*, const char*> numbers[] = {
      {"half", "12.5"}, {"id", "123"}, {"big", "1.23456789e+13"}, {"neg", "-0.25"}};
  for (const auto& [name, expected] : numbers) {
    std::string text;
    EXPECT_TRUE(decoder.GetString(name, text)) << name;
    EXPECT_EQ(text, expected) << name;
  }
  // A bool, a null, an object and an absent member are all refused. The text starts as "old" so
  // that a failure which left the output untouched would show.
  for (const char* name : {"flag", "none", "obj", "missing"}) {
    std::string text = "old";
    EXPECT_FALSE(decoder.GetString(name, text)) << name;
    EXPECT_EQ(text, "") << name;  // cleared first once the decoder holds a tree
  }
  std::string text;
  EXPECT_FALSE(decoder.GetString(nullptr, text));
}

TEST(JsonDecoderTest, GetIntTruncatesAndRefusesOtherTypes) {
  utils::JsonDecoder decoder;
  // Fractions are cut toward zero: -7.9 gives -7, where rounding down would give -8. 1e20 does not
  // fit an int and is clamped to the largest one instead of failing. "c" holds a digit, but inside
  // a string, so it is refused.
  ASSERT_TRUE(decoder.Parse(R"({"a": 7.9, "b": -7.9, "c": "7", "d": 1e20})"));
  int value = 0;
  EXPECT_TRUE(decoder.GetInt("a", value));
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(decoder.GetInt("b", value));
  EXPECT_EQ(value, -7);
  EXPECT_TRUE(decoder.GetInt("d", value));
  EXPECT_EQ(value, INT32_MAX);
  // 5 is a value no member yields, so it proves that a refused GetInt leaves its output alone,
  // whereas GetString clears it.
  value = 5;
  EXPECT_FALSE(decoder.GetInt("c", value));
  EXPECT_EQ(value, 5);
}

TEST(JsonDecoderTest, ArraysAndObjects) {
  utils::JsonDecoder decoder;
  ASSERT_TRUE(
      decoder.Parse(R"({"data": {"list": [{"id": "a"}, {"id": "b"}]}, "name": "x", "arr": [1]})"));
  // The root is an object, so it counts as an array of size 0 and has no item 0.
  EXPECT_EQ(decoder.GetArraySize(), 0);
  EXPECT_EQ(decoder.GetArrayItem(0), nullptr);
  // An absent member and a string both give nullptr. An array is accepted, which is how `list` is
  // reached below.
  EXPECT_EQ(decoder.GetObject("missing"), nullptr);
  EXPECT_EQ(decoder.GetObject("name"), nullptr);
  EXPECT_NE(decoder.GetObject("arr"), nullptr);

  auto list = decoder.GetObject("DATA")->GetObject("list");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetArraySize(), 2);
  std::string id;
  EXPECT_TRUE(list->GetArrayItem(1)->GetString("id", id));
  EXPECT_EQ(id, "b");
  // Index 2 is one past the end of a two-element array. The answer is a decoder that holds
  // nothing, not nullptr as for the non-array above, so every fetch on it fails quietly.
  auto past_end = list->GetArrayItem(2);
  ASSERT_NE(past_end, nullptr);
  EXPECT_FALSE(past_end->GetString("id", id));
  EXPECT_EQ(past_end->GetArraySize(), 0);
  EXPECT_EQ(past_end->GetObject("id"), nullptr);
}

TEST(JsonDecoderTest, ChildOutlivesItsParent) {
  // Declared outside the block because `parent` is destroyed at its closing brace. The read of "k"
  // afterwards works only if the child keeps its part of the tree alive by itself.
  std::shared_ptr<utils::JsonDecoder> child;
  {
    utils::JsonDecoder parent;
    ASSERT_TRUE(parent.Parse(R"({"o": {"k": "v"}})"));
    child = parent.GetObject("o");
  }
  std::string value;
  EXPECT_TRUE(child->GetString("k", value));
  EXPECT_EQ(value, "v");
}

TEST(JsonDecoderTest, MalformedTextLeavesTheDecoderEmpty) {
  const char* bad[] = {"", "   ", "{", R"({"a": })", "[1,2", "nul", R"({"a": "\u12"})", "\x01"};
  for (const char* text : bad) {
    utils::JsonDecoder decoder;
    EXPECT_FALSE(decoder.Parse(text)) << text;
    EXPECT_TRUE(decoder.IsEmpty());
    int value = 0;
    EXPECT_FALSE(decoder.GetInt("a", value));
  }
  utils::JsonDecoder decoder;
  EXPECT_FALSE(decoder.Parse(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(decoder.Parse(" \t\r\n {\"a\":1}"));  // leading blanks are skipped
  // A good tree is loaded first so that the failing parse has something to drop.
  ASSERT_TRUE(decoder.Parse(R"({"a": 1})"));
  EXPECT_FALSE(decoder.Parse("{broken"));  // a failed parse drops the old tree
  EXPECT_TRUE(decoder.IsEmpty());
}

TEST(JsonDecoderTest, DeepNestingFailsCleanly) {
  // The brackets balance, so the text is well formed and its depth alone can be the reason for the
  // refusal. Unlimited recursion could exhaust the stack here.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  utils::JsonDecoder decoder;
  EXPECT_FALSE(decoder.Parse(deep));
}

TEST(JsonEncoderTest, PrintsNestedObjectsInTheFormattedForm) {
  utils::JsonEncoder encoder;
  encoder.AddString("fileId", "abc");
  encoder.AddInt("balance", 3);
  // The child is already attached to the encoder when it is returned: members added to it later
  // still show up in the parent's output.
  auto data = encoder.AddObject("data");
  ASSERT_NE(data, nullptr);
  data->AddInt("memberId", 42);
  data->AddString("name", "文");
  // Calls with a null name add nothing, as the exact text below shows, and AddObject reports it
  // with nullptr.
  encoder.AddInt(nullptr, 1);
  encoder.AddString(nullptr, "x");
  EXPECT_EQ(encoder.AddObject(nullptr), nullptr);
  EXPECT_EQ(encoder.ToString(),
            "{\n\t\"fileId\":\t\"abc\",\n\t\"balance\":\t3,\n\t\"data\":\t{\n"
            "\t\t\"memberId\":\t42,\n\t\t\"name\":\t\"文\"\n\t}\n}");
}

TEST(JsonEncoderTest, RepeatedNamesAppendAndTheFirstIsFound) {
  utils::JsonEncoder encoder;
  // The second call must not replace the first, although both names are equal to a decoder. Had it
  // done so, the lookup would give 2.
  encoder.AddInt("n", 1);
  encoder.AddInt("N", 2);
  utils::JsonDecoder decoder;
  ASSERT_TRUE(decoder.Parse(encoder.ToString()));
  int n = 0;
  EXPECT_TRUE(decoder.GetInt("n", n));
  EXPECT_EQ(n, 1);
}

TEST(JsonEncoderTest, TextIsEscaped) {
  utils::JsonEncoder encoder;
  // A quote, a backslash and a line break may not stand bare in a JSON string. The round trip
  // proves that escaping and unescaping agree.
  encoder.AddString("q", "a\"b\\c\n");
  utils::JsonDecoder decoder;
  ASSERT_TRUE(decoder.Parse(encoder.ToString()));
  std::string q;
  EXPECT_TRUE(decoder.GetString("q", q));
  EXPECT_EQ(q, "a\"b\\c\n");
}

TEST(CJsonPairTest, NumbersRoundTrip) {
  CJsonEncoder encoder;
  encoder.AddInt("viptimes", 3);
  encoder.AddDouble("principalcost", 2.5);
  encoder.AddString("suffix", "pdf");
  encoder.AddInt(nullptr, 9);
  EXPECT_EQ(encoder.ToString(),
            "{\n\t\"viptimes\":\t3,\n\t\"principalcost\":\t2.5,\n\t\"suffix\":\t\"pdf\"\n}");

  CJSONDecoder decoder;
  ASSERT_TRUE(decoder.Parse(encoder.ToString()));
  int times = 0;
  double cost = 0;
  EXPECT_TRUE(decoder.GetInt("VipTimes", times));
  EXPECT_EQ(times, 3);
  EXPECT_TRUE(decoder.GetDouble("principalCost", cost));
  EXPECT_DOUBLE_EQ(cost, 2.5);
  // 2.5 is cut to 2. `times` held 3 before, so the 2 was really written.
  EXPECT_TRUE(decoder.GetInt("principalcost", times));
  EXPECT_EQ(times, 2);
  EXPECT_FALSE(decoder.GetDouble("suffix", cost));
  EXPECT_FALSE(decoder.GetInt("missing", times));
  EXPECT_FALSE(decoder.Parse("{oops"));
  EXPECT_FALSE(decoder.GetInt("viptimes", times));
}

}  // namespace
