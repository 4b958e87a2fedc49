// The render target of the render library: a cairo image surface and its drawing context.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "components/render/kelm_render.h"
#include "components/render/render_font.h"
#include "components/render/render_image.h"

namespace kelm_render {
namespace {

// Largest width or height GUIRenderCreateRender accepts: a side of 32767 passes, while 32768 gives
// a null render.
constexpr int kMaxTargetSide = 32767;

// The one process-wide callback that puts a finished render on a window. The mutex guards the
// function and its context as a pair, so a reader can't see a new function with an old context.
struct Presenter {
  std::mutex mutex;
  GUIRenderPresenter function = nullptr;
  void* context = nullptr;
};

// A function-local static is built on first use, and C++ makes that construction thread-safe, so
// there is no start-up order to respect.
Presenter& GlobalPresenter() {
  static Presenter presenter;
  return presenter;
}

// The colour is 0xAARRGGBB with straight, not premultiplied, alpha, which is what cairo expects
// here. For example 0x80FF0000 becomes red 1.0, green 0, blue 0 and alpha 128/255, about 0.5.
void SetSourceColor(cairo_t* cr, GUIColor color) {
  cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                        (color & 0xFF) / 255.0, ((color >> 24) & 0xFF) / 255.0);
}

bool IsEmpty(const GUIRect& rect) { return rect.width <= 0 || rect.height <= 0; }

void AddRect(cairo_t* cr, const GUIRect& rect) {
  cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
}

class Render final : public IGUIRender {
 public:
  // Cairo clears a new image surface, so a transparent target starts fully clear, while an opaque
  // one is painted white. Neither create call returns null on failure: they return objects in an
  // error state, which is why the creator must ask ok() before using the render.
  Render(bool transparent, int width, int height) : width_(width), height_(height) {
    surface_ = cairo_image_surface_create(transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                          width, height);
    cr_ = cairo_create(surface_);
    if (!transparent) {
      cairo_set_source_rgb(cr_, 1, 1, 1);
      cairo_paint(cr_);
    }
  }
  ~Render() override {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  Render(const Render&) = delete;
  Render& operator=(const Render&) = delete;

  bool ok() const {
    return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS &&
           cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
  }

  void DrawImage(IGUIImage* image, const GUIRect& rect) override {
    auto* own = dynamic_cast<Image*>(image);
    if (own == nullptr) return;
    // The guard must stay a named local: its destructor takes the corner clip away again, so it
    // has to outlive the painting below it.
    const CornerClip corners(this, rect, 1);
    PaintCell(*own, rect, own->mode());
  }

  void FillImage(IGUIImage* image, const GUIRect& rect) override {
    auto* own = dynamic_cast<Image*>(image);
    if (own == nullptr) return;
    const CornerClip corners(this, rect, 1);
    PaintCell(*own, rect, kStretch);
  }

  void DrawBkImage(IGUIImage* image, const GUIRect& rect) override { DrawImage(image, rect); }

  void DrawText(std::wstring_view text, GUIColor color, IGUIFont* font,
                const GUIRect& rect) override {
    if (text.empty() || (color >> 24) == 0) return;
    Font* own = OwnFont(font);
    PangoLayout* layout = own->LayoutFor(text);
    // The box is needed just for the corner test, so without pending rounded clips it stays empty
    // and the text is not measured a second time.
    GUIRect extents{};
    if (!corner_clips_.empty()) {
      PangoRectangle ink{};
      PangoRectangle logical{};
      own->PixelExtents(text, &ink, &logical);
      // Ink may stick out of the logical box, so the two are joined. With ink from -2 to 28 and
      // logical from 0 to 26, left is -2 and the width is 28 - (-2) = 30.
      const int left = std::min(ink.x, logical.x);
      const int top = std::min(ink.y, logical.y);
      extents = {rect.x + left, rect.y + top,
                 std::max(ink.x + ink.width, logical.x + logical.width) - left,
                 std::max(ink.y + ink.height, logical.y + logical.height) - top};
    }
    // Glyph edges may reach a pixel or two past the measured ink.
    const CornerClip corners(this, extents, 2);
    SetSourceColor(cr_, color);
    cairo_move_to(cr_, rect.x, rect.y);
    pango_cairo_show_layout(cr_, layout);
    // Drops the current point set by cairo_move_to, so that it can't become part of the path of a
    // later drawing or clip.
    cairo_new_path(cr_);
  }

  void MeasureText(std::wstring_view text, IGUIFont* font, GUISize* size) override {
    if (size == nullptr) return;
    *size = GUISize{};
    if (text.empty()) return;
    PangoRectangle logical{};
    OwnFont(font)->PixelExtents(text, nullptr, &logical);
    size->cx = logical.width;
    size->cy = logical.height;
  }

  // Walks the first line's clusters and stops at the first whose right edge passes max_width, so a
  // cluster is never split. With three one-letter clusters of 10 pixels and max_width 25, the
  // third ends at 30 and stops the walk: the result is 2 and the fitted width 20. The height is
  // that of the whole line, even when no cluster fits.
  int FitText(std::wstring_view text, IGUIFont* font, int max_width, GUISize* size) override {
    GUISize fitted;
    int count = 0;
    if (!text.empty()) {
      PangoLayout* layout = LayoutFor(text, font);
      const char* utf8 = pango_layout_get_text(layout);
      // Cluster extents are in Pango units, so the limit is scaled to them rather than rounding
      // each cluster to pixels. A cluster ending exactly on the limit still fits.
      const int limit = max_width * PANGO_SCALE;
      int fitted_end = 0;  // byte index after the last cluster that fits
      int right = 0;
      PangoLayoutIter* iter = pango_layout_get_iter(layout);
      PangoRectangle logical{};
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      fitted.cy = PANGO_PIXELS_CEIL(logical.height);
      do {
        PangoRectangle cluster{};
        pango_layout_iter_get_cluster_extents(iter, nullptr, &cluster);
        const int cluster_right = cluster.x + cluster.width;
        if (cluster_right > limit) break;
        right = std::max(right, cluster_right);
        // After the last cluster there is no next index to read, so the end of the UTF-8 text is
        // taken instead.
        if (!pango_layout_iter_next_cluster(iter)) {
          fitted_end = static_cast<int>(std::strlen(utf8));
          break;
        }
        fitted_end = pango_layout_iter_get_index(iter);
      } while (true);
      pango_layout_iter_free(iter);
      // Turns the byte index into a count of characters, not bytes: a fitted two-byte letter
      // counts as 1.
      count = static_cast<int>(g_utf8_pointer_to_offset(utf8, utf8 + fitted_end));
      fitted.cx = PANGO_PIXELS_CEIL(right);
    }
    if (size != nullptr) *size = fitted;
    return count;
  }

  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }

