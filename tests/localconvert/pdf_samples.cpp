/*
 * Draws sample PDFs with cairo, derives altered copies through libqpdf, and reads a PDF back into
 * a plain record. Files on disk link the steps: a drawn document can be the source of an
 * encrypted, repacked or page-tree copy, which the reader then measures. libqpdf exceptions become
 * a false result or, in the reader, a record filled only as far as reading got.
 */
#include "pdf_samples.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <fstream>

namespace pdfsamples {

namespace {
constexpr double kPageHeight = 842;
}

// Tag 2, page 3 gives 2203. Widths stay distinct up to page 1000: tag 0, page 1001 and tag 1, page
// 1 would both give 1201.
int PageWidth(int tag, int page) { return 200 + tag * 1000 + page; }

bool MakeTextPdf(const std::string& path, int pages, int tag) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), PageWidth(tag, 1), kPageHeight);
  cairo_t* cr = cairo_create(surface);
  for (int page = 1; page <= pages; ++page) {
    // Sizes the page about to be drawn, so it has to come before any drawing on that page.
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
  // Finishing writes the rest of the file, so the status read next covers those writes too; it has
  // to be read before the surface is destroyed.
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
    // libqpdf still reads objects from the source while it writes, so the target has to be a
    // different file.
    QPDFWriter writer(pdf, target.c_str());
    // allow_modify drives four permissions at once: assembly, annotation, form filling and other
    // changes. Accessibility stays allowed whatever the flags, and the last argument encrypts the
    // metadata too.
    writer.setR6EncryptionParameters(user.c_str(), owner.c_str(), true, allow_extract, allow_modify,
                                     allow_modify, allow_modify, allow_modify,
                                     allow_print ? qpdf_r3p_full : qpdf_r3p_none, true);
    writer.write();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool RewriteWithObjectStreams(const std::string& source, const std::string& target) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(source.c_str());
    QPDFWriter writer(pdf, target.c_str());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool MoveAttributesToPageTree(const std::string& source, const std::string& target) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(source.c_str());
    std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    QPDFObjectHandle tree = pdf.getRoot().getKey("/Pages");
    // Both copies have to be taken before the loop below, which strips the first page as well.
    tree.replaceKey("/MediaBox", pages.front().getKey("/MediaBox").shallowCopy());
    tree.replaceKey("/Resources", pages.front().getKey("/Resources").shallowCopy());
    tree.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
    for (QPDFObjectHandle page : pages) {
      // Pages 201, 202 and 203 wide all read back as 201 afterwards. A page's own /Rotate is not
      // removed and would override the inherited 90.
      page.removeKey("/MediaBox");
      page.removeKey("/Resources");
    }
    QPDFWriter writer(pdf, target.c_str());
    writer.write();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool PassesCheck(const std::string& path, const std::string& password) {
  try {
    QPDFJob job;
    auto logger = QPDFLogger::create();
    logger->discard();
    job.setLogger(logger);
    std::vector<std::string> args{"qpdf", "--check", path};
    if (!password.empty()) args.push_back("--password=" + password);
    // The pointers borrow the strings in args, so args has to be complete before they are taken.
    std::vector<const char*> argv;
    for (const auto& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    job.initializeFromArgv(argv.data());
    job.run();
    return job.getExitCode() == 0;  // neither errors nor warnings
  } catch (const std::exception&) {
    return false;
  }
}

bool MakeDamagedPdf(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catal";
  // The filler is the same on every run: 11, 48, 85, 122, then 31 once the mask wraps 159.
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
    // Set only once the file and password were accepted; a later exception leaves it true beside
    // partly filled facts.
    facts.opened = true;
    int revision = 0;
    int permissions = 0;
    facts.encrypted = pdf.isEncrypted(revision, permissions);
    facts.revision = revision;
    facts.owner_password_matched = pdf.ownerPasswordMatched();
    // Without encryption both permissions read as true; with it they come from the document's
    // stored flags, even when the owner password matched.
    facts.print_allowed = pdf.allowPrintHighRes();
    facts.modify_allowed = pdf.allowModifyOther();
    for (const auto& [objgen, entry] : pdf.getXRefTable()) {
      // A cross-reference entry of type 2 marks an object kept inside an object stream.
      if (entry.getType() == 2) facts.object_streams = true;
    }
    const auto& pages = pdf.getAllPages();
    if (!pages.empty()) {
      QPDFObjectHandle first = pages.front();
      QPDFObjectHandle contents = first.getKey("/Contents");
      if (contents.isStream()) {
        const auto data = contents.getRawStreamData();
        if (data->getSize() > 0) {
          facts.first_page_contents.assign(reinterpret_cast<const char*>(data->getBuffer()),
                                           data->getSize());
        }
      }
    }
    for (const auto& page : pages) {
      QPDFPageObjectHelper helper(page);
      QPDFObjectHandle box = helper.getMediaBox();
      // The left edge is subtracted, so a box of [10 0 211 842] gives 201.
      facts.page_widths.push_back(static_cast<int>(std::lround(
          box.getArrayItem(2).getNumericValue() - box.getArrayItem(0).getNumericValue())));
      QPDFObjectHandle rotate = helper.getAttribute("/Rotate", false);
      facts.page_rotations.push_back(rotate.isInteger() ? rotate.getIntValueAsInt() : 0);
      facts.page_fonts.push_back(
          helper.getAttribute("/Resources", false).getKey("/Font").isDictionary());
      // Looked up on the page alone, so an inherited box gives an empty string here.
      QPDFObjectHandle own_box = QPDFObjectHandle(page).getKey("/MediaBox");
      facts.page_box_objects.push_back(own_box.isIndirect() ? own_box.getObjGen().unparse(' ')
                                                            : std::string());
    }
  } catch (const QPDFExc& e) {
    facts.password_error = e.getErrorCode() == qpdf_e_password;
  } catch (const std::exception&) {
  }
  return facts;
}

}  // namespace pdfsamples
