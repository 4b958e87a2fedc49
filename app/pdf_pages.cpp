/*
 * Maps five source and target document kinds to the controllers of their PDF pages, each stored as
 * a factory that makes a new shared controller when called.
 */
#include "app/pdf_pages.h"

#include <memory>

#include "app/pdf2word_controller.h"
#include "app/pdf_encode_controller.h"
#include "app/pdf_link_controller.h"
#include "app/pdf_unlink_controller.h"
#include "app/tf_controller.h"
#include "app/tf_document.h"

namespace {

template <typename Controller>
void Register(uint32_t source, uint32_t target) {
  RegisterConvertControllerClass(MakePageCode(source, target),
                                 [] { return std::make_shared<Controller>(); });
}

}  // namespace

void RegisterPdfPageControllers() {
  Register<CPDF2WordController>(kDocPdf, kDocWord);
  // These two use the same kinds in opposite order, so swapped arguments would register the wrong
  // page.
  Register<CPDFLinkConvertController>(kDocPdfSet, kDocPdf);
  Register<CPDFUnlinkConvertController>(kDocPdf, kDocPdfSet);
  Register<CPDFEncodeController>(kDocPdf, kDocEncryptedPdf);
  Register<CPDFDecodeController>(kDocEncryptedPdf, kDocPdf);
}
