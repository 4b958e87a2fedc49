/*
 * Ties each pair of source and target document kinds to the list class that serves it.
 */
#include "app/pdf/pdf_pages.h"

#include <memory>

#include "app/pages/tf_controller.h"
#include "app/pages/tf_document.h"
#include "app/pdf/pdf2word_controller.h"
#include "app/pdf/pdf_encode_controller.h"
#include "app/pdf/pdf_link_controller.h"
#include "app/pdf/pdf_unlink_controller.h"

namespace {

// Stores a maker and not a controller, so each call of the maker gives a new list.
template <typename Controller>
void Register(uint32_t source, uint32_t target) {
  RegisterConvertControllerClass(MakePageCode(source, target),
                                 [] { return std::make_shared<Controller>(); });
}

}  // namespace

void RegisterPdfPageControllers() {
  Register<CPDF2WordController>(kDocPdf, kDocWord);
  // The order of the pair matters: the same two kinds reversed select the other class.
  Register<CPDFLinkConvertController>(kDocPdfSet, kDocPdf);
  Register<CPDFUnlinkConvertController>(kDocPdf, kDocPdfSet);
  Register<CPDFEncodeController>(kDocPdf, kDocEncryptedPdf);
  Register<CPDFDecodeController>(kDocEncryptedPdf, kDocPdf);
}
