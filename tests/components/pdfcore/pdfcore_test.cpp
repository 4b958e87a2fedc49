/*
 * Runs the PDF library's exported calls on real files and reads the results back with Inspect. The
 * suite setup writes a set of source documents into one shared folder; the tests probe, decrypt,
 * encrypt or combine them and write their outputs beside them or into folders of their own. Each
 * sample carries a document number, and PageWidth(document, page) gives the width expected of one
 * of its pages, so a list of widths shows which source pages an output holds and in what order.
 * Encrypted and repacked samples keep the number of the document they were made from.
 */
#include "components/pdfcore/pdfcore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "localconvert/pdf_samples.h"
#include "platform/text_codec.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using pdfsamples::Inspect;
using pdfsamples::PageWidth;

// The calls take wide texts while paths and sample helpers use narrow ones; converting from UTF-8
// keeps Chinese names intact.
std::wstring W(const fs::path& path) { return os::Utf8ToWide(path.string()); }

// "path##password##n,...,##;" for the given pages.
std::wstring Unit(const fs::path& path, const std::wstring& password, std::vector<int> pages) {
  // Path /a.pdf, password pw and pages {2, 1} give "/a.pdf##pw##2,1,##;". With no pages the result
  // ends in "####;" after the password, a unit that parses but asks for nothing. Each unit closes
  // itself with "##;", so units are joined by plain concatenation.
  std::wstring text = W(path) + L"##" + password + L"##";
  for (int page : pages) text += std::to_wstring(page) + L",";
  return text + L"##;";
}

// The sources are made once for the whole suite, so a test must not alter them; tests that need a
// changing source write one under another name.
class PdfcoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Has to come first, since Path() and WPath() dereference dir_.
    dir_ = new fs::path(testenv::MakeDir("pdfcore"));
    // The arguments after the path are the page count and the document number: a.pdf is document 1
    // with 3 pages, so its last page has width PageWidth(1, 3).
    ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("a.pdf"), 3, 1));
    ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("b.pdf"), 5, 2));
    // user.pdf cannot be opened without a password. owner-only.pdf, made next, opens with an empty
    // one but is restricted, because its closing flags are false instead of true.
    ASSERT_TRUE(
        pdfsamples::EncryptPdf(Path("a.pdf"), Path("user.pdf"), "user-pw", "owner-pw", true, true));
    ASSERT_TRUE(pdfsamples::EncryptPdf(Path("a.pdf"), Path("owner-only.pdf"), "", "owner-pw", false,
                                       false));
    ASSERT_TRUE(pdfsamples::MakeDamagedPdf(Path("damaged.pdf")));
    // Forty pages with object streams: larger than the blocks the library reads a file in.
    ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("long.pdf"), 40, 8));
    // long.pdf, packed.pdf and packed-user.pdf are each made from the one before, so this order
    // matters, and all three count as document 8.
    ASSERT_TRUE(pdfsamples::RewriteWithObjectStreams(Path("long.pdf"), Path("packed.pdf")));
    ASSERT_TRUE(pdfsamples::EncryptPdf(Path("packed.pdf"), Path("packed-user.pdf"), "user-pw",
                                       "owner-pw", true, true));
  }
  static void TearDownTestSuite() {
    // The library may keep a source open between calls; this lets go of it before the suite ends.
    PDFCORE_ReleaseCache();
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Path(const std::string& name) { return (*dir_ / name).string(); }
  static std::wstring WPath(const std::string& name) { return W(*dir_ / name); }

  // Owned by the suite: set in SetUpTestSuite, and deleted and reset to null in TearDownTestSuite.
  static fs::path* dir_;
};

fs::path* PdfcoreTest::dir_ = nullptr;

