// Paints small view trees headless into render targets and checks the pixels that matter.
#include <cairo.h>
#include <gtest/gtest.h>

#include "components/render/kelm_render.h"
#include "gui/frame.h"
#include "gui/view.h"
#include "support/test_env.h"
#include "view_test_util.h"

namespace {

using gui::CView;
using guitest::MakeRoot;
using guitest::MakeView;

// Colours are written as alpha, red, green, blue from the top byte down, all fully opaque to match
// what PixelAt returns.
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kGrey = 0xFF808080;

// Reads one pixel of the render's image surface, which must hold 32 bits per pixel; x and y must
// lie inside it. The stride counts bytes and may include padding, so the row is found on the byte
// pointer before the cast. Alpha is forced to FF, so comparisons look at red, green and blue only.
std::uint32_t PixelAt(IGUIRender* render, int x, int y) {
  cairo_surface_t* surface = render->GetSurface();
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  return reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] | 0xFF000000u;
}

// Counts exact matches only; a blended edge pixel belongs to no colour.
int CountColour(IGUIRender* render, std::uint32_t colour) {
  int count = 0;
  for (int y = 0; y < render->GetHeight(); ++y) {
    for (int x = 0; x < render->GetWidth(); ++x) count += PixelAt(render, x, y) == colour ? 1 : 0;
  }
  return count;
}

// Paints into a new render on each call, so a result shows the tree's state at that moment and
// nothing of earlier paints. It does not lay the tree out: callers run LayoutChildren first. A
// result used inside one expression lives until that expression ends.
GUIRenderPtr PaintTree(CView* root, int w, int h) {
  GUIRenderPtr render(GUIRenderCreateRender(0, w, h));
  root->Paint(render.get());
  return render;
}

// Draws text in its frame: a stand-in for a label.
class TextView : public CView {
 public:
  explicit TextView(std::wstring text) : text_(std::move(text)), font_(GUIRenderCreateFont()) {
    font_->SetSize(16);
  }
  void PaintContent(IGUIRender* render) override {
    // The frame's own x and y are used, not (0, 0), so the text starts at the view's place in its
    // parent.
    const gui::Rect& f = GetFrame();
    render->DrawText(text_, 0xFF000000, font_.get(), {f.x, f.y, f.width, f.height});
  }

 private:
  std::wstring text_;
  GUIFontPtr font_;
};

TEST(ViewPaintTest, ChildrenAreClippedToTheirParents) {
  auto root = MakeRoot(60, 60);
  auto box = MakeView(L"box", 10, 10, 20, 20);
  box->SetBackgroundColor(kRed);
  auto big = MakeView(L"big", 5, 5, 100, 100);  // reaches far beyond the box
  big->SetBackgroundColor(kBlue);
  box->AddChild(big);
  root->AddChild(box);
  root->LayoutChildren();
  auto render = PaintTree(root.get(), 60, 60);
  EXPECT_EQ(PixelAt(render.get(), 12, 12), kRed);
  EXPECT_EQ(PixelAt(render.get(), 15, 15), kBlue) << "child positions are relative to the box";
  EXPECT_EQ(PixelAt(render.get(), 29, 29), kBlue);
  EXPECT_EQ(PixelAt(render.get(), 30, 30), kWhite) << "nothing outside the box";
  // The big view starts at window 10 + 5 = 15 and the box ends at 30, which leaves 15 pixels each
  // way.
  EXPECT_EQ(CountColour(render.get(), kBlue), 15 * 15);
}

TEST(ViewPaintTest, HiddenSubtreesAndPaintOrder) {
  auto root = MakeRoot(40, 20);
  auto under = MakeView(L"under", 0, 0, 20, 20);
  under->SetBackgroundColor(kRed);
  // Covers x 10 to 30 and so overlaps the red view between 10 and 20. The sample at x 15 lies in
  // the overlap, the one at x 5 only in the red view.
  auto over = MakeView(L"over", 10, 0, 20, 20);
  over->SetBackgroundColor(kGreen);
  auto hidden = MakeView(L"hidden", 30, 0, 10, 20);
  hidden->SetBackgroundColor(kBlue);
  root->AddChildren({under, over, hidden});
  root->LayoutChildren();
  // Hidden only after layout, so the white pixel at x 35 comes from the hiding and not from a view
  // that never got a place.
  hidden->SetVisible(false);
  auto render = PaintTree(root.get(), 40, 20);
  EXPECT_EQ(PixelAt(render.get(), 5, 5), kRed);
  EXPECT_EQ(PixelAt(render.get(), 15, 5), kGreen) << "the later sibling is on top";
  EXPECT_EQ(PixelAt(render.get(), 35, 5), kWhite);
}

