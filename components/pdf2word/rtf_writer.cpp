/*
 * Turns page models into RTF text. Each AddPage call appends a section with its paragraphs,
 * pictures and tables to a body string in memory, while the fonts and colours met on the way are
 * collected into tables. RTF wants those tables ahead of the text that refers to them, so nothing
 * reaches the file until Finish writes the header and then the body. Call AddPage for each page in
 * order, then Finish once; Finish closes the file, so the writer cannot be used after it.
 */
#include "components/pdf2word/rtf_writer.h"

#include <glib.h>

#include <cstdio>
#include <map>
#include <vector>

#include "components/pdf2word/units.h"

#include "components/pdf2word/font_list.h"

namespace pdf2word {
namespace {

// Appends UTF-8 text as RTF: ASCII as is (with its three special characters escaped),
// everything else as \uN? with its UTF-16 code units.
void AppendText(const std::string& utf8, std::string* out) {
  const char* p = utf8.c_str();
  const char* end = p + utf8.size();
  while (p < end) {
    const gunichar ch = g_utf8_get_char_validated(p, end - p);
    // An invalid or cut-off sequence costs one byte, and decoding resumes at the next one, so
    // damaged text loses as little as possible.
    if (ch == static_cast<gunichar>(-1) || ch == static_cast<gunichar>(-2)) {
      ++p;
      continue;
    }
    p = g_utf8_next_char(p);
    if (ch == '\\' || ch == '{' || ch == '}') {
      out->push_back('\\');
      out->push_back(static_cast<char>(ch));
    } else if (ch == '\t') {
      // The trailing space ends the control word and is not shown. Other control characters below
      // 0x20 match no branch and are dropped.
      out->append("\\tab ");
    } else if (ch >= 0x20 && ch < 0x80) {
      out->push_back(static_cast<char>(ch));
    } else if (ch >= 0x80) {
      auto unit = [out](unsigned value) {
        out->append("\\u" + std::to_string(static_cast<int16_t>(value)) + "?");
      };
      if (ch > 0xFFFF) {
        const unsigned v = ch - 0x10000;
        unit(0xD800 + (v >> 10U));
        unit(0xDC00 + (v & 0x3FFU));
      } else {
        unit(ch);
      }
    }
  }
}

class RtfWriter : public IDocumentWriter {
 public:
  explicit RtfWriter(std::FILE* file) : file_(file) {}
  // Closes the file when Finish was not reached; nothing has been written to it by then.
  ~RtfWriter() override {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
  }
  RtfWriter(const RtfWriter&) = delete;
  RtfWriter& operator=(const RtfWriter&) = delete;

  // Only reads the page and does no file output, so it cannot report a disk error; that shows up
  // in Finish.
  bool AddPage(PageModel&& page) override {
    if (pages_ == 0) {
      // Kept for the document-wide paper size in Finish; the blocks are not needed there.
      first_page_ = page;
      first_page_.blocks.clear();
    } else {
      // \sect ends the previous section, so it goes between sections and none follows the last
      // one.
      body_.append("\\sect");
    }
    ++pages_;
    WriteSection(HasHead(page) ? HeadSection(page) : page, true);
    // A page without blocks still gets an empty paragraph, so that its section has content to
    // stand on.
    if (page.blocks.empty()) {
      body_.append("\\pard\\plain\\par\n");
    }
    for (size_t i = 0; i < page.blocks.size(); ++i) {
      if (HasHead(page) && i == page.column_start) {  // the columns follow the head
        body_.append("\\sect");
        // The second section starts without a page break, so the columns continue on the page that
        // holds the head.
        WriteSection(page, false);
      }
      const Block& block = page.blocks[i];
      if (const auto* para = std::get_if<Paragraph>(&block)) {
        WriteParagraph(*para, false);
        body_.append("\\par\n");
      } else if (const auto* image = std::get_if<Image>(&block)) {
        WriteImage(*image);
      } else if (const auto* table = std::get_if<Table>(&block)) {
        WriteTable(*table);
      }
    }
    return true;
  }