// Every probe gets the same file and password and must agree on the outcome: when opening fails,
// the page count is 0 and both modify and convertible are false.
TEST_F(PdfcoreTest, ProbesOpenPageCountConvertibilityAndModify) {
  struct Case {
    const char* file;
    const wchar_t* password;
    pdfcore_error_code_e open;
    int pages;
    bool modify;
  };
  // A password offered to an unprotected file is ignored, as the "any" row shows. For
  // owner-only.pdf the password decides the rights: the empty one opens it without modify,
  // "owner-pw" opens it with modify.
  const Case cases[] = {
      {"a.pdf", L"", PDFCORE_OK, 3, true},
      {"a.pdf", L"any", PDFCORE_OK, 3, true},
      {"user.pdf", L"", PDFCORE_ERR_PASSWORD, 0, false},
      {"user.pdf", L"wrong", PDFCORE_ERR_PASSWORD, 0, false},
      {"user.pdf", L"user-pw", PDFCORE_OK, 3, true},
      {"owner-only.pdf", L"", PDFCORE_OK, 3, false},
      {"owner-only.pdf", L"owner-pw", PDFCORE_OK, 3, true},
      {"damaged.pdf", L"", PDFCORE_ERR_DAMAGED, 0, false},
      {"missing.pdf", L"", PDFCORE_ERR_FILE_NOT_FOUND, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::wstring path = WPath(c.file);
    EXPECT_EQ(PDFCORE_OnOpen(path.c_str(), c.password), c.open);
    EXPECT_EQ(PDFCORE_GetPagesNum(path.c_str(), c.password), c.pages);
    EXPECT_EQ(PDFCORE_IsEnableModify(path.c_str(), c.password), c.modify);
    // Starts as true so that a failing probe has to write false itself; a call that left the flag
    // untouched would be caught by the password, damaged and missing rows.
    bool convertible = true;
    EXPECT_EQ(PDFCORE_IS_PDF_CONVERTIBLE(path.c_str(), c.password, &convertible), c.open);
    EXPECT_EQ(convertible, c.open == PDFCORE_OK);
  }
  EXPECT_EQ(PDFCORE_OnOpen(nullptr, nullptr), PDFCORE_ERR_INVALID_ARGUMENT);
  // Joining an empty name gives the folder's own path, not an empty text, so this row asks for a
  // folder to be reported as a file that is not found.
  EXPECT_EQ(PDFCORE_OnOpen(WPath("").c_str(), nullptr), PDFCORE_ERR_FILE_NOT_FOUND);
  EXPECT_EQ(PDFCORE_IS_PDF_CONVERTIBLE(WPath("a.pdf").c_str(), L"", nullptr),
            PDFCORE_ERR_INVALID_ARGUMENT);
}

// The failing calls run first, while the target does not exist yet, so its absence afterwards
// shows that they created nothing.
TEST_F(PdfcoreTest, DecryptWritesAnUnprotectedCopyOnlyWithTheRightPassword) {
  const std::wstring target = WPath("decrypted.pdf");
  EXPECT_EQ(PDFCORE_OnDecrypt(WPath("user.pdf").c_str(), L"wrong", target.c_str()),
            PDFCORE_ERR_PASSWORD);
  EXPECT_FALSE(fs::exists(Path("decrypted.pdf")));
  EXPECT_EQ(PDFCORE_OnDecrypt(WPath("damaged.pdf").c_str(), L"", target.c_str()),
            PDFCORE_ERR_DAMAGED);
  EXPECT_EQ(PDFCORE_OnDecrypt(WPath("missing.pdf").c_str(), L"", target.c_str()),
            PDFCORE_ERR_FILE_NOT_FOUND);
  EXPECT_FALSE(fs::exists(Path("decrypted.pdf")));

  ASSERT_EQ(PDFCORE_OnDecrypt(WPath("user.pdf").c_str(), L"user-pw", target.c_str()), PDFCORE_OK);
  auto facts = Inspect(Path("decrypted.pdf"));
  ASSERT_TRUE(facts.opened);
  EXPECT_FALSE(facts.encrypted);
  EXPECT_EQ(facts.page_widths,
            (std::vector<int>{PageWidth(1, 1), PageWidth(1, 2), PageWidth(1, 3)}));

  // An owner-password-only document loses its restrictions too.
  ASSERT_EQ(PDFCORE_OnDecrypt(WPath("owner-only.pdf").c_str(), L"", target.c_str()), PDFCORE_OK);
  // The target still exists from the step before, so this call also has to replace a file.
  EXPECT_FALSE(Inspect(Path("decrypted.pdf")).encrypted);
}

// The cases are the four combinations of the two restrictions, so that one flag leaking into the
// other would show.
TEST_F(PdfcoreTest, EncryptAppliesEachPermissionChoiceWithAes256) {
  struct Case {
    std::int32_t print;
    std::int32_t modify;
  };
  const Case cases[] = {{0, 0},
                        {PDFCORE_FORBID_PRINT, 0},
                        {0, PDFCORE_FORBID_MODIFY},
                        {PDFCORE_FORBID_PRINT, PDFCORE_FORBID_MODIFY}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "print " << c.print << " modify " << c.modify);
    const std::string user = "新密码1";  // the narrow texts are in the locale's codeset
    // The order is user password, owner password, two fields left at zero, print, modify and a
    // last zero. The text comes from `user`, which therefore has to outlive the call.
    _ENCRYPTED_DATA_INFO__ options{user.c_str(), "", 0, 0, c.print, c.modify, 0};
    const std::wstring target = WPath("encrypted.pdf");
    ASSERT_EQ(PDFCORE_OnEncrypt_Permission(WPath("a.pdf").c_str(), L"", options, target.c_str()),
              PDFCORE_OK);
    EXPECT_TRUE(Inspect(Path("encrypted.pdf"), "").password_error);
    auto facts = Inspect(Path("encrypted.pdf"), user);
    ASSERT_TRUE(facts.opened);
    EXPECT_TRUE(facts.encrypted);
    // Revision 6 of the standard security handler is the one that uses AES-256.
    EXPECT_EQ(facts.revision, 6);
    // The random owner password is not the user's: the restrictions hold for the reader.
    EXPECT_FALSE(facts.owner_password_matched);
    // The options say what is forbidden and the facts say what is allowed, so a zero option must
    // read back as true.
    EXPECT_EQ(facts.print_allowed, c.print == 0);
    EXPECT_EQ(facts.modify_allowed, c.modify == 0);
    EXPECT_EQ(facts.page_widths.size(), 3U);
  }
}

