/*
 * Streams an XML document through a libxml2 text writer into the caller's sink. The constructor
 * stacks the writer on an output buffer whose write callback is Write, then emits the declaration;
 * the element methods forward to the writer while ok_ holds, and Close finishes the document and
 * gives the verdict. An element's attributes must come right after its Start, because text or a
 * child element ends the open tag.
 */
#include "components/pdf2word/xml_out.h"

#include <libxml/parser.h>
#include <libxml/xmlwriter.h>

#include <mutex>

namespace pdf2word {

namespace {
const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
}  // namespace

XmlOut::XmlOut(std::function<bool(const char*, size_t)> sink) : sink_(std::move(sink)) {
  // libxml2 sets up its global state once, before any two threads may use it.
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
  xmlOutputBufferPtr buffer =
      xmlOutputBufferCreateIO(&XmlOut::Write, &XmlOut::CloseSink, this, nullptr);
  if (buffer == nullptr) {
    ok_ = false;
    return;
  }
  writer_ = xmlNewTextWriter(buffer);
  if (writer_ == nullptr) {
    // The writer owns the buffer only once it exists, so here the buffer has to be closed
    // separately.
    xmlOutputBufferClose(buffer);
    ok_ = false;
    return;
  }
  Check(xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", "yes"));
}

// Without a prior Close, freeing the writer can still flush buffered bytes into the sink, so
// whatever the sink writes to must outlive this object.
XmlOut::~XmlOut() {
  if (writer_ != nullptr) {
    xmlFreeTextWriter(writer_);
  }
}

int XmlOut::Write(void* context, const char* buffer, int length) {
  auto* self = static_cast<XmlOut*>(context);
  // After one failure the sink is not called again: sink_ok_ stays false and later chunks are
  // refused at once.
  if (length < 0 || !self->sink_ok_ || !self->sink_(buffer, static_cast<size_t>(length))) {
    self->sink_ok_ = false;
    return -1;
  }
  return length;
}

int XmlOut::CloseSink(void* /*context*/) { return 0; }

void XmlOut::Start(const char* name) {
  if (ok_) {
    Check(xmlTextWriterStartElement(writer_, X(name)));
  }
}

void XmlOut::Attr(const char* name, const std::string& value) {
  if (ok_) {
    Check(xmlTextWriterWriteAttribute(writer_, X(name), X(value.c_str())));
  }
}

void XmlOut::Attr(const char* name, long value) { Attr(name, std::to_string(value)); }

void XmlOut::Text(const std::string& utf8) {
  if (ok_) {
    Check(xmlTextWriterWriteString(writer_, X(utf8.c_str())));
  }
}

void XmlOut::End() {
  if (ok_) {
    Check(xmlTextWriterEndElement(writer_));
  }
}

void XmlOut::Empty(const char* name,
                   std::initializer_list<std::pair<const char*, std::string>> attrs) {
  Start(name);
  for (const auto& [key, value] : attrs) {
    Attr(key, value);
  }
  End();
}

bool XmlOut::Close() {
  if (writer_ == nullptr) {
    return false;
  }
  if (ok_) {
    Check(xmlTextWriterEndDocument(writer_));
    Check(xmlTextWriterFlush(writer_));
  }
  // Freeing the writer closes its buffer, which may push last bytes through Write, so sink_ok_ is
  // read only afterwards. The null pointer keeps the destructor from freeing again and makes a
  // second Close return false.
  xmlFreeTextWriter(writer_);
  writer_ = nullptr;
  return ok_ && sink_ok_;
}

}  // namespace pdf2word
