#include "components/pdfcore/page_list.h"

#include <gtest/gtest.h>

#include <climits>

namespace pdfcore {
namespace {

struct Good {
  const wchar_t* text;
  std::vector<PageListUnit> units;
};

TEST(PageListTest, ParsesWellFormedTexts) {
  const Good cases[] = {
      {L"/a.pdf####1,2,3,##;", {{L"/a.pdf", L"", {1, 2, 3}}}},
      {L"/a.pdf##x##2,##;", {{L"/a.pdf", L"x", {2}}}},
      {L"/a.pdf##x####;", {{L"/a.pdf", L"x", {}}}},
      {L"/a.pdf######;", {{L"/a.pdf", L"", {}}}},
      {L"/a.pdf####1,##;/b.pdf##pw##3,1,##;", {{L"/a.pdf", L"", {1}}, {L"/b.pdf", L"pw", {3, 1}}}},
      // Single "#" and ";" inside a path or a password are plain characters.
      {L"/C# notes;1.pdf####1,##;", {{L"/C# notes;1.pdf", L"", {1}}}},
      {L"/a.pdf##p#w;1##1,##;", {{L"/a.pdf", L"p#w;1", {1}}}},
      {L"/a.pdf##pw###1,##;", {{L"/a.pdf", L"pw#", {1}}}},
      {L"/文件/中文.pdf##密码##1,2,##;", {{L"/文件/中文.pdf", L"密码", {1, 2}}}},
      {L"/a.pdf####99999999999,##;", {{L"/a.pdf", L"", {INT_MAX}}}},
      {L"/a.pdf####1,2##;", {{L"/a.pdf", L"", {1, 2}}}},
  };
  for (const auto& c : cases) {
    std::vector<PageListUnit> units;
    ASSERT_TRUE(ParsePageList(c.text, &units)) << c.text;
    ASSERT_EQ(units.size(), c.units.size()) << c.text;
    for (size_t i = 0; i < units.size(); ++i) {
      EXPECT_EQ(units[i].path, c.units[i].path) << c.text;
      EXPECT_EQ(units[i].password, c.units[i].password) << c.text;
      EXPECT_EQ(units[i].pages, c.units[i].pages) << c.text;
    }
  }
}

TEST(PageListTest, RefusesMalformedOrAmbiguousTexts) {
  const wchar_t* cases[] = {
      L"",
      L"/a.pdf",
      L"/a.pdf####1,2,3,",         // no unit end
      L"/a.pdf####1,2,3,##;junk",  // trailing text
      L"/a.pdf##1,##;",            // no password field
      L"####1,##;",                // empty path
      L"/a##b.pdf####1,##;",       // "##" inside the path: ambiguous
      L"/a.pdf##p##w##1,##;",      // "##" inside the password
      L"/a#.pdf#####1,##;",        // "/a#.pdf" + "#" or "/a#.pdf#" + ""
      L"/a.pdf##pw#####1,##;",     // "pw##" or a path "/a.pdf##pw"
      L"/a.pdf####1,,2,##;",       // empty number
      L"/a.pdf####,1,##;",         // leading comma
  };
  for (const wchar_t* text : cases) {
    std::vector<PageListUnit> units{{L"stale", L"", {}}};
    EXPECT_FALSE(ParsePageList(text, &units)) << text;
    EXPECT_TRUE(units.empty()) << text;
  }
}

}  // namespace
}  // namespace pdfcore
