/*
 * Draws the round head picture with its ring and takes in the layout attributes that shape it.
 * Register ties the element's tag and its parser to the layout loader; the parser lets the button
 * parser run, then hands the head's own attributes to SetAttribute, which stores them in the
 * control. PaintBkImage works from those stored values: picture first, then ring, since an
 * automatic ring colour is read from pixels already on the target.
 */
#include "account/head_ui.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <mutex>

#include "gui/control_parsers.h"
#include "gui/xml_attributes.h"
#include "gui/xml_load.h"

namespace account {

namespace {

class CHeadIconAttributesParse : public gui::CXMLButtonAttributesParse {
 public:
  void Parse(gui::CView* view, const XmlElement& element) override {
    gui::CXMLButtonAttributesParse::Parse(view, element);
    // A view of another class keeps all that the button parser gave it, background image included.
    auto* head = dynamic_cast<CHeadUI*>(view);
    if (head == nullptr) return;
    view->SetBackgroundImage(GUIImagePtr());  // the round picture replaces it
    for (const wchar_t* name : {L"bkimage", L"pencolor", L"autopencolor", L"penwidth"}) {
      if (auto value = gui::ReadText(element, name)) head->SetAttribute(name, *value);
    }
  }
};

// The pixel of the target at a device point, made opaque; 0 outside it.
std::uint32_t OpaquePixelAt(cairo_surface_t* surface, int x, int y) {
  // Only an image surface has pixels that can be read directly; another kind of target gives 0, a
  // fully transparent ring colour.
  if (surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return 0;
  // Cairo may hold drawing back, so it must be flushed before the pixel memory is read.
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  // Rows lie a stride apart, which can be more than width * 4 bytes.
  const unsigned char* row = cairo_image_surface_get_data(surface) +
                             static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
  std::uint32_t pixel = 0;
  std::copy_n(row + static_cast<ptrdiff_t>(x) * 4, 4, reinterpret_cast<unsigned char*>(&pixel));
  return pixel | 0xFF000000u;
}

void SetSource(cairo_t* cr, std::uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

// A unit circle stretched to the box. The scale is undone before returning while the path stays,
// so a later stroke has an even width instead of one stretched with the ellipse.
void EllipsePath(cairo_t* cr, double x, double y, double width, double height) {
  cairo_save(cr);
  cairo_translate(cr, x + width / 2, y + height / 2);
  cairo_scale(cr, width / 2, height / 2);
  cairo_new_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
}

}  // namespace

// Digits are shifted in from the right until another character ends the number. "#FFFF8000" gives
// an opaque colour, while "#FF8000" gives 0x00FF8000, whose alpha is 0. Past eight digits the
// leading ones fall out of the 32 bits.
std::uint32_t ParsePenColor(std::wstring_view text) {
  size_t at = 0;
  while (at < text.size() && std::iswspace(text[at])) ++at;
  if (at < text.size() && text[at] == L'#') ++at;
  std::uint32_t value = 0;
  bool any = false;
  for (; at < text.size() && std::iswxdigit(text[at]) && at < 32; ++at) {
    const wchar_t c = text[at];
    const int digit = std::iswdigit(c) ? c - L'0' : (std::towlower(c) - L'a' + 10);
    value = (value << 4) | static_cast<std::uint32_t>(digit);
    any = true;
  }
  return any ? value : 0;
}

bool CHeadUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (name == L"bkimage") {
    // The path is resolved once, here, and paints reuse the result. Of the attributes only this
    // one asks for a repaint; a changed colour or width shows at the next paint.
    image_path_ = gui::ResolveImageFile(std::wstring(value));
    Invalidate();
  } else if (name == L"pencolor") {
    pen_color_ = ParsePenColor(value);
  } else if (name == L"autopencolor") {
    auto_pen_color_ = value == L"true";
  } else if (name == L"penwidth") {
    pen_width_ = static_cast<int>(std::wcstol(std::wstring(value).c_str(), nullptr, 10));
  } else {
    return false;
  }
  return true;
}

void CHeadUI::PaintBkImage(IGUIRender* render) {
  last_ring_color_ = 0;
  if (image_path_.empty() || render == nullptr) return;
  GUIImagePtr image(GUIRenderCreateImage());
  if (!image || !image->Load(image_path_)) return;  // no picture, no ring
  const gui::Rect& frame = GetFrame();
  const GUIRect rect{frame.x, frame.y, frame.width, frame.height};
  render->Save();
  // Half the shorter side turns a square frame into a full circle: 40 by 40 gives a radius of 20.
  render->ClipRoundRect(rect, std::min(frame.width, frame.height) / 2);
  render->FillImage(image.get(), rect);
  render->Restore();

  // The render target is the window's size: window coordinates are its device points.
  const gui::Rect place = GetRectInWindow();
  cairo_surface_t* surface = render->GetSurface();
  // Read after the picture is drawn, yet still background: in a 40 by 40 control the point (1, 1)
  // lies about 27 from the centre, beyond the picture's radius of 20.
  const std::uint32_t color =
      auto_pen_color_ ? OpaquePixelAt(surface, place.x + 1, place.y + 1) : pen_color_;
  cairo_t* cr = cairo_create(surface);
  EllipsePath(cr, place.x, place.y, place.width, place.height);
  // Cuts off whatever part of the stroke falls outside the control's own ellipse.
  cairo_clip(cr);
  EllipsePath(cr, place.x - 1, place.y - 1, place.width + 1, place.height + 1);
  SetSource(cr, color);
  cairo_set_line_width(cr, pen_width_);
  cairo_stroke(cr);
  cairo_destroy(cr);
  last_ring_color_ = color;
}

void CHeadUI::Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    gui::RegisterViewTag(kInterfaceName, [] { return std::make_shared<CHeadUI>(); });
    gui::RegisterAttributesParser(kClassName,
                                  [] { return std::make_unique<CHeadIconAttributesParse>(); });
  });
}

}  // namespace account
