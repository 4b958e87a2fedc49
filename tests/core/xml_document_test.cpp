/*
 * Exercises the XML wrapper from parsing to saving: text or a file is loaded into a document, its
 * root is fetched, and elements are read, searched, created and moved from there. Failures are
 * expected to show as false or as an invalid element, and an output argument keeps its old value
 * when an attribute is missing. Later cases cover which input is refused and how long elements
 * stay usable after their document goes or is refilled.
 */
#include "core/xml_document.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

// The test framework builds a new fixture for each test, so doc_ starts out empty every time.
class XmlDocumentTest : public ::testing::Test {
 protected:
  fs::path dir_ = testenv::MakeDir("xml");
  std::wstring Path(const char* name) const { return (dir_ / name).wstring(); }

  // Uses EXPECT rather than ASSERT because ASSERT can only return from a void function. If parsing
  // fails, the test goes on with an invalid element. Each call replaces what doc_ held.
  XmlElement Root(const char* text) {
    EXPECT_TRUE(doc_.LoadXml(text)) << text;
    XmlElement root;
    EXPECT_TRUE(doc_.GetRoot(root));
    return root;
  }

  XmlDocument doc_;
};

TEST_F(XmlDocumentTest, BoolAttributes) {
  XmlElement e = Root(
      R"(<v a="1" b="true" c="TRUE" d="True" e="0" f="false" g="yes" h="" i="12abc" j="-3"/>)");
  // True is the word "true" in any of the cases tried, or text that starts with a nonzero number:
  // "12abc" reads as 12 and "-3" as -3. Other text, even "yes" or nothing at all, is false.
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"a", true},  {L"b", true},  {L"c", true},  {L"d", true}, {L"e", false},
      {L"f", false}, {L"g", false}, {L"h", false}, {L"i", true}, {L"j", true},
  };
  for (const auto& [name, expected] : cases) {
    // Starting from the opposite value proves that the call wrote the result. The return value
    // only says that the attribute exists, so it is true for "yes" too.
    bool value = !expected;
    EXPECT_TRUE(e.GetAttributeBool(name, value)) << name;
    EXPECT_EQ(value, expected) << name;
  }
  bool untouched = true;
  EXPECT_FALSE(e.GetAttributeBool(L"missing", untouched));
  EXPECT_TRUE(untouched);
}