TEST_F(PdfcoreTest, EncryptTakesAGivenOwnerPasswordAndAProtectedSource) {
  // With an empty user password anyone can open the output, but printing is forbidden unless
  // "boss" is given.
  _ENCRYPTED_DATA_INFO__ options{"", "boss", 0, 0, PDFCORE_FORBID_PRINT, 0, 0};
  const std::wstring target = WPath("encrypted-owner.pdf");
  // The password argument opens the source and is separate from the passwords in the options; a
  // wrong one must stop the call before a target appears.
  EXPECT_EQ(
      PDFCORE_OnEncrypt_Permission(WPath("user.pdf").c_str(), L"bad", options, target.c_str()),
      PDFCORE_ERR_PASSWORD);
  EXPECT_FALSE(fs::exists(Path("encrypted-owner.pdf")));
  ASSERT_EQ(
      PDFCORE_OnEncrypt_Permission(WPath("user.pdf").c_str(), L"user-pw", options, target.c_str()),
      PDFCORE_OK);
  // The source needed "user-pw" but the output opens with an empty password: the old protection is
  // replaced, not carried over.
  auto reader = Inspect(Path("encrypted-owner.pdf"), "");
  ASSERT_TRUE(reader.opened);
  EXPECT_FALSE(reader.print_allowed);
  EXPECT_TRUE(Inspect(Path("encrypted-owner.pdf"), "boss").owner_password_matched);
  // Null texts count as empty.
  _ENCRYPTED_DATA_INFO__ nulls{nullptr, nullptr, 0, 0, 0, 0, 0};
  // The source password is null here as well, which a.pdf accepts because it is unprotected.
  EXPECT_EQ(PDFCORE_OnEncrypt_Permission(WPath("a.pdf").c_str(), nullptr, nulls, target.c_str()),
            PDFCORE_OK);
}

TEST_F(PdfcoreTest, CombineTakesThePagesInListOrder) {
  // Pages are listed out of order, from a protected source, and twice over: {5, 1}, {2} and {3, 3}
  // must give five pages. Those of user.pdf have the widths of document 1, as it was made from
  // a.pdf.
  const std::wstring list = Unit(*dir_ / "b.pdf", L"", {5, 1}) +
                            Unit(*dir_ / "user.pdf", L"user-pw", {2}) +
                            Unit(*dir_ / "a.pdf", L"", {3, 3});
  ASSERT_EQ(PDFCORE_OnCombin(list.c_str(), WPath("merged.pdf").c_str()), PDFCORE_OK);
  auto facts = Inspect(Path("merged.pdf"));
  ASSERT_TRUE(facts.opened);
  // One protected source among the inputs does not make the merged file protected.
  EXPECT_FALSE(facts.encrypted);
  EXPECT_EQ(facts.page_widths, (std::vector<int>{PageWidth(2, 5), PageWidth(2, 1), PageWidth(1, 2),
                                                 PageWidth(1, 3), PageWidth(1, 3)}));
}

