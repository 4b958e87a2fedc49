// Paint benchmark: a tree of about 2,000 views (labels with Chinese text, images, filled
// rectangles) painted into a fresh 1045 x 620 target, as a window repaints, and the text
// measurement of 10,000 labels. Prints medians; the goal is a full repaint well inside one
// 16 ms frame on one core.
//
//   bench_paint [repaints] [--png out.png]
#include <cairo.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "components/render/kelm_render.h"
#include "gui/child_layout_container.h"
#include "gui/frame.h"
#include "gui/view.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1045;
constexpr int kHeight = 620;

const wchar_t* const kTexts[] = {
    L"转换完成", L"正在上传", L"等待转换",  L"转换失败", L"PDF转Word", L"合并文件",
    L"拆分文件", L"加密文档", L"解密文档",  L"输出目录", L"打开文件",  L"删除记录",
    L"报告.pdf", L"合同2018", L"图片转PDF", L"剩余次数",
};

// Draws its text as a label draws one line: measured, then centred in the frame.
class BenchLabel : public gui::CView {
 public:
  explicit BenchLabel(std::wstring text) : text_(std::move(text)), font_(GUIRenderCreateFont()) {
    font_->SetName(L"微软雅黑");
    font_->SetSize(11);
    SetMouseEnabled(false);
  }
  void PaintContent(IGUIRender* render) override {
    GUISize size;
    render->MeasureText(text_, font_.get(), &size);
    const gui::Rect& f = GetFrame();
    render->DrawText(
        text_, 0xFF333333, font_.get(),
        {f.x + (f.width - size.cx) / 2, f.y + (f.height - size.cy) / 2, size.cx, size.cy});
  }
  IGUIFont* font() { return font_.get(); }

 private:
  std::wstring text_;
  GUIFontPtr font_;
};

// Draws one cell of a shared sprite, as a button's image view does.
class BenchImage : public gui::CView {
 public:
  BenchImage(IGUIImage* image, int column) : image_(image), column_(column) {
    SetMouseEnabled(false);
  }
  void PaintContent(IGUIRender* render) override {
    image_->SelectCell(column_, 0);
    const gui::Rect& f = GetFrame();
    render->DrawImage(image_, {f.x, f.y, f.width, f.height});
  }

 private:
  IGUIImage* image_;
  int column_;
};

template <typename T>
std::shared_ptr<T> Place(std::shared_ptr<T> view, int x, int y, int w, int h) {
  gui::LayoutParams& layout = view->GetLayout();
  layout.margin_left = x;
  layout.margin_top = y;
  layout.width = w;
  layout.height = h;
  return view;
}

// A 4-column sprite of 12 x 12 cells, written once for the benchmark.
std::string WriteSprite() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 12);
  cairo_t* cr = cairo_create(surface);
  for (int i = 0; i < 4; ++i) {
    cairo_set_source_rgba(cr, 0.2 * i, 0.5, 1 - 0.2 * i, 0.9);
    cairo_arc(cr, i * 12 + 6, 6, 5, 0, 6.3);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  const std::string path =
      (std::filesystem::temp_directory_path() / "kelm_bench_sprite.png").string();
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  return path;
}

struct Tree {
  std::shared_ptr<gui::CFrame> root;
  GUIImagePtr sprite;
  int views = 0;
};

