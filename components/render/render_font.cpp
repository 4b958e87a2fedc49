/*
 * Turns a face name and style flags into a pango font description, and texts into shaped layouts
 * that the font keeps until it changes. Each setter that really alters something ends in
 * Changed(), which drops the kept layouts and rebuilds the description and attribute list.
 * LayoutFor() and PixelExtents() both go through Entry(), which finds or makes the layout for a
 * text in the calling thread's pango context. The font owns its layouts, so a pointer handed out
 * dies with the next change or when a full cache is emptied.
 */
#include "components/render/render_font.h"

#include <algorithm>
#include <array>
#include <memory>

namespace kelm_render {
namespace {

constexpr size_t kMaxCachedLayouts = 8192;

struct FaceAlias {
  std::wstring_view face;
  const char* families;
};

constexpr const char* kCjkSans =
    "Noto Sans CJK SC,WenQuanYi Micro Hei,Droid Sans Fallback,sans-serif";
constexpr const char* kCjkSerif = "Noto Serif CJK SC,AR PL UMing CN,Noto Sans CJK SC,serif";

// Matched exactly, case included: "SimSun" gets the serif list, while "simsun" counts as an
// unknown face and falls back to sans.
constexpr std::array<FaceAlias, 12> kFaceAliases{{
    {L"微软雅黑", kCjkSans},
    {L"Microsoft YaHei", kCjkSans},
    {L"Microsoft YaHei UI", kCjkSans},
    {L"黑体", kCjkSans},
    {L"SimHei", kCjkSans},
    {L"Tahoma", kCjkSans},
    {L"宋体", kCjkSerif},
    {L"SimSun", kCjkSerif},
    {L"新宋体", kCjkSerif},
    {L"NSimSun", kCjkSerif},
    {L"仿宋", kCjkSerif},
    {L"楷体", kCjkSerif},
}};

struct ContextUnref {
  void operator()(PangoContext* context) const { g_object_unref(context); }
};

// The pango context every layout of this thread is made in. Targets differ only by their
// origin, so one context (and its shaping caches) serves all of them.
PangoContext* ThreadContext() {
  thread_local std::unique_ptr<PangoContext, ContextUnref> context;
  if (!context) {
    context.reset(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    // Rounds glyph metrics to whole pixels, so measured widths agree with what is drawn.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context.get(), options);
    cairo_font_options_destroy(options);
    // Han characters share code points between languages; the language tag steers font choice
    // towards the Chinese forms.
    PangoLanguage* chinese = pango_language_from_string("zh-cn");
    pango_context_set_language(context.get(), chinese);
  }
  return context.get();
}

// Expects a valid scalar value, which WideToUtf8 ensures. Example: U+5FAE takes the three-byte
// branch and gives E5 BE AE.
void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  // Three bytes cover any character up to U+FFFF; the rarer four-byte ones may make the string
  // grow.
  out.reserve(text.size() * 3);
  for (wchar_t w : text) {
    // Going through an unsigned type turns a negative wchar_t into a huge value, which the range
    // test below then replaces.
    auto c = static_cast<char32_t>(static_cast<std::uint32_t>(w));
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    AppendUtf8(&out, c);
  }
  return out;
}

std::string FamilyForFace(std::wstring_view face) {
  if (face.empty()) return kCjkSans;
  for (const FaceAlias& alias : kFaceAliases) {
    if (alias.face == face) return alias.families;
  }
  // An unknown face keeps its name and falls back to the CJK sans face.
  std::string family = WideToUtf8(face);
  // Pango separates families by commas, so a comma inside the name would split it: "A,B" becomes
  // "A B" followed by the sans list.
  std::replace(family.begin(), family.end(), ',', ' ');
  return family + "," + kCjkSans;
}

// Changed() runs here so that description_ and attributes_ are set before the first layout is
// made.
Font::Font() : name_(L"微软雅黑") { Changed(); }

Font::~Font() {
  for (auto& entry : layouts_) g_object_unref(entry.second.layout);
  if (description_ != nullptr) pango_font_description_free(description_);
  if (attributes_ != nullptr) pango_attr_list_unref(attributes_);
}

void Font::SetName(std::wstring_view name) {
  // Setting the same value again keeps the shaped layouts; the other setters do the same.
  if (name_ == name) return;
  name_.assign(name);
  Changed();
}

void Font::SetSize(int size) {
  if (size_ == size) return;
  // Stored as given, so GetSize() reports even 0 or a negative size; Changed() raises it to 1 for
  // pango only.
  size_ = size;
  Changed();
}

void Font::SetItalic(bool italic) {
  if (italic_ == italic) return;
  italic_ = italic;
  Changed();
}

void Font::SetBold(bool bold) {
  if (bold_ == bold) return;
  bold_ = bold;
  Changed();
}

void Font::SetUnderline(bool underline) {
  if (underline_ == underline) return;
  underline_ = underline;
  Changed();
}

// Existing layouts carry the old description and attributes, so they are released rather than
// updated. Also runs from the constructor, when there is nothing to free yet.
void Font::Changed() {
  for (auto& entry : layouts_) g_object_unref(entry.second.layout);
  layouts_.clear();
  if (description_ != nullptr) pango_font_description_free(description_);
  description_ = pango_font_description_new();
  const std::string family = FamilyForFace(name_);
  pango_font_description_set_family(description_, family.c_str());
  // Absolute sizes are in pango units, PANGO_SCALE (1024) to a pixel: size 12 gives 12288.
  pango_font_description_set_absolute_size(description_, std::max(1, size_) * PANGO_SCALE);
  pango_font_description_set_style(description_, italic_ ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_weight(description_, bold_ ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  if (attributes_ != nullptr) pango_attr_list_unref(attributes_);
  attributes_ = pango_attr_list_new();
  if (underline_)
    pango_attr_list_insert(attributes_, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
}

PangoLayout* Font::LayoutFor(std::wstring_view text) { return Entry(text).layout; }

void Font::PixelExtents(std::wstring_view text, PangoRectangle* ink, PangoRectangle* logical) {
  TextLayout& entry = Entry(text);
  // The first call measures and later ones copy the stored rectangles, until the entry is dropped.
  if (!entry.measured) {
    pango_layout_get_pixel_extents(entry.layout, &entry.ink, &entry.logical);
    entry.measured = true;
  }
  if (ink != nullptr) *ink = entry.ink;
  if (logical != nullptr) *logical = entry.logical;
}

Font::TextLayout& Font::Entry(std::wstring_view text) {
  // The transparent hash lets the view be looked up directly; only a miss copies the text into a
  // key.
  auto found = layouts_.find(text);
  if (found != layouts_.end()) return found->second;
  // Emptied before the new layout goes in, so the entry returned is never among those released.
  if (layouts_.size() >= kMaxCachedLayouts) {
    for (auto& entry : layouts_) g_object_unref(entry.second.layout);
    layouts_.clear();
  }
  PangoLayout* layout = pango_layout_new(ThreadContext());
  pango_layout_set_font_description(layout, description_);
  pango_layout_set_attributes(layout, attributes_);
  // Keeps line breaks in the text from starting new paragraphs, so the result stays one line.
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  const std::string utf8 = WideToUtf8(text);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  TextLayout& entry = layouts_[std::wstring(text)];
  entry.layout = layout;
  return entry;
}

}  // namespace kelm_render