  bool Finish() override {
    std::string head = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (size_t i = 0; i < fonts_.size(); ++i) {
      head.append("{\\f" + std::to_string(i) + "\\fnil ");
      AppendText(fonts_.names()[i], &head);
      head.append(";}");
    }
    // \deff0 names font 0 as the default, so the table needs an entry even when no run asked for a
    // font.
    if (fonts_.empty()) {
      head.append("{\\f0\\froman Times New Roman;}");
    }
    // The lone semicolon is entry 0, the automatic colour; collected colours therefore start at 1.
    head.append("}\n{\\colortbl;");
    for (unsigned color : colors_) {
      head.append("\\red" + std::to_string((color >> 16U) & 0xFFU) + "\\green" +
                  std::to_string((color >> 8U) & 0xFFU) + "\\blue" + std::to_string(color & 0xFFU) +
                  ";");
    }
    head.append("}\n");
    head.append("\\paperw" + std::to_string(Twips(first_page_.width_pt)) + "\\paperh" +
                std::to_string(Twips(first_page_.height_pt)) + "\n");
    if (pages_ == 0) {
      body_.append("\\pard\\plain\\par\n");
    }
    body_.append("}\n");
    // The header goes first although it was built last.
    const bool ok = std::fwrite(head.data(), 1, head.size(), file_) == head.size() &&
                    std::fwrite(body_.data(), 1, body_.size(), file_) == body_.size();
    // Buffered data may only reach the disk here, so a failed close counts as a failed write.
    // Clearing file_ keeps the destructor from closing it twice.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok && closed;
  }

 private:
  void WriteSection(const PageModel& page, bool new_page) {
    // \sectd resets the section to defaults, so size, margins and columns are written out again
    // for each section.
    body_.append(std::string("\\sectd") + (new_page ? "\\sbkpage" : "\\sbknone") + "\\pgwsxn" +
                 std::to_string(Twips(page.width_pt)) + "\\pghsxn" +
                 std::to_string(Twips(page.height_pt)) + "\\marglsxn" +
                 std::to_string(Twips(page.margin_left_pt)) + "\\margrsxn" +
                 std::to_string(Twips(page.margin_right_pt)) + "\\margtsxn" +
                 std::to_string(Twips(page.margin_top_pt)) + "\\margbsxn" +
                 std::to_string(Twips(page.margin_bottom_pt)));
    if (page.width_pt > page.height_pt) {
      body_.append("\\lndscpsxn");
    }
    if (page.columns > 1) {
      body_.append("\\cols" + std::to_string(page.columns) + "\\colsx" +
                   std::to_string(Twips(page.column_gap_pt)));
    }
    body_.append("\n");
  }

  // Returns the colour's place in the colour table, adding it on first use. The first colour, say
  // 0xFF8000, gets index 1 and becomes \red255\green128\blue0 in Finish.
  int ColorIndex(unsigned color) {
    const auto found = color_index_.find(color);
    if (found != color_index_.end()) {
      return found->second;
    }
    colors_.push_back(color);
    const int index = static_cast<int>(colors_.size());  // 0 is the automatic colour
    color_index_.emplace(color, index);
    return index;
  }

  // Leaves the paragraph open: the caller ends it with \par, or with \cell for the last one in a
  // table cell.
  void WriteParagraph(const Paragraph& para, bool in_table) {
    body_.append("\\pard\\plain");
    if (in_table) {
      // Has to follow \pard, which clears the table flag along with the other paragraph settings.
      body_.append("\\intbl");
    }
    body_.append("\\sb" + std::to_string(Twips(para.space_before_pt)) + "\\sa0");
    if (para.indent_pt > 0) {
      body_.append("\\li" + std::to_string(Twips(para.indent_pt)));
    }
    if (para.first_line_pt != 0) {
      body_.append("\\fi" + std::to_string(Twips(para.first_line_pt)));
    }
    body_.append(para.align == Align::kCenter    ? "\\qc"
                 : para.align == Align::kRight   ? "\\qr"
                 : para.align == Align::kJustify ? "\\qj"
                                                 : "\\ql");
    // A positive \sl with \slmult0 is a minimum height, so a line with larger text can still grow.
    if (para.line_pitch_pt > 0) {
      body_.append("\\sl" + std::to_string(Twips(para.line_pitch_pt)) + "\\slmult0");
    }
    body_.append(para.column_break_before ? " \\column " : " ");
    for (const TextRun& run : para.runs) {
      // The braces confine the formatting to one run, and \fs counts in half points.
      body_.append("{\\f" + std::to_string(fonts_.IndexOf(run.font)) + "\\fs" +
                   std::to_string(HalfPoints(run.size_pt)));
      if (run.bold) {
        body_.append("\\b");
      }
      if (run.italic) {
        body_.append("\\i");
      }
      if (run.underline) {
        body_.append("\\ul");
      }
      // Colour 0 is left to the automatic colour and takes no table entry.
      if (run.color != 0) {
        body_.append("\\cf" + std::to_string(ColorIndex(run.color)));
      }
      // Ends the last control word; without it, text starting with a digit would be read as part
      // of its number.
      body_.append(" ");
      AppendText(run.text, &body_);
      body_.append("}");
    }
  }

