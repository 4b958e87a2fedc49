#include "components/pdf2word/text_probe.h"

#include "components/pdf2word/text_shows.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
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

// Notes whether a text-showing operator follows a non-empty string operand with its first
// glyph on the page: text set outside the page's box (a printer's slug line beyond the crop
// marks) shows nothing, so it is not text that could be lost.
class TextShowFinder : public QPDFObjectHandle::ParserCallbacks {
 public:
  explicit TextShowFinder(QPDFObjectHandle::Rectangle page) : page_(page) {}

  void handleObject(QPDFObjectHandle object) override {
    if (!object.isOperator()) {
      operand_has_text_ = operand_has_text_ || HasNonEmptyString(object);
      if (object.isNumber()) {
        numbers_.push_back(object.getNumericValue());
      }
      return;
    }
    Operator(object.getOperatorValue());
    operand_has_text_ = false;
    numbers_.clear();
  }
  void handleEOF() override {}
  bool found() const { return found_; }

 private:
  void Operator(const std::string& op) {
    const size_t n = numbers_.size();
    const double* v = numbers_.data();
    if (op == "q") {
      saved_.push_back(ctm_);
    } else if (op == "Q" && !saved_.empty()) {
      ctm_ = saved_.back();
      saved_.pop_back();
    } else if (op == "cm" && n >= 6) {
      ctm_.concat(QPDFMatrix(v[n - 6], v[n - 5], v[n - 4], v[n - 3], v[n - 2], v[n - 1]));
    } else if (op == "BT") {
      line_ = QPDFMatrix();
    } else if ((op == "Td" || op == "TD") && n >= 2) {
      line_.concat(QPDFMatrix(1, 0, 0, 1, v[n - 2], v[n - 1]));
      if (op == "TD") {
        leading_ = -v[n - 1];
      }
    } else if (op == "Tm" && n >= 6) {
      line_ = QPDFMatrix(v[n - 6], v[n - 5], v[n - 4], v[n - 3], v[n - 2], v[n - 1]);
    } else if (op == "TL" && n >= 1) {
      leading_ = v[n - 1];
    } else if (op == "T*") {
      line_.concat(QPDFMatrix(1, 0, 0, 1, 0, -leading_));
    } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
      if (op == "'" || op == "\"") {
        line_.concat(QPDFMatrix(1, 0, 0, 1, 0, -leading_));
      }
      found_ = found_ || (operand_has_text_ && OnPage());
    }
  }

  // Whether the start of the current text line lies on the page; a line may start left of
  // it and run into it.
  bool OnPage() const {
    QPDFMatrix m = ctm_;
    m.concat(line_);
    double x = 0;
    double y = 0;
    m.transform(0, 0, x, y);
    constexpr double kLeft = 144;  // points a line may start left of the page
    constexpr double kBelow = 12;  // a line just below the page still shows its tops
    constexpr double kAbove = 2;
    return x >= page_.llx - kLeft && x <= page_.urx && y >= page_.lly - kBelow &&
           y <= page_.ury + kAbove;
  }

  QPDFObjectHandle::Rectangle page_;
  QPDFMatrix ctm_;
  QPDFMatrix line_;
  std::vector<QPDFMatrix> saved_;
  std::vector<double> numbers_;
  double leading_ = 0;
  bool operand_has_text_ = false;
  bool found_ = false;
};

}  // namespace

bool PageShowsTextOn(QPDFPageObjectHelper& page) {
  QPDFObjectHandle::Rectangle box = page.getCropBox(false, false).getArrayAsRectangle();
  TextShowFinder finder(
      QPDFObjectHandle::Rectangle(std::min(box.llx, box.urx), std::min(box.lly, box.ury),
                                  std::max(box.llx, box.urx), std::max(box.lly, box.ury)));
  page.parseContents(&finder);
  return finder.found();
}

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
    return PageShowsTextOn(document_->pages[static_cast<size_t>(index)]);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace pdf2word
