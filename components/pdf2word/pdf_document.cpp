#include "components/pdf2word/pdf_document.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <glib.h>
#include <poppler.h>

#include <mutex>
#include <string>

#include "components/pdf2word/pdf2word.h"

namespace pdf2word {
namespace {

// Poppler reports syntax errors of damaged files through GLib's log; the component prints
// nothing, so those messages are dropped.
void QuietLog(const gchar* /*domain*/, GLogLevelFlags /*level*/, const gchar* /*message*/,
              gpointer /*data*/) {}

void SilencePopplerOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_log_set_handler(
        "Poppler",
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
        QuietLog, nullptr);
  });
}

cairo_status_t AppendTo(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Poppler builds its global tables (character maps, the fonts it found for names) when the
// first document opens and drops them when the last one closes, so that every conversion
// would build them again. A blank one-page document, opened once and kept open for the rest
// of the program, keeps them for every conversion after the first.
void KeepPopplerTablesOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::string blank;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(AppendTo, &blank, 1, 1);
    cairo_surface_finish(surface);
    const bool made = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!made) {
      return;
    }
    GBytes* bytes = g_bytes_new(blank.data(), blank.size());
    // Reachable from here to the end of the program; never released.
    static PopplerDocument* const keeper = poppler_document_new_from_bytes(bytes, nullptr, nullptr);
    static_cast<void>(keeper);
    g_bytes_unref(bytes);
  });
}

}  // namespace

PdfDocument::~PdfDocument() { g_object_unref(doc_); }

HRESULT PdfDocument::Open(const std::string& path, const std::string& password,
                          std::unique_ptr<PdfDocument>* out) {
  SilencePopplerOnce();
  KeepPopplerTablesOnce();
  GError* error = nullptr;
  // A URI needs an absolute path; a relative one is taken from the working folder.
  gchar* absolute = g_canonicalize_filename(path.c_str(), nullptr);
  gchar* uri = g_filename_to_uri(absolute, nullptr, &error);
  g_free(absolute);
  if (uri == nullptr) {
    g_clear_error(&error);
    return P2W_E_DAMAGED;
  }
  PopplerDocument* doc =
      poppler_document_new_from_file(uri, password.empty() ? nullptr : password.c_str(), &error);
  g_free(uri);
  if (doc == nullptr) {
    const bool encrypted = error != nullptr && error->domain == POPPLER_ERROR &&
                           error->code == POPPLER_ERROR_ENCRYPTED;
    g_clear_error(&error);
    return encrypted ? P2W_E_PASSWORD : P2W_E_DAMAGED;
  }
  out->reset(new PdfDocument(doc));
  return P2W_S_OK;
}

int PdfDocument::PageCount() const { return poppler_document_get_n_pages(doc_); }

bool PdfDocument::CopyAllowed() const {
  return (poppler_document_get_permissions(doc_) & POPPLER_PERMISSIONS_OK_TO_COPY) != 0;
}

PopplerPage* PdfDocument::LoadPage(int index) const {
  return poppler_document_get_page(doc_, index);
}

}  // namespace pdf2word
