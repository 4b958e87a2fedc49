// Picture grid benchmark: 200 pictures of 4000 x 3000 in a grid of thumbnail cells (136 x 96,
// as the image pages show them) in a 1045 x 620 target. Times the first show and scrolling by
// one page, as medians, and reports how resident memory grows while scrolling through all of
// them: the thumbnails are decoded near the size shown and only the visible cells hold one, so
// memory follows the visible cells, not the picture count (measure memory in a build without
// sanitizers: their quarantine keeps freed memory).
//
//   bench_image_list [pictures]
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "components/render/kelm_render.h"
#include "gui/frame.h"
#include "gui/image_view.h"
#include "gui/list_body.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1045;
constexpr int kHeight = 620;
constexpr int kCellWidth = 152;
constexpr int kCellHeight = 140;
constexpr int kThumbWidth = 136;
constexpr int kThumbHeight = 96;

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A cell with its thumbnail box; counts the cells made.
class Cell : public gui::CItem {
 public:
  explicit Cell(size_t* made) : icon_(AddChild(std::make_shared<gui::CImageView>())) {
    icon_->GetLayout().width = kThumbWidth;
    icon_->GetLayout().height = kThumbHeight;
    ++*made;
  }
  gui::CImageView* Icon() const { return icon_; }

 private:
  gui::CImageView* icon_;
};

// The cells of the image pages: one thumbnail each, decoded to fit its box.
class Source : public gui::IListBodyDataSource {
 public:
  explicit Source(std::vector<std::wstring> paths) : paths_(std::move(paths)) {}
  int GetItemCount(gui::CListBody*) override { return static_cast<int>(paths_.size()); }
  gui::CItem* GetItemView(gui::CListBody* body, int index) override {
    Cell* cell = body->TakeRow<Cell>(&views_);
    GUIImagePtr image(GUIRenderCreateImage());
    GUIRenderLoadImageScaled(image.get(), paths_[static_cast<size_t>(index)], kThumbWidth,
                             kThumbHeight);
    image->SetMode(3);
    cell->Icon()->SetImage(std::move(image));
    return cell;
  }
  size_t Views() const { return views_; }

 private:
  std::vector<std::wstring> paths_;
  size_t views_ = 0;
};

class Root : public gui::CFrame {
 public:
  gui::CView* GetRootView() override { return this; }
};

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const fs::path dir =
      fs::temp_directory_path() / ("kelm_bench_pictures_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // One camera-sized JPEG, linked under every name: decoding costs the same, writing once.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4000, 3000);
  gdk_pixbuf_fill(pixbuf, 0x3366CCFF);
  const fs::path first = dir / "p0.jpg";
  if (!gdk_pixbuf_save(pixbuf, first.c_str(), "jpeg", nullptr, "quality", "90", nullptr)) {
    std::fprintf(stderr, "cannot write the sample picture\n");
    return 1;
  }
  g_object_unref(pixbuf);
  std::vector<std::wstring> paths;
  for (int i = 0; i < count; ++i) {
    const fs::path path = dir / ("p" + std::to_string(i) + ".jpg");
    if (i > 0) fs::create_hard_link(first, path);
    const std::string text = path.string();
    paths.emplace_back(text.begin(), text.end());
  }

  Source source(paths);
  GUIRenderPtr target(GUIRenderCreateRender(0, kWidth, kHeight));
  auto root = std::make_shared<Root>();
  root->GetLayout().align_h = gui::LayoutParams::kAlignStretch;
  root->GetLayout().align_v = gui::LayoutParams::kAlignStretch;
  auto body = std::make_shared<gui::CListBody>();
  body->SetGrid(true);
  body->SetItemSize(kCellWidth, kCellHeight);
  body->SetGaps(16, 16);
  body->SetDataSource(&source);
  root->AddChild(body);

  auto t0 = Clock::now();
  root->SetSize(kWidth, kHeight);
  target->FillRect(0xFFFFFFFF, {0, 0, kWidth, kHeight});
  root->Paint(target.get());
  const double first_ms = Ms(t0, Clock::now());
  const long shown_rss = ResidentKiB();

  std::vector<double> pages;
  while (body->GetVisibleItems().empty() ||
         body->GetVisibleItems().back()->GetIndex() < count - 1) {
    t0 = Clock::now();
    body->OnMouseWheel(-kHeight / gui::CScrollView::kWheelStep);
    target->FillRect(0xFFFFFFFF, {0, 0, kWidth, kHeight});
    root->Paint(target.get());
    pages.push_back(Ms(t0, Clock::now()));
    if (pages.size() > static_cast<size_t>(count)) break;
  }
  std::printf("pictures  first show ms  page ms  pages  cell views  RSS growth KiB\n");
  std::printf("%-9d %13.1f %8.1f %6zu %11zu %15ld\n", count, first_ms, Median(pages), pages.size(),
              source.Views(), ResidentKiB() - shown_rss);
  fs::remove_all(dir);
  // A full-size decode per cell would hold 4000 x 3000 x 4 bytes each.
  return source.Views() < static_cast<size_t>(count) ? 0 : 1;
}
