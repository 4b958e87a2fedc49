/*
 * Checks path helpers that work on the text alone, so none of these paths has to exist. Slash and
 * backslash both count as separators on every input. The larger tests are tables whose loop
 * streams or traces the failing case. The last test covers FitFileName, which joins three parts
 * into a name whose limit is counted in UTF-8 bytes, not in characters.
 */
#include "core/path_util.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text_util.h"

namespace {

// `drop` is passed on as the second argument and asks for the name without its extension.
struct NameCase {
  const wchar_t* path;
  bool drop;
  const wchar_t* name;
};

TEST(PathUtilTest, GetFileNameSplitsOnEitherSeparator) {
  // Just the last extension is dropped, so b.tar.gz becomes b.tar. A dot at the start of the name
  // does not begin an extension here: .profile stays whole. A path that ends in a separator has an
  // empty name.
  const NameCase cases[] = {
      {L"C:\\a\\b.tar.gz", true, L"b.tar"},
      {L"/home/u/b.tar.gz", true, L"b.tar"},
      {L"/home/u/b.tar.gz", false, L"b.tar.gz"},
      {L"/home/u/.profile", true, L".profile"},
      {L"plain.txt", false, L"plain.txt"},
      {L"plain.txt", true, L"plain"},
      {L"/dir/", false, L""},
      {L"mixed\\dir/x.pdf", true, L"x"},
      {L"", true, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFileName(c.path, c.drop), c.name) << c.path;
}

TEST(PathUtilTest, GetDirectoryKeepsTheTrailingSeparator) {
  // In these cases the directory followed by the file name gives back the original path, which is
  // why the separator stays and a bare name gives "".
  EXPECT_EQ(GetDirectory(L"/a/b/c.pdf"), L"/a/b/");
  EXPECT_EQ(GetDirectory(L"C:\\a\\c.pdf"), L"C:\\a\\");
  EXPECT_EQ(GetDirectory(L"/c.pdf"), L"/");
  EXPECT_EQ(GetDirectory(L"c.pdf"), L"");
}

TEST(PathUtilTest, GetFileExtensionLooksAtTheNameOnly) {
  EXPECT_EQ(GetFileExtension(L"/a.dir/file.DOCX"), L"DOCX");
  EXPECT_EQ(GetFileExtension(L"/a.dir/file"), L"");
  // Unlike GetFileName, this function does take what follows a leading dot as the extension.
  EXPECT_EQ(GetFileExtension(L"/a/.profile"), L"profile");
}

TEST(PathUtilTest, AppendBackslashAddsOneSeparator) {
  // The separator added is a slash, but a backslash already at the end is accepted as one.
  std::wstring text = L"/a/b";
  AppendBackslash(text);
  EXPECT_EQ(text, L"/a/b/");
  AppendBackslash(text);
  EXPECT_EQ(text, L"/a/b/");
  std::wstring windows = L"C:\\x\\";
  AppendBackslash(windows);
  EXPECT_EQ(windows, L"C:\\x\\");
  std::wstring empty;
  AppendBackslash(empty);
  // An empty path becomes the root, no longer a relative path, which matters to a caller that
  // appends a file name.
  EXPECT_EQ(empty, L"/");
}

struct FilterCase {
  const wchar_t* path;
  const wchar_t* filter;
  bool matches;
};

TEST(PathUtilTest, MatchesFilterTakesWholeExtensionsOnly) {
  // Case is ignored and the extension has to equal a whole entry: "peg" lies inside "jpeg" and is
  // refused. The dot in the pattern is optional, "*" also takes names without an extension, and an
  // empty filter takes nothing.
  const FilterCase cases[] = {
      {L"/x/a.DOCX", L"*.docx;*.doc;", true},
      {L"/x/a.doc", L"*.docx;*.doc;", true},
      {L"/x/a.ocx", L"*.docx;*.doc;", false},  // "ocx" is inside "docx" but is not it
      {L"/x/a.doc", L"*.docx;", false},        // "doc" followed by "x"
      {L"/x/a.caj", L"*.caj", true},           // last entry without ";"
      {L"/x/a.PDF", L"*pdf", true},
      {L"/x/noext", L"*.pdf;", false},
      {L"/x/noext", L"*.pdf;*;", true},
      {L"", L"*.pdf;", false},
      {L"/x/a.pdf", L"", false},
      {L"/x/a.jpeg", L"*.jpg;*.jpeg;*.png;", true},
      {L"/x/a.peg", L"*.jpg;*.jpeg;*.png;", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesFilter(c.path, c.filter), c.matches) << c.path << " in " << c.filter;
  }
}

TEST(PathUtilTest, NormalizeSlashesCountsChanges) {
  // Only the two backslashes count, not the slash already there, so a second pass returns 0.
  std::wstring text = L"C:\\a\\b/c";
  EXPECT_EQ(NormalizeSlashes(text), 2u);
  EXPECT_EQ(text, L"C:/a/b/c");
  EXPECT_EQ(NormalizeSlashes(text), 0u);
}

}  // namespace

namespace {

// 85 characters of three bytes each: 255 bytes, the longest name there is.
const std::wstring kLongest(85, L'文');

// The head and tail are never cut; the stem loses whole characters from its end until the name
// fits 255 bytes. The tail "_加密(12).pdf" takes 15 bytes, which leaves 240, or 80 characters of
// three bytes. With "a" in front and ".pdf" behind, 83 characters fit and one byte stays unused.
// The result is "" when the fixed parts exceed the limit or leave no room for a stem that was not
// empty.
TEST(PathUtilTest, FitFileNameShortensOnlyTheStemBetweenCharacters) {
  const struct {
    const char* name;
    std::wstring head, stem, tail;
    std::wstring want;
  } cases[] = {
      {"fits", L"P1-P2_", L"报告", L"_加密.pdf", L"P1-P2_报告_加密.pdf"},
      {"exactly the limit", L"", kLongest, L"", kLongest},
      {"one byte over", L"", kLongest, L"x", std::wstring(84, L'文') + L"x"},
      {"suffix, number and extension kept", L"", kLongest, L"_加密(12).pdf",
       std::wstring(80, L'文') + L"_加密(12).pdf"},
      {"a cut never splits a character", L"", L"a" + kLongest, L".pdf",
       L"a" + std::wstring(83, L'文') + L".pdf"},
      {"four-byte characters", L"", std::wstring(64, L'\U0001F600'), L"",
       std::wstring(63, L'\U0001F600')},
      {"no room for the stem", L"", L"x", std::wstring(255, L'y'), L""},
      {"the fixed parts alone are too long", std::wstring(200, L'h'), L"", std::wstring(56, L't'),
       L""},
      {"an empty stem is kept empty", L"P1_", L"", L".pdf", L"P1_.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring got = FitFileName(c.head, c.stem, c.tail);
    EXPECT_EQ(got, c.want);
    EXPECT_LE(WideToUtf8(got).size(), kMaxFileNameBytes);
  }
}

}  // namespace
