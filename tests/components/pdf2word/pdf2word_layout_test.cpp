// Layout tests of the PDF-to-Word component: two columns read column by column, pictures
// embedded at their place, ruled tables as real tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <vector>

#include "components/pdf2word/pdf2word.h"
#include "components/pdf2word/table_finder.h"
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

std::string Words(const std::string& prefix, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += (i > 0 ? " " : "") + prefix + std::to_string(i);
  }
  return text;
}

// Page 1: a heading, a picture and a paragraph below it. Page 2: two columns. Page 3: a
// ruled table of 3 rows and 3 columns between two paragraphs. Page 4: a full-page picture.
// Page 5: a full-width title above two columns.
void MakeLayoutPdf(const std::string& path) {
  testpdf::SamplePdf pdf(path);
  pdf.Text("Picture page", testpdf::Font{"DejaVu Sans", 16, true});
  pdf.Gap(10);
  pdf.Picture(240, 160);
  pdf.Gap(10);
  pdf.Text("below " + Words("after", 20));
  pdf.Gap(10);
  pdf.Text(Words("justified", 60), testpdf::Font{"DejaVu Serif", 10, false, true}, true);
  pdf.Gap(10);
  pdf.ListItem(Words("first", 40));
  pdf.ListItem(Words("second", 40));
  pdf.NextPage();
  pdf.SetColumn(72, 210, 72);
  pdf.Text(Words("left", 120));
  pdf.SetColumn(313, 210, 72);
  pdf.Text(Words("right", 120));
  pdf.NextPage();
  pdf.Text("Before the table.");
  pdf.Gap(12);
  pdf.RuledTable({{"Name", "Count", "城市"}, {"apples", "12", "北京"}, {"pears", "7", "上海"}});
  pdf.Gap(12);
  pdf.Text("After the table.");
  pdf.NextPage();  // a scan: one picture over the whole page
  pdf.SetColumn(0, 595, 0);
  pdf.Picture(595, 842);
  pdf.NextPage();  // a title across the page above two columns
  pdf.Text("A Title Across Both Columns", testpdf::Font{"DejaVu Sans", 20, true});
  pdf.Gap(12);
  const double top = pdf.y();
  pdf.SetColumn(72, 210, top);
  pdf.Text(Words("west", 100));
  pdf.SetColumn(313, 210, top);
  pdf.Text(Words("east", 100));
}

class Pdf2WordLayoutTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(testenv::MakeDir("layout"));
    ASSERT_TRUE(testpdf::InChildProcess([] { MakeLayoutPdf((*dir_ / "layout.pdf").string()); }));
  }
  static void TearDownTestSuite() {
    testpdf::ReleaseFontCaches();
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Convert(const std::string& ext, long first, long last) {
    const fs::path target = *dir_ / ("layout-" + std::to_string(first) + "." + ext);
    auto converter = CreateComponent(kProgId);
    EXPECT_EQ(
        converter->Convert((*dir_ / "layout.pdf").wstring(), target.wstring(), L"", first, last),
        P2W_S_OK);
    if (ext == "docx") {
      const std::string xml = ReadZipEntry(target, "word/document.xml");
      EXPECT_TRUE(testpdf::IsWellFormedXml(xml));
      EXPECT_TRUE(testpdf::IsWellFormedXml(ReadZipEntry(target, "word/_rels/document.xml.rels")));
      return xml;
    }
    return testenv::ReadFile(target);
  }
  static fs::path* dir_;
};

fs::path* Pdf2WordLayoutTest::dir_ = nullptr;

