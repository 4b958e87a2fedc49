// The round head picture: clipped to its circle, a ring in a fixed or the background's
// colour, the two ways of writing a pen colour, and no ring without a picture.
#include "account/head_ui.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "gui/xml_load.h"
#include "support/test_env.h"

namespace account {
namespace {

constexpr std::uint32_t kBackground = 0xFF3366CC;
constexpr std::uint32_t kPicture = 0xFFE02020;

std::uint32_t PixelAt(IGUIRender* render, int x, int y) {
  cairo_surface_t* surface = render->GetSurface();
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  return reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] | 0xFF000000u;
}

// Antialiasing of the ring's edge may move a channel by a few steps.
bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int da = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (da > 8 || da < -8) return false;
  }
  return true;
}

// A 40 x 40 picture of one colour.
std::string PicturePath() {
  const auto path = testenv::MakeDir("head") / "face.png";
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0xE0 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
  return path.string();
}

struct Painted {
  gui::ViewPtr root;
  CHeadUI* head = nullptr;
  GUIRenderPtr render;
};

// The head picture at (20, 20), 40 x 40, on a 100 x 100 coloured view.
Painted Paint(const std::string& attributes) {
  CHeadUI::Register();
  Painted p;
  p.root = gui::CXMLLoad().LoadViewFromText(
      "<View width=\"100\" height=\"100\" bkcolor=\"#FF3366CC\"><HeadIcon name=\"head\" "
      "width=\"40\" height=\"40\" margin-left=\"20\" margin-top=\"20\" " +
      attributes + "/></View>");
  if (!p.root) return p;
  p.root->SetSize(100, 100);
  p.head = dynamic_cast<CHeadUI*>(p.root->FindViewByName(L"head"));
  p.render.reset(GUIRenderCreateRender(0, 100, 100));
  p.root->Paint(p.render.get());
  return p;
}

TEST(HeadUiTest, ThePictureIsRoundWithARing) {
  const std::string picture = PicturePath();
  Painted p = Paint("bkimage=\"" + picture + "\" pencolor=\"#FF00FF00\" penwidth=\"2\"");
  ASSERT_NE(p.head, nullptr);
  EXPECT_TRUE(p.head->IsClass(L"HeadIcon"));
  EXPECT_EQ(p.head->GetPenWidth(), 2);
  EXPECT_EQ(PixelAt(p.render.get(), 40, 40), kPicture) << "the centre shows the picture";
  EXPECT_EQ(PixelAt(p.render.get(), 21, 21), kBackground) << "the corner lies outside the circle";
  // The ring lies one pixel up and left, so it shows most at the bottom and the right.
  EXPECT_TRUE(Near(PixelAt(p.render.get(), 40, 59), 0xFF00FF00u)) << "the ring at the bottom";
  EXPECT_TRUE(Near(PixelAt(p.render.get(), 59, 40), 0xFF00FF00u)) << "the ring at the right";
  EXPECT_EQ(p.head->GetLastRingColor(), 0xFF00FF00u);
}

TEST(HeadUiTest, AnAutomaticRingTakesTheBackgroundMadeOpaque) {
  Painted p =
      Paint("bkimage=\"" + PicturePath() + "\" autopencolor=\"true\" pencolor=\"#FF00FF00\"");
  ASSERT_NE(p.head, nullptr);
  EXPECT_TRUE(p.head->IsAutoPenColor());
  EXPECT_EQ(p.head->GetLastRingColor(), kBackground);
  EXPECT_TRUE(Near(PixelAt(p.render.get(), 40, 59), kBackground));
  Painted other = Paint("bkimage=\"" + PicturePath() + "\" autopencolor=\"yes\"");
  EXPECT_FALSE(other.head->IsAutoPenColor()) << "only \"true\" switches it on";
}

TEST(HeadUiTest, PenColoursReadTheSameWithAHashOrLeadingBlanks) {
  EXPECT_EQ(ParsePenColor(L"#FF102030"), 0xFF102030u);
  EXPECT_EQ(ParsePenColor(L"  FF102030"), 0xFF102030u);
  EXPECT_EQ(ParsePenColor(L" #ff102030"), 0xFF102030u);
  EXPECT_EQ(ParsePenColor(L"##FF102030"), 0u) << "one hash only";
  EXPECT_EQ(ParsePenColor(L""), 0u);
}

TEST(HeadUiTest, APictureThatDoesNotLoadLeavesTheAreaWithoutRing) {
  Painted p = Paint("bkimage=\"/nonexistent/face.png\" pencolor=\"#FF00FF00\"");
  ASSERT_NE(p.head, nullptr);
  EXPECT_EQ(p.head->GetLastRingColor(), 0u);
  EXPECT_EQ(PixelAt(p.render.get(), 40, 40), kBackground);
  EXPECT_EQ(PixelAt(p.render.get(), 40, 20), kBackground);
}

}  // namespace
}  // namespace account
