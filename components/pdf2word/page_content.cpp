#include "components/pdf2word/page_content.h"

#include "components/pdf2word/text_shows.h"

#include <malloc.h>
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
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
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

int ComponentsOf(QPDFObjectHandle space) {
  if (IsName(space, "/DeviceRGB")) {
    return 3;
  }
  if (IsName(space, "/DeviceGray")) {
    return 1;
  }
  if (space.isArray() && space.getArrayNItems() == 2 &&
      IsName(space.getArrayItem(0), "/ICCBased") && space.getArrayItem(1).isStream()) {
    QPDFObjectHandle n = space.getArrayItem(1).getDict().getKey("/N");
    if (n.isInteger() && (n.getIntValue() == 1 || n.getIntValue() == 3)) {
      return static_cast<int>(n.getIntValue());
    }
  }
  return 0;
}

// Whether qpdf itself undoes every filter of the stream.
bool PlainFilters(QPDFObjectHandle dict) {
  QPDFObjectHandle filter = dict.getKey("/Filter");
  std::vector<QPDFObjectHandle> filters;
  if (filter.isArray()) {
    filters = filter.getArrayAsVector();
  } else if (!filter.isNull()) {
    filters.push_back(filter);
  }
  // JPEG too: qpdf decodes it with the same library the renderer uses.
  static const std::set<std::string> kPlain{"/FlateDecode",     "/Fl",  "/LZWDecode",     "/LZW",
                                            "/ASCIIHexDecode",  "/AHx", "/ASCII85Decode", "/A85",
                                            "/RunLengthDecode", "/RL",  "/DCTDecode",     "/DCT"};
  return std::all_of(filters.begin(), filters.end(), [](QPDFObjectHandle f) {
    return f.isName() && kPlain.count(f.getName()) != 0;
  });
}

// The decoded data of `stream`, or false when a filter fails or the data is shorter than
// `size` bytes.
bool DecodedData(QPDFObjectHandle stream, size_t size, std::shared_ptr<Buffer>* data) {
  try {
    *data = stream.getStreamData(qpdf_dl_all);
  } catch (const std::exception&) {
    return false;
  }
  return *data != nullptr && (*data)->getSize() >= size;
}

// A picture of pixels that a word processor shows as the PDF does: 8-bit grey or RGB, or an
// indexed palette of them, with at most a soft mask of the same size for transparency, and
// nothing a renderer would have to work out (decode arrays, colour keys, stencils).
struct PixelSource {
  QPDFObjectHandle image;
  QPDFObjectHandle smask;
  int width = 0;
  int height = 0;
  int bits = 8;
  int components = 0;        // of the stored samples: 1 for an index
  int palette_channels = 0;  // the base's components of an indexed picture, else 0
  std::string palette;

  bool Decode(Pixels* out);
};

