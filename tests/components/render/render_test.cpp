/*
 * Checks the drawing target and its text by drawing on small canvases and comparing pixels, ink
 * counts and measured sizes. The target tests cover creation, fills, strokes, clips, the origin,
 * presenting and copying; the text tests cover font choice, measuring, fitting and cached layouts.
 * Most expectations are worked out by hand, while the rounded clip is compared with a second
 * canvas drawn directly with cairo. Clips last from Save to Restore but the origin does not go
 * back, so tests that move it undo the move themselves. The presenter is registered globally and
 * has to be cleared again after use.
 */
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <string>

#include "components/render/kelm_render.h"
#include "components/render/render_font.h"
#include "pixels.h"

using rendertest::CountInk;
using rendertest::kWhite;
using rendertest::MakeRender;
using rendertest::PixelAt;

namespace {

// Opaque colours serve both as drawing colour and as expected pixel, since premultiplying by alpha
// FF changes nothing.
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;

GUIFontPtr MakeFont(const wchar_t* face, int size) {
  GUIFontPtr font(GUIRenderCreateFont());
  font->SetName(face);
  font->SetSize(size);
  return font;
}

// The families pango picked for the runs of a font's layout of `text`.
std::string FamiliesUsed(IGUIFont* font, const std::wstring& text) {
  // The layout is reached through the concrete class, so this works only for fonts that really are
  // kelm_render::Font. Only the first line is read, which is enough for the short texts used here.
  PangoLayout* layout = dynamic_cast<kelm_render::Font*>(font)->LayoutFor(text);
  std::string families;
  for (GSList* run = pango_layout_get_line_readonly(layout, 0)->runs; run != nullptr;
       run = run->next) {
    auto* glyphs = static_cast<PangoGlyphItem*>(run->data);
    // The description is a new object owned by the caller, and the family name belongs to it, so
    // the name is copied into the result before the description is freed.
    PangoFontDescription* description = pango_font_describe(glyphs->item->analysis.font);
    families += pango_font_description_get_family(description);
    families += ";";
    pango_font_description_free(description);
  }
  return families;
}

TEST(RenderTargetTest, CreationAndDestruction) {
  EXPECT_EQ(GUIRenderCreateRender(0, 0, 10), nullptr);
  EXPECT_EQ(GUIRenderCreateRender(0, 10, -1), nullptr);
  // cairo image surfaces are limited to 32767 pixels a side, so 40000 cannot be created and the
  // result is null, as for empty or negative sizes.
  EXPECT_EQ(GUIRenderCreateRender(1, 40000, 10), nullptr);

  IGUIRender* render = GUIRenderCreateRender(1, 4, 3);
  ASSERT_NE(render, nullptr);
  EXPECT_EQ(render->GetWidth(), 4);
  EXPECT_EQ(render->GetHeight(), 3);
  EXPECT_EQ(PixelAt(render->GetSurface(), 3, 2), 0u) << "transparent targets start clear";
  // Takes the address of the pointer so that it can reset it to null, which is what makes the
  // repeated call below harmless.
  GUIRenderDestoryRender(&render);
  EXPECT_EQ(render, nullptr);
  GUIRenderDestoryRender(&render);  // a null pointer is harmless

  auto opaque = MakeRender(4, 3);
  EXPECT_EQ(PixelAt(opaque->GetSurface(), 0, 0), kWhite);

  IGUIFont* font = GUIRenderCreateFont();
  GUIRenderDestoryFont(&font);
  EXPECT_EQ(font, nullptr);
  IGUIImage* image = GUIRenderCreateImage();
  GUIRenderDestoryImage(&image);
  EXPECT_EQ(image, nullptr);
}

TEST(RenderTargetTest, FillAndStrokeStayInsideTheRectangle) {
  auto render = MakeRender(20, 20);
  render->FillRect(0x00FF0000, {0, 0, 20, 20});  // alpha 0 draws nothing
  EXPECT_EQ(CountInk(render->GetSurface(), 0, 0, 20, 20, kWhite), 0);
  // The 2 pixel line lies wholly inside the rectangle, which spans 2 to 11: it covers 2 and 3 on
  // one side, 10 and 11 on the other. Pixel 4 is therefore the first one inside, and 1 and 12 are
  // the first outside.
  render->StrokeRect(kBlue, {2, 2, 10, 10}, 2);
  cairo_surface_t* s = render->GetSurface();
  EXPECT_EQ(PixelAt(s, 2, 2), kBlue);
  EXPECT_EQ(PixelAt(s, 3, 7), kBlue);
  EXPECT_EQ(PixelAt(s, 11, 11), kBlue);
  EXPECT_EQ(PixelAt(s, 4, 4), kWhite) << "the inside stays empty";
  EXPECT_EQ(PixelAt(s, 1, 1), kWhite) << "nothing outside the rectangle";
  EXPECT_EQ(PixelAt(s, 12, 12), kWhite);
  render->FillRect(0x80FF0000, {14, 14, 4, 4});
  // Half-transparent red over white: red stays 255, while green and blue keep 255 * (1 - 128 /
  // 255) = 127, or 7F.
  EXPECT_EQ(PixelAt(s, 15, 15), 0xFFFF7F7F);
}

TEST(RenderTargetTest, ClipsAndExcludedRectangles) {
  auto render = MakeRender(40, 40);
  cairo_surface_t* s = render->GetSurface();

  render->Save();
  render->ClipRect({10, 10, 10, 10});
  render->FillRect(kRed, {0, 0, 40, 40});
  render->Restore();
  // The fill covers the whole canvas, so the count equals the area of the clip, 10 x 10.
  EXPECT_EQ(CountInk(s, 0, 0, 40, 40, kWhite), 100);
  EXPECT_EQ(PixelAt(s, 10, 10), kRed);
  EXPECT_EQ(PixelAt(s, 20, 20), kWhite);

  // After Restore the whole target is drawable again.
  render->FillRect(kBlue, {30, 30, 2, 2});
  EXPECT_EQ(PixelAt(s, 31, 31), kBlue);

  // Excluding a rectangle leaves a hole; nested clips intersect.
  auto holed = MakeRender(40, 40);
  holed->Save();
  holed->ClipRect({0, 0, 30, 30});
  // The hole spans 10 to 14 on both axes, which is why pixel 12 stays white and pixel 15 is red
  // again.
  holed->ExcludeClipRect({10, 10, 5, 5});
  holed->FillRect(kRed, {0, 0, 40, 40});
  holed->Restore();
  cairo_surface_t* h = holed->GetSurface();
  EXPECT_EQ(PixelAt(h, 9, 9), kRed);
  EXPECT_EQ(PixelAt(h, 12, 12), kWhite);
  EXPECT_EQ(PixelAt(h, 15, 15), kRed);
  EXPECT_EQ(PixelAt(h, 35, 35), kWhite);
  // The 30 x 30 clip less the 5 x 5 hole.
  EXPECT_EQ(CountInk(h, 0, 0, 40, 40, kWhite), 900 - 25);

  // An empty clip draws nothing.
  auto empty = MakeRender(10, 10);
  empty->Save();
  // Zero width with a height of 4: one empty side is enough to make the clip empty, and it must
  // not be taken for having no clip.
  empty->ClipRect({5, 5, 0, 4});
  empty->FillRect(kRed, {0, 0, 10, 10});
  empty->Restore();
  EXPECT_EQ(CountInk(empty->GetSurface(), 0, 0, 10, 10, kWhite), 0);
}

TEST(RenderTargetTest, RoundedClipCutsTheCorners) {
  auto render = MakeRender(40, 40);
  render->Save();
  render->ClipRoundRect({0, 0, 40, 40}, 10);
  render->FillRect(kRed, {0, 0, 40, 40});
  render->Restore();
  cairo_surface_t* s = render->GetSurface();
  // The centre of pixel (1, 1) is 8.5 from the corner circle's centre on each axis, about 12 away
  // and so outside radius 10. Pixel (5, 5) in the next loop is about 6.4 away and inside.
  for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 39}, {39, 39}, {1, 1}}) {
    EXPECT_EQ(PixelAt(s, x, y), kWhite) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{20, 0}, {0, 20}, {20, 20}, {39, 20}, {5, 5}}) {
    EXPECT_EQ(PixelAt(s, x, y), kRed) << x << "," << y;
  }
}

