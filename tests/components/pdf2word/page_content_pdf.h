// A PDF whose first page draws given content: the fuzz target keeps a sample's fonts, pictures
// and page tree and mutates only the content stream of the page, so its inputs reach the
// converter's text, picture and ruling code instead of stopping at the file's structure.
#pragma once

#include <memory>
#include <string>

namespace testpdf {

class PageContentPdf {
 public:
  // Reads the PDF in `pdf`; ok() is false when qpdf cannot.
  explicit PageContentPdf(const std::string& pdf);
  ~PageContentPdf();
  PageContentPdf(const PageContentPdf&) = delete;
  PageContentPdf& operator=(const PageContentPdf&) = delete;

  bool ok() const;
  // The decoded content of the first page, all its streams joined.
  const std::string& content() const;
  // The whole file with the first page drawing `content` (stored uncompressed); empty when
  // qpdf fails to write it.
  std::string WithContent(const std::string& content);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testpdf