std::optional<PixelSource> PlainPixels(QPDFObjectHandle image, int width, int height) {
  QPDFObjectHandle dict = image.getDict();
  if (dict.hasKey("/Decode") || dict.hasKey("/Mask") || dict.getKey("/ImageMask").isBool() ||
      !PlainFilters(dict)) {
    return std::nullopt;
  }
  QPDFObjectHandle bits = dict.getKey("/BitsPerComponent");
  PixelSource source;
  source.image = image;
  source.width = width;
  source.height = height;
  source.bits = bits.isInteger() ? static_cast<int>(bits.getIntValue()) : 0;
  QPDFObjectHandle space = dict.getKey("/ColorSpace");
  if (space.isArray() && space.getArrayNItems() == 4 && IsName(space.getArrayItem(0), "/Indexed")) {
    source.components = 1;
    source.palette_channels = ComponentsOf(space.getArrayItem(1));
    QPDFObjectHandle high = space.getArrayItem(2);
    QPDFObjectHandle lookup = space.getArrayItem(3);
    if (lookup.isString()) {
      source.palette = lookup.getStringValue();
    } else if (lookup.isStream()) {
      std::shared_ptr<Buffer> data;
      if (!DecodedData(lookup, 0, &data)) {
        return std::nullopt;
      }
      source.palette.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    if (source.palette_channels == 0 || !high.isInteger() || high.getIntValue() < 0 ||
        high.getIntValue() > 255 ||
        source.palette.size() < static_cast<size_t>(high.getIntValue() + 1) *
                                    static_cast<size_t>(source.palette_channels)) {
      return std::nullopt;
    }
    source.palette.resize(static_cast<size_t>(high.getIntValue() + 1) *
                          static_cast<size_t>(source.palette_channels));
    if (source.bits != 1 && source.bits != 2 && source.bits != 4 && source.bits != 8) {
      return std::nullopt;
    }
  } else {
    source.components = ComponentsOf(space);
    // Grey may come in fewer bits (scans often are 1 bit deep); colour only in 8.
    const bool grey_bits =
        source.components == 1 && (source.bits == 1 || source.bits == 2 || source.bits == 4);
    if (source.components == 0 || (source.bits != 8 && !grey_bits)) {
      return std::nullopt;
    }
  }
  QPDFObjectHandle smask = dict.getKey("/SMask");
  if (smask.isStream()) {
    QPDFObjectHandle mask = smask.getDict();
    if (mask.getKey("/Width").getIntValue() != width ||
        mask.getKey("/Height").getIntValue() != height ||
        !IsName(mask.getKey("/ColorSpace"), "/DeviceGray") ||
        mask.getKey("/BitsPerComponent").getIntValue() != 8 || mask.hasKey("/Matte") ||
        mask.hasKey("/Decode") || !PlainFilters(mask)) {
      return std::nullopt;
    }
    source.smask = smask;
  } else if (!smask.isNull() && !IsName(smask, "/None")) {
    return std::nullopt;
  }
  return source;
}

bool PixelSource::Decode(Pixels* out) {
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const size_t row_bytes =
      (w * static_cast<size_t>(components) * static_cast<size_t>(bits) + 7) / 8;
  std::shared_ptr<Buffer> samples;
  std::shared_ptr<Buffer> alpha;
  if (!DecodedData(image, row_bytes * h, &samples) ||
      (smask.isStream() && !DecodedData(smask, w * h, &alpha))) {
    return false;
  }
  const int colours = palette_channels != 0 ? palette_channels : components;
  out->width = width;
  out->height = height;
  out->channels = colours + (alpha ? 1 : 0);
  const unsigned char* in = samples->getBuffer();
  if (palette_channels == 0 && bits == 8 && !alpha) {
    // Whole bytes without padding: the samples are the pixels, row after row.
    out->data.assign(in, in + w * h * static_cast<size_t>(components));
    return true;
  }
  out->data.resize(w * h * static_cast<size_t>(out->channels));
  const auto* palette_bytes = reinterpret_cast<const unsigned char*>(palette.data());
  const size_t entries =
      palette_channels != 0 ? palette.size() / static_cast<size_t>(palette_channels) : 0;
  unsigned char* pixel = out->data.data();
  for (size_t y = 0; y < h; ++y) {
    const unsigned char* row = in + y * row_bytes;
    for (size_t x = 0; x < w; ++x) {
      if (palette_channels == 0 && bits < 8) {  // grey of 1, 2 or 4 bits, stretched to 8
        const size_t bit = x * static_cast<size_t>(bits);
        const unsigned shift = 8U - static_cast<unsigned>(bits) - static_cast<unsigned>(bit % 8);
        const unsigned most = (1U << static_cast<unsigned>(bits)) - 1U;
        *pixel++ = static_cast<unsigned char>(((row[bit / 8] >> shift) & most) * 255U / most);
      } else if (palette_channels == 0) {
        for (int c = 0; c < components; ++c) {
          *pixel++ = row[x * static_cast<size_t>(components) + static_cast<size_t>(c)];
        }
      } else {
        const size_t bit = x * static_cast<size_t>(bits);
        const unsigned shift = 8U - static_cast<unsigned>(bits) - static_cast<unsigned>(bit % 8);
        size_t index = (row[bit / 8] >> shift) & ((1U << static_cast<unsigned>(bits)) - 1U);
        index = std::min(index, entries - 1);  // past the palette: its last entry
        for (int c = 0; c < palette_channels; ++c) {
          *pixel++ =
              palette_bytes[index * static_cast<size_t>(palette_channels) + static_cast<size_t>(c)];
        }
      }
      if (alpha) {
        *pixel++ = alpha->getBuffer()[y * w + x];
      }
    }
  }
  return true;
}

// Whether a colour given by its components (grey, RGB or CMYK, 0 to 1) is dark enough to be
// a rule; a colour of any other count of components (a pattern, a special space) is taken
// as dark.
bool IsDark(const std::vector<double>& c) {
  double luminance = 0;
  if (c.size() == 1) {
    luminance = c[0];
  } else if (c.size() == 3) {
    luminance = (c[0] * 3 + c[1] * 6 + c[2]) / 10;
  } else if (c.size() == 4) {
    auto rgb = [&](double v) { return (1 - v) * (1 - c[3]); };
    luminance = (rgb(c[0]) * 3 + rgb(c[1]) * 6 + rgb(c[2])) / 10;
  } else {
    return true;
  }
  return luminance < 200.0 / 255.0;
}

// Rules thicker than this are fills, not lines; a page draws at most this many rules before
// it is left to the renderer.
constexpr double kMaxRuleWidth = 4.5;
constexpr size_t kMaxRules = 20000;

// What the operators set that matters here; q saves it and Q restores it.
struct DrawState {
  QPDFMatrix ctm;
  double line_width = 1;
  bool stroke_dark = true;
  bool fill_dark = true;
};

// The operators the scan acts on; every other one only ends the operands before it.
enum class ContentOp {
  kOther,
  kStroke,           // S
  kCloseStroke,      // s
  kFill,             // f F f*
  kFillStroke,       // B B*
  kCloseFillStroke,  // b b*
  kEndPath,          // n
  kMoveTo,           // m
  kLineTo,           // l
  kCurveTo,          // c
  kShortCurveTo,     // v y
  kClosePath,        // h
  kRectangle,        // re
  kSave,             // q
  kRestore,          // Q
  kConcat,           // cm
  kLineWidth,        // w
  kStrokeColour,     // G RG K SC SCN
  kFillColour,       // g rg k sc scn
  kStrokeSpace,      // CS
  kFillSpace,        // cs
  kDraw,             // Do
  kMarkedContent,    // BDC
  kFont,             // Tf
};

// Pages run through many thousands of operators: they are told apart by their letters, not
// looked up by name.
ContentOp ClassifyOperator(const std::string& op) {
  if (op.size() == 1) {
    switch (op[0]) {
      case 'S':
        return ContentOp::kStroke;
      case 's':
        return ContentOp::kCloseStroke;
      case 'f':
      case 'F':
        return ContentOp::kFill;
      case 'B':
        return ContentOp::kFillStroke;
      case 'b':
        return ContentOp::kCloseFillStroke;
      case 'n':
        return ContentOp::kEndPath;
      case 'm':
        return ContentOp::kMoveTo;
      case 'l':
        return ContentOp::kLineTo;
      case 'c':
        return ContentOp::kCurveTo;
      case 'v':
      case 'y':
        return ContentOp::kShortCurveTo;
      case 'h':
        return ContentOp::kClosePath;
      case 'q':
        return ContentOp::kSave;
      case 'Q':
        return ContentOp::kRestore;
      case 'w':
        return ContentOp::kLineWidth;
      case 'G':
      case 'K':
        return ContentOp::kStrokeColour;
      case 'g':
      case 'k':
        return ContentOp::kFillColour;
      default:
        return ContentOp::kOther;
    }
  }
  if (op.size() == 2) {
    static const std::pair<const char*, ContentOp> kTwo[] = {{"f*", ContentOp::kFill},
                                                             {"B*", ContentOp::kFillStroke},
                                                             {"b*", ContentOp::kCloseFillStroke},
                                                             {"re", ContentOp::kRectangle},
                                                             {"cm", ContentOp::kConcat},
                                                             {"RG", ContentOp::kStrokeColour},
                                                             {"SC", ContentOp::kStrokeColour},
                                                             {"rg", ContentOp::kFillColour},
                                                             {"sc", ContentOp::kFillColour},
                                                             {"CS", ContentOp::kStrokeSpace},
                                                             {"cs", ContentOp::kFillSpace},
                                                             {"Do", ContentOp::kDraw},
                                                             {"Tf", ContentOp::kFont}};
    for (const auto& [name, code] : kTwo) {
      if (op[0] == name[0] && op[1] == name[1]) {
        return code;
      }
    }
    return ContentOp::kOther;
  }
  if (op == "SCN") return ContentOp::kStrokeColour;
  if (op == "scn") return ContentOp::kFillColour;
  if (op == "BDC") return ContentOp::kMarkedContent;
  return ContentOp::kOther;
}

// Walks the operators of a content stream, following forms, and keeps what the page draws.
// Only the tokens are read, not objects: operands other than numbers and names are skipped.
class DrawingScan {
 public:
  DrawingScan(PageDrawing* drawing, const QPDFObjectHandle& resources, const DrawState& state,
              std::set<QPDFObjGen>* open_forms, int depth)
      : drawing_(drawing),
        resources_(resources),
        state_(state),
        open_forms_(open_forms),
        depth_(depth) {}

  void Run(const std::shared_ptr<Buffer>& content) {
    static const std::string kContext = "content";
    auto input = std::make_shared<BufferInputSource>("content", content.get());
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    int nesting = 0;  // arrays and dictionaries open around the current token
    for (;;) {
      const QPDFTokenizer::Token token = tokenizer.readToken(input, kContext, true);
      switch (token.getType()) {
        case QPDFTokenizer::tt_eof:
        case QPDFTokenizer::tt_bad:
          return;
        case QPDFTokenizer::tt_array_open:
        case QPDFTokenizer::tt_dict_open:
          ++nesting;
          break;
        case QPDFTokenizer::tt_array_close:
        case QPDFTokenizer::tt_dict_close:
          nesting = std::max(nesting - 1, 0);
          break;
        case QPDFTokenizer::tt_integer:
        case QPDFTokenizer::tt_real:
          // The operators read here take their numbers bare; the many inside the arrays
          // of TJ and the like are not worth reading.
          if (nesting == 0) {
            numbers_.push_back(Number(token.getValue()));
          }
          break;
        case QPDFTokenizer::tt_name:
          if (!has_name_) {
            first_name_ = token.getValue();
          }
          name_ = token.getValue();
          has_name_ = true;
          break;
        case QPDFTokenizer::tt_word:
          if (token.getValue() == "ID") {
            // The picture's data follows after one blank; the tokenizer skips it whole.
            char blank = ' ';
            input->read(&blank, 1);
            tokenizer.expectInlineImage(input);
            drawing_->shows_pictures = true;
            drawing_->pictures_known = false;
          } else {
            Operator(ClassifyOperator(token.getValue()));
          }
          numbers_.clear();
          name_.clear();
          has_name_ = false;
          nesting = 0;
          break;
        default:
          break;
      }
    }
  }

 private:
  // A straight piece of the path under construction, in default user space.
  struct Segment {
    double x1, y1, x2, y2;
  };
  struct Subpath {
    std::vector<Segment> segments;
    bool curved = false;
  };

  // A number token as the tokenizer gives it (an optional sign, digits and at most one
  // point); 0 when it is malformed, as strtod would read it.
  static double Number(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') {
      ++first;
    }
    double value = 0;
    if (std::from_chars(first, last, value).ec != std::errc()) {
      value = 0;
    }
    return value;
  }

  void Operator(ContentOp op) {
    switch (op) {
      case ContentOp::kStroke:
      case ContentOp::kFill:
      case ContentOp::kFillStroke:
        drawing_->paints_paths = true;
        Paint(op != ContentOp::kFill, op != ContentOp::kStroke);
        path_.clear();
        break;
      case ContentOp::kCloseStroke:
      case ContentOp::kCloseFillStroke:
        drawing_->paints_paths = true;
        ClosePath();
        Paint(true, op == ContentOp::kCloseFillStroke);
        path_.clear();
        break;
      case ContentOp::kEndPath:
        path_.clear();
        break;
      default:
        if (!PathOperator(op)) {
          StateOperator(op);
        }
        break;
    }
  }

  // Builds the current path; false for any other operator.
  bool PathOperator(ContentOp op) {
    const size_t n = numbers_.size();
    const double* v = numbers_.data();
    switch (op) {
      case ContentOp::kMoveTo:
        if (n >= 2) {
          path_.emplace_back();
          Transform(v[n - 2], v[n - 1], &x_, &y_);
          start_x_ = x_;
          start_y_ = y_;
        }
        return true;
      case ContentOp::kLineTo:
        if (n >= 2) {
          LineTo(v[n - 2], v[n - 1]);
        }
        return true;
      case ContentOp::kCurveTo:
      case ContentOp::kShortCurveTo:
        if (n >= (op == ContentOp::kCurveTo ? 6U : 4U)) {
          if (path_.empty()) {
            path_.emplace_back();
          }
          path_.back().curved = true;
          Transform(v[n - 2], v[n - 1], &x_, &y_);
        }
        return true;
      case ContentOp::kClosePath:
        ClosePath();
        return true;
      case ContentOp::kRectangle:
        if (n >= 4) {
          const double* r = v + n - 4;
          path_.emplace_back();
          Transform(r[0], r[1], &x_, &y_);
          start_x_ = x_;
          start_y_ = y_;
          LineTo(r[0] + r[2], r[1]);
          LineTo(r[0] + r[2], r[1] + r[3]);
          LineTo(r[0], r[1] + r[3]);
          ClosePath();
        }
        return true;
      default:
        return false;
    }
  }

  void StateOperator(ContentOp op) {
    const size_t n = numbers_.size();
    switch (op) {
      case ContentOp::kSave:
        saved_.push_back(state_);
        break;
      case ContentOp::kRestore:
        if (!saved_.empty()) {
          state_ = saved_.back();
          saved_.pop_back();
        }
        break;
      case ContentOp::kConcat:
        if (n >= 6) {
          const double* m = numbers_.data() + n - 6;
          state_.ctm.concat(QPDFMatrix(m[0], m[1], m[2], m[3], m[4], m[5]));
        }
        break;
      case ContentOp::kLineWidth:
        if (n >= 1) {
          state_.line_width = std::fabs(numbers_.back());
        }
        break;
      case ContentOp::kStrokeColour:
        state_.stroke_dark = has_name_ || IsDark(numbers_);
        break;
      case ContentOp::kFillColour:
        state_.fill_dark = has_name_ || IsDark(numbers_);
        break;
      case ContentOp::kStrokeSpace:
        state_.stroke_dark = true;  // a new colour space starts at black
        break;
      case ContentOp::kFillSpace:
        state_.fill_dark = true;
        break;
      case ContentOp::kDraw:
        if (has_name_) {
          Draw(name_);
        }
        break;
      case ContentOp::kMarkedContent:
        if (has_name_ && first_name_ == "/OC") {
          drawing_->pictures_known = false;  // content that may be hidden
        }
        break;
      case ContentOp::kFont:
        if (has_name_) {
          CheckFont(name_);
        }
        break;
      default:
        break;
    }
  }

  void Transform(double x, double y, double* out_x, double* out_y) const {
    state_.ctm.transform(x, y, *out_x, *out_y);
  }

  void LineTo(double x, double y) {
    if (path_.empty()) {
      path_.emplace_back();
      start_x_ = x_;
      start_y_ = y_;
    }
    double to_x = 0;
    double to_y = 0;
    Transform(x, y, &to_x, &to_y);
    path_.back().segments.push_back(Segment{x_, y_, to_x, to_y});
    x_ = to_x;
    y_ = to_y;
  }

  void ClosePath() {
    if (!path_.empty() && (x_ != start_x_ || y_ != start_y_)) {
      path_.back().segments.push_back(Segment{x_, y_, start_x_, start_y_});
      x_ = start_x_;
      y_ = start_y_;
    }
  }

  static bool Upright(const Segment& s) {
    return std::fabs(s.x1 - s.x2) < 0.01 || std::fabs(s.y1 - s.y2) < 0.01;
  }

  // The line width in page points: the width scaled by the matrix, the thinner way.
  double StrokeWidth() const {
    const QPDFMatrix& m = state_.ctm;
    const double sx = std::hypot(m.a, m.b);
    const double sy = std::hypot(m.c, m.d);
    return std::max(state_.line_width * std::min(sx, sy), 0.0);
  }

  void AddRule(double x1, double y1, double x2, double y2, double width) {
    if (drawing_->rules.size() >= kMaxRules) {
      drawing_->rules_known = false;
      return;
    }
    drawing_->rules.push_back(
        Rule{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), width});
  }

  // Dark strokes along the axes and thin dark filled boxes are the page's rules.
  void Paint(bool stroke, bool fill) {
    for (const Subpath& sub : path_) {
      if (stroke && state_.stroke_dark) {
        const double width = StrokeWidth();
        for (const Segment& s : sub.segments) {
          if (width <= kMaxRuleWidth && Upright(s)) {
            AddRule(s.x1, s.y1, s.x2, s.y2, width);
          }
        }
      }
      if (fill && state_.fill_dark && !sub.curved && !sub.segments.empty() &&
          std::all_of(sub.segments.begin(), sub.segments.end(), Upright)) {
        double x1 = 1e30;
        double y1 = 1e30;
        double x2 = -1e30;
        double y2 = -1e30;
        for (const Segment& s : sub.segments) {
          x1 = std::min({x1, s.x1, s.x2});
          y1 = std::min({y1, s.y1, s.y2});
          x2 = std::max({x2, s.x1, s.x2});
          y2 = std::max({y2, s.y1, s.y2});
        }
        // A thin box is a line along its middle.
        if (y2 - y1 <= kMaxRuleWidth && x2 - x1 > y2 - y1) {
          AddRule(x1, (y1 + y2) / 2, x2, (y1 + y2) / 2, y2 - y1);
        } else if (x2 - x1 <= kMaxRuleWidth && y2 - y1 > x2 - x1) {
          AddRule((x1 + x2) / 2, y1, (x1 + x2) / 2, y2, x2 - x1);
        }
      }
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
      KeepPicture(xobject);
    } else if (IsName(subtype, "/Form")) {
      DrawForm(xobject);
    }
  }

  // Glyphs of a Type 3 font are drawings of their own, which may show pictures.
  void CheckFont(const std::string& name) {
    if (!drawing_->pictures_known || !checked_fonts_.insert(name).second) {
      return;
    }
    QPDFObjectHandle fonts =
        resources_.isDictionary() ? resources_.getKey("/Font") : QPDFObjectHandle::newNull();
    QPDFObjectHandle font = fonts.isDictionary() ? fonts.getKey(name) : QPDFObjectHandle::newNull();
    if (font.isDictionary() && IsName(font.getKey("/Subtype"), "/Type3")) {
      drawing_->pictures_known = false;
    }
  }

  void KeepPicture(QPDFObjectHandle image) {
    // The picture stays with the renderer unless it is kept below.
    const bool known = drawing_->pictures_known;
    drawing_->pictures_known = false;
    // Only upright pictures: a turned or mirrored one is left to the renderer.
    const QPDFMatrix& ctm = state_.ctm;
    if (ctm.b != 0 || ctm.c != 0 || ctm.a <= 0 || ctm.d <= 0) {
      return;
    }
    QPDFObjectHandle dict = image.getDict();
    if (dict.hasKey("/OC")) {
      return;
    }
    QPDFObjectHandle width = dict.getKey("/Width");
    QPDFObjectHandle height = dict.getKey("/Height");
    if (!width.isInteger() || !height.isInteger() || width.getIntValue() < 1 ||
        height.getIntValue() < 1 || width.getIntValue() > 1 << 15 ||
        height.getIntValue() > 1 << 15) {
      return;
    }
    JpegPicture picture;
    picture.pixel_width = static_cast<int>(width.getIntValue());
    picture.pixel_height = static_cast<int>(height.getIntValue());
    if (IsPlainJpeg(image)) {
      std::shared_ptr<Buffer> raw = image.getRawStreamData();
      picture.jpeg.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
    } else if (std::optional<PixelSource> source =
                   PlainPixels(image, picture.pixel_width, picture.pixel_height)) {
      // Decoded only when the picture is used, one at a time.
      picture.decode = [source = std::move(*source)](Pixels* out) mutable {
        try {
          return source.Decode(out);
        } catch (const std::exception&) {
          return false;
        }
      };
    } else {
      return;
    }
    // The unit square of the picture, in default user space.
    picture.x1 = ctm.e;
    picture.x2 = ctm.e + ctm.a;
    picture.y1 = ctm.f;
    picture.y2 = ctm.f + ctm.d;
    drawing_->jpegs.push_back(std::move(picture));
    drawing_->pictures_known = known;
  }

  void DrawForm(QPDFObjectHandle form) {
    const QPDFObjGen id = form.getObjGen();
    if (depth_ >= kMaxFormDepth || open_forms_->count(id) != 0) {
      drawing_->paints_paths = true;  // unknown: assume the worst
      drawing_->rules_known = false;
      drawing_->shows_pictures = true;
      drawing_->pictures_known = false;
      return;
    }
    if (form.getDict().hasKey("/OC")) {
      drawing_->pictures_known = false;
    }
    DrawState state = state_;
    QPDFObjectHandle matrix = form.getDict().getKey("/Matrix");
    if (matrix.isMatrix()) {
      state.ctm.concat(QPDFMatrix(matrix.getArrayAsMatrix()));
    }
    QPDFObjectHandle resources = form.getDict().getKey("/Resources");
    open_forms_->insert(id);
    DrawingScan scan(drawing_, resources.isDictionary() ? resources : resources_, state,
                     open_forms_, depth_ + 1);
    scan.Run(form.getStreamData(qpdf_dl_generalized));
    open_forms_->erase(id);
  }

  PageDrawing* drawing_;
  QPDFObjectHandle resources_;
  DrawState state_;
  std::vector<DrawState> saved_;
  std::vector<Subpath> path_;
  double x_ = 0, y_ = 0;              // the current point
  double start_x_ = 0, start_y_ = 0;  // where the current subpath began
  std::vector<double> numbers_;       // the numbers since the last operator
  std::string name_;                  // the last name since the last operator
  std::string first_name_;            // the first one
  bool has_name_ = false;
  std::set<QPDFObjGen>* open_forms_;
  std::set<std::string> checked_fonts_;
  int depth_;
};

