// The PDF-to-Word converter lives in libKelmPdf2Word.so, beside this library, and is loaded
// when the first conversion starts: the PDF tools never map it nor the libraries it needs
// (poppler, cairo, libxml2...).
#pragma once

#include <memory>
#include <string>

#include "components/pdf2word/pdf2word.h"

namespace travinex {

// The converter's file name, found through this library's own search path (its folder).
inline constexpr char kPdf2WordLibrary[] = "libKelmPdf2Word.so";

// A new converter for `prog_id`; the first call loads the converter's library. Null when the
// library or its factory is missing (the reason is written to standard error once) or the
// ProgID is unknown. Thread-safe.
std::unique_ptr<pdf2word::IPdf2WordConverter> CreatePdf2WordComponent(const std::wstring& prog_id);

}  // namespace travinex
