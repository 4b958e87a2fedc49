// KelmRender: the drawing library of the GUI framework (cairo for drawing, pango for text,
// gdk-pixbuf for images). Render targets, fonts and images are made and destroyed by the
// six plain functions below; everything else goes through the three interfaces.
//
// Conventions: sizes are 32-bit integers in pixels, colours 32-bit ARGB (0xAARRGGBB; alpha 0
// draws nothing), rectangles {x, y, width, height}, texts wide strings. Character counts are
// counts of wide characters (wchar_t), never of encoded bytes.
//
// Images: an image is a grid of `columns` x `rows` equal cells (1 x 1 by default). The size
// of an image (`IGUIImage::GetSize`) is the size of ONE cell, so an image view sized from its
// image shows exactly one state of a sprite. `SelectCell` picks the cell that draws; a column
// or row beyond the grid is clamped to the last one. An animated file (GIF) has one frame per
// animation step; `NextFrame` advances to the next one and wraps. A still image animates over
// its cells instead: `NextFrame` walks the cells in reading order (left to right, then down).
//
// Image modes (`IGUIImage::SetMode`, the layouts' "image-mode"), used by DrawImage and
// DrawBkImage:
//   0 stretch: the cell is scaled to fill the rectangle (default);
//   1 centre: the cell keeps its size, centred in the rectangle and clipped to it;
//   2 tile: the cell is repeated from the rectangle's top-left corner, clipped to it;
//   3 fit: the cell is scaled, keeping its aspect ratio, to the largest size that fits,
//     and centred.
// Any other value acts as 0. FillImage always stretches the cell over the rectangle.
//
// Fonts: `SetSize` is the pixel height of the em box. Face names are fontconfig families; the
// Windows face names the skins use ("微软雅黑", "宋体", "黑体", "Microsoft YaHei", "SimSun", ...)
// are mapped to the CJK sans or serif faces, and any face falls back, glyph by glyph, to a
// face that has the glyph.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

typedef struct _cairo_surface cairo_surface_t;  // NOLINT(modernize-use-using)

struct GUIRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct GUISize {
  std::int32_t cx = 0;
  std::int32_t cy = 0;
};

using GUIColor = std::uint32_t;         // 0xAARRGGBB
using GUIWindowHandle = std::uint32_t;  // a window of the window layer; 0 = none

class IGUIFont {
 public:
  virtual ~IGUIFont() = default;
  virtual void SetName(std::wstring_view name) = 0;
  virtual void SetSize(int size) = 0;
  virtual void SetItalic(bool italic) = 0;
  virtual void SetBold(bool bold) = 0;
  virtual void SetUnderline(bool underline) = 0;
  virtual std::wstring GetName() const = 0;
  virtual bool IsItalic() const = 0;
  virtual bool IsBold() const = 0;
  virtual bool IsUnderline() const = 0;
  virtual double GetSize() const = 0;
};

class IGUIImage {
 public:
  virtual ~IGUIImage() = default;
  // Loads a PNG, JPEG, GIF or any other format gdk-pixbuf reads; false when the file cannot
  // be read (the image is then empty). Rows, columns and mode are kept.
  virtual bool Load(std::wstring_view path) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void SetRows(int rows) = 0;
  virtual void SetColumns(int columns) = 0;
  virtual void NextFrame() = 0;
  virtual void SelectCell(int column, int row) = 0;
  virtual int GetFrameCount() const = 0;
  virtual int GetCurrentFrame() const = 0;
  virtual void SetMode(int mode) = 0;
  virtual void GetSize(GUISize* size) const = 0;
};

// Hands a finished render target's pixels to a window. Registered by the window layer, which
// owns the windows; the render library itself knows no windows.
using GUIRenderPresenter = bool (*)(void* context, GUIWindowHandle window, cairo_surface_t* pixels,
                                    const GUIRect& window_rect, bool layered);

class IGUIRender {
 public:
  virtual ~IGUIRender() = default;
  virtual void DrawImage(IGUIImage* image, const GUIRect& rect) = 0;
  virtual void FillImage(IGUIImage* image, const GUIRect& rect) = 0;
  virtual void DrawBkImage(IGUIImage* image, const GUIRect& rect) = 0;
  // Draws one line of text with its top-left corner at (rect.x, rect.y); not clipped.
  virtual void DrawText(std::wstring_view text, GUIColor color, IGUIFont* font,
                        const GUIRect& rect) = 0;
  virtual void MeasureText(std::wstring_view text, IGUIFont* font, GUISize* size) = 0;
  // How many leading wide characters of `text` fit on one line of `max_width` pixels;
  // `size` receives their width and the line height.
  virtual int FitText(std::wstring_view text, IGUIFont* font, int max_width, GUISize* size) = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  // False when no presenter is registered or it refused.
  virtual bool PresentToWindow(GUIWindowHandle window, const GUIRect& window_rect) = 0;
  virtual bool PresentToLayeredWindow(GUIWindowHandle window, const GUIRect& window_rect) = 0;
  // A copy of the pixels (ARGB32) that the caller releases with cairo_surface_destroy.
  virtual cairo_surface_t* CreateHBitmap() = 0;
  // Moves the origin; Save and Restore leave the origin alone, so callers undo their own
  // translations.
  virtual void Translate(int dx, int dy) = 0;
  // Push and pop the clip state.
  virtual void Save() = 0;
  virtual void Restore() = 0;
  virtual void ClipRoundRect(const GUIRect& rect, int radius) = 0;
  virtual void ClipRect(const GUIRect& rect) = 0;
  virtual void ExcludeClipRect(const GUIRect& rect) = 0;
  virtual void FillRect(GUIColor color, const GUIRect& rect) = 0;
  // The line lies inside the rectangle.
  virtual void StrokeRect(GUIColor color, const GUIRect& rect, int line_width) = 0;
  // The target's own pixels (ARGB32 when transparent, RGB24 otherwise); still owned by it.
  virtual cairo_surface_t* GetSurface() = 0;
};

// transparent 1 gives an alpha channel cleared to transparent; 0 an opaque white target.
// Null for a size outside 1..32767.
IGUIRender* GUIRenderCreateRender(int transparent, int width, int height);
void GUIRenderDestoryRender(IGUIRender** render);
IGUIFont* GUIRenderCreateFont();
void GUIRenderDestoryFont(IGUIFont** font);
IGUIImage* GUIRenderCreateImage();
void GUIRenderDestoryImage(IGUIImage** image);

// Loads a still picture into `image` decoded at most `max_width` x `max_height` pixels, aspect
// kept and never enlarged, so a thumbnail costs memory by the size it is shown at, whatever the
// file's size. False when the file cannot be read (the image is then empty).
bool GUIRenderLoadImageScaled(IGUIImage* image, std::wstring_view path, int max_width,
                              int max_height);

// The window layer's presenter; null removes it. Any thread.
void GUIRenderSetPresenter(GUIRenderPresenter presenter, void* context);

// Owning handles for code that keeps render objects.
struct GUIRenderDeleter {
  void operator()(IGUIRender* render) const { GUIRenderDestoryRender(&render); }
  void operator()(IGUIFont* font) const { GUIRenderDestoryFont(&font); }
  void operator()(IGUIImage* image) const { GUIRenderDestoryImage(&image); }
};
using GUIRenderPtr = std::unique_ptr<IGUIRender, GUIRenderDeleter>;
using GUIFontPtr = std::unique_ptr<IGUIFont, GUIRenderDeleter>;
using GUIImagePtr = std::unique_ptr<IGUIImage, GUIRenderDeleter>;
