// A render target that records what controls draw, with fixed text metrics (every character
// 10 pixels wide, lines 14 high), so layout arithmetic can be checked exactly.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "components/render/kelm_render.h"

namespace guitest {

// Only text, images and excluded clip rectangles are kept, in call order; translation, clipping,
// fills and strokes are dropped. Recorded rectangles are therefore exactly what the caller passed,
// neither shifted nor cut. Nothing here empties the vectors, so a second paint adds to the first.
class RecordingRender : public IGUIRender {
 public:
  static constexpr int kCharWidth = 10;
  static constexpr int kLineHeight = 14;

  struct Text {
    std::wstring text;
    GUIColor color;
    GUIRect rect;
  };
  struct Image {
    // Borrowed: only the pointer is stored, so look through it only while the image is alive.
    IGUIImage* image;
    GUIRect rect;
    // True for FillImage and false for DrawImage, which otherwise leave the same record.
    bool fill;
  };

  void DrawImage(IGUIImage* image, const GUIRect& rect) override {
    images.push_back({image, rect, false});
  }
  void FillImage(IGUIImage* image, const GUIRect& rect) override {
    images.push_back({image, rect, true});
  }
  void DrawBkImage(IGUIImage* image, const GUIRect& rect) override {}
  void DrawText(std::wstring_view text, GUIColor color, IGUIFont* font,
                const GUIRect& rect) override {
    // The characters are copied because the view may refer to text that is gone by the time a test
    // looks. The font is not recorded.
    texts.push_back({std::wstring(text), color, rect});
  }
  void MeasureText(std::wstring_view text, IGUIFont* font, GUISize* size) override {
    size->cx = static_cast<int>(text.size()) * kCharWidth;
    size->cy = kLineHeight;
  }
  int FitText(std::wstring_view text, IGUIFont* font, int max_width, GUISize* size) override {
    // Integer division leaves out a character that fits only in part: 35 pixels hold 3 characters,
    // while a text of 2 stays at 2 and reports a width of 20.
    const int count = std::min(static_cast<int>(text.size()), max_width / kCharWidth);
    size->cx = count * kCharWidth;
    size->cy = kLineHeight;
    return count;
  }
  int GetWidth() const override { return 1000; }
  int GetHeight() const override { return 1000; }
  bool PresentToWindow(GUIWindowHandle, const GUIRect&) override { return false; }
  bool PresentToLayeredWindow(GUIWindowHandle, const GUIRect&) override { return false; }
  cairo_surface_t* CreateHBitmap() override { return nullptr; }
  void Translate(int dx, int dy) override {}
  void Save() override {}
  void Restore() override {}
  void ClipRoundRect(const GUIRect& rect, int radius) override {}
  void ClipRect(const GUIRect& rect) override {}
  void ExcludeClipRect(const GUIRect& rect) override { excluded.push_back(rect); }
  void FillRect(GUIColor color, const GUIRect& rect) override {}
  void StrokeRect(GUIColor color, const GUIRect& rect, int line_width) override {}
  cairo_surface_t* GetSurface() override { return nullptr; }

  std::vector<Text> texts;
  std::vector<Image> images;
  std::vector<GUIRect> excluded;
};

}  // namespace guitest
