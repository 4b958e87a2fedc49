// Writes the pages as an Office Open XML document (.docx): a ZIP (minizip) of XML parts
// (libxml2). The document part is streamed into the archive page by page.
#pragma once

#include <memory>
#include <string>

#include "components/pdf2word/page_model.h"

namespace pdf2word {

// A writer for `path` (UTF-8), or nullptr when the file cannot be created.
std::unique_ptr<IDocumentWriter> CreateDocxWriter(const std::string& path);

}  // namespace pdf2word
