/*
 * Turns the attributes of one layout element into setter calls on windows, views, fonts and
 * images, or into structs of optionals that a control applies itself. The typed readers all pass
 * through ReadText, so an absent attribute arrives as an empty optional instead of a default
 * value. MakeAttributesParser picks a parser by the view's class name, and the derived parsers run
 * their base's Parse before adding their own attributes. Image attributes go through
 * ParseImageAttribute, which finds relative files with GetImageFolder, where a thread's own
 * override wins over the process-wide folder. That folder and the parser registry are shared
 * between threads, each under its own mutex.
 */
#include "gui/xml_attributes.h"
#include "core/file_util.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "gui/child_layout_container.h"
#include "gui/controls.h"
#include "gui/cursor.h"
#include "gui/gui_app.h"
#include "gui/shadow_window.h"
#include "gui/view.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/text_codec.h"

namespace gui {
namespace {

// The process-wide folder; every access to it takes the mutex first.
struct ImageFolder {
  std::mutex mutex;
  std::wstring folder;
};
// A function-local static is built on first use, and C++ makes that initialisation thread-safe.
ImageFolder& TheImageFolder() {
  static ImageFolder folder;
  return folder;
}

// An empty optional means no override. An override holding an empty string still counts as one: it
// hides the process-wide folder, and ResolveImageFile then falls back to the skin beside the
// program.
thread_local std::optional<std::wstring> t_layout_image_folder;

// The transparent comparator lets MakeAttributesParser look up a wstring_view without building a
// string.
struct ParserRegistry {
  std::mutex mutex;
  std::map<std::wstring, AttributesParserFactory, std::less<>> factories;
};
ParserRegistry& Parsers() {
  static ParserRegistry registry;
  return registry;
}

}  // namespace

void SetImageFolder(const std::wstring& folder) {
  std::lock_guard<std::mutex> lock(TheImageFolder().mutex);
  TheImageFolder().folder = folder;
}

// The exchange keeps the override that was active before, so scopes can be nested.
ScopedImageFolder::ScopedImageFolder(std::wstring folder)
    : previous_(std::exchange(t_layout_image_folder, std::move(folder))) {}

// The override is thread-local, so the object must die on the thread that made it, and nested
// scopes must end in reverse order; otherwise a stale folder would be put back.
ScopedImageFolder::~ScopedImageFolder() { t_layout_image_folder = std::move(previous_); }

// Returns a copy taken under the lock, so a later SetImageFolder cannot change the string a caller
// is using.
std::wstring GetImageFolder() {
  if (t_layout_image_folder) return *t_layout_image_folder;
  std::lock_guard<std::mutex> lock(TheImageFolder().mutex);
  return TheImageFolder().folder;
}

// The comparison is exact, including case. The list is kept by hand: a parser that starts reading
// a new attribute needs its name added here, or this function answers false for it.
bool IsLayoutAttributeName(const std::wstring& name) {
  static const std::set<std::wstring, std::less<>> kNames = {
      // loader
      L"attributeT", L"popup",
      // window root
      L"border", L"min", L"layer", L"shadow-image", L"shadow-width",
      // every view
      L"margin-left", L"margin-right", L"margin-top", L"margin-bottom", L"width", L"height",
      L"min-left", L"align", L"visible", L"enable", L"hand-cursor", L"bkcolor", L"border-color",
      L"border-width", L"corner-radius", L"hover-color", L"pushed-color", L"bkimage", L"name",
      L"tooltip",
      // label part and fonts
      L"font-name", L"font-size", L"bold", L"italic", L"underline", L"text", L"text-color",
      L"text-hover-color", L"text-disable-color", L"text-align", L"ellipsis", L"multi-line",
      // controls
      L"image", L"image-mode", L"delay", L"check", L"relation-name", L"progress-image",
      L"item-space", L"child-layout", L"x-space", L"y-space", L"line-count", L"item-height",
      L"item-size", L"grid", L"body-padding", L"thumb-min", L"max", L"text-padding", L"placeholder",
      L"placeholder-color", L"edit-offset", L"password"};
  if (kNames.count(name) != 0) return true;
  // The frames of an animated image: image0, image1, ...
  constexpr std::wstring_view kFrame = L"image";
  // The size test demands at least one digit after the prefix: "image12" passes and "imagex"
  // fails. Plain "image" and "image-mode" are accepted by the set above, not here.
  return name.size() > kFrame.size() && name.starts_with(kFrame) &&
         std::all_of(name.begin() + kFrame.size(), name.end(),
                     [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// Presence is decided by what GetAttribute returns, not by the text, so an empty optional and an
// empty string are different answers.
std::optional<std::wstring> ReadText(const XmlElement& element, const wchar_t* name) {
  std::wstring value;
  if (!element.GetAttribute(name, value)) return std::nullopt;
  return value;
}

// Strips one level of optional from a parser's result type, so that ReadParsed gives optional<int>
// for a parser returning int as well as for one returning optional<int>, never a nested optional.
template <typename T>
struct Unwrapped {
  using type = T;
};
template <typename T>
struct Unwrapped<std::optional<T>> {
  using type = T;
};

// The attribute `name` read with `parse`; nothing when the attribute is absent (or when a
// parser that may refuse refused).
template <typename Parse>
auto ReadParsed(const XmlElement& element, const wchar_t* name, Parse parse)
    -> std::optional<typename Unwrapped<decltype(parse(std::wstring()))>::type> {
  std::optional<std::wstring> text = ReadText(element, name);
  if (!text) return std::nullopt;
  // A plain value is wrapped here; an optional passes through, so a refusal by the parser looks
  // the same to the caller as an absent attribute.
  return parse(*text);
}

std::optional<int> ReadInt(const XmlElement& element, const wchar_t* name) {
  return ReadParsed(element, name, ParseIntValue);
}

std::optional<bool> ReadBool(const XmlElement& element, const wchar_t* name) {
  return ReadParsed(element, name, ParseBoolValue);
}

std::optional<GUIColor> ReadColor(const XmlElement& element, const wchar_t* name) {
  return ReadParsed(element, name, ParseColorValue);
}

std::optional<PairValue> ReadPair(const XmlElement& element, const wchar_t* name) {
  return ReadParsed(element, name, ParsePairValue);
}

std::optional<RectValue> ReadRect(const XmlElement& element, const wchar_t* name) {
  return ReadParsed(element, name, ParseRectValue);
}

std::wstring ResolveImageFile(const std::wstring& file) {
  if (IsFullPath(file)) return file;
  // Relative names are the skin's own: the image folder, else the skin beside the program,
  // never the working folder.
  std::wstring folder = GetImageFolder();
  if (folder.empty()) folder = GetExeFolder() + L"skin/";
  // Either slash counts as an ending, so "/a/skin" and "/a/skin/" both turn "x.png" into
  // "/a/skin/x.png".
  if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') folder += L'/';
  return folder + file;
}

// The default column and row counts are handed to ParseImageSpec together with the text. Null
// comes back for an absent attribute and also when the renderer makes no image object, so callers
// need only the one test.
GUIImagePtr ParseImageAttribute(const XmlElement& element, const wchar_t* name, int default_columns,
                                int default_rows) {
  std::optional<std::wstring> text = ReadText(element, name);
  if (!text) return nullptr;
  const ImageSpec spec = ParseImageSpec(*text, default_columns, default_rows);
  GUIImagePtr image(GUIRenderCreateImage());
  if (!image) return nullptr;
  image->Load(ResolveImageFile(spec.file));
  image->SetRows(spec.rows);
  image->SetColumns(spec.columns);
  // The mode is read from the element, not from the image's own text, so all images named on one
  // element share it.
  if (std::optional<int> mode = ReadInt(element, L"image-mode")) image->SetMode(*mode);
  return image;
}

// Fields are written only for attributes that are present, which is what lets two passes stack:
// with width 100 from a template and only height 20 on the element, the layout ends with both.
void ApplyLayoutAttributes(LayoutParams& layout, const XmlElement& element) {
  if (auto v = ReadInt(element, L"margin-left")) layout.margin_left = *v;
  if (auto v = ReadInt(element, L"margin-right")) layout.margin_right = *v;
  if (auto v = ReadInt(element, L"margin-top")) layout.margin_top = *v;
  if (auto v = ReadInt(element, L"margin-bottom")) layout.margin_bottom = *v;
  if (auto v = ReadInt(element, L"width")) layout.width = *v;
  if (auto v = ReadInt(element, L"height")) layout.height = *v;
  if (auto v = ReadInt(element, L"min-left")) layout.min_left = *v;
  if (auto v = ReadText(element, L"align")) ParseAlignValue(*v, &layout.align_h, &layout.align_v);
}

void ApplyFontAttributes(IGUIFont* font, const XmlElement& element) {
  if (font == nullptr) return;
  if (auto v = ReadText(element, L"font-name")) font->SetName(*v);
  if (auto v = ReadInt(element, L"font-size")) font->SetSize(*v);
  if (auto v = ReadBool(element, L"bold")) font->SetBold(*v);
  if (auto v = ReadBool(element, L"italic")) font->SetItalic(*v);
  if (auto v = ReadBool(element, L"underline")) font->SetUnderline(*v);
}

// Applies the root element to an existing window. Its root view is used without a check, so it
// must exist by now.
void ApplyWindowAttributes(CWindow* window, const XmlElement& element) {
  if (window == nullptr) return;
  CRootView* root = window->GetRootView();
  if (auto v = ReadInt(element, L"border")) window->SetBorder(*v);
  if (auto v = ReadPair(element, L"min")) window->SetMinSize(v->first, v->second);
  if (auto v = ReadBool(element, L"visible")) window->Show(*v);
  // The extended style belongs to the native window, so "layer" has an effect only if that window
  // was created before this call. A false value leaves the style as it is.
  if (auto v = ReadBool(element, L"layer"); v && *v && window->GetHWND() != 0) {
    const os::LONG_PTR ex = os::GetWindowLongPtr(window->GetHWND(), os::GWL_EXSTYLE);
    os::SetWindowLongPtr(window->GetHWND(), os::GWL_EXSTYLE, ex | os::WS_EX_LAYERED);
    // The tree keeps its alpha, so a see-through colour shows the windows below.
    root->SetOpaque(false);
  }
  if (auto v = ReadColor(element, L"bkcolor")) root->SetBackgroundColor(*v);
  std::optional<GUIColor> border_color = ReadColor(element, L"border-color");
  std::optional<int> border_width = ReadInt(element, L"border-width");
  // SetBorder takes both values at once. Nothing is remembered between calls here, unlike in the
  // view parser, so the missing one of the pair counts as 0.
  if (border_color || border_width)
    root->SetBorder(border_color.value_or(0), border_width.value_or(0));
  if (GUIImagePtr image = ParseImageAttribute(element, L"bkimage", 1, 1))
    root->SetBackgroundImage(std::move(image));
  // The shadow exists only for layouts that name a shadow image; "shadow-width" is not read
  // without one and defaults to 2. The shadow is tested again after CreateShadow before its root
  // view is used.
  if (GUIImagePtr shadow_image = ParseImageAttribute(element, L"shadow-image", 1, 1)) {
    window->CreateShadow();
    if (const auto& shadow = window->GetShadow()) {
      shadow->GetRootView()->SetBackgroundImage(std::move(shadow_image));
      shadow->SetShadowWidth(ReadInt(element, L"shadow-width").value_or(2));
    }
  }
}

void CXMLViewAttributesParse::Parse(CView* view, const XmlElement& element) {
  if (view == nullptr) return;
  ApplyLayoutAttributes(view->GetLayout(), element);
  if (auto v = ReadBool(element, L"visible")) view->SetVisible(*v);
  if (auto v = ReadBool(element, L"enable")) view->SetEnabled(*v);
  // Presence alone selects the hand cursor; the value is not looked at.
  if (ReadText(element, L"hand-cursor")) view->SetCursor(kHandCursor);
  if (auto v = ReadColor(element, L"bkcolor")) view->SetBackgroundColor(*v);
  std::optional<GUIColor> border_color = ReadColor(element, L"border-color");
  std::optional<int> border_width = ReadInt(element, L"border-width");
  // SetBorder needs both values, so the one not given comes from the previous pass: a template
  // with border-width 1 followed by an element with only border-color gives the new colour at
  // width 1. The memory lives in the parser, so both passes must use the same parser object; a new
  // one starts from 0.
  if (border_color || border_width) {
    border_color_ = border_color.value_or(border_color_);
    border_width_ = border_width.value_or(border_width_);
    view->SetBorder(border_color_, border_width_);
  }
  if (auto v = ReadInt(element, L"corner-radius")) view->SetCornerRadius(*v);
  if (auto v = ReadColor(element, L"hover-color")) view->SetStateColor(kStateHover, *v);
  if (auto v = ReadColor(element, L"pushed-color")) view->SetStateColor(kStatePushed, *v);
  if (GUIImagePtr image = ParseImageAttribute(element, L"bkimage", 1, 1))
    view->SetBackgroundImage(std::move(image));
  if (auto v = ReadText(element, L"name")) view->SetName(*v);
  if (auto v = ReadText(element, L"tooltip")) view->SetTooltip(*v);
}

void CXMLRowColumnAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLViewAttributesParse::Parse(view, element);
  // The cast also yields null for a null view, so this one test covers both a missing view and a
  // view of another kind.
  auto* container = dynamic_cast<CChildLayoutContainer*>(view);
  if (container == nullptr) return;
  if (auto v = ReadInt(element, L"item-space")) container->SetItemSpace(*v);
  if (auto v = ReadText(element, L"child-layout")) {
    // A value that ParseChildLayoutValue refuses leaves the container's current arrangement alone.
    if (std::optional<int> layout = ParseChildLayoutValue(*v)) container->SetChildLayout(*layout);
  }
}

void CXMLGirdAttributesParse::Parse(CView* view, const XmlElement& element) {
  CXMLRowColumnAttributesParse::Parse(view, element);
  auto* grid = dynamic_cast<CGirdContainer*>(view);
  if (grid == nullptr) return;
  std::optional<int> x_space = ReadInt(element, L"x-space");
  std::optional<int> y_space = ReadInt(element, L"y-space");
  // Works like the border pair: x-space 4 in the template and y-space 6 on the element end in
  // SetSpaces(4, 6).
  if (x_space || y_space) {
    x_space_ = x_space.value_or(x_space_);
    y_space_ = y_space.value_or(y_space_);
    grid->SetSpaces(x_space_, y_space_);
  }
  if (auto v = ReadInt(element, L"line-count")) grid->SetLineCount(*v);
}

// A second registration under the same class name replaces the first.
void RegisterAttributesParser(const std::wstring& class_name, AttributesParserFactory factory) {
  std::lock_guard<std::mutex> lock(Parsers().mutex);
  Parsers().factories[class_name] = std::move(factory);
}

// A null view gets the plain view parser, whose Parse ignores null, so the result is never null.
// The controls must be registered before the lookup, or their class names would fall through to
// the general parsers at the end.
std::unique_ptr<CXMLViewAttributesParse> MakeAttributesParser(CView* view) {
  if (view == nullptr) return std::make_unique<CXMLViewAttributesParse>();
  EnsureControlsRegistered();
  const std::wstring_view class_name = view->GetClassName();
  // Tested ahead of the registry, so a factory registered under the grid's class name is not
  // consulted.
  if (class_name == CGirdContainer::kClassName) return std::make_unique<CXMLGirdAttributesParse>();
  AttributesParserFactory factory;
  {
    // The factory is copied out and called after the lock is released. The mutex is not recursive,
    // so a factory that registered a parser itself would otherwise block on it.
    std::lock_guard<std::mutex> lock(Parsers().mutex);
    auto it = Parsers().factories.find(class_name);
    if (it != Parsers().factories.end()) factory = it->second;
  }
  if (factory) {
    // A factory that returns null is treated like a missing one, and the general choice below
    // applies.
    if (std::unique_ptr<CXMLViewAttributesParse> parser = factory()) return parser;
  }
  if (view->IsClass(CChildLayoutContainer::kClassName))
    return std::make_unique<CXMLRowColumnAttributesParse>();
  return std::make_unique<CXMLViewAttributesParse>();
}

LabelAttributes ReadLabelAttributes(const XmlElement& element) {
  LabelAttributes a;
  a.font_name = ReadText(element, L"font-name");
  a.font_size = ReadInt(element, L"font-size");
  a.bold = ReadBool(element, L"bold");
  a.italic = ReadBool(element, L"italic");
  a.underline = ReadBool(element, L"underline");
  a.text = ReadText(element, L"text");
  a.text_color = ReadColor(element, L"text-color");
  a.text_hover_color = ReadColor(element, L"text-hover-color");
  a.text_disable_color = ReadColor(element, L"text-disable-color");
  if (auto v = ReadText(element, L"text-align")) a.text_align = ParseTextAlignValue(*v);
  // "start" is a word, not a boolean, so it is compared before ReadBool sees the text. An absent
  // attribute compares unequal and leaves both fields empty; any other text sets only `ellipsis`.
  if (ReadText(element, L"ellipsis") == std::optional<std::wstring>(L"start")) {
    a.ellipsis = true;
    a.ellipsis_at_start = true;
  } else {
    a.ellipsis = ReadBool(element, L"ellipsis");
  }
  a.multi_line = ReadBool(element, L"multi-line");
  return a;
}

EditAttributes ReadEditAttributes(const XmlElement& element) {
  EditAttributes a;
  a.max_length = ReadInt(element, L"max");
  a.text_padding = ReadRect(element, L"text-padding");
  a.placeholder = ReadText(element, L"placeholder");
  a.placeholder_color = ReadColor(element, L"placeholder-color");
  a.edit_offset = ReadPair(element, L"edit-offset");
  a.password = ReadBool(element, L"password");
  return a;
}

ListAttributes ReadListAttributes(const XmlElement& element) {
  ListAttributes a;
  a.item_height = ReadInt(element, L"item-height");
  a.item_size = ReadPair(element, L"item-size");
  // The same attribute name is a single integer for row and column containers but a pair for
  // lists.
  a.item_space = ReadPair(element, L"item-space");
  a.grid = ReadBool(element, L"grid");
  a.body_padding = ReadRect(element, L"body-padding");
  // Three outcomes: without a "VScroll" child the field stays empty, with one that lacks
  // "thumb-min" it is kDefaultThumbMin, otherwise it is the given value.
  if (XmlElement scroll = FindChildElement(element, L"VScroll"); scroll.IsValid())
    a.thumb_min = ReadInt(scroll, L"thumb-min").value_or(kDefaultThumbMin);
  return a;
}

std::optional<int> ReadAnimationDelay(const XmlElement& element) {
  return ReadInt(element, L"delay");
}

// The numbering must start at 0 and have no gaps: image0, image1 and image3 give two frames,
// because the loop stops at the missing image2.
std::vector<GUIImagePtr> ReadAnimationFrames(const XmlElement& element) {
  std::vector<GUIImagePtr> frames;
  for (int i = 0;; ++i) {
    const std::wstring name = L"image" + std::to_wstring(i);
    GUIImagePtr frame = ParseImageAttribute(element, name.c_str(), 1, 1);
    if (!frame) break;
    frames.push_back(std::move(frame));
  }
  return frames;
}

// Looks at direct children only, in document order. With no match the returned element is a
// default one, so callers test IsValid before using it.
XmlElement FindChildElement(const XmlElement& element, const wchar_t* tag) {
  for (XmlElement child = element.FirstChildElement(); child.IsValid();
       child = child.NextSiblingElement()) {
    if (child.GetTagName() == tag) return child;
  }
  return {};
}

}  // namespace gui