// 10 x 10 cards of 100 x 60; each card is a frame with a rounded background and border, a
// coloured strip, 6 labels, 6 images and 6 coloured squares: 20 views, 2,002 with the root
// and the grid.
Tree BuildTree(const std::string& sprite_path) {
  Tree tree;
  tree.sprite.reset(GUIRenderCreateImage());
  tree.sprite->Load(std::wstring(sprite_path.begin(), sprite_path.end()));
  tree.sprite->SetColumns(4);
  tree.root = std::make_shared<gui::CFrame>();
  tree.root->GetLayout().align_h = gui::LayoutParams::kAlignStretch;
  tree.root->GetLayout().align_v = gui::LayoutParams::kAlignStretch;
  tree.root->SetBackgroundColor(0xFFF4F6FA);
  auto grid = Place(std::make_shared<gui::CGirdContainer>(), 12, 8, 1030, 610);
  grid->SetLineCount(10);
  grid->SetSpaces(2, 1);
  tree.root->AddChild(grid);
  tree.views = 2;
  int text = 0;
  for (int card_index = 0; card_index < 100; ++card_index) {
    auto card = Place(std::make_shared<gui::CFrame>(), 0, 0, 100, 60);
    card->SetBackgroundColor(0xFFFFFFFF);
    card->SetBorder(0xFFD0D4DC, 1);
    card->SetCornerRadius(4);
    card->SetStateColor(gui::kStateHover, 0x200080FF);
    auto strip = Place(std::make_shared<gui::CView>(), 0, 57, 100, 3);
    strip->SetBackgroundColor(0xFF3A7BD5);
    card->AddChild(strip);
    for (int i = 0; i < 6; ++i) {
      const int row = i / 2;
      const int column = i % 2;
      auto square = Place(std::make_shared<gui::CView>(), 2 + column * 50, 3 + row * 19, 8, 8);
      square->SetBackgroundColor(0xFF000000 | (0x3060C0 + card_index * 0x10203 + i * 0x2010));
      card->AddChild(square);
      card->AddChild(Place(std::make_shared<BenchImage>(tree.sprite.get(), i % 4), 2 + column * 50,
                           6 + row * 19, 12, 12));
      card->AddChild(Place(std::make_shared<BenchLabel>(kTexts[text++ % std::size(kTexts)]),
                           14 + column * 50, 2 + row * 19, 35, 17));
    }
    grid->AddChild(card);
    tree.views += 2 + 18;
  }
  tree.root->SetSize(kWidth, kHeight);
  return tree;
}

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The CPU time of this thread: what a repaint costs one core, whatever else runs on it.
double ThreadCpuMillis() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A full repaint within one frame at 120 Hz.
constexpr double kRepaintTargetMs = 8;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int repaints = 60;
  std::string png;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--png" && i + 1 < argc) {
      png = argv[++i];
    } else {
      repaints = std::max(1, std::atoi(argv[i]));
    }
  }

  Tree tree = BuildTree(WriteSprite());
  std::vector<double> times;
  std::vector<double> cpu_times;
  for (int i = 0; i < repaints + 1; ++i) {
    const Clock::time_point start = Clock::now();
    const double cpu_start = ThreadCpuMillis();
    GUIRenderPtr render(GUIRenderCreateRender(0, kWidth, kHeight));
    tree.root->Paint(render.get());
    cairo_surface_flush(render->GetSurface());
    if (i == repaints && !png.empty()) {
      cairo_surface_write_to_png(render->GetSurface(), png.c_str());
    }
    render.reset();
    if (i > 0) {  // the first one warms caches
      times.push_back(Millis(Clock::now() - start));
      cpu_times.push_back(ThreadCpuMillis() - cpu_start);
    }
  }
  std::printf("views painted:            %d\n", tree.views);
  std::printf("full repaint %dx%d:     median %.2f ms, min %.2f ms, max %.2f ms (%d runs)\n",
              kWidth, kHeight, Median(times), *std::min_element(times.begin(), times.end()),
              *std::max_element(times.begin(), times.end()), repaints);
  const double cpu = Median(cpu_times);
  std::printf("full repaint, CPU time:   median %.2f ms\n", cpu);
  std::printf("%-62s %8.2f ms %s\n", "full repaint of the main window < 8 ms CPU on one core", cpu,
              cpu < kRepaintTargetMs ? "pass" : "FAIL");

  // Text measurement: 10,000 labels, each with its own font and text, measured the first
  // time (shaping included) and again (as every later repaint does).
  GUIRenderPtr render(GUIRenderCreateRender(0, 16, 16));
  std::vector<std::unique_ptr<BenchLabel>> labels;
  labels.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    labels.push_back(std::make_unique<BenchLabel>(std::wstring(kTexts[i % std::size(kTexts)]) +
                                                  std::to_wstring(i)));
  }
  std::vector<std::wstring> texts;
  for (int i = 0; i < 10000; ++i) {
    texts.push_back(std::wstring(kTexts[i % std::size(kTexts)]) + std::to_wstring(i));
  }
  GUISize size;
  long long total_width = 0;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < 10000; ++i) {
    render->MeasureText(texts[i], labels[i]->font(), &size);
    total_width += size.cx;
  }
  const double first = Millis(Clock::now() - start);
  start = Clock::now();
  for (int i = 0; i < 10000; ++i) {
    render->MeasureText(texts[i], labels[i]->font(), &size);
    total_width += size.cx;
  }
  const double again = Millis(Clock::now() - start);
  std::printf("measure 10,000 labels:    first %.2f ms, again %.2f ms (width sum %lld)\n", first,
              again, total_width);
  return 0;
}