  void WriteImage(const Image& image) {
    if (image.data.empty() || image.pixel_width < 1 || image.pixel_height < 1) {
      return;
    }
    const char* blip = image.format == PictureFormat::kJpeg ? "\\jpegblip" : "\\pngblip";
    // \picw and \pich give the size in pixels, \picwgoal and \pichgoal the size on the page in
    // twips.
    body_.append(std::string("\\pard\\plain\\ql {\\pict") + blip + "\\picw" +
                 std::to_string(image.pixel_width) + "\\pich" + std::to_string(image.pixel_height) +
                 "\\picwgoal" + std::to_string(Twips(image.width_pt)) + "\\pichgoal" +
                 std::to_string(Twips(image.height_pt)) + "\n");
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < image.data.size(); ++i) {
      const auto byte = static_cast<unsigned char>(image.data[i]);
      // Two hex digits per byte, high half first: 0x3F becomes "3f". A line break follows every 64
      // bytes.
      body_.push_back(kHex[byte >> 4U]);
      body_.push_back(kHex[byte & 0xFU]);
      if (i % 64 == 63) {
        body_.push_back('\n');
      }
    }
    body_.append("}\\par\n");
  }

  // The controls that merge a cell with its neighbours: the first cell of a merge across
  // (down) and the cells that continue it.
  static std::string MergeControls(const Table& table, size_t r, size_t c) {
    const auto& row = table.rows[r];
    if (c >= row.size()) {
      return {};
    }
    std::string controls;
    // Across and down are decided separately, so one cell can carry a control for each. With two
    // cells merged across, the left one gets \clmgf and the right one \clmrg.
    if (row[c].merged_left) {
      controls += "\\clmrg";
    } else if (c + 1 < row.size() && row[c + 1].merged_left) {
      controls += "\\clmgf";
    }
    if (row[c].merged_up) {
      controls += "\\clvmrg";
    } else if (r + 1 < table.rows.size() && table.rows[r + 1][c].merged_up) {
      controls += "\\clvmgf";
    }
    return controls;
  }

  void WriteTable(const Table& table) {
    for (size_t r = 0; r < table.rows.size(); ++r) {
      const auto& row = table.rows[r];
      body_.append("\\trowd\\trgaph60\\trleft0");
      long right = 0;
      for (size_t c = 0; c < table.column_widths_pt.size(); ++c) {
        // \cellx takes the right edge measured from the table's left, not a width: columns of 100
        // and 50 points end at 2000 and 3000 twips. Merge and border controls apply to the \cellx
        // that follows them.
        right += Twips(table.column_widths_pt[c]);
        body_.append(MergeControls(table, r, c));
        body_.append(
            "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
            "\\clbrdrr\\brdrs\\brdrw10\\cellx" +
            std::to_string(right));
      }
      body_.append("\n");
      // Contents follow the complete row definition. Cells that continue a merge still write their
      // own \cell, which keeps the contents in step with the \cellx entries.
      for (const TableCell& cell : row) {
        if (cell.paragraphs.empty()) {
          body_.append("\\pard\\plain\\intbl ");
        }
        for (size_t i = 0; i < cell.paragraphs.size(); ++i) {
          if (i > 0) {
            // Separates paragraphs within the cell; \cell ends the last one, so a \par there would
            // add an empty line.
            body_.append("\\par ");
          }
          WriteParagraph(cell.paragraphs[i], true);
        }
        body_.append("\\cell\n");
      }
      body_.append("\\row\n");
    }
    // Clears the table flag so that what follows is not taken as part of the table.
    body_.append("\\pard\\plain\n");
  }

  std::FILE* file_;
  std::string body_;
  PageModel first_page_;
  int pages_ = 0;
  FontList fonts_;
  // Colours in table order; color_index_ maps each back to its 1-based position, and the two grow
  // together in ColorIndex.
  std::vector<unsigned> colors_;
  std::map<unsigned, int> color_index_;
};

}  // namespace

// Creates or empties the file at once, so a bad path fails here and not after the conversion. The
// writer owns the open file from then on.
std::unique_ptr<IDocumentWriter> CreateRtfWriter(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return nullptr;
  }
  return std::make_unique<RtfWriter>(file);
}

}  // namespace pdf2word