  bool PresentToWindow(GUIWindowHandle window, const GUIRect& window_rect) override {
    return Present(window, window_rect, false);
  }

  bool PresentToLayeredWindow(GUIWindowHandle window, const GUIRect& window_rect) override {
    return Present(window, window_rect, true);
  }

  // The caller owns the returned copy and must destroy it. The copy has its own context, so the
  // clip and translation of this render don't affect it.
  cairo_surface_t* CreateHBitmap() override {
    cairo_surface_flush(surface_);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, surface_, 0, 0);
    // SOURCE replaces the pixels together with their alpha instead of blending them over the new
    // surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return copy;
  }

  void Translate(int dx, int dy) override { cairo_translate(cr_, dx, dy); }

  // Keeps three things in step: cairo's own state stack, the depth, and the number of pending
  // rounded clips. Restore undoes all three, so code that calls cairo_save on cr_ directly must
  // balance it itself, as CornerClip and PaintCell do.
  void Save() override {
    cairo_save(cr_);
    ++depth_;
    saved_corner_clips_.push_back(corner_clips_.size());
  }

  void Restore() override {
    if (depth_ == 0) return;  // an unbalanced Restore would break the context for good
    --depth_;
    // Between a Save and its Restore the list can only grow at its end, so cutting it to the saved
    // length removes exactly the rounded clips added since.
    corner_clips_.resize(saved_corner_clips_.back());
    saved_corner_clips_.pop_back();
    // Restore gives back the clip but not the origin. Cairo would also undo the translation, so
    // the current matrix is read first and put back afterwards: Save, Translate(5, 0), Restore
    // leaves drawing shifted by 5.
    cairo_matrix_t origin;
    cairo_get_matrix(cr_, &origin);
    cairo_restore(cr_);
    cairo_set_matrix(cr_, &origin);
  }