// qpdf keeps every object it has parsed until the document is closed; where pages share
// object streams with many other objects (the link boxes of an index), that grows with every
// page read. The document is opened again when the heap has grown by this much since it was
// opened, and at most once in this many pages, as opening again costs parsing those object
// streams again: memory stays flat however long the book is, and a book whose pages add
// nothing is never opened twice.
constexpr size_t kGrowthBeforeReopening = size_t{8} << 20U;
constexpr int kPagesPerOpen = 16;

// The bytes the heap has handed out; 0 where the allocator does not tell (the sanitizers'
// do not, and then the document is opened again every kPagesPerOpen pages).
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Moves a box from PDF space (origin at the crop box's lower left, y up) to the page's
// (origin at its top left, y down).
template <typename Box>
void ToPageSpace(const QPDFObjectHandle::Rectangle& crop, Box* box) {
  const double y1 = crop.ury - box->y2;
  const double y2 = crop.ury - box->y1;
  box->x1 -= crop.llx;
  box->x2 -= crop.llx;
  box->y1 = y1;
  box->y2 = y2;
}

}  // namespace

struct PageContentReader::Impl {
  std::string path;
  std::string password;
  // Shared with the decoders of the pictures read from it, which may outlive a reopening.
  std::shared_ptr<QPDF> pdf;
  // The pages as the first opening found them; after a reopening each page is looked up by
  // its object number when it is read.
  std::vector<QPDFObjGen> page_ids;
  std::vector<QPDFPageObjectHelper> pages;  // of `pdf`, when it walked its page tree
  int pages_read = 0;                       // since `pdf` was opened
  size_t heap_at_open = 0;                  // HeapInUse() then

