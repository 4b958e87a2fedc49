// Reads one PDF page through poppler and rebuilds its content for a word processor: lines
// joined into paragraphs in reading order, runs with font, size, bold and italic, images at
// their place and ruled tables as tables.
#pragma once

#include "components/pdf2word/page_model.h"

using PopplerPage = struct _PopplerPage;

namespace pdf2word {

class TableFinder;
struct PageDrawing;

struct AnalyzeOptions {
  bool images = true;             // extract the page's images
  TableFinder* tables = nullptr;  // looks for ruled tables; none when null
  // What the page's content stream draws; null when unknown, and then the page may draw
  // anything. Its JPEG pictures are taken from it (moved out).
  PageDrawing* drawing = nullptr;
};

// Fills `model` from `page`. False when poppler cannot read the page's content. When
// `mapped_text` is given, it tells whether poppler maps at least one visible character of the
// page's text to Unicode.
bool AnalyzePage(PopplerPage* page, const AnalyzeOptions& options, PageModel* model,
                 bool* mapped_text = nullptr);

}  // namespace pdf2word
