// The image object of the render library: decoded frames as cairo surfaces, cut into cells.
// A file is decoded when its pixels are first needed (drawn, or its frames walked), not when it
// is loaded: a layout names many pictures that never show (hidden pages, hover states), and
// decoding them all at start costs time and megabytes of memory. Its size comes from the
// file's header at load.
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>
#include <vector>

#include "components/render/kelm_render.h"

namespace kelm_render {

class Image final : public IGUIImage {
 public:
  Image() = default;
  ~Image() override;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  bool Load(std::wstring_view path) override;
  // A still picture decoded to fit max_width x max_height, aspect kept, never enlarged.
  bool LoadScaled(std::wstring_view path, int max_width, int max_height);
  bool IsLoaded() const override { return !frames_.empty() || !pending_.empty(); }
  void SetRows(int rows) override;
  void SetColumns(int columns) override;
  void NextFrame() override;
  void SelectCell(int column, int row) override;
  int GetFrameCount() const override;
  int GetCurrentFrame() const override;
  void SetMode(int mode) override { mode_ = mode; }
  void GetSize(GUISize* size) const override;

  int mode() const { return mode_; }
  // The frame that draws now and the rectangle of the selected cell inside it; null when
  // the image is empty or its cells are smaller than one pixel.
  cairo_surface_t* CurrentSurface(GUIRect* cell) const;

 private:
  void Clear();
  // Decodes the file named at load, once; the frames stay empty when it no longer decodes.
  void Decode() const;
  int CellWidth() const;
  int CellHeight() const;

  // Decoded on first use by the const calls that draw, hence mutable. Used on the UI thread.
  mutable std::vector<cairo_surface_t*> frames_;  // owned; one per animation step of the file
  mutable std::string pending_;                   // the file loaded but not yet decoded
  mutable int width_ = 0;  // the whole picture: from the file's header, then from its pixels
  mutable int height_ = 0;
  int frame_ = 0;
  int rows_ = 1;
  int columns_ = 1;
  int column_ = 0;
  int row_ = 0;
  int mode_ = 0;
};

}  // namespace kelm_render