// Pages that take their box, resources and rotation from the page tree keep them when copied
// alone, also a page taken twice.
TEST_F(PdfcoreTest, CombinedPagesKeepWhatTheyInheritFromThePageTree) {
  ASSERT_TRUE(pdfsamples::MoveAttributesToPageTree(Path("b.pdf"), Path("inheriting.pdf")));
  const std::wstring list =
      Unit(*dir_ / "inheriting.pdf", L"", {3, 1, 3}) + Unit(*dir_ / "a.pdf", L"", {2});
  ASSERT_EQ(PDFCORE_OnCombin(list.c_str(), WPath("inherited.pdf").c_str()), PDFCORE_OK);
  EXPECT_TRUE(pdfsamples::PassesCheck(Path("inherited.pdf")));
  const auto facts = Inspect(Path("inherited.pdf"));
  // Once the box sits in the page tree, all pages of the source share that of page 1, so pages 3,
  // 1 and 3 are all expected at PageWidth(2, 1), not PageWidth(2, 3) for the third page.
  const int width = PageWidth(2, 1);
  EXPECT_EQ(facts.page_widths, (std::vector<int>{width, width, width, PageWidth(1, 2)}));
  // The three pages from the tree keep its rotation of 90, and the page of a.pdf must stay at 0:
  // inherited values may not spread to pages of another source.
  EXPECT_EQ(facts.page_rotations, (std::vector<int>{90, 90, 90, 0}));
  EXPECT_EQ(facts.page_fonts, (std::vector<bool>{true, true, true, true}));
  // The box the source's pages shared stays one object of the output.
  ASSERT_EQ(facts.page_box_objects.size(), 4u);
  // Without this check the two comparisons below would also pass on empty names.
  EXPECT_NE(facts.page_box_objects[0], "");
  EXPECT_EQ(facts.page_box_objects[1], facts.page_box_objects[0]);
  EXPECT_EQ(facts.page_box_objects[2], facts.page_box_objects[0]);
}

TEST_F(PdfcoreTest, SplitPiecesReuseTheSourceAndSeeItsChanges) {
  // One call per page, each naming the same source, is how a split uses the combine call.
  for (int page = 1; page <= 5; ++page) {
    const std::string name = "piece" + std::to_string(page) + ".pdf";
    ASSERT_EQ(PDFCORE_OnCombin(Unit(*dir_ / "b.pdf", L"", {page}).c_str(), WPath(name).c_str()),
              PDFCORE_OK);
    EXPECT_EQ(Inspect(Path(name)).page_widths, std::vector<int>{PageWidth(2, page)});
  }
  // The source is replaced by another document: the next piece must come from the new one.
  ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("changing.pdf"), 2, 3));
  ASSERT_EQ(
      PDFCORE_OnCombin(Unit(*dir_ / "changing.pdf", L"", {1}).c_str(), WPath("p.pdf").c_str()),
      PDFCORE_OK);
  // The path and the page count stay the same and only the document number goes from 3 to 4, so a
  // stale copy of the source would give PageWidth(3, 2) below.
  ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("changing.pdf"), 2, 4));
  ASSERT_EQ(
      PDFCORE_OnCombin(Unit(*dir_ / "changing.pdf", L"", {2}).c_str(), WPath("p.pdf").c_str()),
      PDFCORE_OK);
  EXPECT_EQ(Inspect(Path("p.pdf")).page_widths, std::vector<int>{PageWidth(4, 2)});
}

