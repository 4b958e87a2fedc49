// Journey 11, pictures to PDF or Word: three pictures dropped on the image page from another
// program's window (a GTK drag source), the third dragged onto the first, start and the cost
// question clicked; the progress popup shows its bar part filled while the server holds the
// result; the server turns the uploaded archive into one PDF page per picture, and the output
// "<first picture>.pdf" holds them in the new order. Then the same pictures on the Word page
// give "<first picture>.docx".
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/drag_source.h"
#include "e2e/journey_fixture.h"
#include "e2e/pdf_pages.h"
#include "support/layout_view.h"
#include "support/test_env.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace {

namespace fs = std::filesystem;
using e2e::JourneyTest;
using e2e::Page;
using e2e::ReadPages;
using xtest::XRect;

constexpr std::uint32_t kPrimaryBlue = 0x2B6DF8;

struct Picture {
  const char* name;
  int width, height;
  std::uint32_t rgb;
};
// Colours apart from each other and from the skin's, so each picture's cell is found on the
// screen by its colour.
constexpr Picture kPictures[] = {
    {"a.png", 800, 400, 0xE01818}, {"b.png", 300, 600, 0x18B030}, {"c.png", 500, 500, 0x7A18C8}};

void WritePicture(const fs::path& path, const Picture& picture) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, ((picture.rgb >> 16) & 0xFF) / 255.0,
                       ((picture.rgb >> 8) & 0xFF) / 255.0, (picture.rgb & 0xFF) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
}

// The centre of the pixels of one colour inside `area`; x < 0 when there are none.
struct Spot {
  int x = -1;
  int y = -1;
  int count = 0;
};
Spot Find(const xtest::Screenshot& shot, const XRect& area, std::uint32_t rgb) {
  long sx = 0;
  long sy = 0;
  Spot spot;
  for (int y = area.y; y < area.y + area.h; y += 2) {
    for (int x = area.x; x < area.x + area.w; x += 2) {
      if (!xtest::Near(shot.At(x, y), rgb, 24)) continue;
      sx += x;
      sy += y;
      ++spot.count;
    }
  }
  if (spot.count > 0) {
    spot.x = static_cast<int>(sx / spot.count);
    spot.y = static_cast<int>(sy / spot.count);
  }
  return spot;
}

class ImagesJourney : public JourneyTest {
 protected:
  // Where the parts of the opened image page lie on the screen: the page sits right of the
  // category list (160 wide) in the body, inside its margins; the pictures' frame starts under
  // the page tabs, and the output bar (48 high) closes it.
  struct PagePlaces {
    XRect pictures;   // the pictures' frame, output bar left out
    int start_x = 0;  // "start" at the output bar's right
    int start_y = 0;
    int open_x = 0;  // "add pictures" right of the page tabs
    int open_y = 0;
  };
  PagePlaces Places() const {
    const XRect r = MainRect();
    const gui::Rect body = ViewRect("main.xml", L"body");
    const int left = r.x + body.x + 160 + 24;
    const int top = r.y + body.y + 12;
    const int right = r.x + body.x + body.width - 24;
    const int bottom = r.y + body.y + body.height - 16;
    PagePlaces p;
    p.pictures = {left, top + 41, right - left, bottom - 48 - (top + 41)};
    p.start_x = right - 16 - 60;
    p.start_y = bottom - 8 - 16;
    p.open_x = left + 228 + 48;
    p.open_y = top + 4 + 16;
    return p;
  }

  void SignIn() {
    peers().member().AddAccount("ann@example.com", {"secret1", "1001", "Ann"});
    peers().GiveMembersBalance();
    ASSERT_TRUE(SignInByCommand("1001", "Ann", "ann@example.com"));
  }

  // Opens a page of the open category: its place in the category list, 36 high from 12 down.
  void OpenNav(int index) {
    const XRect r = MainRect();
    const gui::Rect body = ViewRect("main.xml", L"body");
    Click(r.x + body.x + 80, r.y + body.y + 12 + 36 * index + 18);
  }

  bool WaitPageShown() {
    const PagePlaces p = Places();
    return WaitFor([&] { return xtest::Near(Pixel(p.open_x, p.open_y), kPrimaryBlue, 40); },
                   "the image page");
  }

