#include "components/pdf2word/table_finder.h"

#include <cairo.h>
#include <poppler.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace pdf2word {
namespace {

std::atomic<long> g_rendered_pages{0};

constexpr int kMinRuleLength = 24;  // points; shorter runs are parts of glyphs or pictures
constexpr int kMinColumnRule = 8;   // a one-line row is rarely lower than this
constexpr int kMaxThickness = 4;    // thicker dark bands are fills, not rules
constexpr double kTolerance = 3;    // points between edges that count as the same

// A run of dark pixels along one axis, merged over neighbouring rows (or columns).
struct Run {
  int across = 0;  // the row (or column) where it starts
  int thickness = 1;
  int from = 0;  // first pixel along the run
  int to = 0;    // one past the last
  double Middle() const { return across + thickness / 2.0; }
};

// Runs of at least `min_length` dark pixels in each row of `dark` (`width` x `height`),
// merged across consecutive rows, keeping only thin ones.
std::vector<Run> FindRuns(const std::vector<unsigned char>& dark, int width, int height,
                          bool horizontal, int min_length) {
  const int lines = horizontal ? height : width;
  const int length = horizontal ? width : height;
  const unsigned char* pixels = dark.data();
  const ptrdiff_t step = horizontal ? 1 : width;  // from one pixel of a line to the next
  const ptrdiff_t line_step = horizontal ? width : 1;
  std::vector<Run> open;
  std::vector<Run> done;
  for (int line = 0; line < lines; ++line) {
    std::vector<Run> found;
    const unsigned char* first = pixels + line * line_step;
    for (int pos = 0; pos < length;) {
      if (first[pos * step] == 0) {
        ++pos;
        continue;
      }
      const int start = pos;
      while (pos < length && first[pos * step] != 0) {
        ++pos;
      }
      if (pos - start >= min_length) {
        found.push_back(Run{line, 1, start, pos});
      }
    }
    std::vector<Run> next;
    for (Run& run : found) {
      auto same = std::find_if(open.begin(), open.end(), [&](const Run& o) {
        return o.across + o.thickness == line && std::abs(o.from - run.from) <= kTolerance &&
               std::abs(o.to - run.to) <= kTolerance;
      });
      if (same != open.end()) {
        run.across = same->across;
        run.thickness = same->thickness + 1;
        run.from = std::min(run.from, same->from);
        run.to = std::max(run.to, same->to);
        open.erase(same);
      }
      next.push_back(run);
    }
    done.insert(done.end(), open.begin(), open.end());
    open = std::move(next);
  }
  done.insert(done.end(), open.begin(), open.end());
  done.erase(std::remove_if(done.begin(), done.end(),
                            [](const Run& r) { return r.thickness > kMaxThickness; }),
             done.end());
  return done;
}

bool Near(double a, double b) { return std::fabs(a - b) <= kTolerance; }

// Adds `value` to sorted `edges` unless one lies within the tolerance.
void AddEdge(std::vector<double>* edges, double value) {
  for (double edge : *edges) {
    if (Near(edge, value)) {
      return;
    }
  }
  edges->push_back(value);
  std::sort(edges->begin(), edges->end());
}

}  // namespace

std::vector<FoundTable> FindTablesInMask(const std::vector<unsigned char>& dark, int columns,
                                         int rows) {
  std::vector<Run> across = FindRuns(dark, columns, rows, true, kMinRuleLength);
  const std::vector<Run> down = FindRuns(dark, columns, rows, false, kMinColumnRule);
  std::sort(across.begin(), across.end(),
            [](const Run& a, const Run& b) { return a.across < b.across; });
  std::vector<FoundTable> tables;
  std::vector<bool> used(across.size(), false);
  for (size_t i = 0; i < across.size(); ++i) {
    if (used[i]) {
      continue;
    }
    const Run& top = across[i];
    // The horizontal rules below with the same extent whose gaps vertical rules close on
    // both sides.
    std::vector<size_t> members{i};
    for (size_t j = i + 1; j < across.size(); ++j) {
      const Run& rule = across[j];
      if (used[j] || !Near(rule.from, top.from) || !Near(rule.to, top.to)) {
        continue;
      }
      const double y1 = across[members.back()].Middle();
      const double y2 = rule.Middle();
      auto closes = [&](double x) {
        return std::any_of(down.begin(), down.end(), [&](const Run& v) {
          return Near(v.Middle(), x) && v.from <= y1 + kTolerance && v.to >= y2 - kTolerance;
        });
      };
      if (closes(top.from + 0.5) && closes(top.to - 0.5)) {
        members.push_back(j);
      }
    }
    if (members.size() < 2) {
      continue;
    }
    FoundTable table;
    const double y_top = across[members.front()].Middle();
    const double y_bottom = across[members.back()].Middle();
    for (size_t m : members) {
      AddEdge(&table.row_edges, across[m].Middle());
    }
    for (const Run& v : down) {
      if (v.from <= y_top + kTolerance && v.to >= y_bottom - kTolerance &&
          v.Middle() >= top.from - kTolerance && v.Middle() <= top.to + kTolerance) {
        AddEdge(&table.column_edges, v.Middle());
      }
    }
    if (table.column_edges.size() < 2 || table.row_edges.size() < 2 ||
        (table.column_edges.size() - 1) * (table.row_edges.size() - 1) < 2) {
      continue;
    }
    for (size_t m : members) {
      used[m] = true;
    }
    tables.push_back(std::move(table));
  }
  return tables;
}

TableFinder::~TableFinder() {
  if (surface_ != nullptr) {
    cairo_surface_destroy(surface_);
  }
}

std::vector<FoundTable> TableFinder::Find(PopplerPage* page, double width, double height,
                                          const std::vector<Box>& glyphs) {
  const int columns = static_cast<int>(std::ceil(std::min(width, 1584.0)));
  const int rows = static_cast<int>(std::ceil(std::min(height, 1584.0)));
  if (columns < kMinRuleLength || rows < kMinColumnRule) {
    return {};
  }
  if (surface_ != nullptr && (cairo_image_surface_get_width(surface_) != columns ||
                              cairo_image_surface_get_height(surface_) != rows)) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }
  if (surface_ == nullptr) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns, rows);
  }
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return {};
  }
  cairo_surface_t* surface = surface_;
  g_rendered_pages.fetch_add(1, std::memory_order_relaxed);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  poppler_page_render(page, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<unsigned char>& dark = dark_;
  dark.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));
  unsigned char* out = dark.data();
  for (int y = 0; y < rows; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < columns; ++x) {
      const std::uint32_t pixel = row[x];
      const unsigned luminance =
          (((pixel >> 16U) & 0xFFU) * 3 + ((pixel >> 8U) & 0xFFU) * 6 + (pixel & 0xFFU)) / 10;
      *out++ = luminance < 200 ? 1 : 0;
    }
  }
  // Glyphs are not rules.
  for (const Box& box : glyphs) {
    const int x1 = std::max(0, static_cast<int>(std::ceil(box.x1)));
    const int x2 = std::min(columns, static_cast<int>(std::floor(box.x2)));
    const int y1 = std::max(0, static_cast<int>(std::ceil(box.y1)));
    const int y2 = std::min(rows, static_cast<int>(std::floor(box.y2)));
    for (int y = y1; y < y2; ++y) {
      std::fill_n(dark.begin() + static_cast<ptrdiff_t>(y) * columns + x1, std::max(0, x2 - x1), 0);
    }
  }
  return FindTablesInMask(dark, columns, rows);
}

long RenderedPageCount() { return g_rendered_pages.load(std::memory_order_relaxed); }

}  // namespace pdf2word