TEST_F(PdfcoreTest, AMergeOfManyDocumentsCanStartFromOneKeptByASplit) {
  // The split keeps b.pdf open; the merge of more documents than are kept frees each source
  // after its pages are copied, the kept one included; its pages must still come out whole.
  ASSERT_EQ(PDFCORE_OnCombin(Unit(*dir_ / "b.pdf", L"", {1}).c_str(), WPath("s.pdf").c_str()),
            PDFCORE_OK);
  // owner-only.pdf opens with the empty password, and its restrictions do not keep its pages from
  // being combined. Its page 2 is expected at PageWidth(1, 2).
  const std::wstring list = Unit(*dir_ / "b.pdf", L"", {2, 3}) + Unit(*dir_ / "a.pdf", L"", {1}) +
                            Unit(*dir_ / "owner-only.pdf", L"", {2});
  ASSERT_EQ(PDFCORE_OnCombin(list.c_str(), WPath("m3.pdf").c_str()), PDFCORE_OK);
  EXPECT_EQ(Inspect(Path("m3.pdf")).page_widths,
            (std::vector<int>{PageWidth(2, 2), PageWidth(2, 3), PageWidth(1, 1), PageWidth(1, 2)}));
}

TEST_F(PdfcoreTest, CombineReportsEachFailureWithItsCodeAndLeavesNoTarget) {
  const fs::path d = *dir_;
  struct Case {
    std::wstring list;
    std::wstring target;
    pdfcore_error_code_e rc;
  };
  // The first row fails on its second unit, after a good one, and must still leave no target. Page
  // numbers start at 1 and a.pdf has 3 pages, so both 0 and 4 are out of range. The page-list row
  // lacks the password field. A folder as target is a write error, while a name of 260 + 4 = 264
  // bytes is refused as a name, since it exceeds the 255 bytes a file name may have.
  const Case cases[] = {
      {Unit(d / "a.pdf", L"", {1}) + Unit(d / "missing.pdf", L"", {1}), WPath("f.pdf"),
       PDFCORE_ERR_FILE_NOT_FOUND},
      {Unit(d / "damaged.pdf", L"", {1}), WPath("f.pdf"), PDFCORE_ERR_DAMAGED},
      {Unit(d / "user.pdf", L"nope", {1}), WPath("f.pdf"), PDFCORE_ERR_PASSWORD},
      {Unit(d / "a.pdf", L"", {4}), WPath("f.pdf"), PDFCORE_ERR_PAGE_OUT_OF_RANGE},
      {Unit(d / "a.pdf", L"", {0}), WPath("f.pdf"), PDFCORE_ERR_PAGE_OUT_OF_RANGE},
      {Unit(d / "a.pdf", L"", {}), WPath("f.pdf"), PDFCORE_ERR_NO_PAGES},
      {W(d / "a.pdf") + L"##1,##;", WPath("f.pdf"), PDFCORE_ERR_PAGE_LIST},
      {Unit(d / "a.pdf", L"", {1}), WPath("no-such-folder/f.pdf"), PDFCORE_ERR_WRITE},
      {Unit(d / "a.pdf", L"", {1}), W(d), PDFCORE_ERR_WRITE},
      {Unit(d / "a.pdf", L"", {1}), WPath(std::string(260, 'n') + ".pdf"), PDFCORE_ERR_TARGET_NAME},
      {Unit(d / "a.pdf", L"", {1}), L"", PDFCORE_ERR_INVALID_ARGUMENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::WideToUtf8(c.list));
    EXPECT_EQ(PDFCORE_OnCombin(c.list.c_str(), c.target.c_str()), c.rc);
    EXPECT_FALSE(fs::exists(Path("f.pdf")));
  }
  EXPECT_EQ(PDFCORE_OnCombin(nullptr, WPath("f.pdf").c_str()), PDFCORE_ERR_INVALID_ARGUMENT);
  // No temporary file is left behind in the target's folder either.
  for (const auto& entry : fs::directory_iterator(d)) {
    // The folder is shared by the suite, so a leftover of an earlier test in the same run would
    // show here too.
    EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
  }
}

