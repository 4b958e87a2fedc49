#include "components/pdf2word/component_export.h"

#include <string>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) pdf2word::IPdf2WordConverter*
KelmPdf2Word_CreateComponent(const wchar_t* prog_id) {
  if (prog_id == nullptr) return nullptr;
  try {
    return pdf2word::CreateComponent(prog_id).release();
  } catch (...) {
    return nullptr;  // no exception crosses the library's border
  }
}

// The factory keeps the signature its users call it through.
static_assert(std::is_same_v<decltype(&KelmPdf2Word_CreateComponent), Pdf2WordFactory>);
