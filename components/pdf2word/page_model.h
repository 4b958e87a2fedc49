// The format-neutral picture of one converted page: paragraphs of styled runs, images and
// tables in reading order. The page analyser fills it; each Word writer renders it.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace pdf2word {

struct TextRun {
  std::string text;     // UTF-8
  std::string font;     // family name without subset prefix or style suffix
  double size_pt = 11;  // font size in points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  unsigned color = 0;  // 0xRRGGBB
};

enum class Align { kLeft, kCenter, kRight, kJustify };

struct Paragraph {
  std::vector<TextRun> runs;
  Align align = Align::kLeft;
  double indent_pt = 0;              // left indent relative to the text column
  double first_line_pt = 0;          // first line's indent beyond it; negative: hanging
  double space_before_pt = 0;        // gap above the paragraph
  double line_pitch_pt = 0;          // distance between its lines' baselines; 0: single spacing
  bool column_break_before = false;  // starts the next text column of its page
};

enum class PictureFormat { kPng, kJpeg };

struct Image {
  std::string data;  // the picture file, as `format` says
  PictureFormat format = PictureFormat::kPng;
  int pixel_width = 0;
  int pixel_height = 0;
  double width_pt = 0;
  double height_pt = 0;
};

struct TableCell {
  std::vector<Paragraph> paragraphs;
  // The cell continues the one on its left (above) as one merged cell, whose text the first
  // cell of the merge holds.
  bool merged_left = false;
  bool merged_up = false;
};

struct Table {
  std::vector<double> column_widths_pt;
  std::vector<std::vector<TableCell>> rows;  // every row has column_widths_pt.size() cells
};

using Block = std::variant<Paragraph, Image, Table>;

struct PageModel {
  double width_pt = 612;
  double height_pt = 792;
  double margin_left_pt = 72;
  double margin_right_pt = 72;
  double margin_top_pt = 72;
  double margin_bottom_pt = 72;
  int columns = 1;           // text columns of equal width
  double column_gap_pt = 0;  // space between the columns
  // With columns: blocks before this index run across the full width above them, in a
  // section of their own that the columns follow on the same page.
  size_t column_start = 0;
  std::vector<Block> blocks;  // in reading order, column after column
};

// Whether the page starts with full-width blocks above its columns.
inline bool HasHead(const PageModel& page) { return page.columns > 1 && page.column_start > 0; }

// The section properties of a page's full-width head: the page without its columns.
inline PageModel HeadSection(const PageModel& page) {
  PageModel head;
  head.width_pt = page.width_pt;
  head.height_pt = page.height_pt;
  head.margin_left_pt = page.margin_left_pt;
  head.margin_right_pt = page.margin_right_pt;
  head.margin_top_pt = page.margin_top_pt;
  head.margin_bottom_pt = page.margin_bottom_pt;
  return head;
}

// Every writer takes the pages one after the other and never sees them again, so a long
// document costs memory only for the output it produces.
class IDocumentWriter {
 public:
  virtual ~IDocumentWriter() = default;
  virtual bool AddPage(PageModel&& page) = 0;
  // Completes the document; false when anything could not be written.
  virtual bool Finish() = 0;
};

}  // namespace pdf2word
