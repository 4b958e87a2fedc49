#include "pdf_samples.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <fstream>

namespace pdfsamples {

namespace {
constexpr double kPageHeight = 842;
}

int PageWidth(int tag, int page) { return 200 + tag * 1000 + page; }

bool MakeTextPdf(const std::string& path, int pages, int tag) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), PageWidth(tag, 1), kPageHeight);
  cairo_t* cr = cairo_create(surface);
  for (int page = 1; page <= pages; ++page) {
    cairo_pdf_surface_set_size(surface, PageWidth(tag, page), kPageHeight);
    cairo_select_font_face(cr, "Noto Sans CJK SC", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14);
    const std::string lines[] = {
        "Sample " + std::to_string(tag) + ", page " + std::to_string(page),
        "第" + std::to_string(page) + "页：本文档用于测试合并、拆分、加密和解密。",
        "The quick brown fox jumps over the lazy dog 0123456789.",
        "中文文本示例：转换、合并、拆分。"};
    double y = 60;
    for (const auto& line : lines) {
      cairo_move_to(cr, 40, y);
      cairo_show_text(cr, line.c_str());
      y += 24;
    }
    cairo_rectangle(cr, 40, y, 120, 40);
    cairo_stroke(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  // Drop cairo's and fontconfig's caches, which leak checkers would otherwise report.
  cairo_debug_reset_static_data();
  FcFini();
  return ok;
}

bool EncryptPdf(const std::string& source, const std::string& target, const std::string& user,
                const std::string& owner, bool allow_print, bool allow_modify, bool allow_extract) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(source.c_str());
    QPDFWriter writer(pdf, target.c_str());
    writer.setR6EncryptionParameters(user.c_str(), owner.c_str(), true, allow_extract, allow_modify,
                                     allow_modify, allow_modify, allow_modify,
                                     allow_print ? qpdf_r3p_full : qpdf_r3p_none, true);
    writer.write();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool MakeDamagedPdf(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catal";
  for (int i = 0; i < 256; ++i) out << static_cast<char>((i * 37 + 11) & 0x7F);
  out << "\nstartxref\n999999\n%%EOF\n";
  return static_cast<bool>(out);
}

PdfFacts Inspect(const std::string& path, const std::string& password) {
  PdfFacts facts;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str(), password.c_str());
    facts.opened = true;
    int revision = 0;
    int permissions = 0;
    facts.encrypted = pdf.isEncrypted(revision, permissions);
    facts.revision = revision;
    facts.owner_password_matched = pdf.ownerPasswordMatched();
    facts.print_allowed = pdf.allowPrintHighRes();
    facts.modify_allowed = pdf.allowModifyOther();
    for (const auto& page : pdf.getAllPages()) {
      QPDFObjectHandle box = QPDFPageObjectHelper(page).getMediaBox();
      facts.page_widths.push_back(static_cast<int>(std::lround(
          box.getArrayItem(2).getNumericValue() - box.getArrayItem(0).getNumericValue())));
    }
  } catch (const QPDFExc& e) {
    facts.password_error = e.getErrorCode() == qpdf_e_password;
  } catch (const std::exception&) {
  }
  return facts;
}

}  // namespace pdfsamples
