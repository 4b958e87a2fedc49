// The image object of the render library: decoded frames as cairo surfaces, cut into cells.
#pragma once

#include <cairo.h>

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
  bool IsLoaded() const override { return !frames_.empty(); }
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
  int CellWidth() const;
  int CellHeight() const;

  std::vector<cairo_surface_t*> frames_;  // owned; one per animation step of the file
  int frame_ = 0;
  int rows_ = 1;
  int columns_ = 1;
  int column_ = 0;
  int row_ = 0;
  int mode_ = 0;
};

}  // namespace kelm_render
