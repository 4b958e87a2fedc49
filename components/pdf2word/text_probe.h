// Tells whether a page's content stream draws text at all, read with qpdf apart from poppler:
// when poppler maps none of a page's text to Unicode (a CJK font whose character map it
// lacks, an unknown character collection), the page looks empty to the converter although
// its text is there.
#pragma once

#include <memory>
#include <string>

namespace pdf2word {

class TextProbe {
 public:
  // `path` and `password` in UTF-8; the document is opened on the first question.
  TextProbe(std::string path, std::string password);
  ~TextProbe();
  TextProbe(const TextProbe&) = delete;
  TextProbe& operator=(const TextProbe&) = delete;

  // True when the page (0-based) shows a non-empty text string with Tj, TJ, ' or " on a
  // line that starts on the page (text set outside its crop box shows nothing). Text inside
  // form objects is not looked at. False when the document or page cannot be read.
  bool PageShowsText(int index);

 private:
  struct Document;
  std::string path_;
  std::string password_;
  std::unique_ptr<Document> document_;
  bool tried_ = false;
};

}  // namespace pdf2word
