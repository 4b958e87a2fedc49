/*
 * Runs CCmdLine through tables of input and compares the switches it stored with the listed ones.
 * One table hands a whole text line to Parse, the other an argv array to ParseArguments, and both
 * look the names up with GetValue. A stored switch without a value yields an empty string and an
 * absent one yields null, so the two must not be mixed up in a new row.
 */
#include "core/cmd_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using WinUtils::CCmdLine;

struct Expected {
  const wchar_t* name;
  const wchar_t* value;  // null: the switch must be absent
};

// The flag found is the result expected of Parse, true once at least one switch is stored. The
// loop looks up the listed names and no others, so a row does not show that nothing else was
// stored.
struct LineCase {
  const wchar_t* text;
  // With 0, /Name:Value answers to both name and Name; with 1 it answers to Name and not to name.
  int case_sensitive;
  bool found;
  std::vector<Expected> switches;
};

TEST(CmdLineTest, Table) {
  const LineCase cases[] = {
      // The PDF helper program's line.
      {LR"(-type remove -f "/home/u/my docs/a.pdf" -t "/tmp/out dir/b.pdf" -p "")",
       0,
       true,
       {{L"type", L"remove"},
        {L"f", L"/home/u/my docs/a.pdf"},
        {L"t", L"/tmp/out dir/b.pdf"},
        {L"p", L""}}},
      {L"/Name:Value", 0, true, {{L"name", L"Value"}, {L"Name", L"Value"}}},
      {L"/Name:Value", 1, true, {{L"Name", L"Value"}, {L"name", nullptr}}},
      {L"-a 1 -a 2", 0, true, {{L"a", L"1"}}},                  // the first occurrence wins
      {L"-x 1 -end", 0, true, {{L"x", L"1"}, {L"end", L""}}},   // last switch, no value
      {L"-x 1 -end ", 0, true, {{L"x", L"1"}, {L"end", L""}}},  // ... followed by one blank
      {L"plain words only", 0, false, {{L"plain", nullptr}}},
      {L"", 0, false, {}},
      {L"-", 0, false, {}},
      {L"C:\\Program Files\\Kelmoria.exe -k v", 0, true, {{L"k", L"v"}}},
      // A program path with "/" reads as a switch, which is why argv[0] is never passed.
      {L"/opt/kelm-app/Kelmoria -k v",
       0,
       true,
       {{L"opt/kelm-app/kelmoria", L"-k"}, {L"k", nullptr}}},
      {L"-q \"unterminated value", 0, true, {{L"q", L"unterminated value"}}},
      {L"-v a\tb -w", 0, true, {{L"v", L"a\tb"}, {L"w", L""}}},  // tabs are ordinary
      {L"-k:\"a b\" -m x", 0, true, {{L"k", L"a b"}, {L"m", L"x"}}},
      {L"-k x\"y -m", 0, true, {{L"k", L"x\"y"}, {L"m", L""}}},
      {L"-K \"\" -L", 0, true, {{L"k", L""}, {L"l", L""}}},
      {L"- x -y z", 0, true, {{L"y", L"z"}}},  // an empty name stores nothing
  };
  for (const auto& c : cases) {
    // The null text leaves the parsing to the Parse call below, whose return value is under test.
    CCmdLine line(nullptr, c.case_sensitive);
    EXPECT_EQ(line.Parse(c.text), c.found) << c.text;
    // The text is kept even when Parse returns false, as the row with a lone dash shows.
    EXPECT_EQ(line.GetText(), c.text);
    for (const auto& e : c.switches) {
      const wchar_t* value = line.GetValue(e.name);
      if (!e.value) {
        EXPECT_EQ(value, nullptr) << c.text << " / " << e.name;
        EXPECT_FALSE(line.HasKey(e.name));
      } else {
        // A missing switch ends the whole test here, so the rows after it do not run.
        ASSERT_NE(value, nullptr) << c.text << " / " << e.name;
        EXPECT_STREQ(value, e.value) << c.text << " / " << e.name;
        EXPECT_NE(line.Find(e.name), line.End());
      }
    }
  }
}

TEST(CmdLineTest, NullTextChangesNothingAndAReparseClearsTheOldSwitches) {
  CCmdLine line(L"-a 1");
  EXPECT_FALSE(line.Parse(nullptr));
  // The old switch survives the null text. Finding it as A also relies on names ignoring case by
  // default.
  EXPECT_TRUE(line.HasKey(L"A"));
  EXPECT_TRUE(line.Parse(L"-b 2"));
  EXPECT_FALSE(line.HasKey(L"a"));
  EXPECT_EQ(line.GetSwitches().size(), 1u);
}

TEST(CmdLineTest, ArgumentsAreTakenOneByOneAsGiven) {
  struct ArgsCase {
    // The program name is skipped: the row that holds nothing but prog stores no switch and
    // expects false.
    std::vector<const char*> argv;  // argv[0] included
    std::vector<Expected> switches;
  };
  const ArgsCase cases[] = {
      {{"/usr/lib/kelmoria/Kelmpdftools", "-type", "remove", "-f", "/home/u/my docs/中文.pdf", "-t",
        "/tmp/b.pdf", "-p", ""},
       {{L"type", L"remove"},
        {L"f", L"/home/u/my docs/中文.pdf"},
        {L"t", L"/tmp/b.pdf"},
        {L"p", L""}}},
      // Quotes and switch-like text inside a value stay in that value.
      {{"prog", "-f", "/d/x\" -t \"/home/u/victim.pdf", "-t", "/out.pdf"},
       {{L"f", L"/d/x\" -t \"/home/u/victim.pdf"}, {L"t", L"/out.pdf"}}},
      {{"prog", "-f", "/d/a b\"", "-T", "/t \"x\" -p y"},
       {{L"f", L"/d/a b\""}, {L"t", L"/t \"x\" -p y"}, {L"p", nullptr}}},
      // A switch followed by a switch has no value; the first occurrence wins.
      {{"prog", "-pstdin", "-f", "/a", "-f", "/b", "-end"},
       {{L"pstdin", L""}, {L"f", L"/a"}, {L"end", L""}}},
      {{"prog", "-k:v w", "loose", "-", "x"}, {{L"k", L"v w"}, {L"loose", nullptr}}},
      {{"prog"}, {}},
  };
  for (const auto& c : cases) {
    CCmdLine line;
    const int argc = static_cast<int>(c.argv.size());
    // The expected result is derived from the row: a list that is not empty means true. A row
    // listing nothing but absent names would therefore expect the wrong result.
    EXPECT_EQ(line.ParseArguments(argc, c.argv.data()), !c.switches.empty());
    for (const auto& e : c.switches) {
      const wchar_t* value = line.GetValue(e.name);
      if (!e.value) {
        EXPECT_EQ(value, nullptr) << e.name;
      } else {
        ASSERT_NE(value, nullptr) << e.name;
        EXPECT_STREQ(value, e.value) << e.name;
      }
    }
  }
  CCmdLine none;
  // A count of zero comes with a null array, which must not be read.
  EXPECT_FALSE(none.ParseArguments(0, nullptr));
}

}  // namespace
