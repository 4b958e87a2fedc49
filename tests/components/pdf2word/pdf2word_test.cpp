// Tests of the PDF-to-Word component: sample PDFs made here are converted into each Word
// format and read back with independent readers (docx2txt, unrtf, antiword, catdoc).
#include "components/pdf2word/pdf2word.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include "support/test_env.h"
#include "tests/components/pdf2word/read_back.h"
#include "tests/components/pdf2word/sample_pdf.h"

namespace pdf2word {
namespace {

namespace fs = std::filesystem;
using testpdf::CountOf;
using testpdf::ReadBack;
using testpdf::ReadZipEntry;
using testpdf::RunCapture;

// The sample words ("w<page>x<index>") of a text, in order.
std::vector<std::string> SampleWords(const std::string& text) {
  std::vector<std::string> words;
  static const std::regex kWord("w[0-9]+x[0-9]+");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kWord);
       it != std::sregex_iterator(); ++it) {
    words.push_back(it->str());
  }
  return words;
}

std::vector<std::string> ExpectedWords(int first_page, int last_page, int per_page) {
  std::vector<std::string> words;
  for (int page = first_page; page <= last_page; ++page) {
    for (int i = 0; i < per_page; ++i) {
      words.push_back("w" + std::to_string(page) + "x" + std::to_string(i));
    }
  }
  return words;
}

class RecordingEvents : public IPdf2WordEvents {
 public:
  int OnProgress(long current, long total, const std::wstring& /*text*/) override {
    progress.emplace_back(current, total);
    return cancel_at >= 0 && current >= cancel_at ? -1 : 0;
  }
  void OnFinished(long result) override { finished.push_back(result); }

  long cancel_at = -1;
  std::vector<std::pair<long, long>> progress;
  std::vector<long> finished;
};

constexpr int kWordsPerPage = 150;

class Pdf2WordTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(testenv::MakeDir("pdf2word"));
    ASSERT_TRUE(testpdf::InChildProcess(
        [] { testpdf::MakeTextPdf(Path("text5.pdf"), 5, kWordsPerPage, true); }));
    ASSERT_TRUE(testpdf::EncryptPdf(Path("text5.pdf"), Path("locked.pdf"), "open-sesame", false));
    ASSERT_TRUE(testpdf::EncryptPdf(Path("text5.pdf"), Path("nocopy.pdf"), "", true));
  }
  static void TearDownTestSuite() {
    testpdf::ReleaseFontCaches();
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Path(const std::string& name) { return (*dir_ / name).string(); }
  static std::wstring WPath(const std::string& name) { return (*dir_ / name).wstring(); }

  void SetUp() override {
    converter_ = CreateComponent(kProgId);
    ASSERT_NE(converter_, nullptr);
    converter_->Advise(&events_);
  }

  // The entries of the test folder that are not sample PDFs.
  static std::vector<std::string> Leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  static fs::path* dir_;
  std::unique_ptr<IPdf2WordConverter> converter_;
  RecordingEvents events_;
};

fs::path* Pdf2WordTest::dir_ = nullptr;

TEST_F(Pdf2WordTest, FactoryKnowsOnlyItsProgId) {
  EXPECT_EQ(CreateComponent(L"KelmWord.PDF2Word.3"), nullptr);
  EXPECT_EQ(CreateComponent(L""), nullptr);
}

TEST_F(Pdf2WordTest, PageCountWithAndWithoutPassword) {
  HRESULT result = 1;
  EXPECT_EQ(converter_->GetPageCount(WPath("text5.pdf"), L"", &result), 5);
  EXPECT_EQ(result, P2W_S_OK);
  EXPECT_EQ(converter_->GetPageCount(WPath("locked.pdf"), L"", &result), 0);
  EXPECT_EQ(result, P2W_E_PASSWORD);
  EXPECT_EQ(converter_->GetPageCount(WPath("locked.pdf"), kMissingPassword, &result), 0);
  EXPECT_EQ(result, P2W_E_PASSWORD);
  EXPECT_EQ(converter_->GetPageCount(WPath("locked.pdf"), L"open-sesame", &result), 5);
  EXPECT_EQ(converter_->GetPageCount(WPath("nocopy.pdf"), L"", &result), 5);
  EXPECT_EQ(converter_->GetPageCount(WPath("absent.pdf"), L"", &result), 0);
  EXPECT_EQ(result, P2W_E_DAMAGED);
}