// A rounded clip draws exactly what cairo draws with the curved outline as its clip, whether a
// drawing reaches the cut corners or stays inside, nested, and after the clip is restored.
TEST(RenderTargetTest, RoundedClipMatchesTheCurvedOutlinePixelForPixel) {
  constexpr int kSize = 90;
  GUIFontPtr font = MakeFont(L"微软雅黑", 12);
  // Both canvases use the same font and text, so glyph choice and shaping cannot cause a
  // difference.
  PangoLayout* layout = dynamic_cast<kelm_render::Font*>(font.get())->LayoutFor(L"转换完成");
  auto render = MakeRender(kSize, kSize);
  cairo_surface_t* expected = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
  cairo_t* cr = cairo_create(expected);
  // The reference starts white because MakeRender gives an opaque target that starts white too.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // Builds the outline from four quarter circles joined by straight lines. cairo_new_sub_path
  // keeps a stray line from the current point out of it, and cairo_clip intersects with the clip
  // already set, which gives the nesting.
  auto outline = [cr](double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -G_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, G_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, G_PI / 2, G_PI);
    cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr);
    cairo_clip(cr);
  };
  // Draws the same rectangle on both canvases, so each step below stays in pairs. cairo takes the
  // colour with straight alpha, as FillRect does.
  auto fill = [&](std::uint32_t color, int x, int y, int w, int h) {
    render->FillRect(color, {x, y, w, h});
    cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                          (color & 0xFF) / 255.0, (color >> 24) / 255.0);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
  };
  auto text = [&](int x, int y) {
    // A rectangle of zero width and height only gives the position here: the text is still
    // expected in full.
    render->DrawText(L"转换完成", 0xFF202020, font.get(), {x, y, 0, 0});
    cairo_set_source_rgb(cr, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    // Drops the point left by cairo_move_to, so the next path starts empty.
    cairo_new_path(cr);
  };

  render->Translate(3, 2);
  cairo_translate(cr, 3, 2);
  render->Save();
  cairo_save(cr);
  render->ClipRoundRect({2, 2, 80, 70}, 9);
  outline(2, 2, 80, 70, 9);
  fill(0xFF3A7BD5, 0, 0, kSize, kSize);  // every corner
  fill(0x80FF8000, 20, 20, 30, 20);      // inside only
  fill(0xC000A000, 70, 60, 20, 20);      // one corner, translucent
  text(4, 2);                            // the text reaches the top-left corner
  text(20, 30);                          // and stays inside
  render->Save();
  cairo_save(cr);
  render->Translate(10, 40);
  cairo_translate(cr, 10, 40);
  // A radius of 12 would need a height of 24, but there are only 23, so the reference uses 23 / 2
  // = 11.5.
  render->ClipRoundRect({0, 0, 40, 23}, 12);  // nested, radius cut to half the height
  outline(0, 0, 40, 23, 11.5);
  fill(0xFFE03030, -5, -5, 60, 40);
  text(1, 4);
  // The target's Restore keeps the origin while cairo_restore brings the old matrix back. Undoing
  // the move by hand first leaves both canvases at the same origin.
  render->Translate(-10, -40);
  cairo_translate(cr, -10, -40);
  render->Restore();
  cairo_restore(cr);
  fill(0x60000000, 60, 0, 30, 12);  // the nested clip is gone, the outer one stays
  render->Restore();
  cairo_restore(cr);
  // The outer clip began at (2, 2) from this origin, so the rows and columns before it turn green
  // only if that clip is really gone.
  fill(0xFF00FF00, 0, 0, 4, 4);  // no clip left at all

  cairo_surface_t* actual = render->GetSurface();
  cairo_surface_flush(expected);
  int differing = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (PixelAt(actual, x, y) != PixelAt(expected, x, y)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  // Two blank canvases would also match, so this makes sure that something was drawn.
  EXPECT_GT(CountInk(actual, 0, 0, kSize, kSize, kWhite), 1000);
  cairo_destroy(cr);
  cairo_surface_destroy(expected);
}

TEST(RenderTargetTest, SaveAndRestoreKeepTheOrigin) {
  auto render = MakeRender(30, 30);
  render->Translate(10, 10);
  render->Save();
  render->Translate(5, 5);
  render->ClipRect({0, 0, 5, 5});  // clip at 15..20
  render->Restore();               // the clip goes, the origin (15, 15) stays
  // The origin is 10 + 5 = 15, so the four pixels land at 15 and 16. Had Restore undone the second
  // move, they would start at 10.
  render->FillRect(kRed, {0, 0, 2, 2});
  // Takes both moves back, so the fill after the extra Restore lands at pixel (0, 0).
  render->Translate(-15, -15);
  cairo_surface_t* s = render->GetSurface();
  EXPECT_EQ(PixelAt(s, 15, 15), kRed);
  EXPECT_EQ(CountInk(s, 0, 0, 30, 30, kWhite), 4);
  render->Restore();  // unbalanced: ignored, the target keeps working
  render->FillRect(kBlue, {0, 0, 1, 1});
  EXPECT_EQ(PixelAt(s, 0, 0), kBlue);
}

TEST(RenderTextTest, ChineseTextUsesRealGlyphs) {
  struct Case {
    const wchar_t* face;
    const char* family;
  };
  // Expects the Noto CJK fonts to be installed: the two Windows face names must lead to the sans
  // and serif families, and an unknown face to the sans one.
  for (const Case& c : {Case{L"微软雅黑", "Noto Sans CJK"}, Case{L"宋体", "Noto Serif CJK"},
                        Case{L"NoSuchFace", "Noto Sans CJK"}}) {
    SCOPED_TRACE(::testing::Message() << c.family);
    auto font = MakeFont(c.face, 14);
    const std::wstring text = L"转换完成";
    PangoLayout* layout = dynamic_cast<kelm_render::Font*>(font.get())->LayoutFor(text);
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0);
    EXPECT_NE(FamiliesUsed(font.get(), text).find(c.family), std::string::npos)
        << FamiliesUsed(font.get(), text);

    auto render = MakeRender(100, 30);
    GUISize size;
    render->MeasureText(text, font.get(), &size);
    // Chinese characters are about as wide as the font size, so four at 14 come to roughly 56. The
    // bounds leave room for differences between fonts.
    EXPECT_GT(size.cx, 40);
    EXPECT_LT(size.cx, 80);
    EXPECT_GE(size.cy, 14);
    render->DrawText(text, 0xFF000000, font.get(), {2, 2, size.cx, size.cy});
    // Each character leaves ink in its own cell, and the cells differ (empty boxes would
    // look alike).
    cairo_surface_t* s = render->GetSurface();
    const int cell = size.cx / 4;
    std::vector<int> inks;
    // Starts at 2 because the text was drawn there, and splits its width into four equal cells,
    // which suits characters of equal width.
    for (int i = 0; i < 4; ++i) inks.push_back(CountInk(s, 2 + i * cell, 2, cell, size.cy, kWhite));
    for (int ink : inks) EXPECT_GT(ink, 10);
    EXPECT_FALSE(inks[0] == inks[1] && inks[1] == inks[2] && inks[2] == inks[3]);
    // The strip from 2 pixels past the text to the right edge must be blank, so the measured width
    // really covers the ink.
    EXPECT_EQ(CountInk(s, 2 + size.cx + 2, 0, 100 - size.cx - 4, 30, kWhite), 0);
  }
}

