// Virtual list benchmark: a list body of 100,000 rows (three labels each, Chinese text) in a
// 1045 x 620 target. Times the first load (layout and paint), scrolling by one page, and the
// jump to the end, as medians; then shows that row views do not grow with the row count: the
// same run with 1,000 rows makes as many views, and resident memory does not grow while
// scrolling (measure that in a build without sanitizers: their quarantine keeps freed memory).
//
//   bench_list_scroll [repeats]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "components/render/kelm_render.h"
#include "gui/frame.h"
#include "gui/label.h"
#include "gui/list_body.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1045;
constexpr int kHeight = 620;
constexpr int kRowHeight = 40;

const wchar_t* const kNames[] = {L"报告.pdf", L"合同2018.docx", L"图片转PDF.jpg", L"年度总结.xlsx"};

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A row of three labels: name, size, status.
class Row : public gui::CItem {
 public:
  Row() {
    GetLayout().align_h = gui::LayoutParams::kAlignStretch;
    for (int c = 0; c < 3; ++c) {
      auto label = std::make_shared<gui::CLabel>();
      label->GetLayout().margin_left = c * 300;
      label->GetLayout().width = 280;
      label->GetLayout().align_v = gui::LayoutParams::kAlignStretch;
      label->GetFont()->SetName(L"微软雅黑");
      label->GetFont()->SetSize(12);
      AddChild(label);
    }
  }
};

// Rows of file names with a size and a status, as the conversion lists show them.
class Source : public gui::IListBodyDataSource {
 public:
  explicit Source(int count) {
    names_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) names_.push_back(std::to_wstring(i) + L"_" + kNames[i % 4]);
  }
  int GetItemCount(gui::CListBody*) override { return static_cast<int>(names_.size()); }
  gui::CItem* GetItemView(gui::CListBody* body, int index) override {
    gui::CItem* item = body->TakeRow<Row>();
    const auto& labels = item->GetChildren();
    static_cast<gui::CLabel*>(labels[0].get())->SetText(names_[static_cast<size_t>(index)], false);
    static_cast<gui::CLabel*>(labels[1].get())
        ->SetText(std::to_wstring(index % 997 + 1) + L" KB", false);
    static_cast<gui::CLabel*>(labels[2].get())
        ->SetText(index % 3 ? L"等待转换" : L"转换完成", false);
    return item;
  }

 private:
  std::vector<std::wstring> names_;
};

class Root : public gui::CFrame {
 public:
  gui::CView* GetRootView() override { return this; }
};

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Paint(gui::CView* root, IGUIRender* render) {
  render->FillRect(0xFFFFFFFF, {0, 0, kWidth, kHeight});
  root->Paint(render);
}

struct Result {
  double load_ms = 0;
  double page_ms = 0;
  double end_ms = 0;
  size_t views = 0;
  long rss_kib = 0;
};

Result Run(int rows, int repeats) {
  Source source(rows);
  GUIRenderPtr target(GUIRenderCreateRender(0, kWidth, kHeight));
  long loaded_rss = 0;
  std::vector<double> load;
  std::vector<double> page;
  std::vector<double> end;
  Result result;
  for (int r = 0; r < repeats; ++r) {
    auto root = std::make_shared<Root>();
    root->GetLayout().align_h = gui::LayoutParams::kAlignStretch;
    root->GetLayout().align_v = gui::LayoutParams::kAlignStretch;
    auto body = std::make_shared<gui::CListBody>();
    body->SetItemHeight(kRowHeight);
    body->SetDataSource(&source);
    root->AddChild(body);

    auto t0 = Clock::now();
    root->SetSize(kWidth, kHeight);
    Paint(root.get(), target.get());
    auto t1 = Clock::now();
    load.push_back(Ms(t0, t1));
    if (r == 0) loaded_rss = ResidentKiB();

    for (int p = 0; p < 10; ++p) {
      t0 = Clock::now();
      body->OnMouseWheel(-kHeight / gui::CScrollView::kWheelStep);  // one page down
      Paint(root.get(), target.get());
      t1 = Clock::now();
      page.push_back(Ms(t0, t1));
    }

    t0 = Clock::now();
    body->OnScroll(nullptr, 0);  // ignored: not its bar
    body->SetScrollOrigin(0, body->GetContentHeight() - kHeight);
    body->OnScrolled();
    Paint(root.get(), target.get());
    t1 = Clock::now();
    end.push_back(Ms(t0, t1));
    result.views = std::max(result.views, static_cast<size_t>(body->GetChildCount()));
    if (body->GetVisibleItems().back()->GetIndex() != rows - 1) {
      std::fprintf(stderr, "the jump did not reach the last row\n");
      std::exit(1);
    }
  }
  result.load_ms = Median(load);
  result.page_ms = Median(page);
  result.end_ms = Median(end);
  result.rss_kib = ResidentKiB() - loaded_rss;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // A warm-up fills the font caches, so neither measured run pays for them.
  Run(100, 1);
  const Result small = Run(1000, repeats);
  const Result big = Run(100000, repeats);
  std::printf("rows      load ms  page ms  end ms  row views  RSS growth KiB while scrolling\n");
  for (const auto& [rows, r] : {std::pair{1000, small}, std::pair{100000, big}}) {
    std::printf("%-8d %8.2f %8.2f %7.2f %10zu %10ld\n", rows, r.load_ms, r.page_ms, r.end_ms,
                r.views, r.rss_kib);
  }
  if (big.views != small.views) {
    std::printf("row views grew with the row count\n");
    return 1;
  }
  return 0;
}