// Every format: all words of the range come back complete and in order, with the Chinese
// paragraph, and the document has one section per converted page.
class Pdf2WordFormatTest : public Pdf2WordTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(Pdf2WordFormatTest, ConvertsRangeCompletelyAndInOrder) {
  const std::string target = Path(std::string("range.") + GetParam());
  ASSERT_EQ(
      converter_->Convert(WPath("text5.pdf"), fs::path(target).wstring(), kMissingPassword, 2, 4),
      P2W_S_OK);
  const std::string text = ReadBack(target);
  EXPECT_EQ(SampleWords(text), ExpectedWords(2, 4, kWordsPerPage));
  EXPECT_NE(text.find("Heading 2"), std::string::npos);
  EXPECT_EQ(text.find("Heading 1"), std::string::npos);
  EXPECT_EQ(text.find("Heading 5"), std::string::npos);
  EXPECT_NE(text.find("转换器必须完整保留这些汉字"), std::string::npos) << text.substr(0, 400);
  // One section per converted page.
  const std::string format = GetParam();
  if (format == "docx") {
    EXPECT_EQ(CountOf(ReadZipEntry(target, "word/document.xml"), "<w:sectPr"), 3U);
  } else if (format == "rtf") {
    EXPECT_EQ(CountOf(testenv::ReadFile(target), "\\sectd"), 3U);
  }
  if (format == "doc") {  // a second, independent reader, which shows section breaks
    const std::string catdoc = RunCapture("catdoc -d utf-8 '" + target + "'");
    EXPECT_EQ(SampleWords(catdoc), ExpectedWords(2, 4, kWordsPerPage));
    EXPECT_EQ(CountOf(catdoc, "\f"), 2U);
    // The character properties hold: antiword's DocBook output marks the heading bold.
    EXPECT_NE(RunCapture("antiword -x db '" + target + "'")
                  .find("<emphasis role='bold'>Heading 3</emphasis>"),
              std::string::npos);
  }
  const std::vector<std::pair<long, long>> progress{{0, 3}, {1, 3}, {2, 3}, {3, 3}};
  EXPECT_EQ(events_.progress, progress);
  EXPECT_EQ(events_.finished, std::vector<long>{P2W_S_OK});
}

INSTANTIATE_TEST_SUITE_P(Formats, Pdf2WordFormatTest, ::testing::Values("docx", "rtf", "doc"));

// A one-page PDF, written object by object, whose text uses a CJK font that is not embedded
// (a CID font named by its character collection and CMap, as many Chinese PDFs have it).
// `text` goes into the content stream as big-endian UCS-2, which the CMaps used here read.
// `at`: where the text line starts, in points from the bottom left of the page.
void WriteCidFontPdf(const fs::path& path, const std::string& cmap, const std::string& ordering,
                     const std::u16string& text, const std::string& at = "72 700") {
  std::string hex;
  char unit[8];
  for (const char16_t c : text) {
    std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(c));
    hex += unit;
  }
  const std::string content = "BT /F1 24 Tf " + at + " Td <" + hex + "> Tj ET";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] ") +
          "/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /" + cmap +
          " /DescendantFonts [6 0 R] >>",
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << "
      "/Registry (Adobe) /Ordering (" +
          ordering + ") /Supplement 2 >> /FontDescriptor 7 0 R /DW 1000 >>",
      std::string("<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 ") +
          "/FontBBox [-25 -254 1000 880] /ItalicAngle 0 /Ascent 880 /Descent -120 " +
          "/CapHeight 880 /StemV 93 >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (const size_t offset : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  testenv::WriteFile(path, pdf);
}