TEST(RenderTextTest, ColourAndEmptyText) {
  auto font = MakeFont(L"微软雅黑", 20);
  auto render = MakeRender(60, 30);
  render->DrawText(L"", 0xFF000000, font.get(), {0, 0, 60, 30});
  render->DrawText(L"中", 0x00000000, font.get(), {0, 0, 60, 30});
  EXPECT_EQ(CountInk(render->GetSurface(), 0, 0, 60, 30, kWhite), 0);
  render->DrawText(L"中", kRed, font.get(), {0, 0, 60, 30});
  int red = 0;
  // Counts exact matches only, since antialiased edges mix red with the white below. The first 30
  // columns are enough for one character of size 20.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) red += PixelAt(render->GetSurface(), x, y) == kRed ? 1 : 0;
  EXPECT_GT(red, 5) << "solid strokes of the glyph carry the text colour";
  // Filled with 7 beforehand, so the zeros below must come from MeasureText.
  GUISize size{7, 7};
  render->MeasureText(L"", font.get(), &size);
  EXPECT_EQ(size.cx, 0);
  EXPECT_EQ(size.cy, 0);
  // A null font falls back to the default face.
  render->MeasureText(L"中文", nullptr, &size);
  EXPECT_GT(size.cx, 0);
}

TEST(RenderTextTest, FontAttributesChangeTheShape) {
  auto plain = MakeFont(L"微软雅黑", 16);
  auto render = MakeRender(10, 10);
  GUISize base;
  render->MeasureText(L"Kelmoria 转换", plain.get(), &base);
  auto bigger = MakeFont(L"微软雅黑", 32);
  GUISize big;
  render->MeasureText(L"Kelmoria 转换", bigger.get(), &big);
  // Twice the size should give about twice the extent; asking for more than 1.5 times leaves slack
  // for rounding.
  EXPECT_GT(big.cx, base.cx * 3 / 2);
  EXPECT_GT(big.cy, base.cy * 3 / 2);
  EXPECT_DOUBLE_EQ(bigger->GetSize(), 32.0);
  EXPECT_EQ(bigger->GetName(), L"微软雅黑");

  // Underline adds ink below the baseline; the cached layout follows the change.
  auto font = MakeFont(L"微软雅黑", 16);
  auto before = MakeRender(120, 30);
  before->DrawText(L"abc", 0xFF000000, font.get(), {0, 0, 120, 30});
  // Set after the font has already drawn this text. A layout kept from the first draw would show
  // no underline and the ink counts would be equal.
  font->SetUnderline(true);
  EXPECT_TRUE(font->IsUnderline());
  auto after = MakeRender(120, 30);
  after->DrawText(L"abc", 0xFF000000, font.get(), {0, 0, 120, 30});
  EXPECT_GT(CountInk(after->GetSurface(), 0, 0, 120, 30, kWhite),
            CountInk(before->GetSurface(), 0, 0, 120, 30, kWhite));
}

