#include "components/pdf2word/page_content.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <set>
#include <utility>

namespace pdf2word {
namespace {

// Forms inside forms deeper than this are not followed; such a page is taken as drawing
// anything.
constexpr int kMaxFormDepth = 8;

bool IsName(QPDFObjectHandle object, const char* name) {
  return object.isName() && object.getName() == name;
}

// A JPEG that a word processor shows with the same colours as the PDF: DCT coded and nothing
// else, 8-bit RGB or grey, no decode mapping and no transparency mask.
bool IsPlainJpeg(QPDFObjectHandle image) {
  QPDFObjectHandle dict = image.getDict();
  QPDFObjectHandle filter = dict.getKey("/Filter");
  if (filter.isArray() && filter.getArrayNItems() == 1) {
    filter = filter.getArrayItem(0);
  }
  if (!IsName(filter, "/DCTDecode") || dict.hasKey("/Decode") || dict.hasKey("/SMask") ||
      dict.hasKey("/Mask") || dict.hasKey("/DecodeParms")) {
    return false;
  }
  QPDFObjectHandle bits = dict.getKey("/BitsPerComponent");
  if (!bits.isInteger() || bits.getIntValue() != 8) {
    return false;
  }
  QPDFObjectHandle space = dict.getKey("/ColorSpace");
  if (IsName(space, "/DeviceRGB") || IsName(space, "/DeviceGray")) {
    return true;
  }
  if (space.isArray() && space.getArrayNItems() == 2 &&
      IsName(space.getArrayItem(0), "/ICCBased")) {
    QPDFObjectHandle n = space.getArrayItem(1).isStream()
                             ? space.getArrayItem(1).getDict().getKey("/N")
                             : QPDFObjectHandle::newNull();
    return n.isInteger() && (n.getIntValue() == 3 || n.getIntValue() == 1);
  }
  return false;
}

// Walks the operators of a content stream, following forms, and keeps what the page draws.
// Only the tokens are read, not objects: operands other than numbers and names are skipped.
class DrawingScan {
 public:
  DrawingScan(PageDrawing* drawing, const QPDFObjectHandle& resources, QPDFMatrix ctm,
              std::set<QPDFObjGen>* open_forms, int depth)
      : drawing_(drawing),
        resources_(resources),
        ctm_(ctm),
        open_forms_(open_forms),
        depth_(depth) {}

  void Run(const std::shared_ptr<Buffer>& content) {
    auto input = std::make_shared<BufferInputSource>("content", content.get());
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    for (;;) {
      const QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
      switch (token.getType()) {
        case QPDFTokenizer::tt_eof:
        case QPDFTokenizer::tt_bad:
          return;
        case QPDFTokenizer::tt_integer:
        case QPDFTokenizer::tt_real:
          numbers_.push_back(std::strtod(token.getValue().c_str(), nullptr));
          break;
        case QPDFTokenizer::tt_name:
          name_ = token.getValue();
          break;
        case QPDFTokenizer::tt_word:
          if (token.getValue() == "ID") {
            // The picture's data follows after one blank; the tokenizer skips it whole.
            char blank = ' ';
            input->read(&blank, 1);
            tokenizer.expectInlineImage(input);
            drawing_->shows_pictures = true;
          } else {
            Operator(token.getValue());
          }
          numbers_.clear();
          name_.clear();
          break;
        default:
          break;
      }
    }
  }

 private:
  void Operator(const std::string& op) {
    static const std::set<std::string> kPaint{"S", "s", "f", "F", "f*", "B", "B*", "b", "b*"};
    if (kPaint.count(op) != 0) {
      drawing_->paints_paths = true;
    } else if (op == "q") {
      saved_.push_back(ctm_);
    } else if (op == "Q") {
      if (!saved_.empty()) {
        ctm_ = saved_.back();
        saved_.pop_back();
      }
    } else if (op == "cm" && numbers_.size() >= 6) {
      const double* m = numbers_.data() + numbers_.size() - 6;
      ctm_.concat(QPDFMatrix(m[0], m[1], m[2], m[3], m[4], m[5]));
    } else if (op == "Do" && !name_.empty()) {
      Draw(name_);
    }
  }

  void Draw(const std::string& name) {
    QPDFObjectHandle xobjects =
        resources_.isDictionary() ? resources_.getKey("/XObject") : QPDFObjectHandle::newNull();
    QPDFObjectHandle xobject =
        xobjects.isDictionary() ? xobjects.getKey(name) : QPDFObjectHandle::newNull();
    if (!xobject.isStream()) {
      return;
    }
    QPDFObjectHandle subtype = xobject.getDict().getKey("/Subtype");
    if (IsName(subtype, "/Image")) {
      drawing_->shows_pictures = true;
      KeepJpeg(xobject);
    } else if (IsName(subtype, "/Form")) {
      DrawForm(xobject);
    }
  }

