// Writes the pages as a Rich Text Format document (.rtf): one section per page, runs with
// font, size, bold, italic and colour, PNG pictures and bordered tables.
#pragma once

#include <memory>
#include <string>

#include "components/pdf2word/page_model.h"

namespace pdf2word {

// A writer for `path` (UTF-8), or nullptr when the file cannot be created.
std::unique_ptr<IDocumentWriter> CreateRtfWriter(const std::string& path);

}  // namespace pdf2word
