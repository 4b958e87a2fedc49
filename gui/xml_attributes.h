// The attribute parsers of the layout files: which attributes each kind of element reads and
// what they set. A parser is chosen by the control's class name (MakeAttributesParser); the
// view and container parsers live here, and control classes register theirs. Attributes that
// are absent leave the control's current value; malformed values give the documented default.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/render/kelm_render.h"
#include "core/xml_document.h"
#include "gui/attribute_values.h"
#include "gui/layout_params.h"

namespace gui {

class CView;
class CWindow;

// Folder in front of relative image file names (the skin beside the program when none is set).
void SetImageFolder(const std::wstring& folder);
std::wstring GetImageFolder();

// While it lives, GetImageFolder answers `folder` on the calling thread: the images of a
// layout that keeps them apart from the process's (a module's own skin folder).
class ScopedImageFolder {
 public:
  explicit ScopedImageFolder(std::wstring folder);
  ~ScopedImageFolder();
  ScopedImageFolder(const ScopedImageFolder&) = delete;
  ScopedImageFolder& operator=(const ScopedImageFolder&) = delete;

 private:
  std::optional<std::wstring> previous_;
};

// Whether some parser reads an attribute of that name (the loader's own "attributeT" and
// "popup", the window, view, label and control attributes, an animation's "image<n>").
bool IsLayoutAttributeName(const std::wstring& name);

// Typed readers: nothing when the attribute is absent.
std::optional<std::wstring> ReadText(const XmlElement& element, const wchar_t* name);
std::optional<int> ReadInt(const XmlElement& element, const wchar_t* name);
std::optional<bool> ReadBool(const XmlElement& element, const wchar_t* name);
std::optional<GUIColor> ReadColor(const XmlElement& element, const wchar_t* name);
std::optional<PairValue> ReadPair(const XmlElement& element, const wchar_t* name);
std::optional<RectValue> ReadRect(const XmlElement& element, const wchar_t* name);

// The image an image attribute names ("file[,columns[,rows]]"), loaded, with its grid and the
// element's "image-mode"; null when the attribute is absent.
GUIImagePtr ParseImageAttribute(const XmlElement& element, const wchar_t* name, int default_columns,
                                int default_rows);
// The path an image attribute's file is loaded from: a full path unchanged, a relative name
// inside the image folder.
std::wstring ResolveImageFile(const std::wstring& file);

// margin-*, width, height, min-left, align.
void ApplyLayoutAttributes(LayoutParams& layout, const XmlElement& element);
// font-name, font-size, bold, italic, underline.
void ApplyFontAttributes(IGUIFont* font, const XmlElement& element);
// The root element of a window layout: border, min, visible, layer, bkcolor, border-color,
// border-width, bkimage, shadow-image, shadow-width.
void ApplyWindowAttributes(CWindow* window, const XmlElement& element);

// The attributes of every view. A parser may be applied twice to one view (template first,
// then the element) and remembers what it set, so a later border-width keeps an earlier
// border-color.
class CXMLViewAttributesParse {
 public:
  virtual ~CXMLViewAttributesParse() = default;
  virtual void Parse(CView* view, const XmlElement& element);

 private:
  GUIColor border_color_ = 0;
  int border_width_ = 0;
};

// Row, column and group containers: item-space, child-layout.
class CXMLRowColumnAttributesParse : public CXMLViewAttributesParse {
 public:
  void Parse(CView* view, const XmlElement& element) override;
};

// Grids: the container attributes and x-space, y-space, line-count.
class CXMLGirdAttributesParse : public CXMLRowColumnAttributesParse {
 public:
  void Parse(CView* view, const XmlElement& element) override;

 private:
  int x_space_ = 0;
  int y_space_ = 0;
};

using AttributesParserFactory = std::function<std::unique_ptr<CXMLViewAttributesParse>()>;
// Control classes register the parser of their class name ("Button", "Label", ...).
void RegisterAttributesParser(const std::wstring& class_name, AttributesParserFactory factory);
// The registered parser of the view's class name; else the row/column parser for views that
// are "ChildLayoutContainer"s; else the view parser.
std::unique_ptr<CXMLViewAttributesParse> MakeAttributesParser(CView* view);

// The label part shared by labels, buttons, check boxes and edits, read from one element; the
// control applies what is present.
struct LabelAttributes {
  std::optional<std::wstring> font_name;
  std::optional<int> font_size;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<std::wstring> text;
  std::optional<GUIColor> text_color;
  std::optional<GUIColor> text_hover_color;
  std::optional<GUIColor> text_disable_color;
  std::optional<int> text_align;  // 0 left, 1 centre, 2 right
  std::optional<bool> ellipsis;
  // "ellipsis" "start": a long text keeps its end and is cut at its start.
  std::optional<bool> ellipsis_at_start;
  std::optional<bool> multi_line;
};
LabelAttributes ReadLabelAttributes(const XmlElement& element);

// "Edit": the label part plus these.
struct EditAttributes {
  std::optional<int> max_length;
  std::optional<RectValue> text_padding;
  std::optional<std::wstring> placeholder;
  std::optional<GUIColor> placeholder_color;
  std::optional<PairValue> edit_offset;
  std::optional<bool> password;
};
EditAttributes ReadEditAttributes(const XmlElement& element);

// "List": for its body.
struct ListAttributes {
  std::optional<int> item_height;
  std::optional<PairValue> item_size;   // width, height
  std::optional<PairValue> item_space;  // gap between rows, between grid columns
  std::optional<bool> grid;
  std::optional<RectValue> body_padding;
  std::optional<int> thumb_min;  // of its "VScroll" child (default 14)
};
ListAttributes ReadListAttributes(const XmlElement& element);
inline constexpr int kDefaultThumbMin = 14;

// "AnimateImageView": "delay" and the frames "image0", "image1", ... up to the first missing.
inline constexpr int kDefaultAnimationDelayMs = 100;
std::optional<int> ReadAnimationDelay(const XmlElement& element);
std::vector<GUIImagePtr> ReadAnimationFrames(const XmlElement& element);

// The first child element with that tag ("ImageAttr", "LabelAttr", "VScroll", "Thumb"...).
XmlElement FindChildElement(const XmlElement& element, const wchar_t* tag);

}  // namespace gui
