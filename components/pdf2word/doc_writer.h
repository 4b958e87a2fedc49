// Writes the pages as a Word 97-2003 binary document (.doc): the WordDocument, 1Table and Data
// streams (FIB, text, piece table, character and paragraph properties, one section per page,
// tables, inline pictures, style sheet and font table) in an OLE2 compound file (libgsf).
#pragma once

#include <memory>
#include <string>

#include "components/pdf2word/page_model.h"

namespace pdf2word {

// A writer for `path` (UTF-8), or nullptr when the file cannot be created.
std::unique_ptr<IDocumentWriter> CreateDocWriter(const std::string& path);

}  // namespace pdf2word