// Chinese text in fonts that are not embedded reaches every format.
TEST_P(Pdf2WordFormatTest, ChineseTextOfFontsThatAreNotEmbeddedComesBack) {
  const struct {
    const char* cmap;
    const char* ordering;
    std::u16string text;
    const char* expected;  // UTF-8
  } cases[] = {
      {"UniGB-UCS2-H", "GB1", u"简体中文的段落", "简体中文的段落"},
      {"UniCNS-UCS2-H", "CNS1", u"繁體中文段落", "繁體中文段落"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmap);
    const fs::path source = *dir_ / (std::string(c.ordering) + ".pdf");
    WriteCidFontPdf(source, c.cmap, c.ordering, c.text);
    const std::string target = Path(std::string(c.ordering) + "-cjk." + GetParam());
    // In a child process: poppler keeps the substitute CJK font it draws with for the rest of
    // the process, which the font cache release at the suite's end does not allow.
    ASSERT_TRUE(testpdf::InChildProcess([&] {
      const auto converter = CreateComponent(kProgId);
      if (converter->Convert(source.wstring(), fs::path(target).wstring(), L"", 1, 1) != P2W_S_OK) {
        _exit(1);
      }
    }));
    const std::string text = ReadBack(target);
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
}

// Text that maps to no character at all (here a character map that does not exist) would
// vanish: the conversion fails instead of reporting a success without it.
TEST_F(Pdf2WordTest, TextThatMapsToNoCharacterFailsTheConversion) {
  WriteCidFontPdf(*dir_ / "unmapped.pdf", "Missing-UCS2-H", "GB1", u"无法映射");
  for (const char* format : {"docx", "rtf", "doc"}) {
    const std::string target = Path(std::string("unmapped.") + format);
    EXPECT_EQ(converter_->Convert(WPath("unmapped.pdf"), fs::path(target).wstring(), L"", 1, 1),
              P2W_E_UNMAPPED_TEXT);
    EXPECT_FALSE(fs::exists(target));
  }
  // A page without any text is no failure.
  WriteCidFontPdf(*dir_ / "empty-text.pdf", "Missing-UCS2-H", "GB1", u"");
  EXPECT_EQ(converter_->Convert(WPath("empty-text.pdf"), WPath("empty-text.docx"), L"", 1, 1),
            P2W_S_OK);
  // Nor is text set beyond the page's edges, which shows nothing (a printer's slug line above
  // the crop marks).
  WriteCidFontPdf(*dir_ / "off-page.pdf", "Missing-UCS2-H", "GB1", u"无法映射", "72 900");
  EXPECT_EQ(converter_->Convert(WPath("off-page.pdf"), WPath("off-page.docx"), L"", 1, 1),
            P2W_S_OK);
}

TEST_F(Pdf2WordTest, DocxKeepsSectionsBoldAndSizes) {
  const fs::path target = Path("styles.docx");
  ASSERT_EQ(converter_->Convert(WPath("text5.pdf"), target.wstring(), L"", 1, 0), P2W_S_OK);
  const std::string xml = ReadZipEntry(target, "word/document.xml");
  for (const char* part : {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                           "word/styles.xml", "word/document.xml"}) {
    EXPECT_TRUE(testpdf::IsWellFormedXml(ReadZipEntry(target, part))) << part;
  }
  EXPECT_EQ(CountOf(xml, "<w:sectPr"), 5U);
  // The heading run is bold 18 pt in a sans face; body runs are 11 pt and not bold.
  static const std::regex kHeading(
      "<w:r><w:rPr><w:rFonts w:ascii=\"DejaVu Sans\"[^>]*/><w:b/><w:bCs/><w:sz w:val=\"36\"/>"
      "<w:szCs w:val=\"36\"/></w:rPr><w:t xml:space=\"preserve\">Heading 3</w:t>");
  EXPECT_TRUE(std::regex_search(xml, kHeading)) << xml.substr(0, 2000);
  static const std::regex kBody(
      "<w:rFonts w:ascii=\"DejaVu Serif\"[^>]*/><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/></w:rPr>"
      "<w:t xml:space=\"preserve\">w3x0 w3x1");
  EXPECT_TRUE(std::regex_search(xml, kBody));
  // Lines were joined: a page's 150 words sit in few paragraphs, not one per line.
  EXPECT_LT(CountOf(xml, "<w:p>"), 5U * 8U);
}

TEST_F(Pdf2WordTest, FiftyPagesComeBackWhole) {
  ASSERT_TRUE(
      testpdf::InChildProcess([] { testpdf::MakeTextPdf(Path("text50.pdf"), 50, 40, false); }));
  const fs::path target = Path("text50.docx");
  ASSERT_EQ(converter_->Convert(WPath("text50.pdf"), target.wstring(), L"", 0, 0), P2W_S_OK);
  EXPECT_EQ(SampleWords(ReadBack(target)), ExpectedWords(1, 50, 40));
  EXPECT_EQ(CountOf(ReadZipEntry(target, "word/document.xml"), "<w:sectPr"), 50U);
  ASSERT_EQ(events_.progress.size(), 51U);  // before the first page, then after each
  EXPECT_EQ(events_.progress.back(), std::make_pair(50L, 50L));
}

// The library runs several conversions at once, each on its own thread and converter.
TEST_F(Pdf2WordTest, ConvertersRunSideBySide) {
  const char* const formats[] = {"docx", "rtf", "doc", "docx"};
  std::vector<HRESULT> results(std::size(formats), -1);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(formats); ++i) {
    threads.emplace_back([&, i] {
      auto converter = CreateComponent(kProgId);
      results[i] = converter->Convert(
          WPath("text5.pdf"), WPath("parallel" + std::to_string(i) + "." + formats[i]), L"", 1, 2);
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (size_t i = 0; i < std::size(formats); ++i) {
    SCOPED_TRACE(formats[i]);
    EXPECT_EQ(results[i], P2W_S_OK);
    EXPECT_EQ(SampleWords(ReadBack(Path("parallel" + std::to_string(i) + "." + formats[i]))),
              ExpectedWords(1, 2, kWordsPerPage));
  }
}

TEST_F(Pdf2WordTest, PasswordOpensLockedDocument) {
  const fs::path target = Path("locked.docx");
  EXPECT_EQ(converter_->Convert(WPath("locked.pdf"), target.wstring(), L"open-sesame", 1, 1),
            P2W_S_OK);
  EXPECT_EQ(SampleWords(ReadBack(target)), ExpectedWords(1, 1, kWordsPerPage));
}

struct FailureCase {
  const char* name;
  const char* source;
  const char* target;  // relative to the test folder
  const wchar_t* password;
  long first;
  long last;
  HRESULT expected;
};

// A name past the longest one the file system takes (255 bytes).
const std::string kTooLongName = "out/" + std::string(260, 'n') + ".docx";

TEST_F(Pdf2WordTest, FailuresGiveTheirCodeAndLeaveNoTarget) {
  testenv::WriteFile(Path("damaged.pdf"), "%PDF-1.4\n1 0 obj << /Type /Catalog >>\ngarbage");
  const FailureCase cases[] = {
      {"no password", "locked.pdf", "out/a.docx", kMissingPassword, 1, 0, P2W_E_PASSWORD},
      {"wrong password", "locked.pdf", "out/b.rtf", L"wrong", 1, 0, P2W_E_PASSWORD},
      {"copy forbidden", "nocopy.pdf", "out/c.doc", L"", 1, 0, P2W_E_COPY_FORBIDDEN},
      {"damaged", "damaged.pdf", "out/d.docx", L"", 1, 0, P2W_E_DAMAGED},
      {"missing source", "absent.pdf", "out/e.docx", L"", 1, 0, P2W_E_DAMAGED},
      {"missing folder", "text5.pdf", "out/nowhere/f.docx", L"", 1, 0, P2W_E_WRITE},
      {"name too long", "text5.pdf", kTooLongName.c_str(), L"", 1, 0, P2W_E_TARGET_NAME},
      {"unknown format", "text5.pdf", "out/g.txt", L"", 1, 0, P2W_E_FORMAT},
      {"range after end", "text5.pdf", "out/h.docx", L"", 6, 9, P2W_E_PAGE_RANGE},
      {"reversed range", "text5.pdf", "out/i.docx", L"", 4, 2, P2W_E_PAGE_RANGE},
  };
  fs::create_directories(Path("out"));
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingEvents events;
    converter_->Advise(&events);
    EXPECT_EQ(converter_->Convert(WPath(c.source), WPath(c.target), c.password, c.first, c.last),
              c.expected);
    EXPECT_EQ(events.finished, std::vector<long>{c.expected});
  }
  EXPECT_TRUE(Leftovers(Path("out")).empty());
}

TEST_F(Pdf2WordTest, CancelFromProgressStopsAtOnceAndRemovesTarget) {
  for (const char* ext : {"docx", "rtf", "doc"}) {
    SCOPED_TRACE(ext);
    const fs::path folder = testenv::MakeDir(std::string("cancel-") + ext);
    RecordingEvents events;
    events.cancel_at = 2;
    converter_->Advise(&events);
    EXPECT_EQ(converter_->Convert(WPath("text5.pdf"),
                                  (folder / (std::string("c.") + ext)).wstring(), L"", 1, 5),
              P2W_E_CANCELLED);
    ASSERT_FALSE(events.progress.empty());
    EXPECT_EQ(events.progress.back(), std::make_pair(2L, 5L));
    EXPECT_EQ(events.finished, std::vector<long>{P2W_E_CANCELLED});
    EXPECT_TRUE(Leftovers(folder).empty());
  }
}

// A Chinese name of 80 characters takes 240 of the 255 bytes a file name may have.
TEST_F(Pdf2WordTest, LongChineseTargetName) {
  std::string name;
  std::wstring wide_name;
  for (int i = 0; i < 80; ++i) {
    name += "转";
    wide_name += L'\u8F6C';
  }
  const std::string folder = Path("");  // ASCII, so it widens char by char
  const std::wstring wide_target =
      std::wstring(folder.begin(), folder.end()) + wide_name + L".docx";
  ASSERT_EQ(converter_->Convert(WPath("text5.pdf"), wide_target, L"", 1, 1), P2W_S_OK);
  EXPECT_EQ(SampleWords(ReadBack(fs::path(folder + name + ".docx"))),
            ExpectedWords(1, 1, kWordsPerPage));
}

TEST_F(Pdf2WordTest, ExistingTargetIsReplacedOnlyOnSuccess) {
  const fs::path target = Path("keep.docx");
  testenv::WriteFile(target, "old");
  EXPECT_EQ(converter_->Convert(WPath("locked.pdf"), target.wstring(), L"bad", 1, 0),
            P2W_E_PASSWORD);
  EXPECT_EQ(testenv::ReadFile(target), "old");
  EXPECT_EQ(converter_->Convert(WPath("text5.pdf"), target.wstring(), L"", 1, 1), P2W_S_OK);
  EXPECT_EQ(SampleWords(ReadBack(target)), ExpectedWords(1, 1, kWordsPerPage));
}

}  // namespace
}  // namespace pdf2word