  void OpenFile() {
    pages.clear();
    pdf.reset();
    auto fresh = std::make_shared<QPDF>();
    fresh->setSuppressWarnings(true);
    fresh->processFile(path.c_str(), password.empty() ? nullptr : password.c_str());
    pdf = std::move(fresh);
    pages_read = 0;
    heap_at_open = HeapInUse();
  }
  bool WantsReopening() const {
    if (pages_read < kPagesPerOpen) {
      return false;
    }
    const size_t heap = HeapInUse();
    return heap == 0 || heap > heap_at_open + kGrowthBeforeReopening;
  }
  void WalkPages() {
    pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    page_ids.clear();
    for (QPDFPageObjectHelper& page : pages) {
      page_ids.push_back(page.getObjectHandle().getObjGen());
    }
  }
  // The page at `index`, which the caller has checked.
  QPDFPageObjectHelper& Page(size_t index) {
    if (pages.empty()) {
      QPDFObjectHandle page = pdf->getObjectByObjGen(page_ids[index]);
      if (page.isDictionary()) {
        lone_page = QPDFPageObjectHelper(page);
        return *lone_page;
      }
      // Not a page of the file as it stands (the page tree was mended on the first
      // opening): walk the tree again, as then.
      WalkPages();
    }
    if (index >= pages.size()) {
      throw std::runtime_error("the file lost pages since it was first read");
    }
    return pages[index];
  }
  std::optional<QPDFPageObjectHelper> lone_page;
};