TEST_F(PdfcoreTest, PathsWithHashSemicolonAndChineseWork) {
  const fs::path odd = *dir_ / "文件 #1;备份";
  fs::create_directories(odd);
  ASSERT_TRUE(pdfsamples::MakeTextPdf((odd / "源#;.pdf").string(), 2, 5));
  // Only "##" separates fields, so the single "#" and ";" in folder, file and password must pass
  // as plain characters. The source has no password; the given one is there to be parsed.
  const std::wstring list = Unit(odd / "源#;.pdf", L"p#;", {2, 1});
  ASSERT_EQ(PDFCORE_OnCombin(list.c_str(), W(odd / "合并#;.pdf").c_str()), PDFCORE_OK);
  EXPECT_EQ(Inspect((odd / "合并#;.pdf").string()).page_widths,
            (std::vector<int>{PageWidth(5, 2), PageWidth(5, 1)}));
}

// Names close to the longest the file system takes (255 bytes): 75 to 83 Chinese characters.
TEST_F(PdfcoreTest, EveryToolWritesTargetsWithTheLongestNames) {
  // Each character takes 3 bytes in UTF-8: 83 of them make 249, and ".pdf" with the digit added
  // below brings the name to 254. A temporary name only two bytes longer than that would no longer
  // fit.
  for (const int characters : {75, 83}) {
    std::string stem;
    for (int i = 0; i < characters; ++i) stem += "长";
    SCOPED_TRACE(characters);
    // The count of 3 at the end of each round relies on this folder being empty at the start.
    const fs::path folder = testenv::MakeDir("long");
    const fs::path merged = folder / (stem + ".pdf");
    ASSERT_EQ(PDFCORE_OnCombin(Unit(*dir_ / "a.pdf", L"", {1}).c_str(), W(merged).c_str()),
              PDFCORE_OK);
    EXPECT_EQ(Inspect(merged.string()).page_widths.size(), 1U);
    const fs::path plain = folder / (stem + "1.pdf");
    ASSERT_EQ(PDFCORE_OnDecrypt(WPath("user.pdf").c_str(), L"user-pw", W(plain).c_str()),
              PDFCORE_OK);
    EXPECT_FALSE(Inspect(plain.string()).encrypted);
    const fs::path locked = folder / (stem + "2.pdf");
    _ENCRYPTED_DATA_INFO__ options{"u", "", 0, 0, 0, 0, 0};
    ASSERT_EQ(PDFCORE_OnEncrypt_Permission(WPath("a.pdf").c_str(), L"", options, W(locked).c_str()),
              PDFCORE_OK);
    // Nothing but the targets is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
  }
}

TEST_F(PdfcoreTest, AnOutputMayReplaceItsOwnSource) {
  ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("self.pdf"), 3, 6));
  // The source and the target are one path, so the pages must be read in full before the new file
  // takes its place.
  ASSERT_EQ(
      PDFCORE_OnCombin(Unit(*dir_ / "self.pdf", L"", {3, 2}).c_str(), WPath("self.pdf").c_str()),
      PDFCORE_OK);
  EXPECT_EQ(Inspect(Path("self.pdf")).page_widths,
            (std::vector<int>{PageWidth(6, 3), PageWidth(6, 2)}));
  _ENCRYPTED_DATA_INFO__ options{"u", "", 0, 0, 0, 0, 0};
  // self.pdf now holds the two pages written above; a kept copy of the old three-page document
  // would show in the count below.
  ASSERT_EQ(PDFCORE_OnEncrypt_Permission(WPath("self.pdf").c_str(), L"", options,
                                         WPath("self.pdf").c_str()),
            PDFCORE_OK);
  EXPECT_EQ(Inspect(Path("self.pdf"), "u").page_widths.size(), 2U);
}

TEST_F(PdfcoreTest, ManyInputsAreReopenedInsteadOfKeptOpen) {
  // More inputs than files kept open: the combine reads them through reopened files.
  ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("one.pdf"), 1, 7));
  std::wstring list;
  std::vector<int> expected;
  // Each input is a separate file, because one path listed 205 times would not need many files
  // open.
  for (int i = 0; i < 205; ++i) {
    const std::string name = "copy" + std::to_string(i) + ".pdf";
    fs::copy_file(Path("one.pdf"), Path(name), fs::copy_options::overwrite_existing);
    list += Unit(*dir_ / name, L"", {1});
    expected.push_back(PageWidth(7, 1));
  }
  ASSERT_EQ(PDFCORE_OnCombin(list.c_str(), WPath("many.pdf").c_str()), PDFCORE_OK);
  EXPECT_EQ(Inspect(Path("many.pdf")).page_widths, expected);
}

