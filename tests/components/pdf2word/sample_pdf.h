// Makes sample PDFs for the converter's tests and benchmark: wrapped paragraphs in chosen
// fonts (Latin and Chinese), pictures, ruled tables and columns, drawn with cairo and pango.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testpdf {

struct Font {
  std::string family = "DejaVu Serif";
  double size = 11;
  bool bold = false;
  bool italic = false;
};

class SamplePdf {
 public:
  explicit SamplePdf(const std::string& path, double width = 595, double height = 842);
  ~SamplePdf();
  SamplePdf(const SamplePdf&) = delete;
  SamplePdf& operator=(const SamplePdf&) = delete;

  // Places the text column: left edge, width, and the top of the next paragraph.
  void SetColumn(double x, double width, double y);
  // A paragraph wrapped to the column at the cursor; the cursor moves below it.
  void Text(const std::string& utf8, const Font& font = Font(), bool justify = false);
  // A list item: a bullet, then the text, its further lines hanging under the text.
  void ListItem(const std::string& utf8, const Font& font = Font());
  void Gap(double points) { y_ += points; }
  // A generated picture of the given size at the cursor, `pixels_wide` x `pixels_high`;
  // with `jpeg` the file stores it as the JPEG that MakeJpeg gives for that size.
  void Picture(double width, double height, int pixels_wide = 64, int pixels_high = 48,
               bool jpeg = false);
  // A table ruled with lines, one text per cell, columns of equal width across the column.
  // A cell of "<" merges with the cell on its left, one of "^" with the cell above: no rule
  // parts them and the merged cell's text runs across both.
  void RuledTable(const std::vector<std::vector<std::string>>& cells, const Font& font = Font());
  // A paragraph inside a ruled box across the column, on a grey ground when `shaded`.
  void Boxed(const std::string& utf8, const Font& font = Font(), bool shaded = false);
  // Filled shapes without a line: a grey band across the column and a dark disc below it.
  void FilledShapes();
  void NextPage();
  double y() const { return y_; }
  // Finishes the file; false when cairo reports an error.
  bool Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  double x_ = 72;
  double width_ = 451;
  double y_ = 72;
};

// The RGB bytes of the generated picture of `width` x `height` pixels, row by row.
std::string PicturePixels(int width, int height);

// The RGB bytes of a PNG or JPEG `file` (any alpha left out), with its size; empty when it
// does not decode.
std::string DecodedRgb(const std::string& file, int* width, int* height);

// The JPEG bytes of the generated picture of `width` x `height` pixels.
std::string MakeJpeg(int width, int height);

// A document of ruled tables: on each page a heading, a paragraph and two tables of
// `rows` x 4 cells whose texts are "r<page>c<row>x<column>".
void MakeTablePdf(const std::string& path, int pages, int rows);

// A text document: on each page a bold heading "Heading <page>" in 18 pt and body
// paragraphs whose words are "w<page>x<index>", so order and completeness can be checked.
// With `chinese`, a Chinese paragraph follows the heading.
void MakeTextPdf(const std::string& path, int pages, int words_per_page, bool chinese);

// Encrypts `in` into `out` with qpdf: a user password, or (empty user password) a document
// that opens freely but forbids extracting its content. True on success.
bool EncryptPdf(const std::string& in, const std::string& out, const std::string& user_password,
                bool forbid_copy);

// Runs `make` in a child process and waits for it. cairo's PDF font subsetting keeps a few
// buffers to the end of a process; made in a child, samples leave the leak checks of the
// test binary clean. True when the child ended normally.
bool InChildProcess(const std::function<void()>& make);

// Drops the font caches of pango, cairo and fontconfig, so that leak checks at exit see only
// real leaks. Call once at the end, when no PDF is being made.
void ReleaseFontCaches();

}  // namespace testpdf