PageContentReader::PageContentReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PageContentReader::~PageContentReader() = default;

std::unique_ptr<PageContentReader> PageContentReader::Open(const std::string& path,
                                                           const std::string& password) {
  try {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->password = password;
    impl->OpenFile();
    impl->WalkPages();
    return std::unique_ptr<PageContentReader>(new PageContentReader(std::move(impl)));
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool PageContentReader::Refresh() {
  if (impl_->pdf && !impl_->WantsReopening()) {
    ++impl_->pages_read;
    return true;
  }
  try {
    impl_->lone_page.reset();
    impl_->OpenFile();
    ++impl_->pages_read;
    return true;
  } catch (const std::exception&) {
    // The file changed or went away since: the pages left are taken as drawing anything.
    impl_->pdf.reset();
    return false;
  }
}

PageDrawing PageContentReader::Read(int index) {
  PageDrawing drawing;
  if (index < 0 || static_cast<size_t>(index) >= impl_->page_ids.size() || !Refresh()) {
    return drawing;
  }
  try {
    QPDFPageObjectHelper& page = impl_->Page(static_cast<size_t>(index));
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    const bool turned = rotate.isInteger() && rotate.getIntValue() % 360 != 0;
    drawing.paints_paths = false;
    drawing.rules_known = true;
    drawing.shows_pictures = false;
    drawing.pictures_known = true;
    std::set<QPDFObjGen> open_forms;
    DrawingScan scan(&drawing, page.getAttribute("/Resources", false), DrawState(), &open_forms, 0);
    Pl_Buffer content("page content");
    page.pipeContents(&content);
    scan.Run(content.getBufferSharedPointer());
    // Boxes from default user space to the page as shown: the crop box's top left is the
    // origin, y runs downwards. A turned page keeps its pictures to the renderer.
    QPDFObjectHandle::Rectangle crop = page.getCropBox(false, false).getArrayAsRectangle();
    if (turned) {
      drawing.jpegs.clear();
      drawing.pictures_known = false;
      drawing.rules.clear();
      drawing.rules_known = false;
    }
    for (Rule& rule : drawing.rules) {
      ToPageSpace(crop, &rule);
    }
    for (JpegPicture& picture : drawing.jpegs) {
      if (picture.decode) {
        // The decoder reads the document it came from, also after a reopening.
        picture.decode = [document = impl_->pdf, decode = std::move(picture.decode)](
                             Pixels* out) mutable { return decode(out); };
      }
      ToPageSpace(crop, &picture);
    }
  } catch (const std::exception&) {
    drawing = PageDrawing();
  }
  return drawing;
}

bool PageContentReader::PageShowsText(int index) {
  if (index < 0 || static_cast<size_t>(index) >= impl_->page_ids.size() || !impl_->pdf) {
    return false;
  }
  try {
    return PageShowsTextOn(impl_->Page(static_cast<size_t>(index)));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace pdf2word