TEST_F(XmlDocumentTest, ColorAttributes) {
  XmlElement e =
      Root(R"(<v a="#FF102030" b="FF102030" c="#102030" d="#12zz" e="" f="#123456789" g="##1"/>)");
  // One leading # is optional, then hex digits are read up to the first other character: "#12zz"
  // gives 0x12 and "##1" gives 0. Six digits leave the top byte 0, and the nine digits of
  // "#123456789" overflow 32 bits and stop at 0xFFFFFFFF.
  const std::pair<const wchar_t*, uint32_t> cases[] = {
      {L"a", 0xFF102030u}, {L"b", 0xFF102030u}, {L"c", 0x00102030u}, {L"d", 0x12u},
      {L"e", 0u},          {L"f", 0xFFFFFFFFu}, {L"g", 0u},
  };
  for (const auto& [name, expected] : cases) {
    uint32_t value = 7;
    EXPECT_TRUE(e.GetAttributeColor(name, value)) << name;
    EXPECT_EQ(value, expected) << name;
  }
  uint32_t untouched = 7;
  EXPECT_FALSE(e.GetAttributeColor(L"missing", untouched));
  EXPECT_EQ(untouched, 7u);
}

TEST_F(XmlDocumentTest, IntAndStringAttributes) {
  XmlElement e = Root(R"(<v n="42px" w="abc" neg=" -5" big="99999999999" s="&lt;a&amp;b&gt;"/>)");
  EXPECT_EQ(e.GetAttributeIntOr(L"n", -1), 42);
  // The default is for a missing attribute only; one that is present but holds no number gives 0.
  EXPECT_EQ(e.GetAttributeIntOr(L"w", -1), 0);
  EXPECT_EQ(e.GetAttributeIntOr(L"neg", -1), -5);
  EXPECT_EQ(e.GetAttributeIntOr(L"big", -1), INT32_MAX);
  EXPECT_EQ(e.GetAttributeIntOr(L"missing", -1), -1);
  EXPECT_EQ(e.GetAttributeStringOr(L"s", L"d"), L"<a&b>");
  EXPECT_EQ(e.GetAttributeStringOr(L"missing", L"d"), L"d");
  std::wstring text = L"kept";
  // An empty name, a missing attribute and an invalid element all fail alike and leave text as it
  // was.
  EXPECT_FALSE(e.GetAttribute(L"", text));
  EXPECT_FALSE(e.GetAttributeString(L"missing", text));
  EXPECT_EQ(text, L"kept");
  EXPECT_FALSE(XmlElement().GetAttribute(L"n", text));
}

TEST_F(XmlDocumentTest, ChildIterationSkipsEverythingButElements) {
  XmlElement root = Root("<r>text<!--c--><a/> <?pi x?><b><inner/></b>tail<c/></r>");
  std::wstring names;
  // An invalid element ends the loop, so no separate count or end marker is needed. Text, the
  // comment and the processing instruction between the tags are stepped over.
  for (XmlElement e = root.FirstChildElement(); e.IsValid(); e = e.NextSiblingElement()) {
    names += e.GetTagName() + L",";
  }
  EXPECT_EQ(names, L"a,b,c,");
  EXPECT_FALSE(root.FirstChildElement().FirstChildElement().IsValid());
  EXPECT_FALSE(XmlElement().FirstChildElement().IsValid());
  EXPECT_EQ(XmlElement().GetTagName(), L"");
}

TEST_F(XmlDocumentTest, SelectSingleElement) {
  XmlElement root = Root(R"(<r><item id="1"/><group><item id="2" name="x"/></group></r>)");
  // Paths start from the element they are called on: "item" finds the direct child with id 1,
  // while "group/item" and "//item" reach the nested one.
  EXPECT_EQ(root.SelectSingleElement(L"group/item").GetAttributeIntOr(L"id", 0), 2);
  EXPECT_EQ(root.SelectSingleElement(L"//item[@name='x']").GetAttributeIntOr(L"id", 0), 2);
  EXPECT_EQ(root.SelectSingleElement(L"item").GetAttributeIntOr(L"id", 0), 1);
  EXPECT_FALSE(root.SelectSingleElement(L"item/@id").IsValid());  // an attribute, not element
  EXPECT_FALSE(root.SelectSingleElement(L"nothing").IsValid());
  // This expression yields a number rather than nodes, and the next one does not parse; both end
  // as an invalid element, just like a search that finds nothing.
  EXPECT_FALSE(root.SelectSingleElement(L"count(item)").IsValid());
  EXPECT_FALSE(root.SelectSingleElement(L"][bad xpath").IsValid());
}

TEST_F(XmlDocumentTest, CreateBuildsAnEmptyRootAndSaveWritesUtf8) {
  ASSERT_TRUE(doc_.Create(L"list"));
  EXPECT_EQ(doc_.ToText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<list/>\n");
  XmlElement root;
  ASSERT_TRUE(doc_.GetRoot(root));
  XmlElement item = root.AppendChild(doc_.CreateElement(L"Item"));
  ASSERT_TRUE(item.IsValid());
  // The value holds an ampersand, quotes and Chinese text, so the reload below succeeds only if
  // saving escapes the markup and encodes it as UTF-8.
  EXPECT_TRUE(item.SetAttribute(L"fielPath", L"/home/u/文档 & \"x\".pdf"));
  EXPECT_TRUE(item.SetAttributeInt(L"fileid", -12));
  EXPECT_FALSE(item.SetAttribute(L"", L"v"));
  EXPECT_FALSE(item.SetAttribute(L"bad name", L"v"));
  ASSERT_TRUE(doc_.Save(Path("records.dat")));

  XmlDocument again;
  ASSERT_TRUE(again.Load(Path("records.dat")));
  // Comparing the whole text shows that loading and writing out again adds no whitespace and
  // changes no order.
  EXPECT_EQ(again.ToText(), doc_.ToText());  // the same text on every save
  EXPECT_EQ(testenv::ReadFile(dir_ / "records.dat"), doc_.ToText());
  XmlElement loaded;
  ASSERT_TRUE(again.GetRoot(loaded));
  XmlElement first = loaded.FirstChildElement();
  EXPECT_EQ(first.GetAttributeStringOr(L"fielPath", L""), L"/home/u/文档 & \"x\".pdf");
  EXPECT_EQ(first.GetAttributeIntOr(L"fileid", 0), -12);
}

TEST_F(XmlDocumentTest, CreateRefusesNamesThatAreNotNames) {
  EXPECT_FALSE(doc_.Create(L""));
  EXPECT_FALSE(doc_.Create(L"a><b"));
  EXPECT_FALSE(doc_.Create(L"1abc"));
  EXPECT_FALSE(doc_.CreateElement(L"a b").IsValid());
}

TEST_F(XmlDocumentTest, LoadRefusesFoldersMissingFilesAndMalformedText) {
  EXPECT_FALSE(doc_.Load(Path("missing.xml")));
  // A failed load must not leave a new empty file behind.
  EXPECT_FALSE(fs::exists(dir_ / "missing.xml"));
  EXPECT_FALSE(doc_.Load(dir_.wstring()));
  EXPECT_FALSE(doc_.Load(L""));
  // Each entry breaks one rule: no content, an unclosed tag, mismatched tags, a repeated
  // attribute, no element, an unknown entity, an unknown encoding and a second root.
  const char* bad[] = {"",
                       "<a>",
                       "<a></b>",
                       "<a x='1' x='2'/>",
                       "text",
                       "<a>&undefined;</a>",
                       "<?xml version='1.0' encoding='no-such-encoding'?><a/>",
                       "<a/><b/>"};
  for (const char* text : bad) {
    testenv::WriteFile(dir_ / "bad.xml", text);
    EXPECT_FALSE(doc_.Load(Path("bad.xml"))) << text;
    XmlElement root;
    // A refused load leaves no partial tree to be picked up through GetRoot.
    EXPECT_FALSE(doc_.GetRoot(root)) << text;
  }
}

TEST_F(XmlDocumentTest, LoadHonoursAGb2312Declaration) {
  // "中文" in GB2312.
  testenv::WriteFile(
      dir_ / "gb.xml",
      "<?xml version=\"1.0\" encoding=\"gb2312\"?><root name=\"\xD6\xD0\xCE\xC4\"/>");
  ASSERT_TRUE(doc_.Load(Path("gb.xml")));
  XmlElement root;
  ASSERT_TRUE(doc_.GetRoot(root));
  EXPECT_EQ(root.GetAttributeStringOr(L"name", L""), L"中文");
  EXPECT_NE(doc_.ToText().find("\xE4\xB8\xAD\xE6\x96\x87"), std::string::npos);  // saved as UTF-8
}

TEST_F(XmlDocumentTest, DocumentTypeDeclarationsAreRefused) {
  testenv::WriteFile(dir_ / "secret.txt", "SECRET");
  const std::string external = "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY x SYSTEM 'file://" +
                               (dir_ / "secret.txt").string() + "'>]><r a='1'>&x;</r>";
  // Builds nested entities: l0 is "lol" and each of l1 to l5 repeats the one before ten times, so
  // &l5; would expand to 100,000 copies, or 300,000 characters.
  std::string laughs = "<!DOCTYPE r [<!ENTITY l0 'lol'>";
  for (int i = 1; i < 6; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " '";
    for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "'>";
  }
  laughs += "]><r a='&l5;'/>";
  // The last text declares no entity at all, so the document type itself is what gets refused,
  // before any file is read or any entity expanded.
  for (const std::string& text : {external, laughs, std::string("<!DOCTYPE r><r/>")}) {
    EXPECT_FALSE(doc_.LoadXml(text)) << text;
    XmlElement root;
    EXPECT_FALSE(doc_.GetRoot(root));
  }
}

TEST_F(XmlDocumentTest, ElementsKeepTheirDocumentAlive) {
  XmlElement child;
  {
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadXml("<r><c v='1'/></r>"));
    XmlElement root;
    ASSERT_TRUE(doc.GetRoot(root));
    // child is declared outside the block and so outlives doc; reading v afterwards works only if
    // the element shares ownership of the tree.
    child = root.FirstChildElement();
  }
  EXPECT_EQ(child.GetAttributeIntOr(L"v", 0), 1);
  ASSERT_TRUE(doc_.Create(L"a"));
  XmlElement old_root;
  ASSERT_TRUE(doc_.GetRoot(old_root));
  ASSERT_TRUE(doc_.Create(L"b"));  // replaces the content; the old root stays readable
  EXPECT_EQ(old_root.GetTagName(), L"a");
}

TEST_F(XmlDocumentTest, AppendChildRefusesCyclesAndOtherDocuments) {
  XmlElement root = Root("<r><a><b/></a></r>");
  XmlElement a = root.FirstChildElement();
  XmlElement b = a.FirstChildElement();
  // b lies inside a, so putting a under b would cut both off from the root in a loop. The refusal
  // leaves the tree as it was, which the text comparison below depends on.
  EXPECT_FALSE(b.AppendChild(a).IsValid());
  EXPECT_FALSE(a.AppendChild(a).IsValid());
  XmlDocument other;
  ASSERT_TRUE(other.Create(L"o"));
  // An element can only be attached within the document that created it.
  EXPECT_FALSE(root.AppendChild(other.CreateElement(L"x")).IsValid());
  // Moving an element within the document.
  EXPECT_TRUE(root.AppendChild(b).IsValid());
  // b has left a and now follows it as the last child of r: appending an attached element moves it
  // rather than copying it.
  EXPECT_EQ(doc_.ToText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><a/><b/></r>\n");
  // Elements made and never attached, or attached to each other only, are freed.
  XmlElement loose = doc_.CreateElement(L"loose");
  loose.AppendChild(doc_.CreateElement(L"inner"));
  doc_.CreateElement(L"dropped");
}

}  // namespace