  void KeepJpeg(QPDFObjectHandle image) {
    // Only upright pictures: a turned or mirrored one is left to the renderer.
    if (ctm_.b != 0 || ctm_.c != 0 || ctm_.a <= 0 || ctm_.d <= 0 || !IsPlainJpeg(image)) {
      return;
    }
    QPDFObjectHandle dict = image.getDict();
    QPDFObjectHandle width = dict.getKey("/Width");
    QPDFObjectHandle height = dict.getKey("/Height");
    if (!width.isInteger() || !height.isInteger() || width.getIntValue() < 1 ||
        height.getIntValue() < 1) {
      return;
    }
    JpegPicture picture;
    std::shared_ptr<Buffer> raw = image.getRawStreamData();
    picture.jpeg.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
    picture.pixel_width = static_cast<int>(width.getIntValue());
    picture.pixel_height = static_cast<int>(height.getIntValue());
    // The unit square of the picture, in default user space.
    picture.x1 = ctm_.e;
    picture.x2 = ctm_.e + ctm_.a;
    picture.y1 = ctm_.f;
    picture.y2 = ctm_.f + ctm_.d;
    drawing_->jpegs.push_back(std::move(picture));
  }

  void DrawForm(QPDFObjectHandle form) {
    const QPDFObjGen id = form.getObjGen();
    if (depth_ >= kMaxFormDepth || open_forms_->count(id) != 0) {
      drawing_->paints_paths = true;  // unknown: assume the worst
      drawing_->shows_pictures = true;
      return;
    }
    QPDFMatrix ctm = ctm_;
    QPDFObjectHandle matrix = form.getDict().getKey("/Matrix");
    if (matrix.isMatrix()) {
      ctm.concat(QPDFMatrix(matrix.getArrayAsMatrix()));
    }
    QPDFObjectHandle resources = form.getDict().getKey("/Resources");
    open_forms_->insert(id);
    DrawingScan scan(drawing_, resources.isDictionary() ? resources : resources_, ctm, open_forms_,
                     depth_ + 1);
    scan.Run(form.getStreamData(qpdf_dl_generalized));
    open_forms_->erase(id);
  }

  PageDrawing* drawing_;
  QPDFObjectHandle resources_;
  QPDFMatrix ctm_;
  std::vector<QPDFMatrix> saved_;
  std::vector<double> numbers_;  // the numbers since the last operator
  std::string name_;             // the last name since the last operator
  std::set<QPDFObjGen>* open_forms_;
  int depth_;
};

}  // namespace

struct PageContentReader::Impl {
  QPDF pdf;
  std::vector<QPDFPageObjectHelper> pages;
};

PageContentReader::PageContentReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PageContentReader::~PageContentReader() = default;

std::unique_ptr<PageContentReader> PageContentReader::Open(const std::string& path,
                                                           const std::string& password) {
  try {
    auto impl = std::make_unique<Impl>();
    impl->pdf.setSuppressWarnings(true);
    impl->pdf.processFile(path.c_str(), password.empty() ? nullptr : password.c_str());
    impl->pages = QPDFPageDocumentHelper(impl->pdf).getAllPages();
    return std::unique_ptr<PageContentReader>(new PageContentReader(std::move(impl)));
  } catch (const std::exception&) {
    return nullptr;
  }
}

PageDrawing PageContentReader::Read(int index) {
  PageDrawing drawing;
  if (index < 0 || static_cast<size_t>(index) >= impl_->pages.size()) {
    return drawing;
  }
  try {
    QPDFPageObjectHelper& page = impl_->pages[static_cast<size_t>(index)];
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    const bool turned = rotate.isInteger() && rotate.getIntValue() % 360 != 0;
    drawing.paints_paths = false;
    drawing.shows_pictures = false;
    std::set<QPDFObjGen> open_forms;
    DrawingScan scan(&drawing, page.getAttribute("/Resources", false), QPDFMatrix(), &open_forms,
                     0);
    Pl_Buffer content("page content");
    page.pipeContents(&content);
    scan.Run(content.getBufferSharedPointer());
    // Boxes from default user space to the page as shown: the crop box's top left is the
    // origin, y runs downwards. A turned page keeps its pictures to the renderer.
    QPDFObjectHandle::Rectangle crop = page.getCropBox(false, false).getArrayAsRectangle();
    if (turned) {
      drawing.jpegs.clear();
    }
    for (JpegPicture& picture : drawing.jpegs) {
      const double y1 = crop.ury - picture.y2;
      const double y2 = crop.ury - picture.y1;
      picture.x1 -= crop.llx;
      picture.x2 -= crop.llx;
      picture.y1 = y1;
      picture.y2 = y2;
    }
  } catch (const std::exception&) {
    drawing = PageDrawing();
  }
  return drawing;
}

}  // namespace pdf2word