TEST(RenderTextTest, FitTextCountsWideCharacters) {
  auto font = MakeFont(L"微软雅黑", 14);
  auto render = MakeRender(10, 10);
  GUISize one;
  render->MeasureText(L"中", font.get(), &one);
  GUISize three;
  // Widths are measured instead of written down, so the limits below hold for whichever font is
  // picked.
  render->MeasureText(L"中文字", font.get(), &three);

  struct Case {
    std::wstring text;
    int max_width;
    int expected;
  };
  const std::wstring six = L"中文字中文字";
  const std::wstring with_astral = std::wstring(L"中") + static_cast<wchar_t>(0x1F600) + L"文";
  // A lone surrogate has no valid UTF-8 form, yet it must still count as one character so that the
  // result can index the original string.
  const std::wstring with_surrogate = std::wstring(L"a") + static_cast<wchar_t>(0xD800) + L"b";
  // The exact width of three characters fits three, and one pixel less fits two. Zero and negative
  // widths both fit none.
  const Case cases[] = {
      {six, three.cx, 3},
      {six, three.cx - 1, 2},
      {six, 0, 0},
      {six, -5, 0},
      {six, 10000, 6},
      {L"", 100, 0},
      {with_astral, 10000, 3},  // one wide character each, whatever its UTF-8 length
      {with_surrogate, 10000, 3},
  };
  for (const Case& c : cases) {
    GUISize size{-1, -1};
    EXPECT_EQ(render->FitText(c.text, font.get(), c.max_width, &size), c.expected) << c.max_width;
    // A negative limit counts as 0, and the reported width never exceeds the limit.
    EXPECT_LE(size.cx, std::max(0, c.max_width));
    if (!c.text.empty()) EXPECT_GE(size.cy, 14);
  }
  GUISize size;
  EXPECT_EQ(render->FitText(six, font.get(), three.cx, &size), 3);
  EXPECT_EQ(size.cx, three.cx);
  EXPECT_EQ(size.cy, three.cy);
  // The size is optional: with a null pointer only the count is returned.
  EXPECT_EQ(render->FitText(six, font.get(), one.cx, nullptr), 1);
}

