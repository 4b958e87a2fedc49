// CHeadUI: a round head picture with a ring, for the "HeadIcon" element of the module's
// layouts. The picture is read from its file at every paint; the ring takes a fixed colour or
// the colour of the background just inside the control's corner.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gui/button.h"

namespace account {

class CHeadUI : public gui::CButton {
 public:
  KELM_VIEW_CLASS_TAGGED(L"HeadIconUI", L"HeadIcon", gui::CButton)

  // The layout attributes of the head picture; false for one that is not its own.
  bool SetAttribute(std::wstring_view name, std::wstring_view value);

  const std::wstring& GetImagePath() const { return image_path_; }
  std::uint32_t GetPenColor() const { return pen_color_; }
  bool IsAutoPenColor() const { return auto_pen_color_; }
  int GetPenWidth() const { return pen_width_; }
  // The colour the last paint drew the ring with (0 when none was drawn).
  std::uint32_t GetLastRingColor() const { return last_ring_color_; }

  // Replaces the button's background image by the round picture and its ring.
  void PaintBkImage(IGUIRender* render) override;

  // Registers the element and its attribute parser with the layout loader (once).
  static void Register();

 private:
  std::wstring image_path_;
  std::uint32_t pen_color_ = 0xFFFFFFFF;
  bool auto_pen_color_ = false;
  int pen_width_ = 2;
  std::uint32_t last_ring_color_ = 0;
};

// ARGB in hexadecimal after leading blanks and one "#"; 0 when no digit follows.
std::uint32_t ParsePenColor(std::wstring_view text);

}  // namespace account