TEST_F(Pdf2WordLayoutTest, PictureIsEmbeddedAtItsPlace) {
  const std::string xml = Convert("docx", 1, 1);
  const size_t heading = xml.find("Picture page");
  const size_t picture = xml.find("<w:drawing>");
  const size_t below = xml.find("below after0");
  ASSERT_NE(picture, std::string::npos);
  EXPECT_LT(heading, picture);
  EXPECT_LT(picture, below);
  // 240 x 160 pt, within the pixel the PDF's painter may round to.
  std::smatch extent;
  ASSERT_TRUE(
      std::regex_search(xml, extent, std::regex("<wp:extent cx=\"([0-9]+)\" cy=\"([0-9]+)\"")));
  EXPECT_NEAR(std::stod(extent[1]) / 12700, 240, 2);
  EXPECT_NEAR(std::stod(extent[2]) / 12700, 160, 2);
  const std::string png = ReadZipEntry(*dir_ / "layout-1.docx", "word/media/image1.png");
  ASSERT_GT(png.size(), 8U);
  EXPECT_EQ(png.substr(1, 3), "PNG");

  // The justified paragraph keeps its alignment, its italic face and its line pitch.
  const size_t justified = xml.find("justified0");
  ASSERT_NE(justified, std::string::npos);
  const std::string para =
      xml.substr(xml.rfind("<w:p>", justified), justified - xml.rfind("<w:p>", justified));
  EXPECT_NE(para.find("<w:jc w:val=\"both\"/>"), std::string::npos) << para;
  EXPECT_NE(para.find("w:lineRule=\"atLeast\""), std::string::npos);
  EXPECT_NE(para.find("<w:i/>"), std::string::npos);

  // Each list item is one paragraph, its hanging lines joined.
  const size_t first = xml.find("first0");
  const size_t second = xml.find("second0");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(CountOf(xml.substr(first, xml.find("first39") - first), "<w:p>"), 0U);
  EXPECT_EQ(CountOf(xml.substr(first, second - first), "<w:p>"), 1U);
  EXPECT_EQ(CountOf(xml.substr(second, xml.find("second39") - second), "<w:p>"), 0U);
  const size_t item = xml.rfind("<w:p>", first);
  EXPECT_NE(xml.substr(item, first - item).find("w:hanging=\"280\""), std::string::npos)
      << xml.substr(item, first - item);  // the lines hang 14 pt under the bullet

  // In .doc the picture is an inline picture of the Data stream, which antiword finds at its
  // place.
  Convert("doc", 1, 1);
  const std::string doc_text =
      RunCapture("antiword -w 0 '" + (*dir_ / "layout-1.doc").string() + "'");
  const size_t doc_picture = doc_text.find("[pic]");
  EXPECT_LT(doc_text.find("Picture page"), doc_picture) << doc_text;
  EXPECT_LT(doc_picture, doc_text.find("below after0"));

  const std::string rtf = Convert("rtf", 1, 1);
  EXPECT_LT(rtf.find("\\pngblip"), rtf.find("below after0"));
  std::smatch goal;
  ASSERT_TRUE(std::regex_search(rtf, goal, std::regex("\\\\picwgoal([0-9]+)\\\\pichgoal([0-9]+)")));
  EXPECT_NEAR(std::stod(goal[1]) / 20, 240, 2);
  EXPECT_NEAR(std::stod(goal[2]) / 20, 160, 2);
}

TEST_F(Pdf2WordLayoutTest, ScannedPageFitsOnOnePage) {
  const std::string xml = Convert("docx", 4, 4);
  std::smatch extent;
  ASSERT_TRUE(
      std::regex_search(xml, extent, std::regex("<wp:extent cx=\"([0-9]+)\" cy=\"([0-9]+)\"")));
  std::smatch size;
  ASSERT_TRUE(std::regex_search(
      xml, size,
      std::regex("<w:pgMar w:top=\"([0-9]+)\" w:right=\"([0-9]+)\" w:bottom=\"([0-9]+)\" "
                 "w:left=\"([0-9]+)\"")));
  const double width = std::stod(extent[1]) / 12700;
  const double height = std::stod(extent[2]) / 12700;
  const double margins_x = (std::stod(size[2]) + std::stod(size[4])) / 20;
  const double margins_y = (std::stod(size[1]) + std::stod(size[3])) / 20;
  EXPECT_LE(width, 595 - margins_x + 0.5);
  EXPECT_LE(height, 842 - margins_y);
  EXPECT_NEAR(width / height, 595.0 / 842.0, 0.01);  // proportions kept
  EXPECT_GT(height, 842 - 2 * 36 - 40);              // not shrunk more than needed
}