  void ClipRoundRect(const GUIRect& rect, int radius) override {
    if (IsEmpty(rect)) {
      ClipNothing();
      return;
    }
    // The radius is held to half the shorter side so that neighbouring arcs can't overlap. A 100
    // by 20 rectangle with radius 30 gets 10.
    const double r = std::min({static_cast<double>(radius), rect.width / 2.0, rect.height / 2.0});
    if (r <= 0) {
      ClipRect(rect);
      return;
    }
    // Clipping every later drawing to the curved outline costs a mask per drawing. Inside the
    // outline, away from its four corner squares, that mask is fully opaque and changes no
    // pixel: there the rectangle is clip enough, and the outline is applied only to drawings
    // that reach a corner (see CornerClip). Needs whole-pixel device coordinates.
    double dx = 0;
    double dy = 0;
    if (!IsWholePixelTranslation(&dx, &dy)) {
      AddRoundRect(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, r);
      cairo_clip(cr_);
      return;
    }
    ClipRect(rect);
    // Stored in device pixels, so that a later Translate moves the drawings but not this clip.
    corner_clips_.push_back(
        {rect.x + dx, rect.y + dy, rect.x + rect.width + dx, rect.y + rect.height + dy, r});
  }

  void ClipRect(const GUIRect& rect) override {
    if (IsEmpty(rect)) {
      ClipNothing();
      return;
    }
    AddRect(cr_, rect);
    cairo_clip(cr_);
  }

  // The path holds the current clip's bounding box and `rect`; under the even-odd rule their
  // overlap counts twice and falls out. Where `rect` reaches past the box it counts once, but
  // cairo intersects with the existing clip, so nothing is added: with a clip from 0 to 100 and
  // `rect` from 90 to 120, 0 to 90 is left.
  void ExcludeClipRect(const GUIRect& rect) override {
    if (IsEmpty(rect)) return;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    cairo_rectangle(cr_, x1, y1, x2 - x1, y2 - y1);
    AddRect(cr_, rect);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr_);
    // The fill rule is lasting context state and the other fills and clips count on winding, so it
    // is set back at once.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  }

  void FillRect(GUIColor color, const GUIRect& rect) override {
    if ((color >> 24) == 0 || IsEmpty(rect)) return;
    // Must come before AddRect: the guard may call cairo_clip, which consumes the current path and
    // would take the rectangle with it.
    const CornerClip corners(this, rect, 1);
    SetSourceColor(cr_, color);
    AddRect(cr_, rect);
    cairo_fill(cr_);
  }

  // The border lies wholly inside `rect`, drawn as an outer and an inner rectangle whose overlap
  // the even-odd rule leaves empty. For 100 by 40 and a line of 3 the hole is 94 by 34. A line of
  // 25 makes the inner height -10, so no hole is added and the rectangle is filled solid.
  void StrokeRect(GUIColor color, const GUIRect& rect, int line_width) override {
    if ((color >> 24) == 0 || IsEmpty(rect) || line_width <= 0) return;
    const CornerClip corners(this, rect, 1);
    SetSourceColor(cr_, color);
    AddRect(cr_, rect);
    const int inner_width = rect.width - 2 * line_width;
    const int inner_height = rect.height - 2 * line_width;
    if (inner_width > 0 && inner_height > 0) {
      cairo_rectangle(cr_, rect.x + line_width, rect.y + line_width, inner_width, inner_height);
    }
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  }

  // The surface stays owned by the render, so callers must not destroy it, and it is valid while
  // the render lives. The flush completes pending drawing before the pixels are read directly.
  cairo_surface_t* GetSurface() override {
    cairo_surface_flush(surface_);
    return surface_;
  }

 private:
  // A rounded clip not yet given to cairo, in device pixels.
  struct RoundClip {
    double left;
    double top;
    double right;
    double bottom;
    double radius;
    // Whether the device box [x1, x2) x [y1, y2) reaches one of the corner squares, where the
    // outline cuts pixels.
    bool CutsInto(double x1, double y1, double x2, double y2) const {
      // Rounded up so that a partly covered pixel counts as corner. For a clip from 0 to 100 with
      // radius 7.5 the side is 8, so a box from x 9 to 91 touches neither column and needs no
      // mask, while one starting at 7 reaches the left column.
      const double side = std::ceil(radius);
      const bool left_column = x1 < left + side && x2 > left;
      const bool right_column = x1 < right && x2 > right - side;
      const bool top_row = y1 < top + side && y2 > top;
      const bool bottom_row = y1 < bottom && y2 > bottom - side;
      return (left_column || right_column) && (top_row || bottom_row);
    }
  };

