#include "components/pdf2word/text_probe.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <exception>
#include <utility>
#include <vector>

namespace pdf2word {
namespace {

bool HasNonEmptyString(QPDFObjectHandle object) {
  if (object.isString()) return !object.getStringValue().empty();
  if (!object.isArray()) return false;
  for (int i = 0; i < object.getArrayNItems(); ++i) {
    QPDFObjectHandle item = object.getArrayItem(i);
    if (item.isString() && !item.getStringValue().empty()) return true;
  }
  return false;
}

// Notes whether a text-showing operator follows a non-empty string operand.
class TextShowFinder : public QPDFObjectHandle::ParserCallbacks {
 public:
  void handleObject(QPDFObjectHandle object) override {
    if (!object.isOperator()) {
      operand_has_text_ = operand_has_text_ || HasNonEmptyString(object);
      return;
    }
    const std::string op = object.getOperatorValue();
    if (operand_has_text_ && (op == "Tj" || op == "TJ" || op == "'" || op == "\"")) found_ = true;
    operand_has_text_ = false;
  }
  void handleEOF() override {}
  bool found() const { return found_; }

 private:
  bool operand_has_text_ = false;
  bool found_ = false;
};

}  // namespace

struct TextProbe::Document {
  QPDF pdf;
  std::vector<QPDFPageObjectHelper> pages;
};

TextProbe::TextProbe(std::string path, std::string password)
    : path_(std::move(path)), password_(std::move(password)) {}

TextProbe::~TextProbe() = default;

bool TextProbe::PageShowsText(int index) {
  try {
    if (!tried_) {
      tried_ = true;
      auto document = std::make_unique<Document>();
      document->pdf.setSuppressWarnings(true);
      document->pdf.processFile(path_.c_str(), password_.empty() ? nullptr : password_.c_str());
      document->pages = QPDFPageDocumentHelper(document->pdf).getAllPages();
      document_ = std::move(document);
    }
    if (!document_ || index < 0 || static_cast<size_t>(index) >= document_->pages.size()) {
      return false;
    }
    TextShowFinder finder;
    document_->pages[static_cast<size_t>(index)].parseContents(&finder);
    return finder.found();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace pdf2word