TEST(ViewPaintTest, RoundedCornersBordersAndScrolling) {
  auto root = MakeRoot(100, 60);
  auto round = MakeView(L"round", 0, 0, 40, 40);
  round->SetBackgroundColor(kRed);
  round->SetCornerRadius(12);
  auto bordered = MakeView(L"bordered", 50, 0, 40, 40);
  bordered->SetBorder(kBlue, 2);
  auto scroller = MakeView(L"scroller", 0, 45, 100, 15);
  auto row = MakeView(L"row", 0, 100, 100, 5);
  row->SetBackgroundColor(kGreen);
  scroller->AddChild(row);
  root->AddChildren({round, bordered, scroller});
  root->LayoutChildren();
  // The row lies at content y 100, far below the scroller's height of 15, so without scrolling it
  // would not show at all. With origin 98 it starts 2 pixels down and fills window rows 47 to 51.
  scroller->SetScrollOrigin(0, 98);
  auto render = PaintTree(root.get(), 100, 60);
  EXPECT_EQ(PixelAt(render.get(), 0, 0), kWhite) << "the rounded corner is cut";
  EXPECT_EQ(PixelAt(render.get(), 39, 39), kWhite);
  // With a radius of 12 the top edge is straight from x 12 to 28, so the middle of the edge is
  // still filled.
  EXPECT_EQ(PixelAt(render.get(), 20, 0), kRed);
  EXPECT_EQ(PixelAt(render.get(), 20, 20), kRed);
  EXPECT_EQ(PixelAt(render.get(), 50, 20), kBlue);
  EXPECT_EQ(PixelAt(render.get(), 51, 20), kBlue);
  // The border lies inside the frame: columns 50 and 51 are its 2 pixels, and column 52 shows the
  // white root because the view has no background.
  EXPECT_EQ(PixelAt(render.get(), 52, 20), kWhite);
  EXPECT_EQ(PixelAt(render.get(), 50, 5), kBlue);
  // Content y 100..105 shows at window y 45 + 2.
  EXPECT_EQ(PixelAt(render.get(), 10, 46), kWhite);
  EXPECT_EQ(PixelAt(render.get(), 10, 47), kGreen);
  EXPECT_EQ(PixelAt(render.get(), 10, 51), kGreen);
  EXPECT_EQ(PixelAt(render.get(), 10, 52), kWhite);
}

TEST(ViewPaintTest, StateColoursOnHoverAndPress) {
  auto root = MakeRoot(40, 40);
  auto button = MakeView(L"button", 0, 0, 40, 40);
  button->SetBackgroundColor(kGrey);
  button->SetStateColor(gui::kStateHover, kGreen);
  button->SetStateColor(gui::kStatePushed, kRed);
  root->AddChild(button);
  root->LayoutChildren();
  // No state is active yet, so the plain background shows.
  EXPECT_EQ(PixelAt(PaintTree(root.get(), 40, 40).get(), 20, 20), kGrey);
  root->OnMouseMove(20, 20);
  EXPECT_EQ(PixelAt(PaintTree(root.get(), 40, 40).get(), 20, 20), kGreen);
  root->OnLButtonDown(20, 20);
  EXPECT_EQ(PixelAt(PaintTree(root.get(), 40, 40).get(), 20, 20), kRed);
  // The pointer is still over the button after the release, so the colour returns to hover and not
  // to grey.
  root->OnLButtonUp(20, 20);
  EXPECT_EQ(PixelAt(PaintTree(root.get(), 40, 40).get(), 20, 20), kGreen);
  button->SetSelected(true);
  EXPECT_EQ(PixelAt(PaintTree(root.get(), 40, 40).get(), 20, 20), kGrey)
      << "a selected, hovered view shows no state colour";
  // Ends the hover and then drains the event queue, which is reached statically and is not tied to
  // this tree.
  root->OnMouseLeave();
  gui::UiEventQueue::Drain();
}

TEST(ViewPaintTest, ChineseTextInsideAClippedView) {
  auto root = MakeRoot(200, 40);
  auto label = std::make_shared<TextView>(L"转换完成，请查看输出目录");
  // Starts from a default layout and sets only the margins and a fixed size, giving a frame of x
  // 10 to 70 and y 5 to 35. Twelve characters at size 16 need about 192 pixels, so the text must
  // be cut at 60.
  label->GetLayout() = {};
  label->GetLayout().margin_left = 10;
  label->GetLayout().margin_top = 5;
  label->GetLayout().width = 60;
  label->GetLayout().height = 30;
  root->AddChild(label);
  root->LayoutChildren();
  auto render = PaintTree(root.get(), 200, 40);
  int inside = 0;
  int outside = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 200; ++x) {
      // Anything not pure white counts as ink, so even a faint smoothed edge outside the frame
      // fails the test.
      if (PixelAt(render.get(), x, y) == kWhite) continue;
      (label->GetFrame().Contains(x, y) ? inside : outside) += 1;
    }
  }
  // A loose lower bound, since the exact ink depends on the installed fonts.
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0) << "text is cut at the view's frame";
}

TEST(ViewPaintTest, BackgroundImageAndReleasedResources) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  const std::string path = (testenv::MakeDir("paint") / "bk.png").string();
  ASSERT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);

  auto root = MakeRoot(20, 20);
  auto view = MakeView(L"bk", 0, 0, 20, 20);
  GUIImagePtr image(GUIRenderCreateImage());
  // Widens the path byte by byte, which gives the right name only for ASCII paths.
  ASSERT_TRUE(image->Load(std::wstring(path.begin(), path.end())));
  view->SetBackgroundImage(std::move(image));
  root->AddChild(view);
  root->LayoutChildren();
  // Pixel (15, 15) lies outside the image's own 4 by 4 pixels, so it is blue only if the image is
  // spread over the view.
  EXPECT_EQ(PixelAt(PaintTree(root.get(), 20, 20).get(), 15, 15), kBlue) << "stretched";
  // Called on the root but drops the child's image too, so the next paint shows the white root
  // through the view.
  root->ReleaseResources();
  EXPECT_EQ(view->GetBackgroundImage(), nullptr);
  EXPECT_EQ(PixelAt(PaintTree(root.get(), 20, 20).get(), 15, 15), kWhite);
}

}  // namespace