struct PresentCall {
  int calls = 0;
  GUIWindowHandle window = 0;
  GUIRect rect;
  bool layered = false;
  std::uint32_t pixel = 0;
};

bool RecordPresent(void* context, GUIWindowHandle window, cairo_surface_t* pixels,
                   const GUIRect& rect, bool layered) {
  auto* call = static_cast<PresentCall*>(context);
  ++call->calls;
  call->window = window;
  call->rect = rect;
  call->layered = layered;
  // Reads the pixel during the call and keeps no pointer to the surface.
  call->pixel = PixelAt(pixels, 0, 0);
  return true;
}

TEST(RenderTargetTest, PresentGoesThroughTheRegisteredPresenter) {
  auto render = MakeRender(8, 8);
  render->FillRect(kRed, {0, 0, 8, 8});
  // Without a presenter the call reports failure. This relies on no presenter being registered
  // when the test starts.
  EXPECT_FALSE(render->PresentToWindow(7, {1, 2, 8, 8}));
  PresentCall call;
  GUIRenderSetPresenter(&RecordPresent, &call);
  EXPECT_TRUE(render->PresentToWindow(7, {1, 2, 8, 8}));
  EXPECT_EQ(call.window, 7u);
  EXPECT_EQ(call.rect.y, 2);
  EXPECT_FALSE(call.layered);
  EXPECT_EQ(call.pixel, kRed);
  EXPECT_TRUE(render->PresentToLayeredWindow(9, {0, 0, 8, 8}));
  EXPECT_TRUE(call.layered);
  // The context points to a local variable, so the registration has to be cleared before the test
  // returns.
  GUIRenderSetPresenter(nullptr, nullptr);
  EXPECT_FALSE(render->PresentToWindow(7, {1, 2, 8, 8}));
  // One window call and one layered call; the attempts without a presenter never reached the
  // callback.
  EXPECT_EQ(call.calls, 2);
}

TEST(RenderTargetTest, BitmapIsAnIndependentCopy) {
  auto render = MakeRender(4, 4, true);
  render->FillRect(kRed, {0, 0, 2, 2});
  // The new surface belongs to the caller, who destroys it at the end. The blue fill that follows
  // must not show in it, and the part left unpainted stays fully transparent.
  cairo_surface_t* bitmap = render->CreateHBitmap();
  render->FillRect(kBlue, {0, 0, 4, 4});
  EXPECT_EQ(PixelAt(bitmap, 0, 0), kRed);
  EXPECT_EQ(PixelAt(bitmap, 3, 3), 0u);
  cairo_surface_destroy(bitmap);
}

}  // namespace
