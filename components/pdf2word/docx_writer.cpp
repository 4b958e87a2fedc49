/*
 * Streams pages into a WordprocessingML package, a ZIP archive whose main part, word/document.xml,
 * is written as pages arrive and whose other parts follow at the end. CreateDocxWriter() opens the
 * archive and hands it to DocxWriter, which opens the main part at once and sends its XML there.
 * AddPage() then runs once per page in order, and Finish() once after the last. A page's geometry
 * waits for the next call, because section settings belong in a section's last paragraph. Pictures
 * are spooled meanwhile, and one running number ties each drawing to its relationship and media
 * entry.
 */
#include "components/pdf2word/docx_writer.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "components/pdf2word/units.h"
#include "components/pdf2word/xml_out.h"

namespace pdf2word {
namespace {

constexpr char kNsW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr char kNsR[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char kNsWp[] = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr char kNsA[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr char kNsPic[] = "http://schemas.openxmlformats.org/drawingml/2006/picture";
constexpr char kNsPackageRels[] = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr char kRelImage[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// Six upper-case digits with leading zeros, as w:color expects: 0xFF gives "0000FF". The mask
// drops bits above the 24 of the colour, so the text and its terminator fit the buffer.
std::string Hex6(unsigned color) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", color & 0xFFFFFFU);
  return text;
}

class ZipArchive {
 public:
  explicit ZipArchive(const std::string& path)
      : zip_(zipOpen64(path.c_str(), APPEND_STATUS_CREATE)) {}
  // Does nothing after Close(), which leaves zip_ null. For a writer dropped before Finish(), it
  // ends an open entry first and then the archive, so the handle is released.
  ~ZipArchive() {
    if (zip_ != nullptr) {
      if (entry_open_) {
        zipCloseFileInZip(zip_);
      }
      zipClose(zip_, nullptr);
    }
  }
  // The archive handle has one owner; a copy would close it a second time.
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  bool valid() const { return zip_ != nullptr; }

  // One entry at a time: the entry before must be closed first. Without compression the method is
  // 0 (stored), which suits pictures that are already compressed.
  bool OpenEntry(const char* name, bool compress) {
    zip_fileinfo info{};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    // std::tm counts years from 1900, so 124 becomes 2024. The month needs no shift, as both
    // structures count it from 0.
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    entry_open_ = zipOpenNewFileInZip64(zip_, name, &info, nullptr, 0, nullptr, 0, nullptr,
                                        compress ? Z_DEFLATED : 0, compress ? 6 : 0, 0) == ZIP_OK;
    return entry_open_;
  }
  bool Write(const char* data, size_t size) {
    while (size > 0) {
      // minizip takes the length as an unsigned int, so larger data goes out in pieces of at most
      // 1 GiB: 2.5 GiB takes three calls. A size of 0 succeeds without a call.
      const unsigned chunk = static_cast<unsigned>(std::min<size_t>(size, 1U << 30U));
      if (zipWriteInFileInZip(zip_, data, chunk) != ZIP_OK) {
        return false;
      }
      data += chunk;
      size -= chunk;
    }
    return true;
  }
  bool CloseEntry() {
    // Cleared before the result is known, so that the destructor does not close the same entry
    // again when this fails.
    entry_open_ = false;
    return zipCloseFileInZip(zip_) == ZIP_OK;
  }
  // Empty bytes count as a failure, so a picture without data makes Finish() return false.
  bool AddEntry(const char* name, const std::string& bytes, bool compress) {
    return !bytes.empty() && OpenEntry(name, compress) && Write(bytes.data(), bytes.size()) &&
           CloseEntry();
  }
  bool Close() {
    const bool ok = zipClose(zip_, nullptr) == ZIP_OK;
    // zipClose() ends the handle's life even when it reports an error, so it must not be used or
    // closed again.
    zip_ = nullptr;
    return ok;
  }

 private:
  zipFile zip_;
  bool entry_open_ = false;
};

class DocxWriter : public IDocumentWriter {
 public:
  // The initialisers rely on the members' declaration order: the archive, then its open entry,
  // then the XML output that writes into it. The sink captures `this`, so the object must stay at
  // its address. The document and body elements stay open until Finish(), and the prefixes
  // declared here serve every drawing written later.
  explicit DocxWriter(std::unique_ptr<ZipArchive> zip)
      : zip_(std::move(zip)),
        entry_ok_(zip_->OpenEntry("word/document.xml", true)),
        xml_([this](const char* data, size_t size) { return zip_->Write(data, size); }) {
    xml_.Start("w:document");
    xml_.Attr("xmlns:w", kNsW);
    xml_.Attr("xmlns:r", kNsR);
    xml_.Attr("xmlns:wp", kNsWp);
    xml_.Attr("xmlns:a", kNsA);
    xml_.Attr("xmlns:pic", kNsPic);
    xml_.Start("w:body");
  }

  bool AddPage(PageModel&& page) override {
    // The section of the page before ends in its last paragraph, held back until now.
    if (pending_page_) {
      WritePending(&*pending_page_);
    }
    std::optional<Block> last;
    // Only a paragraph can carry section settings. A closing table is therefore written with the
    // other blocks and nothing is held back; WritePending() later adds an empty paragraph after
    // it.
    if (!page.blocks.empty() && !std::holds_alternative<Table>(page.blocks.back())) {
      last = std::move(page.blocks.back());
      page.blocks.pop_back();
    }
    const PageModel head = HeadSection(page);
    for (size_t i = 0; i < page.blocks.size(); ++i) {
      // The full-width head ends in a section of its own; the columns follow on its page.
      const bool ends_head = HasHead(page) && i + 1 == page.column_start;
      // With column_start 2, the block at index 1 carries the head's section, so blocks 0 and 1
      // run over the full width and the columns begin with block 2. WriteBlock() uses the pointer
      // only during the call, so the local `head` is enough.
      WriteBlock(page.blocks[i], ends_head ? &head : nullptr);
    }
    pending_ = std::move(last);
    // Only the page's settings are needed from here on; its blocks are written or moved to
    // pending_.
    page.blocks.clear();
    pending_page_ = std::move(page);
    // Reports the state of the whole output so far. The held-back block is not written yet, so an
    // error in writing it shows in the next AddPage() or in Finish().
    return entry_ok_ && xml_.ok();
  }

  bool Finish() override {
    if (pending_page_) {
      // The body ends in a paragraph, also after a table or an empty page.
      WriteBlock(pending_ ? *pending_ : Block(Paragraph()), nullptr);
      WriteSectPr(*pending_page_);
    } else {
      // A document without pages still gets one empty paragraph.
      xml_.Start("w:p");
      xml_.End();
    }
    xml_.End();  // body
    xml_.End();  // document
    // The XML output must be closed before the ZIP entry it writes into, and the entry before the
    // next part can be opened. The first failure skips the remaining parts.
    bool ok = entry_ok_ && xml_.Close() && zip_->CloseEntry();
    ok = ok && zip_->AddEntry("[Content_Types].xml", ContentTypes(), true) &&
         zip_->AddEntry("_rels/.rels", PackageRels(), true) &&
         zip_->AddEntry("word/_rels/document.xml.rels", DocumentRels(), true) &&
         zip_->AddEntry("word/styles.xml", Styles(), true);
    for (size_t i = 0; ok && i < images_.size(); ++i) {
      const std::string name = "word/media/" + ImageName(i + 1);
      std::string data;
      // Stored, not deflated, since PNG and JPEG data hardly shrink further. `data` lives for one
      // pass, so one spooled picture at a time is read back into memory.
      ok = spool_.Take(images_[i], &data) && zip_->AddEntry(name.c_str(), data, false);
    }
    // Close() stands first so that it runs even after a failure and the file is released; the
    // result is still false then.
    return zip_->Close() && ok;
  }

 private:
  // Ends the section of the page before. If that page was empty or ended in a table, an empty
  // paragraph takes the settings instead.
  void WritePending(const PageModel* section) {
    if (pending_) {
      WriteBlock(*pending_, section);
      pending_.reset();
    } else {
      WriteParagraph(Paragraph(), section);
    }
  }

  // `section` is null except for the block that ends a section. A table cannot hold the settings,
  // so an empty paragraph after it does.
  void WriteBlock(const Block& block, const PageModel* section) {
    if (const auto* para = std::get_if<Paragraph>(&block)) {
      WriteParagraph(*para, section);
    } else if (const auto* image = std::get_if<Image>(&block)) {
      WriteImage(*image, section);
    } else if (const auto* table = std::get_if<Table>(&block)) {
      WriteTable(*table);
      if (section != nullptr) {
        WriteParagraph(Paragraph(), section);
      }
    }
  }

  // Writes the settings either inside a paragraph's properties, ending the section there, or
  // directly in the body for the last section. The children follow the schema's order: type, size,
  // margins, columns.
  void WriteSectPr(const PageModel& page) {
    xml_.Start("w:sectPr");
    if (HasHead(page)) {
      // The type says how this section itself begins, so "continuous" keeps the columns on the
      // page of the head above them instead of starting a new one.
      xml_.Empty("w:type", {{"w:val", "continuous"}});
    }
    xml_.Start("w:pgSz");
    xml_.Attr("w:w", Twips(page.width_pt));
    xml_.Attr("w:h", Twips(page.height_pt));
    // Width and height are already those of the turned page; the attribute only names the
    // orientation. A page of 842 by 595 pt gives 16840 by 11900 twips and "landscape".
    if (page.width_pt > page.height_pt) {
      xml_.Attr("w:orient", "landscape");
    }
    xml_.End();
    xml_.Empty("w:pgMar", {{"w:top", std::to_string(Twips(page.margin_top_pt))},
                           {"w:right", std::to_string(Twips(page.margin_right_pt))},
                           {"w:bottom", std::to_string(Twips(page.margin_bottom_pt))},
                           {"w:left", std::to_string(Twips(page.margin_left_pt))},
                           {"w:header", "0"},
                           {"w:footer", "0"},
                           {"w:gutter", "0"}});
    if (page.columns > 1) {
      xml_.Empty("w:cols", {{"w:num", std::to_string(page.columns)},
                            {"w:space", std::to_string(Twips(page.column_gap_pt))}});
    }
    xml_.End();
  }

  // The schema fixes the order of these children: spacing, indents, alignment and, near the end,
  // the section settings. Keep it when adding a property, as Word may reject a part that breaks
  // it.
  void WriteParagraphProperties(const Paragraph& para, const PageModel* section) {
    xml_.Start("w:pPr");
    xml_.Start("w:spacing");
    xml_.Attr("w:before", Twips(para.space_before_pt));
    xml_.Attr("w:after", 0L);
    if (para.line_pitch_pt > 0) {
      // At least the PDF's line pitch, more where Word's fonts need it.
      xml_.Attr("w:line", Twips(para.line_pitch_pt));
      xml_.Attr("w:lineRule", "atLeast");
    }
    xml_.End();
    if (para.indent_pt > 0 || para.first_line_pt != 0) {
      xml_.Start("w:ind");
      xml_.Attr("w:left", Twips(para.indent_pt));
      // The two attributes exclude each other and take positive values. A first line of 18 pt
      // gives firstLine 360, one of -18 pt gives hanging 360, measured from the left indent.
      if (para.first_line_pt > 0) {
        xml_.Attr("w:firstLine", Twips(para.first_line_pt));
      } else if (para.first_line_pt < 0) {
        xml_.Attr("w:hanging", Twips(-para.first_line_pt));
      }
      xml_.End();
    }
    if (para.align != Align::kLeft) {
      // Left is the default and is left out; any alignment other than centre and right is written
      // as "both", which is justified text.
      xml_.Empty("w:jc", {{"w:val", para.align == Align::kCenter  ? "center"
                                    : para.align == Align::kRight ? "right"
                                                                  : "both"}});
    }
    if (section != nullptr) {
      WriteSectPr(*section);
    }
    xml_.End();
  }

  void WriteRun(const TextRun& run) {
    xml_.Start("w:r");
    xml_.Start("w:rPr");
    if (!run.font.empty()) {
      // Word picks one of the four slots by the kind of character, so each must name the font. A
      // run without a font falls back to the defaults in Styles().
      xml_.Empty("w:rFonts", {{"w:ascii", run.font},
                              {"w:hAnsi", run.font},
                              {"w:eastAsia", run.font},
                              {"w:cs", run.font}});
    }
    if (run.bold) {
      xml_.Empty("w:b", {});
      xml_.Empty("w:bCs", {});
    }
    if (run.italic) {
      xml_.Empty("w:i", {});
      xml_.Empty("w:iCs", {});
    }
    // Black is left out and falls to Word's automatic colour, as Styles() sets none.
    if (run.color != 0) {
      xml_.Empty("w:color", {{"w:val", Hex6(run.color)}});
    }
    // Sizes count half points, so 10.5 pt is written as 21. w:szCs repeats the size for complex
    // scripts, as w:bCs and w:iCs do for bold and italic.
    const std::string size = std::to_string(HalfPoints(run.size_pt));
    xml_.Empty("w:sz", {{"w:val", size}});
    xml_.Empty("w:szCs", {{"w:val", size}});
    if (run.underline) {
      xml_.Empty("w:u", {{"w:val", "single"}});
    }
    xml_.End();
    xml_.Start("w:t");
    // Without this, Word drops spaces at the start and end of the run, and words split between
    // runs would join.
    xml_.Attr("xml:space", "preserve");
    xml_.Text(run.text);
    xml_.End();
    xml_.End();
  }

  void WriteParagraph(const Paragraph& para, const PageModel* section) {
    xml_.Start("w:p");
    WriteParagraphProperties(para, section);
    // The break needs a run of its own ahead of the text, so that the whole paragraph moves to the
    // next column.
    if (para.column_break_before) {
      xml_.Start("w:r");
      xml_.Empty("w:br", {{"w:type", "column"}});
      xml_.End();
    }
    for (const TextRun& run : para.runs) {
      WriteRun(run);
    }
    xml_.End();
  }

  void WriteImage(const Image& image, const PageModel* section) {
    // Stored first, because the number and ImageName() below depend on the new entry: the first
    // picture gets number 1, relationship "rIdImage1" and a name starting with "image1".
    images_.push_back(spool_.Put(image.data, image.format));
    const std::string number = std::to_string(images_.size());
    // DrawingML measures in EMU, 12700 to the point, so 72 pt is 914400. The size is written
    // twice, for the space in the line and for the shape, and the two must agree.
    const std::string cx = std::to_string(Emu(image.width_pt));
    const std::string cy = std::to_string(Emu(image.height_pt));
    xml_.Start("w:p");
    WriteParagraphProperties(Paragraph(), section);
    xml_.Start("w:r");
    xml_.Start("w:drawing");
    xml_.Start("wp:inline");
    xml_.Empty("wp:extent", {{"cx", cx}, {"cy", cy}});
    xml_.Empty("wp:docPr", {{"id", number}, {"name", "Picture " + number}});
    xml_.Start("a:graphic");
    xml_.Start("a:graphicData");
    xml_.Attr("uri", kNsPic);
    xml_.Start("pic:pic");
    xml_.Start("pic:nvPicPr");
    xml_.Empty("pic:cNvPr", {{"id", number}, {"name", ImageName(images_.size())}});
    xml_.Empty("pic:cNvPicPr", {});
    xml_.End();
    xml_.Start("pic:blipFill");
    // Must match the Id that DocumentRels() writes for the same number, or Word cannot find the
    // picture.
    xml_.Empty("a:blip", {{"r:embed", "rIdImage" + number}});
    xml_.Start("a:stretch");
    xml_.Empty("a:fillRect", {});
    xml_.End();
    xml_.End();
    xml_.Start("pic:spPr");
    xml_.Start("a:xfrm");
    xml_.Empty("a:off", {{"x", "0"}, {"y", "0"}});
    xml_.Empty("a:ext", {{"cx", cx}, {"cy", cy}});
    xml_.End();
    xml_.Start("a:prstGeom");
    xml_.Attr("prst", "rect");
    xml_.Empty("a:avLst", {});
    xml_.End();
    xml_.End();  // spPr
    xml_.End();  // pic
    xml_.End();  // graphicData
    xml_.End();  // graphic
    xml_.End();  // inline
    xml_.End();  // drawing
    xml_.End();  // r
    xml_.End();  // p
  }

  // Expects a width for each cell of a row and rows with the same number of cells, since widths
  // and the row below are looked up by the same column index.
  void WriteTable(const Table& table) {
    xml_.Start("w:tbl");
    xml_.Start("w:tblPr");
    xml_.Empty("w:tblW", {{"w:w", "0"}, {"w:type", "auto"}});
    xml_.Start("w:tblBorders");
    for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
      // Border widths count eighths of a point, so 4 is half a point.
      xml_.Empty(side,
                 {{"w:val", "single"}, {"w:sz", "4"}, {"w:space", "0"}, {"w:color", "000000"}});
    }
    xml_.End();
    // A fixed layout keeps the grid's widths; otherwise Word may resize columns to fit their text.
    xml_.Empty("w:tblLayout", {{"w:type", "fixed"}});
    xml_.End();
    xml_.Start("w:tblGrid");
    for (double width : table.column_widths_pt) {
      xml_.Empty("w:gridCol", {{"w:w", std::to_string(Twips(width))}});
    }
    xml_.End();
    for (size_t r = 0; r < table.rows.size(); ++r) {
      const auto& row = table.rows[r];
      xml_.Start("w:tr");
      for (size_t c = 0; c < row.size(); ++c) {
        if (row[c].merged_left) {
          continue;  // part of the cell before, which spans it
        }
        // A merged cell spans the grid columns of the cells that continue it on the right,
        // and restarts or continues a merge down the rows.
        size_t span = 1;
        // For widths 50, 60 and 70 pt with the middle cell merged left, the first cell gets span 2
        // and 110 pt (2200 twips), the middle one is skipped and the last keeps 70 pt.
        double width = table.column_widths_pt[c];
        while (c + span < row.size() && row[c + span].merged_left) {
          width += table.column_widths_pt[c + span];
          ++span;
        }
        const bool below = r + 1 < table.rows.size() && table.rows[r + 1][c].merged_up;
        xml_.Start("w:tc");
        xml_.Start("w:tcPr");
        xml_.Empty("w:tcW", {{"w:w", std::to_string(Twips(width))}, {"w:type", "dxa"}});
        if (span > 1) {
          xml_.Empty("w:gridSpan", {{"w:val", std::to_string(span)}});
        }
        // An element without a value continues the merge from above. A merge over three rows is
        // thus "restart" in the first and an empty w:vMerge in the next two.
        if (row[c].merged_up) {
          xml_.Empty("w:vMerge", {});
        } else if (below) {
          xml_.Empty("w:vMerge", {{"w:val", "restart"}});
        }
        xml_.End();
        if (row[c].paragraphs.empty()) {
          // A cell must contain at least one paragraph, or Word reports the file as damaged.
          WriteParagraph(Paragraph(), nullptr);
        }
        for (const Paragraph& para : row[c].paragraphs) {
          WriteParagraph(para, nullptr);
        }
        xml_.End();
      }
      xml_.End();
    }
    xml_.End();
  }

  // Each part needs a type, by extension or by name. The picture extensions must cover those that
  // ImageName() returns, so a new picture format needs a line here too.
  std::string ContentTypes() {
    XmlString part;
    XmlOut& x = part.out();
    x.Start("Types");
    x.Attr("xmlns", "http://schemas.openxmlformats.org/package/2006/content-types");
    x.Empty("Default",
            {{"Extension", "rels"},
             {"ContentType", "application/vnd.openxmlformats-package.relationships+xml"}});
    x.Empty("Default", {{"Extension", "xml"}, {"ContentType", "application/xml"}});
    x.Empty("Default", {{"Extension", "png"}, {"ContentType", "image/png"}});
    x.Empty("Default", {{"Extension", "jpeg"}, {"ContentType", "image/jpeg"}});
    x.Empty("Override",
            {{"PartName", "/word/document.xml"},
             {"ContentType",
              "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"}});
    x.Empty("Override",
            {{"PartName", "/word/styles.xml"},
             {"ContentType",
              "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"}});
    x.End();
    return part.Take();
  }

  // The package's entry point: readers follow this relationship from the root to the main part.
  static std::string PackageRels() {
    XmlString part;
    XmlOut& x = part.out();
    x.Start("Relationships");
    x.Attr("xmlns", kNsPackageRels);
    x.Empty("Relationship",
            {{"Id", "rId1"},
             {"Type",
              "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"},
             {"Target", "word/document.xml"}});
    x.End();
    return part.Take();
  }

  // Built after the last page, when images_ is complete. Targets are relative to the word folder,
  // so "media/image1.png" means the entry word/media/image1.png written by Finish().
  std::string DocumentRels() {
    XmlString part;
    XmlOut& x = part.out();
    x.Start("Relationships");
    x.Attr("xmlns", kNsPackageRels);
    x.Empty("Relationship",
            {{"Id", "rIdStyles"},
             {"Type", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles"},
             {"Target", "styles.xml"}});
    for (size_t i = 1; i <= images_.size(); ++i) {
      x.Empty("Relationship", {{"Id", "rIdImage" + std::to_string(i)},
                               {"Type", kRelImage},
                               {"Target", "media/" + ImageName(i)}});
    }
    x.End();
    return part.Take();
  }

  // Defaults for what the document leaves out: the fonts apply to runs that name none, and the
  // line spacing to paragraphs without a line pitch.
  static std::string Styles() {
    XmlString part;
    XmlOut& x = part.out();
    x.Start("w:styles");
    x.Attr("xmlns:w", kNsW);
    x.Start("w:docDefaults");
    x.Start("w:rPrDefault");
    x.Start("w:rPr");
    x.Empty("w:rFonts", {{"w:ascii", "Times New Roman"},
                         {"w:hAnsi", "Times New Roman"},
                         {"w:eastAsia", "SimSun"},
                         {"w:cs", "Times New Roman"}});
    // 11 pt, in half points.
    x.Empty("w:sz", {{"w:val", "22"}});
    x.Empty("w:lang", {{"w:val", "en-US"}, {"w:eastAsia", "zh-CN"}});
    x.End();
    x.End();
    x.Start("w:pPrDefault");
    x.Start("w:pPr");
    // With the "auto" rule the value counts 240ths of a line, so 240 is single spacing.
    x.Empty("w:spacing", {{"w:after", "0"}, {"w:line", "240"}, {"w:lineRule", "auto"}});
    x.End();
    x.End();
    x.End();  // docDefaults
    x.Start("w:style");
    x.Attr("w:type", "paragraph");
    x.Attr("w:default", "1");
    x.Attr("w:styleId", "Normal");
    x.Empty("w:name", {{"w:val", "Normal"}});
    x.End();
    x.End();
    return part.Take();
  }

  std::unique_ptr<ZipArchive> zip_;
  // Whether word/document.xml could be opened; if not, AddPage() and Finish() return false.
  bool entry_ok_;
  XmlOut xml_;
  // The last block of the latest page; empty when that page had no blocks or ended in a table.
  std::optional<Block> pending_;
  // The latest page without its blocks; unset until the first AddPage().
  std::optional<PageModel> pending_page_;
  // The pictures, written into the package after the document's text.
  // The pictures wait in a temporary file until the document's text is complete (a ZIP
  // takes one entry at a time), so that a long document with many pictures does not hold
  // them all in memory; without a temporary file they wait in memory.
  struct Stored {
    PictureFormat format = PictureFormat::kPng;
    long offset = -1;  // in the spool file; -1: in `data`
    size_t size = 0;
    std::string data;
  };
  class Spool {
   public:
    // tmpfile() may return null, which Put() and Take() check for. The system removes the file
    // when it is closed.
    Spool() : file_(std::tmpfile(), &std::fclose) {}
    // Each picture is appended and its start noted. A write that fails halfway may leave stray
    // bytes, but the next picture seeks to the end again and takes its own offset, so the two
    // never overlap.
    Stored Put(const std::string& data, PictureFormat format) {
      Stored stored;
      stored.format = format;
      stored.size = data.size();
      if (file_ && std::fseek(file_.get(), 0, SEEK_END) == 0) {
        stored.offset = std::ftell(file_.get());
        if (stored.offset >= 0 &&
            std::fwrite(data.data(), 1, data.size(), file_.get()) == data.size()) {
          return stored;
        }
      }
      // The temporary file cannot take it (a full disk): this one waits in memory.
      stored.offset = -1;
      stored.data = data;
      return stored;
    }
    // Call once per picture: one kept in memory is swapped out and leaves its entry empty. The
    // seek is also needed because C requires repositioning between writing and reading the same
    // stream.
    bool Take(Stored& stored, std::string* data) {
      if (stored.offset < 0) {
        data->swap(stored.data);
        return true;
      }
      data->resize(stored.size);
      return file_ && std::fseek(file_.get(), stored.offset, SEEK_SET) == 0 &&
             std::fread(data->data(), 1, stored.size, file_.get()) == stored.size;
    }

   private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  };
  // The package name of the `number`th picture (from 1), with its type's extension.
  std::string ImageName(size_t number) const {
    // The picture must already be in images_, as its format decides the extension.
    return "image" + std::to_string(number) +
           (images_[number - 1].format == PictureFormat::kJpeg ? ".jpeg" : ".png");
  }

  Spool spool_;
  // In document order, and only ever appended to: index i is picture i + 1 in names and
  // relationships, so moving or removing an entry would break those already written.
  std::vector<Stored> images_;
};

}  // namespace

// The check comes before DocxWriter is built, since its constructor opens an entry at once and
// needs a live handle.
std::unique_ptr<IDocumentWriter> CreateDocxWriter(const std::string& path) {
  auto zip = std::make_unique<ZipArchive>(path);
  if (!zip->valid()) {
    return nullptr;
  }
  return std::make_unique<DocxWriter>(std::move(zip));
}

}  // namespace pdf2word