  // For one drawing within `rect` (user space) widened by `margin`: clips to the outlines of
  // the pending rounded clips whose corners it reaches, undone when it goes out of scope.
  class CornerClip {
   public:
    // The box is moved to device space, since that is where the pending clips are kept. Each clip
    // it cuts into is intersected with cairo's clip, so nested rounded clips add up.
    CornerClip(Render* render, const GUIRect& rect, int margin) : render_(render) {
      if (render->corner_clips_.empty()) return;
      double x1 = rect.x - margin;
      double y1 = rect.y - margin;
      double x2 = rect.x + rect.width + margin;
      double y2 = rect.y + rect.height + margin;
      cairo_t* cr = render->cr_;
      cairo_user_to_device(cr, &x1, &y1);
      cairo_user_to_device(cr, &x2, &y2);
      cairo_matrix_t user;
      for (const RoundClip& clip : render->corner_clips_) {
        if (!clip.CutsInto(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                           std::max(y1, y2))) {
          continue;
        }
        // The state is saved once, at the first clip that matters, so a drawing clear of the
        // corners costs no save and no mask. The identity matrix is needed because the outline is
        // already in device pixels.
        if (!saved_) {
          cairo_save(cr);
          cairo_get_matrix(cr, &user);
          cairo_identity_matrix(cr);
          saved_ = true;
        }
        render->AddRoundRect(clip.left, clip.top, clip.right, clip.bottom, clip.radius);
        cairo_clip(cr);
      }
      // Puts user space back for the drawing that follows; the clip set above stays until the
      // destructor's cairo_restore.
      if (saved_) cairo_set_matrix(cr, &user);
    }
    ~CornerClip() {
      if (saved_) cairo_restore(render_->cr_);
    }
    CornerClip(const CornerClip&) = delete;
    CornerClip& operator=(const CornerClip&) = delete;

   private:
    Render* render_;
    bool saved_ = false;
  };

  // True when user space is device space moved by whole pixels (dx, dy).
  bool IsWholePixelTranslation(double* dx, double* dy) const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    *dx = m.x0;
    *dy = m.y0;
    return m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && m.x0 == std::floor(m.x0) &&
           m.y0 == std::floor(m.y0);
  }

  // Runs clockwise from the top right corner, cairo joining the arcs with straight edges. The new
  // sub-path keeps the first arc from being joined to an earlier current point. The coordinates
  // are in whatever space the current matrix sets, which differs between the two callers.
  void AddRoundRect(double left, double top, double right, double bottom, double r) {
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, right - r, top + r, r, -G_PI / 2, 0);
    cairo_arc(cr_, right - r, bottom - r, r, 0, G_PI / 2);
    cairo_arc(cr_, left + r, bottom - r, r, G_PI / 2, G_PI);
    cairo_arc(cr_, left + r, top + r, r, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr_);
  }

  // Values compared with the image's mode(). A mode outside this list falls into the default case
  // of PaintCell and is stretched.
  static constexpr int kStretch = 0;
  static constexpr int kCentre = 1;
  static constexpr int kTile = 2;
  static constexpr int kFit = 3;

  // The font as this library's own; a default font for a foreign or missing one.
  Font* OwnFont(IGUIFont* font) {
    auto* own = dynamic_cast<Font*>(font);
    if (own == nullptr) {
      if (!default_font_) default_font_ = std::make_unique<Font>();
      own = default_font_.get();
    }
    return own;
  }

  PangoLayout* LayoutFor(std::wstring_view text, IGUIFont* font) {
    return OwnFont(font)->LayoutFor(text);
  }

  // Intersecting with an empty rectangle leaves nothing to draw on until the enclosing Save is
  // restored, since cairo clips can only shrink.
  void ClipNothing() {
    cairo_rectangle(cr_, 0, 0, 0, 0);
    cairo_clip(cr_);
  }

  bool Present(GUIWindowHandle window, const GUIRect& window_rect, bool layered) {
    Presenter& presenter = GlobalPresenter();
    // Held through the callback, so once GUIRenderSetPresenter has returned, no call with the old
    // context is still running. For the same reason the callback must not set a presenter or
    // present again on this thread: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(presenter.mutex);
    if (presenter.function == nullptr) return false;
    return presenter.function(presenter.context, window, GetSurface(), window_rect, layered);
  }

  // Draws the image's selected cell into `rect` as `mode` says.
  void PaintCell(const Image& image, const GUIRect& rect, int mode) {
    GUIRect cell;
    cairo_surface_t* frame = image.CurrentSurface(&cell);
    if (frame == nullptr || IsEmpty(rect)) return;
    const bool whole = cell.width == cairo_image_surface_get_width(frame) &&
                       cell.height == cairo_image_surface_get_height(frame);
    // A sub-surface keeps filtering and tiling from reaching into the neighbouring cells.
    cairo_surface_t* source =
        whole ? cairo_surface_reference(frame)
              : cairo_surface_create_for_rectangle(frame, cell.x, cell.y, cell.width, cell.height);
    cairo_save(cr_);
    double scale_x = 1;
    double scale_y = 1;
    double x = rect.x;
    double y = rect.y;
    switch (mode) {
      case kCentre: {
        AddRect(cr_, rect);
        cairo_clip(cr_);
        // Whole pixels, so a centred cell is not blurred.
        const int left = rect.x + (rect.width - cell.width) / 2;
        const int top = rect.y + (rect.height - cell.height) / 2;
        x = left;
        y = top;
        break;
      }
      case kTile:
        break;
      case kFit: {
        // The smaller ratio keeps the whole cell visible and its proportions intact. A cell of 100
        // by 50 in 200 by 200 has ratios 2 and 4, so it is drawn at 200 by 100, starting 50 pixels
        // down.
        const double scale = std::min(static_cast<double>(rect.width) / cell.width,
                                      static_cast<double>(rect.height) / cell.height);
        scale_x = scale;
        scale_y = scale;
        x = rect.x + (rect.width - cell.width * scale) / 2;
        y = rect.y + (rect.height - cell.height * scale) / 2;
        break;
      }
      default:
        scale_x = static_cast<double>(rect.width) / cell.width;
        scale_y = static_cast<double>(rect.height) / cell.height;
        break;
    }
    if (mode == kTile) {
      cairo_set_source_surface(cr_, source, rect.x, rect.y);
      cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_REPEAT);
      AddRect(cr_, rect);
    } else {
      // Translation goes before scaling so that x and y are not scaled, and the source is set
      // after both because cairo fixes a pattern to the matrix in force at that moment. The
      // rectangle below is therefore in cell pixels.
      cairo_translate(cr_, x, y);
      cairo_scale(cr_, scale_x, scale_y);
      cairo_set_source_surface(cr_, source, 0, 0);
      cairo_pattern_t* pattern = cairo_get_source(cr_);
      // Repeats the edge pixels outwards, so that bilinear filtering does not mix transparent ones
      // into the border of a scaled cell.
      cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
      cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
      cairo_rectangle(cr_, 0, 0, cell.width, cell.height);
    }
    cairo_fill(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(source);
  }

  int width_;
  int height_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  int depth_ = 0;
  std::vector<RoundClip> corner_clips_;     // rounded clips of the open Saves, outermost first
  std::vector<size_t> saved_corner_clips_;  // how many there were at each open Save
  std::unique_ptr<Font> default_font_;
};

}  // namespace
}  // namespace kelm_render

