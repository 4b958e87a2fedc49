/*
 * Checks picture loading and drawing end to end: a test writes its own image file, loads it
 * through the render library, draws it on a small canvas and reads single pixels back. Sprites
 * from WriteSprite have a known colour in each cell, so one pixel tells which cell was drawn and
 * where it landed. LoadSprite sets the grid after loading, and a test then picks a cell, mode or
 * frame before drawing. Later tests cover JPEG, alpha, GIF frames, unreadable files, scaled
 * loading and, by measuring the heap, the moment at which pixels are decoded.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "components/render/kelm_render.h"
#include "pixels.h"
#include "support/test_env.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#include <sanitizer/allocator_interface.h>
// Set when a sanitizer runtime serves the allocations. HeapInUse then asks that runtime, because
// the C library's own counters do not see memory the sanitizer hands out.
#define KELM_TEST_SANITIZER_HEAP 1
#endif
#endif

using rendertest::kWhite;
using rendertest::MakeRender;
using rendertest::PixelAt;

namespace {

// Red, green, blue and black, all with alpha FF, so they compare directly with what PixelAt
// returns. None equals the white canvas, so a cell that was not drawn cannot pass for one that
// was.
constexpr std::uint32_t kCellColours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000};

// A sprite of 4 columns x `rows` rows of 10 x 10 cells; row r darkens nothing but swaps the
// colour order, so every cell has its own colour pattern.
std::wstring WriteSprite(const std::string& name, int rows) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 10 * rows);
  cairo_t* cr = cairo_create(surface);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < 4; ++column) {
      // The order shifts by one for each row: column 1 of row 1 takes index 2, blue, and column 3
      // of row 1 wraps to index 0, red. A mixed-up row therefore changes the colour a test sees.
      const std::uint32_t c = kCellColours[(column + row) % 4];
      cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                           (c & 0xFF) / 255.0);
      // Cell edges lie on whole pixels, so cairo has nothing to antialias and each cell is one
      // flat colour up to its border.
      cairo_rectangle(cr, column * 10, row * 10, 10, 10);
      cairo_fill(cr);
    }
  }
  cairo_destroy(cr);
  const std::string path = (testenv::MakeDir("images") / name).string();
  EXPECT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
  // Widens the path byte by byte, which gives the right characters as long as the path is plain
  // ASCII.
  return std::wstring(path.begin(), path.end());
}

// A failed load is reported but does not stop the test, and the image is still returned. With the
// default of one row the cells are as high as the whole picture.
GUIImagePtr LoadSprite(const std::wstring& path, int columns, int rows = 1) {
  GUIImagePtr image(GUIRenderCreateImage());
  EXPECT_TRUE(image->Load(path));
  image->SetColumns(columns);
  image->SetRows(rows);
  return image;
}

TEST(RenderImageTest, SizeIsOneCellAndCellsSelectTheirPixels) {
  const std::wstring path = WriteSprite("sprite.png", 2);
  auto image = LoadSprite(path, 4, 2);
  GUISize size;
  image->GetSize(&size);
  EXPECT_EQ(size.cx, 10);
  EXPECT_EQ(size.cy, 10);

  struct Case {
    int column;
    int row;
    std::uint32_t colour;
  };
  // Expected colours follow the shifted order: cell (3, 1) is index (3 + 1) % 4 = 0. Column 9 is
  // clamped to 3 and gives index 3, row 5 is clamped to 1 and gives index 1, and negative values
  // end at cell (0, 0).
  const Case cases[] = {
      {0, 0, kCellColours[0]},   {2, 0, kCellColours[2]}, {3, 1, kCellColours[0]},
      {1, 1, kCellColours[2]},   {9, 0, kCellColours[3]},  // beyond the grid: the last column
      {0, 5, kCellColours[1]},                             // beyond the rows: the last row
      {-1, -1, kCellColours[0]},
  };
  for (const Case& c : cases) {
    image->SelectCell(c.column, c.row);
    // A new white canvas for each case, so a draw that does nothing cannot pass on the colour left
    // by the case before.
    auto render = MakeRender(10, 10);
    render->DrawImage(image.get(), {0, 0, 10, 10});
    // Opposite corners are probed because a source rectangle that is off by a pixel would bring in
    // a neighbouring cell at one of them.
    EXPECT_EQ(PixelAt(render->GetSurface(), 0, 0), c.colour) << c.column << "," << c.row;
    EXPECT_EQ(PixelAt(render->GetSurface(), 9, 9), c.colour) << c.column << "," << c.row;
  }
}

TEST(RenderImageTest, ModesPlaceTheCell) {
  const std::wstring path = WriteSprite("modes.png", 1);
  auto image = LoadSprite(path, 4);
  // Cell 2 has a neighbour on both sides, green and black, so bleeding from either side would
  // spoil the blue.
  image->SelectCell(2, 0);
  const std::uint32_t blue = kCellColours[2];
  struct Probe {
    int x;
    int y;
    std::uint32_t colour;
  };
  struct Case {
    int mode;
    GUIRect rect;
    std::vector<Probe> probes;
  };
  // Rectangles are x, y, width, height, so {5, 5, 30, 20} ends at pixel (34, 24). Centring 10 in
  // 40 starts at (40 - 10) / 2 = 15 and ends at 24. Fitting takes the smaller of 40 / 10 and 20 /
  // 10, so the 20 wide result covers columns 10 to 29. Each white probe lies just outside the
  // expected area.
  const Case cases[] = {
      // stretch: the cell (and nothing of its neighbours) covers the rectangle
      {0, {5, 5, 30, 20}, {{5, 5, blue}, {34, 24, blue}, {4, 4, kWhite}, {35, 25, kWhite}}},
      // centre: natural size in the middle
      {1, {0, 0, 40, 40}, {{15, 15, blue}, {24, 24, blue}, {14, 14, kWhite}, {25, 25, kWhite}}},
      // centre in a smaller rectangle: clipped to it
      {1, {0, 0, 6, 6}, {{0, 0, blue}, {5, 5, blue}, {6, 6, kWhite}}},
      // tile: repeated, cut at the rectangle
      {2, {0, 0, 25, 10}, {{0, 0, blue}, {24, 9, blue}, {25, 5, kWhite}}},
      // fit: 10 x 10 into 40 x 20 scales to 20 x 20, centred
      {3, {0, 0, 40, 20}, {{10, 0, blue}, {29, 19, blue}, {9, 10, kWhite}, {30, 10, kWhite}}},
      // unknown modes stretch
      {42, {0, 0, 20, 20}, {{0, 0, blue}, {19, 19, blue}}},
  };
  for (const Case& c : cases) {
    image->SetMode(c.mode);
    auto render = MakeRender(40, 40);
    render->DrawImage(image.get(), c.rect);
    for (const Probe& p : c.probes) {
      EXPECT_EQ(PixelAt(render->GetSurface(), p.x, p.y), p.colour)
          << "mode " << c.mode << " at " << p.x << "," << p.y;
    }
  }
  // FillImage stretches whatever the mode; DrawBkImage follows the mode.
  image->SetMode(1);
  // Mode 1 is still set, so a centred cell would cover only 15 to 24. Blue at (0, 0) proves that
  // FillImage stretched it, and white there proves that DrawBkImage centred it.
  auto fill = MakeRender(40, 40);
  fill->FillImage(image.get(), {0, 0, 40, 40});
  EXPECT_EQ(PixelAt(fill->GetSurface(), 0, 0), blue);
  auto background = MakeRender(40, 40);
  background->DrawBkImage(image.get(), {0, 0, 40, 40});
  EXPECT_EQ(PixelAt(background->GetSurface(), 0, 0), kWhite);
  EXPECT_EQ(PixelAt(background->GetSurface(), 20, 20), blue);
}

TEST(RenderImageTest, NextFrameWalksTheCells) {
  const std::wstring path = WriteSprite("frames.png", 2);
  auto image = LoadSprite(path, 4, 2);
  EXPECT_EQ(image->GetFrameCount(), 8);
  std::vector<int> seen;
  // Nine reads for 4 x 2 = 8 frames: the last one shows the wrap from frame 7 back to 0.
  for (int i = 0; i < 9; ++i) {
    seen.push_back(image->GetCurrentFrame());
    image->NextFrame();
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0}));
}

TEST(RenderImageTest, JpegAndTransparency) {
  // A JPEG written by gdk-pixbuf itself, and the same under a name that calls it a PNG: the
  // size is read by the loader the name gives, else by the content.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 8);
  // gdk-pixbuf takes the fill colour as 0xRRGGBBAA, unlike the 0xAARRGGBB used by PixelAt, so this
  // is opaque green.
  gdk_pixbuf_fill(pixbuf, 0x00FF00FF);
  const std::string jpeg = (testenv::MakeDir("jpeg") / "green.jpg").string();
  const std::string misnamed = (testenv::MakeDir("jpeg") / "green.PNG").string();
  for (const std::string& path : {misnamed, jpeg}) {
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, "quality", "100", nullptr));
  }
  g_object_unref(pixbuf);
  GUIImagePtr image(GUIRenderCreateImage());
  GUISize size;
  ASSERT_TRUE(image->Load(std::wstring(misnamed.begin(), misnamed.end())));
  image->GetSize(&size);
  // Width and height differ on purpose: a loader that swapped them would report 8 x 16.
  EXPECT_EQ(size.cx, 16);
  EXPECT_EQ(size.cy, 8);
  // Loads into the same image object again, so the second picture has to replace the first.
  ASSERT_TRUE(image->Load(std::wstring(jpeg.begin(), jpeg.end())));
  image->GetSize(&size);
  EXPECT_EQ(size.cx, 16);
  EXPECT_EQ(size.cy, 8);
  auto render = MakeRender(16, 8);
  render->DrawImage(image.get(), {0, 0, 16, 8});
  const std::uint32_t pixel = PixelAt(render->GetSurface(), 8, 4);
  // JPEG is lossy, so the test accepts a range around pure green instead of one exact value.
  EXPECT_GT((pixel >> 8) & 0xFF, 0xF0u);
  EXPECT_LT((pixel >> 16) & 0xFF, 0x10u);

  // Half-transparent PNG pixels blend over what is below.
  GdkPixbuf* half = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 4, 4);
  // Black with alpha 0x80. Over the white canvas it leaves 255 * (1 - 128 / 255) = 127 in each
  // colour channel; the tolerance of 2 used below allows for rounding.
  gdk_pixbuf_fill(half, 0x00000080);
  const std::string png = (testenv::MakeDir("alpha") / "half.png").string();
  ASSERT_TRUE(gdk_pixbuf_save(half, png.c_str(), "png", nullptr, nullptr));
  g_object_unref(half);
  GUIImagePtr alpha(GUIRenderCreateImage());
  ASSERT_TRUE(alpha->Load(std::wstring(png.begin(), png.end())));
  auto over = MakeRender(4, 4);
  over->DrawImage(alpha.get(), {0, 0, 4, 4});
  const std::uint32_t grey = PixelAt(over->GetSurface(), 1, 1);
  EXPECT_NEAR(static_cast<int>((grey >> 16) & 0xFF), 127, 2);
}

// A 2 x 2 animated GIF of two solid frames (red, then green), 100 ms each, looping. The LZW
// data sends a clear code before every pixel, so the codes stay 3 bits wide.
std::string TwoFrameGif() {
  // Packs the 3-bit codes with the lowest bits first. For index 0 the codes 4, 0, 4 make 4 + (4 <<
  // 6) = 260: the byte 0x04 goes out after the third code and one bit stays pending for the next.
  auto frame_data = [](int index) {
    const int codes[] = {4, index, 4, index, 4, index, 4, index, 5};
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (int code : codes) {
      bits |= static_cast<unsigned>(code) << count;
      count += 3;
      while (count >= 8) {
        bytes.push_back(static_cast<char>(bits & 0xFF));
        bits >>= 8;
        count -= 8;
      }
    }
    // Nine codes take 27 bits, which is three full bytes and 3 bits over. Without this line the
    // closing code would be lost.
    if (count > 0) bytes.push_back(static_cast<char>(bits & 0xFF));
    return bytes;
  };
  std::string gif = "GIF89a";
  // The explicit lengths are needed because the data holds zero bytes, and a string built from the
  // bare literal would end at the first of them.
  gif += std::string("\x02\x00\x02\x00\x91\x00\x00", 7);
  gif += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00", 12);
  gif += std::string(
      "\x21\xFF\x0B"
      "NETSCAPE2.0"
      "\x03\x01\x00\x00\x00",
      19);
  for (int index = 0; index < 2; ++index) {
    gif += std::string("\x21\xF9\x04\x04\x0A\x00\x00\x00", 8);
    gif += std::string("\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00", 10);
    const std::string data = frame_data(index);
    gif += '\x02';
    // The data is 4 bytes long, so its length fits the single byte written here.
    gif += static_cast<char>(data.size());
    gif += data;
    gif += '\x00';
  }
  gif += '\x3B';
  return gif;
}

TEST(RenderImageTest, AnimatedGifFramesCycle) {
  const std::filesystem::path path = testenv::MakeDir("gif") / "spin.gif";
  testenv::WriteFile(path, TwoFrameGif());
  GUIImagePtr image(GUIRenderCreateImage());
  const std::string file = path.string();
  ASSERT_TRUE(image->Load(std::wstring(file.begin(), file.end())));
  EXPECT_EQ(image->GetFrameCount(), 2);
  GUISize size;
  image->GetSize(&size);
  EXPECT_EQ(size.cx, 2);
  std::vector<std::uint32_t> seen;
  for (int i = 0; i < 3; ++i) {
    auto render = MakeRender(2, 2);
    // Draws before stepping, so the first pixel belongs to the frame shown right after loading.
    // NextFrame moves on at once, and the test never waits for the frame delay.
    render->DrawImage(image.get(), {0, 0, 2, 2});
    seen.push_back(PixelAt(render->GetSurface(), 1, 1));
    image->NextFrame();
  }
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFFFF0000}));
}

TEST(RenderImageTest, UnreadableFilesLeaveAnEmptyImage) {
  const std::filesystem::path dir = testenv::MakeDir("bad");
  testenv::WriteFile(dir / "garbage.png", "not a picture at all");
  const std::string garbage = (dir / "garbage.png").string();
  const std::string missing = (dir / "missing.png").string();
  GUIImagePtr image(GUIRenderCreateImage());
  // One image object goes through all three failures, so each load also starts from what the
  // previous failure left behind.
  for (const std::string& path : {garbage, missing, std::string()}) {
    EXPECT_FALSE(image->Load(std::wstring(path.begin(), path.end())));
    EXPECT_FALSE(image->IsLoaded());
    // Starts with non-zero values so the zeros below must have been written by GetSize.
    GUISize size{5, 5};
    image->GetSize(&size);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
    EXPECT_EQ(image->GetFrameCount(), 0);
    // With a frame count of 0 there is nothing to step through; the call must simply return.
    image->NextFrame();
    auto render = MakeRender(4, 4);
    render->DrawImage(image.get(), {0, 0, 4, 4});
    render->FillImage(image.get(), {0, 0, 4, 4});
    render->DrawImage(nullptr, {0, 0, 4, 4});
    EXPECT_EQ(PixelAt(render->GetSurface(), 2, 2), kWhite);
  }
  // A grid finer than the picture has cells smaller than a pixel: nothing draws.
  const std::wstring path = WriteSprite("tiny.png", 1);
  // 40 pixels over 100 columns is 0.4 pixel a cell.
  auto tiny = LoadSprite(path, 100);
  auto render = MakeRender(4, 4);
  render->DrawImage(tiny.get(), {0, 0, 4, 4});
  EXPECT_EQ(PixelAt(render->GetSurface(), 2, 2), kWhite);
}

// The bytes this process holds on the heap now, whichever allocator serves it.
size_t HeapInUse() {
#ifdef KELM_TEST_SANITIZER_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  // Large blocks are mapped separately and counted in hblkhd, not in uordblks. Pixel buffers of
  // this size usually land there, so the sum of both is needed.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// A layout names many pictures that never show: loading one reads its size, and its pixels
// (here 16 MB each) are decoded only when it is drawn.
TEST(RenderImageTest, PicturesAreDecodedWhenFirstDrawnNotWhenLoaded) {
  constexpr int kSide = 2000;
  // The size_t operand makes the whole product size_t: 2000 * 2000 * 4 = 16,000,000 bytes.
  constexpr size_t kPixelBytes = size_t{kSide} * kSide * 4;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  const std::string path = (testenv::MakeDir("large") / "large.png").string();
  ASSERT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);

  // Taken after the source surface is destroyed. Were its 16 MB still counted, freeing them later
  // would make the unsigned differences below wrap.
  const size_t before = HeapInUse();
  std::vector<GUIImagePtr> images;
  for (int i = 0; i < 4; ++i)
    images.push_back(LoadSprite(std::wstring(path.begin(), path.end()), 2));
  // Four decoded pictures would add 64 MB. The limit of 4 MB leaves room for bookkeeping but not
  // for a single decoded one.
  EXPECT_LT(HeapInUse() - before, kPixelBytes / 4) << "pictures were decoded at load";
  GUISize size;
  images.front()->GetSize(&size);
  EXPECT_EQ(size.cx, kSide / 2);
  EXPECT_EQ(size.cy, kSide);
  EXPECT_TRUE(images.front()->IsLoaded());

  auto render = MakeRender(4, 4);
  render->DrawImage(images.front().get(), {0, 0, 4, 4});
  EXPECT_EQ(PixelAt(render->GetSurface(), 2, 2), 0xFF0000FFu);
  // At least one picture's worth but less than two: the drawn image now holds its pixels and the
  // other three still do not.
  EXPECT_GE(HeapInUse() - before, kPixelBytes);
  EXPECT_LT(HeapInUse() - before, 2 * kPixelBytes) << "only the drawn picture is decoded";
}
}  // namespace

namespace {

// A picture decoded for a thumbnail fits the box, keeps its aspect and is never enlarged.
TEST(RenderImageTest, ScaledLoadFitsTheBoxKeepingTheAspect) {
  const std::filesystem::path dir = testenv::MakeDir("scaled");
  auto write = [&](const char* name, int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x2060A0FF);
    const std::string path = (dir / name).string();
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, nullptr));
    g_object_unref(pixbuf);
    return std::wstring(path.begin(), path.end());
  };
  struct Case {
    const char* name;
    int width, height, box_width, box_height, expect_width, expect_height;
  };
  // The scale is the smaller ratio of box to picture, at most 1. For 400 x 300 it is 40 / 400,
  // giving 40 x 30; for 300 x 600 it is 40 / 600, giving 20 x 40; 20 x 10 could double but keeps
  // its size.
  const Case cases[] = {
      {"wide.jpg", 400, 300, 40, 40, 40, 30},
      {"tall.jpg", 300, 600, 40, 40, 20, 40},
      {"small.jpg", 20, 10, 40, 40, 20, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GUIImagePtr image(GUIRenderCreateImage());
    ASSERT_TRUE(GUIRenderLoadImageScaled(image.get(), write(c.name, c.width, c.height), c.box_width,
                                         c.box_height));
    GUISize size;
    image->GetSize(&size);
    EXPECT_EQ(size.cx, c.expect_width);
    EXPECT_EQ(size.cy, c.expect_height);
  }
  GUIImagePtr empty(GUIRenderCreateImage());
  testenv::WriteFile(dir / "bad.jpg", "not a picture");
  const std::string bad = (dir / "bad.jpg").string();
  EXPECT_FALSE(GUIRenderLoadImageScaled(empty.get(), std::wstring(bad.begin(), bad.end()), 40, 40));
  EXPECT_FALSE(empty->IsLoaded());
}

}  // namespace
