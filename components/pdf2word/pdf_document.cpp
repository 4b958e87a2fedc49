#include "components/pdf2word/pdf_document.h"

#include <glib.h>
#include <poppler.h>

#include <mutex>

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

}  // namespace

PdfDocument::~PdfDocument() { g_object_unref(doc_); }

HRESULT PdfDocument::Open(const std::string& path, const std::string& password,
                          std::unique_ptr<PdfDocument>* out) {
  SilencePopplerOnce();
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