// Encrypting or decrypting copies every stream as stored and keeps the object streams; each
// output passes the check and opens only as it should.
TEST_F(PdfcoreTest, EncryptAndDecryptKeepStreamsAndObjectStreamsAsStored) {
  // packed-user.pdf and packed-locked.pdf both come from packed.pdf, so these facts serve as the
  // reference for the encrypted output as well as for the decrypted one.
  const auto source = Inspect(Path("packed-user.pdf"), "user-pw");
  ASSERT_TRUE(source.object_streams);
  // Guards the comparisons below, which two empty contents would also pass.
  ASSERT_FALSE(source.first_page_contents.empty());

  _ENCRYPTED_DATA_INFO__ options{"u", "o", 0, 0, PDFCORE_FORBID_PRINT, 0, 0};
  ASSERT_EQ(PDFCORE_OnEncrypt_Permission(WPath("packed.pdf").c_str(), L"", options,
                                         WPath("packed-locked.pdf").c_str()),
            PDFCORE_OK);
  EXPECT_TRUE(pdfsamples::PassesCheck(Path("packed-locked.pdf"), "u"));
  EXPECT_TRUE(Inspect(Path("packed-locked.pdf")).password_error);
  const auto locked = Inspect(Path("packed-locked.pdf"), "u");
  EXPECT_TRUE(locked.encrypted);
  EXPECT_EQ(locked.revision, 6);
  EXPECT_FALSE(locked.print_allowed);
  // Only printing was forbidden, so modifying must remain allowed.
  EXPECT_TRUE(locked.modify_allowed);
  EXPECT_TRUE(locked.object_streams);
  EXPECT_EQ(locked.first_page_contents, source.first_page_contents);
  EXPECT_EQ(locked.page_widths.size(), 40U);

  ASSERT_EQ(PDFCORE_OnDecrypt(WPath("packed-user.pdf").c_str(), L"user-pw",
                              WPath("packed-open.pdf").c_str()),
            PDFCORE_OK);
  EXPECT_TRUE(pdfsamples::PassesCheck(Path("packed-open.pdf")));
  const auto open = Inspect(Path("packed-open.pdf"));
  EXPECT_FALSE(open.encrypted);
  EXPECT_TRUE(open.object_streams);
  EXPECT_EQ(open.first_page_contents, source.first_page_contents);
  EXPECT_EQ(open.page_widths, source.page_widths);
}

// The pieces of a split all come from one opened source, yet each is a document of its own:
// complete, checked, with its one page, and still whole once the source is gone.
TEST_F(PdfcoreTest, SplitPiecesOfOneOpenedSourceEachStandAlone) {
  // A folder of its own, because the source is deleted halfway through the test.
  const fs::path folder = testenv::MakeDir("pieces");
  fs::copy_file(Path("packed-user.pdf"), folder / "source.pdf");
  // Opens the source before the first piece is made and confirms that all 40 pages are there to
  // split.
  ASSERT_EQ(PDFCORE_GetPagesNum(W(folder / "source.pdf").c_str(), L"user-pw"), 40);
  for (int page = 1; page <= 40; ++page) {
    const fs::path piece = folder / ("piece" + std::to_string(page) + ".pdf");
    ASSERT_EQ(
        PDFCORE_OnCombin(Unit(folder / "source.pdf", L"user-pw", {page}).c_str(), W(piece).c_str()),
        PDFCORE_OK);
  }
  // Drops the opened source before its file is removed, so the checks that follow have only the
  // pieces to read from.
  PDFCORE_ReleaseCache();
  fs::remove(folder / "source.pdf");
  // A second loop, so that every piece is checked after the last one was written and the source is
  // gone.
  for (int page = 1; page <= 40; ++page) {
    const std::string piece = (folder / ("piece" + std::to_string(page) + ".pdf")).string();
    SCOPED_TRACE(piece);
    EXPECT_TRUE(pdfsamples::PassesCheck(piece));
    const auto facts = Inspect(piece);
    EXPECT_FALSE(facts.encrypted);
    // The source descends from long.pdf, so its pages have the widths of document 8.
    EXPECT_EQ(facts.page_widths, std::vector<int>{PageWidth(8, page)});
  }
}

}  // namespace
