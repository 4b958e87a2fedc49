/*
 * Reads each page's media box with qpdf and rounds its sides to whole points, so page lists
 * compare exactly.
 */
#include "e2e/pdf_pages.h"

#include <qpdf/QPDF.hh>

#include <cmath>
#include <exception>

namespace e2e {

std::ostream& operator<<(std::ostream& out, const Page& page) {
  return out << page.width << "x" << page.height;
}

std::vector<Page> ReadPages(const std::filesystem::path& pdf) {
  std::vector<Page> pages;
  try {
    QPDF doc;
    doc.setSuppressWarnings(true);
    doc.processFile(pdf.c_str());
    for (QPDFObjectHandle page : doc.getAllPages()) {
      const QPDFObjectHandle::Rectangle box = page.getKey("/MediaBox").getArrayAsRectangle();
      Page out;
      // A box need not start at 0: one from 10 to 605 is 595 wide.
      out.width = static_cast<int>(std::lround(box.urx - box.llx));
      out.height = static_cast<int>(std::lround(box.ury - box.lly));
      pages.push_back(out);
    }
  } catch (const std::exception&) {
    // The exception may come after some pages were stored.
    pages.clear();
  }
  return pages;
}

}  // namespace e2e
