// Writing a document to its target all at once: the output goes to a temporary file beside
// the target and replaces it only when complete, so a failure never leaves a partial file
// and a target that is also an input is read in full before it is replaced.
#pragma once

#include <functional>
#include <string>

#include "components/pdfcore/pdfcore.h"

class QPDF;
class QPDFWriter;

namespace pdfcore {

// Writes `pdf` to `target`; `configure` sets the writer's options before it writes.
pdfcore_error_code_e WriteDocument(QPDF& pdf, const std::wstring& target,
                                   const std::function<void(QPDFWriter&)>& configure);

}  // namespace pdfcore