// The caller owns the result and gives it back through GUIRenderDestoryRender. Null means a side
// out of range or a surface or context that cairo could not make.
IGUIRender* GUIRenderCreateRender(int transparent, int width, int height) {
  if (width <= 0 || height <= 0 || width > kelm_render::kMaxTargetSide ||
      height > kelm_render::kMaxTargetSide) {
    return nullptr;
  }
  auto render = std::make_unique<kelm_render::Render>(transparent != 0, width, height);
  if (!render->ok()) return nullptr;
  return render.release();
}

// Clears the caller's pointer too, so a second call with the same variable deletes null, which
// does nothing.
void GUIRenderDestoryRender(IGUIRender** render) {
  if (render == nullptr) return;
  delete *render;
  *render = nullptr;
}

IGUIFont* GUIRenderCreateFont() { return new kelm_render::Font(); }

void GUIRenderDestoryFont(IGUIFont** font) {
  if (font == nullptr) return;
  delete *font;
  *font = nullptr;
}

IGUIImage* GUIRenderCreateImage() { return new kelm_render::Image(); }

// False for a null image or one not made by this library, as well as for a failed load.
bool GUIRenderLoadImageScaled(IGUIImage* image, std::wstring_view path, int max_width,
                              int max_height) {
  auto* own = dynamic_cast<kelm_render::Image*>(image);
  return own != nullptr && own->LoadScaled(path, max_width, max_height);
}

void GUIRenderDestoryImage(IGUIImage** image) {
  if (image == nullptr) return;
  delete *image;
  *image = nullptr;
}

// Passing null switches presenting off: Present then returns false. Waits for a presentation in
// progress on another thread to finish.
void GUIRenderSetPresenter(GUIRenderPresenter presenter, void* context) {
  kelm_render::Presenter& global = kelm_render::GlobalPresenter();
  std::lock_guard<std::mutex> lock(global.mutex);
  global.function = presenter;
  global.context = context;
}
