/*
 * Paints one layout window headless and keeps the label's pixels for comparison with a screenshot.
 * The constructor does all the work: it loads the layout, sets the text, saves the window as a
 * PNG, lays that over white and copies out the label's rectangle. The pixels are stored last, so a
 * return at any earlier step leaves them empty and Valid() false. At() then reads them by window
 * coordinates.
 */
#include "e2e/rendered_text.h"

#include <cairo.h>

#include <filesystem>
#include <memory>

#include "e2e/skin_file.h"
#include "gui/label.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/headless/headless.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "support/test_env.h"

namespace e2e {

namespace fs = std::filesystem;

RenderedText::RenderedText(const std::string& layout, const wchar_t* view, const std::wstring& text,
                           int w, int h, bool centred) {
  auto window = std::make_shared<gui::CWindow>();
  window->Create(0, 0, 0, w, h, L"rendered", os::WS_POPUP);
  gui::CXMLLoad loader;
  if (!loader.LoadWindow(window.get(), SkinFile(layout))) {
    return;
  }
  os::SetWindowPos(window->GetHWND(), 0, 0, 0, w, h, os::SWP_NOZORDER);
  auto* label = dynamic_cast<gui::CLabel*>(window->GetRootView()->FindViewByName(view));
  if (label == nullptr) return;
  if (centred) label->SetAlignment(gui::CLabel::kAlignCenter);
  label->SetText(text);
  rect_ = label->GetRectInWindow();
  os::ShowWindow(window->GetHWND(), os::SW_SHOWNOACTIVATE);
  // The messages that showing the window queued are handled before its picture is taken.
  os::headless::PumpMessages();
  const fs::path png = testenv::MakeDir("rendered") / "window.png";
  if (!os::headless::SaveWindowPng(window->GetHWND(), png.string())) return;
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> painted(
      cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy);
  if (cairo_surface_status(painted.get()) != CAIRO_STATUS_SUCCESS) return;
  // A layered window leaves what lies behind its box transparent: white there, as a page.
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> image(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h), cairo_surface_destroy);
  cairo_t* cr = cairo_create(image.get());
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_surface(cr, painted.get(), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Cairo wants pending drawing flushed before the pixels are read directly.
  cairo_surface_flush(image.get());
  const unsigned char* data = cairo_image_surface_get_data(image.get());
  const int image_stride = cairo_image_surface_get_stride(image.get());
  stride_ = rect_.width;
  pixels_.assign(static_cast<size_t>(rect_.width) * rect_.height, 0);
  for (int y = 0; y < rect_.height; ++y) {
    for (int x = 0; x < rect_.width; ++x) {
      // The image's stride counts bytes, so the row is found on the byte pointer before x is added
      // in pixels.
      const auto* px = reinterpret_cast<const std::uint32_t*>(
                           data + static_cast<ptrdiff_t>(rect_.y + y) * image_stride) +
                       rect_.x + x;
      // RGB24 leaves the top byte undefined; masking it keeps equal colours equal.
      pixels_[static_cast<size_t>(y) * stride_ + x] = *px & 0xFFFFFFu;
    }
  }
}

// With the label at (100, 40) and 80 wide, (120, 45) reads index 5 * 80 + 20 = 420. Outside the
// label the answer is 0, the same as black.
std::uint32_t RenderedText::At(int x, int y) const {
  const int lx = x - rect_.x;
  const int ly = y - rect_.y;
  if (lx < 0 || ly < 0 || lx >= rect_.width || ly >= rect_.height) return 0;
  return pixels_[static_cast<size_t>(ly) * stride_ + lx];
}

}  // namespace e2e
