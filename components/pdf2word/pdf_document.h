// An opened PDF over poppler-glib: opening with a password, permissions, page access.
#pragma once

#include <memory>
#include <string>

#include "platform/win_types.h"

using PopplerDocument = struct _PopplerDocument;
using PopplerPage = struct _PopplerPage;

namespace pdf2word {

class PdfDocument {
 public:
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // Opens `path` (UTF-8) with `password` (UTF-8, empty for none). Returns P2W_S_OK,
  // P2W_E_PASSWORD or P2W_E_DAMAGED; *out is set only on success.
  static HRESULT Open(const std::string& path, const std::string& password,
                      std::unique_ptr<PdfDocument>* out);

  int PageCount() const;
  // False when the document's permissions forbid copying its text.
  bool CopyAllowed() const;
  // The page at 0-based `index`, with a reference the caller releases (g_object_unref);
  // nullptr when it cannot be loaded.
  PopplerPage* LoadPage(int index) const;

 private:
  explicit PdfDocument(PopplerDocument* doc) : doc_(doc) {}
  PopplerDocument* doc_;
};

}  // namespace pdf2word
