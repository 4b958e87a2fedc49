/*
 * Loads the pictures of the update windows and draws their text. LoadSkin sets the whole-number
 * scale factors and fills each picture through LoadSkinImage, which tries the user's data folder
 * before the program's own. DrawTextPlus stands apart from the skin: it lays out a text with
 * Pango, measures it, and paints it clipped to the given box.
 */
#include "updater/update_skin.h"

#include <pango/pangocairo.h>

#include "components/render/render_font.h"
#include "core/text_util.h"
#include "platform/folders.h"
#include "platform/screen_dpi.h"

namespace updater {
namespace {

constexpr int kLogicalDpi = 96;

SurfacePtr ReadPng(const std::wstring& path) {
  // Cairo reports a missing or damaged file through an error surface, not a null pointer, so the
  // status must be checked and that surface released as well.
  cairo_surface_t* surface = cairo_image_surface_create_from_png(WideToUtf8(path).c_str());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return SurfacePtr(surface);
}

struct LayoutDeleter {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
struct FontDescDeleter {
  void operator()(PangoFontDescription* desc) const { pango_font_description_free(desc); }
};

}  // namespace

SurfacePtr LoadSkinImage(const std::wstring& data_folder, const wchar_t* name) {
  if (!data_folder.empty()) {
    std::wstring folder = data_folder;
    if (folder.back() != L'/') folder += L'/';
    // Each picture falls back by itself, so a data folder holding only some of them still gives a
    // full set together with the program's folder.
    if (SurfacePtr image = ReadPng(folder + L"Data/up/" + name)) return image;
  }
  // No installer fills the data folder here; the build puts the pictures beside the programs.
  return ReadPng(os::ProgramDir() + L"/Data/up/" + name);
}

void LoadSkin(UpdateSkin* skin, const std::wstring& data_folder) {
  const os::ScreenDpi dpi = os::GetScreenDpi();
  // Integer division gives whole factors: 144 dpi stays at 1 and 192 gives 2. The maximum keeps a
  // screen below 96 dpi from getting 0.
  skin->h = std::max(1, dpi.x / kLogicalDpi);
  skin->v = std::max(1, dpi.y / kLogicalDpi);
  skin->close = LoadSkinImage(data_folder, L"up_close.png");
  skin->now = LoadSkinImage(data_folder, L"up_now.png");
  skin->install = LoadSkinImage(data_folder, L"install.png");
  skin->button = LoadSkinImage(data_folder, L"up_button.png");
  skin->xing = LoadSkinImage(data_folder, L"up_xing.png");
  skin->up = LoadSkinImage(data_folder, L"up.png");
  skin->bar_bg = LoadSkinImage(data_folder, L"promanualbg.png");
  skin->bar_fg = LoadSkinImage(data_folder, L"promanualfg.png");
}

void DrawTextPlus(cairo_t* cr, const std::wstring& text, const wchar_t* face, double points, int x,
                  int y, int width, int height, os::COLORREF color, TextAlign horizontal,
                  TextAlign vertical, bool underline, bool bold, bool no_wrap) {
  std::unique_ptr<PangoLayout, LayoutDeleter> layout(pango_cairo_create_layout(cr));
  std::unique_ptr<PangoFontDescription, FontDescDeleter> desc(pango_font_description_new());
  pango_font_description_set_family(desc.get(), kelm_render::FamilyForFace(face).c_str());
  // An absolute size is in device units, so Pango applies no resolution of its own on top of
  // PointsToPixels.
  pango_font_description_set_absolute_size(desc.get(), PointsToPixels(points) * PANGO_SCALE);
  pango_font_description_set_weight(desc.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout.get(), desc.get());
  const std::string utf8 = WideToUtf8(text);
  pango_layout_set_text(layout.get(), utf8.c_str(), static_cast<int>(utf8.size()));
  if (underline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout.get(), attrs);
    // The layout holds its own reference to the list, and the list owns the attribute, so only
    // this reference is dropped.
    pango_attr_list_unref(attrs);
  }
  // The width also serves the alignment below: centred and right-aligned lines are placed within
  // it, which is why drawing always starts at `x`.
  pango_layout_set_width(layout.get(), width * PANGO_SCALE);
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD);
  // One line cut with an ellipsis, or as many whole lines as the box holds.
  pango_layout_set_height(layout.get(), no_wrap ? -1 : height * PANGO_SCALE);
  pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
  pango_layout_set_alignment(layout.get(), horizontal == TextAlign::kCenter ? PANGO_ALIGN_CENTER
                                           : horizontal == TextAlign::kFar  ? PANGO_ALIGN_RIGHT
                                                                            : PANGO_ALIGN_LEFT);
  int text_width = 0;
  int text_height = 0;
  pango_layout_get_pixel_size(layout.get(), &text_width, &text_height);
  int top = y;
  // For a box at y 10 with height 40 and text 16 high, top is 10 + 12 = 22. Text taller than the
  // box starts above it, and the clip trims both ends.
  if (vertical == TextAlign::kCenter) top = y + (height - text_height) / 2;
  if (vertical == TextAlign::kFar) top = y + height - text_height;
  cairo_save(cr);
  cairo_rectangle(cr, x, y, width, height);
  cairo_clip(cr);
  // A COLORREF keeps red in the lowest byte: 0xFF8000 gives red 0, green 128/255 and blue 1.
  cairo_set_source_rgb(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                       ((color >> 16) & 0xFF) / 255.0);
  cairo_move_to(cr, x, top);
  pango_cairo_show_layout(cr, layout.get());
  cairo_restore(cr);
}

}  // namespace updater