  // Drags the pictures from a window of this process onto the page's pictures.
  void DropPictures(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const Picture& picture : kPictures) files.push_back(folder / picture.name);
    const PagePlaces p = Places();
    e2e::DragSource source;
    ASSERT_TRUE(source.Drag(dpy(), files, p.pictures.x + p.pictures.w / 2,
                            p.pictures.y + p.pictures.h / 2));
    ASSERT_TRUE(WaitFor(
        [&] {
          const xtest::Screenshot shot(dpy());
          for (const Picture& picture : kPictures) {
            if (Find(shot, p.pictures, picture.rgb).count < 100) return false;
          }
          return true;
        },
        "the three pictures on the page"));
  }

  // The pictures' colours from the first cell to the last (cells fill rows left to right).
  std::vector<std::uint32_t> Order() const {
    const xtest::Screenshot shot(dpy());
    const XRect area = Places().pictures;
    std::vector<std::pair<long, std::uint32_t>> found;
    for (const Picture& picture : kPictures) {
      const Spot spot = Find(shot, area, picture.rgb);
      if (spot.count > 0) found.emplace_back(spot.y / 140 * 10000L + spot.x, picture.rgb);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::uint32_t> order;
    for (const auto& [key, rgb] : found) order.push_back(rgb);
    return order;
  }

  // Clicks "ok" of the popup box over the main window once it is drawn there.
  void ClickPopupOk(const std::string& layout, const std::string& what) {
    const XRect r = MainRect();
    const gui::Rect ok = ViewRect(layout, L"ok");
    const int x = xtest::CentreX(r, ok);
    const int y = xtest::CentreY(r, ok);
    ASSERT_TRUE(WaitFor([&] { return xtest::Near(Pixel(x + 30, y), kPrimaryBlue, 40); }, what));
    ClickView(layout, L"ok");
  }

  // Closes the success alert ("关闭"), told from the progress popup before it by its text where
  // the bar was.
  void CloseSuccessAlert() {
    const XRect r = MainRect();
    const gui::Rect ok = ViewRect("alert_completed.xml", L"ok");
    const int x = xtest::CentreX(r, ok) + 30;
    const int y = xtest::CentreY(r, ok);
    ASSERT_TRUE(
        WaitFor([&] { return xtest::Near(Pixel(x, y), kPrimaryBlue, 40) && Filled() < 0.05; },
                "the success alert"));
    ClickView("alert_completed.xml", L"cancel");
    ASSERT_TRUE(WaitFor([&] { return !xtest::Near(Pixel(x, y), kPrimaryBlue, 40); },
                        "the success alert closed"));
  }

  // The part of the progress popup's bar that is filled, 0 to 1.
  double Filled() const {
    const XRect r = MainRect();
    const gui::Rect bar = ViewRect("progress.xml", L"progress");
    const xtest::Screenshot shot(dpy());
    const int y = r.y + bar.y + bar.height / 2;
    int filled = 0;
    for (int x = r.x + bar.x; x < r.x + bar.x + bar.width; ++x) {
      const std::uint32_t c = shot.At(x, y);
      if ((c & 0xFF) > 0xC0 && ((c >> 16) & 0xFF) < 0x90) ++filled;  // the bar's blue
    }
    return bar.width > 0 ? static_cast<double>(filled) / bar.width : 0;
  }
};

TEST_F(ImagesJourney, PicturesInTheirOrderBecomeOnePdfOrWordDocument) {
  // Journey 11 lands its output in the default "Doc Cache/JPG/" folder.
  const fs::path outputs = DataFolder() / "Doc Cache" / "JPG";
  const fs::path folder = MakeDir("pictures");
  for (const Picture& picture : kPictures) WritePicture(folder / picture.name, picture);
  fakes::FakeConversionServer& server = peers().conversion();
  server.BuildResultsFromUploads(true);
  server.SetConvertStatus(3);
  ASSERT_NE(Start(), nullptr);
  SignIn();

  Step("collect");
  ClickView("main.xml", L"9");  // 图片转PDF on the hot tab
  ASSERT_TRUE(WaitPageShown());
  DropPictures(folder);
  EXPECT_EQ(Order(), (std::vector<std::uint32_t>{0xE01818, 0x18B030, 0x7A18C8}));
  Snapshot("collected");

  Step("reorder");
  {
    const xtest::Screenshot shot(dpy());
    const XRect area = Places().pictures;
    const Spot from = Find(shot, area, kPictures[2].rgb);
    const Spot to = Find(shot, area, kPictures[0].rgb);
    xtest::Motion(dpy(), from.x, from.y);
    xtest::Button(dpy(), true);
    for (int step = 1; step <= 8; ++step) {
      xtest::Motion(dpy(), from.x + (to.x - from.x) * step / 8,
                    from.y + (to.y - from.y) * step / 8);
    }
    xtest::Button(dpy(), false);
  }
  EXPECT_TRUE(WaitFor(
      [&] {
        return Order() == std::vector<std::uint32_t>{0x7A18C8, 0xE01818, 0x18B030};
      },
      "c, a, b after the drag"));

  Step("start-and-progress");
  server.HoldUploadResults(true);
  const PagePlaces places = Places();
  xtest::Motion(dpy(), places.start_x, places.start_y);
  xtest::Press(dpy());
  EXPECT_TRUE(WaitText("alert.xml", L"message", L"本次转换将消费￥2.00,转换次数3次", MainRect()));
  ClickPopupOk("alert.xml", "the cost question");
  ASSERT_TRUE(server.http().WaitForStall(std::chrono::seconds(60)));
  // Uploaded, paid and converted; half of the result arrived.
  double filled = 0;
  EXPECT_TRUE(WaitFor([&] { return (filled = Filled()) >= 0.4; }, "the bar part filled")) << filled;
  EXPECT_LT(filled, 1.0);
  Snapshot("progress-popup");
  server.http().ReleaseStalled();

  Step("pdf-output");
  // The pages' sizes are the pictures' own: c, a, b.
  const std::vector<Page> expected = {{500, 500}, {800, 400}, {300, 600}};
  std::vector<Page> pages;
  EXPECT_TRUE(
      WaitFor([&] { return !(pages = ReadPages(outputs / "c.pdf")).empty(); }, "c.pdf written"));
  EXPECT_EQ(pages, expected);
  const auto uploads = server.Uploads();
  ASSERT_FALSE(uploads.empty());
  EXPECT_EQ(uploads.back().file_name, "c.zip");
  CloseSuccessAlert();

  Step("word-output");
  server.HoldUploadResults(false);
  OpenNav(13);  // 图片转Word
  ASSERT_TRUE(WaitPageShown());
  DropPictures(folder);
  xtest::Motion(dpy(), places.start_x, places.start_y);
  xtest::Press(dpy());
  ClickPopupOk("alert.xml", "the cost question");
  EXPECT_TRUE(WaitFor([&] { return fs::exists(outputs / "a.docx"); }, "a.docx written"));
  CloseSuccessAlert();
}

}  // namespace
