/*
 * Parses a PDF held in memory and puts one new stream, holding the first page's joined content, in
 * place of that page's own. WithContent swaps the data of this stream and writes the whole
 * document to memory. The parsed document is shared between calls, so each call overwrites the
 * content set before.
 */
#include "tests/components/pdf2word/page_content_pdf.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace testpdf {

struct PageContentPdf::Impl {
  std::string bytes;  // qpdf reads from this buffer for the object's whole life
  // Declared after bytes, so it is destroyed before the buffer it reads from.
  QPDF qpdf;
  QPDFObjectHandle stream;
  std::string content;
  bool ok = false;
};

PageContentPdf::PageContentPdf(const std::string& pdf) : impl_(std::make_unique<Impl>()) {
  impl_->bytes = pdf;
  try {
    impl_->qpdf.setSuppressWarnings(true);
    impl_->qpdf.processMemoryFile("sample.pdf", impl_->bytes.data(), impl_->bytes.size());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(impl_->qpdf).getAllPages();
    if (pages.empty()) return;
    Pl_Buffer buffer("content");
    pages.front().pipeContents(&buffer);
    std::unique_ptr<Buffer> joined(buffer.getBuffer());
    impl_->content.assign(reinterpret_cast<const char*>(joined->getBuffer()), joined->getSize());
    // One stream of ours replaces whatever the page had; later inputs only swap its data.
    impl_->stream = QPDFObjectHandle::newStream(&impl_->qpdf, impl_->content);
    pages.front().getObjectHandle().replaceKey("/Contents", impl_->stream);
    // Set last, since WithContent relies on the stream being attached to the page.
    impl_->ok = true;
  } catch (const std::exception&) {
    impl_->ok = false;
  }
}

// Defined here because unique_ptr can delete Impl only where the type is complete.
PageContentPdf::~PageContentPdf() = default;

bool PageContentPdf::ok() const { return impl_->ok; }

const std::string& PageContentPdf::content() const { return impl_->content; }

std::string PageContentPdf::WithContent(const std::string& content) {
  if (!impl_->ok) return {};
  try {
    // Null filter and parameters mark the data as unencoded, so it is read literally.
    impl_->stream.replaceStreamData(content, QPDFObjectHandle::newNull(),
                                    QPDFObjectHandle::newNull());
    QPDFWriter writer(impl_->qpdf);
    writer.setOutputMemory();
    writer.setCompressStreams(false);
    // Streams already encoded in the source keep their encoding.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    std::unique_ptr<Buffer> out(writer.getBuffer());
    return {reinterpret_cast<const char*>(out->getBuffer()), out->getSize()};
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace testpdf