TEST_F(Pdf2WordLayoutTest, ColumnsAreReadOneAfterTheOther) {
  // The page becomes a two-column section whose right column starts with a column break.
  struct Case {
    const char* ext;
    const char* columns;       // the section's column setting
    const char* break_before;  // what comes right before the right column's first word
  };
  const Case cases[] = {
      {"docx", "<w:cols w:num=\"2\"", "<w:br w:type=\"column\"/></w:r><w:r>"},
      {"rtf", "\\cols2\\colsx", "\\column {"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    const std::string text = Convert(c.ext, 2, 2);
    const size_t last_left = text.find("left119");
    const size_t first_right = text.find("right0");
    ASSERT_NE(last_left, std::string::npos);
    ASSERT_NE(first_right, std::string::npos);
    EXPECT_LT(last_left, first_right);
    EXPECT_LT(text.find("left0"), text.find("left60"));
    EXPECT_LT(first_right, text.find("right119"));
    EXPECT_EQ(CountOf(text, c.columns), 1U);
    const size_t column_break = text.find(c.break_before);
    EXPECT_LT(last_left, column_break);
    EXPECT_LT(column_break, first_right);
    // Paragraphs of the right column sit in their column, not indented across the left one.
    EXPECT_EQ(text.find("w:ind w:left=\"4"), std::string::npos);
    // A page in one column stays in one column.
    EXPECT_EQ(CountOf(Convert(c.ext, 1, 1), c.columns), 0U);
  }
  // In .doc both columns read back complete and in order.
  Convert("doc", 2, 2);
  const std::string doc_text =
      RunCapture("antiword -w 0 '" + (*dir_ / "layout-2.doc").string() + "'");
  EXPECT_LT(doc_text.find("left119"), doc_text.find("right0"));
  EXPECT_NE(doc_text.find("right119"), std::string::npos);
}

// The title keeps the full width in a section of its own; the columns continue its page.
TEST_F(Pdf2WordLayoutTest, TitleAboveColumnsKeepsFullWidth) {
  const std::string xml = Convert("docx", 5, 5);
  const size_t title = xml.find("A Title Across Both Columns");
  const size_t head_end = xml.find("<w:sectPr>");
  const size_t west = xml.find("west0");
  ASSERT_NE(title, std::string::npos);
  ASSERT_NE(head_end, std::string::npos);
  EXPECT_LT(xml.rfind("<w:p>", title), head_end);  // the title's paragraph ends the head
  EXPECT_LT(head_end, west);
  EXPECT_EQ(xml.substr(head_end, xml.find("</w:sectPr>") - head_end).find("w:cols"),
            std::string::npos);
  EXPECT_NE(xml.find("<w:sectPr><w:type w:val=\"continuous\"/>", west), std::string::npos);
  EXPECT_LT(xml.find("west99"), xml.find("<w:br w:type=\"column\"/>"));
  EXPECT_LT(xml.find("<w:br w:type=\"column\"/>"), xml.find("east0"));

  const std::string rtf = Convert("rtf", 5, 5);
  EXPECT_LT(rtf.find("A Title"), rtf.find("\\sect\\sectd\\sbknone"));
  EXPECT_LT(rtf.find("\\sbknone"), rtf.find("west0"));

  Convert("doc", 5, 5);
  const std::string doc_text =
      RunCapture("antiword -w 0 '" + (*dir_ / "layout-5.doc").string() + "'");
  EXPECT_LT(doc_text.find("A Title"), doc_text.find("west0")) << doc_text;
  EXPECT_LT(doc_text.find("west99"), doc_text.find("east0"));
  EXPECT_NE(doc_text.find("east99"), std::string::npos);
}

TEST_F(Pdf2WordLayoutTest, RuledTableBecomesWordTable) {
  const std::string xml = Convert("docx", 3, 3);
  ASSERT_EQ(CountOf(xml, "<w:tbl>"), 1U) << xml;
  const std::string table =
      xml.substr(xml.find("<w:tbl>"), xml.find("</w:tbl>") - xml.find("<w:tbl>"));
  EXPECT_EQ(CountOf(table, "<w:tr>"), 3U);
  EXPECT_EQ(CountOf(table, "<w:tc>"), 9U);
  EXPECT_EQ(CountOf(table, "<w:gridCol "), 3U);
  // Cell texts in row order, each in its own cell.
  static const std::regex kCells(
      "Name</w:t>.*</w:tc><w:tc>.*Count</w:t>.*</w:tc><w:tc>.*城市</w:t>.*</w:tr>.*apples</w:t>"
      ".*12</w:t>.*北京</w:t>.*</w:tr>.*pears</w:t>.*7</w:t>.*上海</w:t>");
  EXPECT_TRUE(std::regex_search(table, kCells)) << table;
  EXPECT_LT(xml.find("Before the table."), xml.find("<w:tbl>"));
  EXPECT_GT(xml.find("After the table."), xml.find("</w:tbl>"));

  // In .doc too the table is a Word table: antiword lays out its rows cell by cell and
  // names it a three-column table in its DocBook output.
  Convert("doc", 3, 3);
  const std::string doc = (*dir_ / "layout-3.doc").string();
  const std::string doc_text = RunCapture("antiword -w 0 '" + doc + "'");
  EXPECT_NE(doc_text.find("Before the table."), std::string::npos) << doc_text;
  static const std::regex kRows(
      "\\|Name +\\|Count +\\|城市 +\\|\\n\\|apples +\\|12 +\\|北京 +\\|\\n"
      "\\|pears +\\|7 +\\|上海 +\\|");
  EXPECT_TRUE(std::regex_search(doc_text, kRows)) << doc_text;
  const std::string docbook = RunCapture("antiword -x db '" + doc + "'");
  EXPECT_NE(docbook.find("<tgroup cols='3'>"), std::string::npos);
  EXPECT_LT(doc_text.find("Before the table."), doc_text.find("|Name"));
  EXPECT_GT(doc_text.find("After the table."), doc_text.find("|pears"));

  const std::string rtf = Convert("rtf", 3, 3);
  EXPECT_EQ(CountOf(rtf, "\\row"), 3U);
  EXPECT_EQ(CountOf(rtf, "\\cell\n"), 9U);
}

// The grid search alone, on hand-made masks.
std::vector<unsigned char> Mask(int width, int height) {
  return std::vector<unsigned char>(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
}
void HLine(std::vector<unsigned char>* mask, int width, int y, int x1, int x2) {
  for (int x = x1; x < x2; ++x) {
    (*mask)[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 1;
  }
}
void VLine(std::vector<unsigned char>* mask, int width, int x, int y1, int y2) {
  for (int y = y1; y < y2; ++y) {
    (*mask)[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 1;
  }
}

TEST(TableFinderTest, FindsGridAndIgnoresLooseRulesAndFills) {
  const int w = 300;
  const int h = 300;
  auto mask = Mask(w, h);
  // A 2 x 3 grid from (20,20) to (200,100).
  for (int y : {20, 60, 100}) {
    HLine(&mask, w, y, 20, 201);
  }
  for (int x : {20, 80, 140, 200}) {
    VLine(&mask, w, x, 20, 101);
  }
  // A lone rule (a separator line) and a solid block (a picture) below.
  HLine(&mask, w, 150, 20, 280);
  for (int y = 180; y < 260; ++y) {
    HLine(&mask, w, y, 40, 200);
  }
  const auto tables = FindTablesInMask(mask, w, h);
  ASSERT_EQ(tables.size(), 1U);
  EXPECT_EQ(tables[0].row_edges.size(), 3U);
  EXPECT_EQ(tables[0].column_edges.size(), 4U);
  EXPECT_EQ(tables[0].RowAt(70), 1);
  EXPECT_EQ(tables[0].ColumnAt(150), 2);
}

TEST(TableFinderTest, MissingPiecesOfRulesMergeCells) {
  const int w = 300;
  const int h = 200;
  auto mask = Mask(w, h);
  // 3 rows x 3 columns from (20,20) to (200,110): the first column's top two cells are one,
  // and so are the top row's two right cells.
  HLine(&mask, w, 20, 20, 201);
  HLine(&mask, w, 50, 80, 201);
  HLine(&mask, w, 80, 20, 201);
  HLine(&mask, w, 110, 20, 201);
  VLine(&mask, w, 20, 20, 111);
  VLine(&mask, w, 80, 20, 111);
  VLine(&mask, w, 140, 50, 111);
  VLine(&mask, w, 200, 20, 111);
  const auto tables = FindTablesInMask(mask, w, h);
  ASSERT_EQ(tables.size(), 1U);
  ASSERT_EQ(tables[0].row_edges.size(), 4U);
  ASSERT_EQ(tables[0].column_edges.size(), 4U);
  const std::vector<std::vector<bool>> left{
      {false, false, true}, {false, false, false}, {false, false, false}};
  const std::vector<std::vector<bool>> up{
      {false, false, false}, {true, false, false}, {false, false, false}};
  EXPECT_EQ(tables[0].merged_left, left);
  EXPECT_EQ(tables[0].merged_up, up);
}

TEST(TableFinderTest, BoxWithoutInnerRulesIsNoTable) {
  const int w = 200;
  const int h = 120;
  auto mask = Mask(w, h);
  HLine(&mask, w, 10, 10, 190);
  HLine(&mask, w, 100, 10, 190);
  VLine(&mask, w, 10, 10, 101);
  VLine(&mask, w, 189, 10, 101);
  EXPECT_TRUE(FindTablesInMask(mask, w, h).empty());
}

// Page 1: a heading, a JPEG picture, a paragraph and a picture of raw pixels; nothing of it
// paints a path. Page 2: a ruled table.
class Pdf2WordPictureTest : public ::testing::Test {
 protected:
  static constexpr int kJpegWidth = 120;
  static constexpr int kJpegHeight = 90;

  static void SetUpTestSuite() {
    dir_ = new fs::path(testenv::MakeDir("pictures"));
    ASSERT_TRUE(testpdf::InChildProcess([] {
      testpdf::SamplePdf pdf((*dir_ / "pictures.pdf").string());
      pdf.Text("Photo page", testpdf::Font{"DejaVu Sans", 16, true});
      pdf.Gap(10);
      pdf.Picture(240, 180, kJpegWidth, kJpegHeight, true);
      pdf.Gap(10);
      pdf.Text("Between the photo and the drawing.");
      pdf.Gap(10);
      pdf.Picture(160, 120);
      pdf.NextPage();
      pdf.RuledTable({{"Name", "Count"}, {"apples", "12"}});
    }));
  }
  static void TearDownTestSuite() {
    testpdf::ReleaseFontCaches();
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path Convert(const std::string& ext, long page) {
    const fs::path target = *dir_ / ("pictures-" + std::to_string(page) + "." + ext);
    auto converter = CreateComponent(kProgId);
    EXPECT_EQ(
        converter->Convert((*dir_ / "pictures.pdf").wstring(), target.wstring(), L"", page, page),
        P2W_S_OK);
    return target;
  }
  static fs::path* dir_;
};

fs::path* Pdf2WordPictureTest::dir_ = nullptr;

std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex.push_back(kHex[byte >> 4U]);
    hex.push_back(kHex[byte & 0xFU]);
  }
  return hex;
}

TEST_F(Pdf2WordPictureTest, JpegPictureKeepsItsBytesInEveryFormat) {
  const std::string jpeg = testpdf::MakeJpeg(kJpegWidth, kJpegHeight);
  ASSERT_GT(jpeg.size(), 100U);

  const fs::path docx = Convert("docx", 1);
  EXPECT_EQ(ReadZipEntry(docx, "word/media/image1.jpeg"), jpeg);
  EXPECT_EQ(ReadZipEntry(docx, "word/media/image2.png").substr(1, 3), "PNG");
  EXPECT_NE(ReadZipEntry(docx, "[Content_Types].xml").find("image/jpeg"), std::string::npos);
  EXPECT_NE(ReadZipEntry(docx, "word/_rels/document.xml.rels").find("media/image1.jpeg"),
            std::string::npos);

  // RTF writes the picture in hexadecimal, 64 bytes to a line.
  std::string rtf = testenv::ReadFile(Convert("rtf", 1));
  const size_t blip = rtf.find("\\jpegblip\\picw120\\pich90");
  ASSERT_NE(blip, std::string::npos);
  EXPECT_LT(blip, rtf.find("\\pngblip"));
  std::erase(rtf, '\n');
  EXPECT_NE(rtf.find(Hex(jpeg)), std::string::npos);

  const std::string doc = testenv::ReadFile(Convert("doc", 1));
  EXPECT_NE(doc.find(jpeg), std::string::npos);
  EXPECT_NE(ReadBack(*dir_ / "pictures-1.doc").find("Between the photo"), std::string::npos);
}

// A picture of plain pixels is taken from the file, not from a rendering: its PNG holds the
// very pixels the PDF stores.
TEST_F(Pdf2WordPictureTest, PixelPictureKeepsItsPixels) {
  const std::string png = ReadZipEntry(Convert("docx", 1), "word/media/image2.png");
  int width = 0;
  int height = 0;
  const std::string rgb = testpdf::DecodedRgb(png, &width, &height);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 48);
  EXPECT_TRUE(rgb == testpdf::PicturePixels(64, 48));
}

// What the converter reads of a page's drawing it lets go of every few dozen pages, so that
// a long book costs no more memory than a short one: pictures and tables of the pages read
// after that come out as those of the first pages do.
TEST_F(Pdf2WordPictureTest, EveryPageOfALongDocumentKeepsItsPicturesAndTables) {
  constexpr int kPages = 70;
  constexpr int kTableEvery = 10;
  const fs::path source = *dir_ / "long.pdf";
  ASSERT_TRUE(testpdf::InChildProcess([&] {
    testpdf::SamplePdf pdf(source.string());
    for (int page = 1; page <= kPages; ++page) {
      if (page > 1) {
        pdf.NextPage();
      }
      pdf.Text("Page " + std::to_string(page));
      pdf.Picture(120, 90, kJpegWidth, kJpegHeight, true);
      pdf.Picture(64, 48);
      if (page % kTableEvery == 0) {
        pdf.RuledTable({{"left " + std::to_string(page), "right"}, {"below", "corner"}});
      }
    }
  }));
  const fs::path target = *dir_ / "long.docx";
  const long rendered = RenderedPageCount();
  ASSERT_EQ(CreateComponent(kProgId)->Convert(source.wstring(), target.wstring(), L"", 0, 0),
            P2W_S_OK);
  // Only the pages with a table are rendered, to find its rules: every picture is known.
  EXPECT_EQ(RenderedPageCount(), rendered + kPages / kTableEvery);

  const std::string jpeg = testpdf::MakeJpeg(kJpegWidth, kJpegHeight);
  const std::string pixels = testpdf::PicturePixels(64, 48);
  for (int page = 1; page <= kPages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const int first = 2 * page - 1;
    EXPECT_EQ(ReadZipEntry(target, "word/media/image" + std::to_string(first) + ".jpeg"), jpeg);
    int width = 0;
    int height = 0;
    const std::string png =
        ReadZipEntry(target, "word/media/image" + std::to_string(first + 1) + ".png");
    EXPECT_TRUE(testpdf::DecodedRgb(png, &width, &height) == pixels);
  }
  const std::string xml = ReadZipEntry(target, "word/document.xml");
  EXPECT_EQ(CountOf(xml, "<w:tbl>"), static_cast<size_t>(kPages / kTableEvery));
  for (int page = kTableEvery; page <= kPages; page += kTableEvery) {
    EXPECT_NE(xml.find("left " + std::to_string(page)), std::string::npos) << page;
  }
}

TEST_F(Pdf2WordPictureTest, OnlyPagesThatPaintPathsAreRendered) {
  const long before = RenderedPageCount();
  const fs::path pictures = Convert("docx", 1);
  EXPECT_EQ(RenderedPageCount(), before);
  EXPECT_NE(ReadZipEntry(pictures, "word/document.xml").find("Between the photo"),
            std::string::npos);

  const fs::path table = Convert("docx", 2);
  EXPECT_EQ(RenderedPageCount(), before + 1);
  const std::string xml = ReadZipEntry(table, "word/document.xml");
  EXPECT_EQ(CountOf(xml, "<w:tbl>"), 1U);
  EXPECT_EQ(CountOf(xml, "<w:tc>"), 4U);
}

// Page 1: a ruled table of 4 rows and 3 columns between two paragraphs, whose header
// "Fruit" runs down two rows and "Sales" across two columns. Page 2: a boxed paragraph and
// a shaded one between plain paragraphs. Page 3: filled shapes without a line.
class Pdf2WordMergeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(testenv::MakeDir("merged"));
    ASSERT_TRUE(testpdf::InChildProcess([] {
      testpdf::SamplePdf pdf((*dir_ / "merged.pdf").string());
      pdf.Text("Before the table.");
      pdf.Gap(12);
      pdf.RuledTable({{"Fruit", "Sales", "<"},
                      {"^", "Spring", "Autumn"},
                      {"apples", "12", "30"},
                      {"pears", "7", "9"}});
      pdf.Gap(12);
      pdf.Text("After the table.");
      pdf.NextPage();
      pdf.Text("First plain paragraph " + Words("one", 30));
      pdf.Gap(12);
      pdf.Boxed("Boxed note " + Words("box", 30));
      pdf.Gap(12);
      pdf.Text("Middle plain paragraph " + Words("two", 30));
      pdf.Gap(12);
      pdf.Boxed("Shaded note " + Words("shade", 30), testpdf::Font(), true);
      pdf.Gap(12);
      pdf.Text("Last plain paragraph " + Words("three", 30));
      pdf.NextPage();
      pdf.Text("Shapes without lines.");
      pdf.FilledShapes();
      pdf.Text("Below the shapes.");
    }));
  }
  static void TearDownTestSuite() {
    testpdf::ReleaseFontCaches();
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path Convert(const std::string& ext, long page) {
    const fs::path target = *dir_ / ("merged-" + std::to_string(page) + "." + ext);
    auto converter = CreateComponent(kProgId);
    EXPECT_EQ(
        converter->Convert((*dir_ / "merged.pdf").wstring(), target.wstring(), L"", page, page),
        P2W_S_OK);
    return target;
  }
  static fs::path* dir_;
};

fs::path* Pdf2WordMergeTest::dir_ = nullptr;

// The cell flags of every row definition in a .doc: the merge bits of each cell.
std::set<std::vector<unsigned>> DocRowMerges(const std::string& doc) {
  std::set<std::vector<unsigned>> rows;
  for (size_t at = doc.find("\x08\xD6"); at != std::string::npos;
       at = doc.find("\x08\xD6", at + 2)) {
    const size_t columns_at = at + 4;  // the sprm, then its size
    if (columns_at >= doc.size()) {
      break;
    }
    const auto columns = static_cast<unsigned char>(doc[columns_at]);
    const size_t cells_at = columns_at + 1 + 2 * (columns + 1U);
    if (columns == 0 || cells_at + 20U * columns > doc.size()) {
      continue;
    }
    std::vector<unsigned> flags;
    for (size_t c = 0; c < columns; ++c) {
      flags.push_back(static_cast<unsigned char>(doc[cells_at + 20 * c]) & 0x63U);
    }
    rows.insert(flags);
  }
  return rows;
}

TEST_F(Pdf2WordMergeTest, MergedHeaderCellsStayMergedInEveryFormat) {
  const std::string xml = ReadZipEntry(Convert("docx", 1), "word/document.xml");
  ASSERT_EQ(CountOf(xml, "<w:tbl>"), 1U) << xml;
  const std::string table =
      xml.substr(xml.find("<w:tbl>"), xml.find("</w:tbl>") - xml.find("<w:tbl>"));
  EXPECT_EQ(CountOf(table, "<w:gridCol "), 3U);
  EXPECT_EQ(CountOf(table, "<w:tr>"), 4U);
  EXPECT_EQ(CountOf(table, "<w:tc>"), 11U);  // the spanning cell stands for two
  EXPECT_EQ(CountOf(table, "<w:gridSpan w:val=\"2\"/>"), 1U);
  EXPECT_EQ(CountOf(table, "<w:vMerge w:val=\"restart\"/>"), 1U);
  EXPECT_EQ(CountOf(table, "<w:vMerge/>"), 1U);
  static const std::regex kOrder(
      "Fruit</w:t>.*Sales</w:t>.*</w:tr>.*<w:vMerge/>.*Spring</w:t>.*Autumn</w:t>.*</w:tr>"
      ".*apples</w:t>.*12</w:t>.*30</w:t>.*</w:tr>.*pears</w:t>.*7</w:t>.*9</w:t>");
  EXPECT_TRUE(std::regex_search(table, kOrder)) << table;
  EXPECT_LT(xml.find("Before the table."), xml.find("<w:tbl>"));
  EXPECT_GT(xml.find("After the table."), xml.find("</w:tbl>"));

  const std::string rtf = testenv::ReadFile(Convert("rtf", 1));
  EXPECT_EQ(CountOf(rtf, "\\row"), 4U);
  EXPECT_EQ(CountOf(rtf, "\\clmgf"), 1U);
  EXPECT_EQ(CountOf(rtf, "\\clmrg"), 1U);
  EXPECT_EQ(CountOf(rtf, "\\clvmgf"), 1U);
  EXPECT_EQ(CountOf(rtf, "\\clvmrg"), 1U);
  EXPECT_LT(rtf.find("\\clvmgf"), rtf.find("Fruit"));
  EXPECT_LT(rtf.find("Fruit"), rtf.find("\\clvmrg"));

  const fs::path doc = Convert("doc", 1);
  const std::set<std::vector<unsigned>> rows = DocRowMerges(testenv::ReadFile(doc));
  // The header row: "Fruit" starts a merge down, "Sales" one across; the next row
  // continues "Fruit"; the body rows merge nothing.
  EXPECT_EQ(rows.count({0x60U, 0x01U, 0x02U}), 1U);
  EXPECT_EQ(rows.count({0x20U, 0x00U, 0x00U}), 1U);
  EXPECT_EQ(rows.count({0x00U, 0x00U, 0x00U}), 1U);
  const std::string text = ReadBack(doc);
  static const std::regex kDocOrder("Fruit.*Sales[^]*Spring.*Autumn[^]*apples.*12.*30");
  EXPECT_TRUE(std::regex_search(text, kDocOrder)) << text;
}

TEST_F(Pdf2WordMergeTest, PageThatDrawsNoLineIsNotRasterised) {
  const long before = RenderedPageCount();
  const std::string text = ReadBack(Convert("docx", 3));
  EXPECT_EQ(RenderedPageCount(), before);
  EXPECT_LT(text.find("Shapes without lines."), text.find("Below the shapes."));
  // The boxes of page 2 are drawn lines: that page is rasterised once, for its rules alone.
  Convert("docx", 2);
  EXPECT_EQ(RenderedPageCount(), before + 1);
}

TEST_F(Pdf2WordMergeTest, BoxedParagraphsKeepTheirPlaceInEveryFormat) {
  for (const char* ext : {"docx", "rtf", "doc"}) {
    const std::string text = ReadBack(Convert(ext, 2));
    const size_t first = text.find("First plain");
    const size_t boxed = text.find("Boxed note");
    const size_t middle = text.find("Middle plain");
    const size_t shaded = text.find("Shaded note");
    const size_t last = text.find("Last plain");
    ASSERT_NE(last, std::string::npos) << ext << ": " << text;
    EXPECT_LT(first, boxed) << ext;
    EXPECT_LT(boxed, middle) << ext;
    EXPECT_LT(middle, shaded) << ext;
    EXPECT_LT(shaded, last) << ext;
    EXPECT_NE(text.find("box29"), std::string::npos) << ext;
    EXPECT_NE(text.find("shade29"), std::string::npos) << ext;
  }
}

}  // namespace
}  // namespace pdf2word
