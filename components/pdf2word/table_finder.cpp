#include "components/pdf2word/table_finder.h"

#include <cairo.h>
#include <poppler.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "components/pdf2word/page_content.h"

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

// Appends to `found` the runs of at least `min_length` dark pixels of one line of `length`
// pixels. Most of a page is light: eight light pixels are passed over at a time.
void LineRuns(const unsigned char* pixels, int line, int length, int min_length,
              std::vector<Run>* found) {
  for (int pos = 0; pos < length;) {
    for (std::uint64_t eight = 0; pos + 8 <= length; pos += 8) {
      std::memcpy(&eight, pixels + pos, sizeof eight);
      if (eight != 0) {
        break;
      }
    }
    while (pos < length && pixels[pos] == 0) {
      ++pos;
    }
    const int start = pos;
    while (pos < length && pixels[pos] != 0) {
      ++pos;
    }
    if (pos > start && pos - start >= min_length) {
      found->push_back(Run{line, 1, start, pos});
    }
  }
}

// `dark` (`width` x `height`, row after row) turned so that its columns are rows. Only its
// few dark pixels are moved, found eight at a time.
std::vector<unsigned char> Transposed(const std::vector<unsigned char>& dark, int width,
                                      int height) {
  std::vector<unsigned char> turned(dark.size(), 0);
  const auto w = static_cast<size_t>(width);
  const auto h = static_cast<size_t>(height);
  for (size_t y = 0; y < h; ++y) {
    const unsigned char* row = dark.data() + y * w;
    for (size_t x = 0; x < w;) {
      std::uint64_t eight = 0;
      if (x + 8 <= w) {
        std::memcpy(&eight, row + x, sizeof eight);
        if (eight == 0) {
          x += 8;
          continue;
        }
      }
      turned[x * h + y] = row[x];
      ++x;
    }
  }
  return turned;
}

// Runs of at least `min_length` dark pixels in each row of `dark` (`width` x `height`),
// merged across consecutive rows, keeping only thin ones; down the columns when not
// `horizontal`.
std::vector<Run> FindRuns(const std::vector<unsigned char>& dark, int width, int height,
                          bool horizontal, int min_length) {
  const int lines = horizontal ? height : width;
  const int length = horizontal ? width : height;
  // Columns are read as rows of the turned mask, one pass along memory each.
  const std::vector<unsigned char> turned =
      horizontal ? std::vector<unsigned char>() : Transposed(dark, width, height);
  const unsigned char* pixels = horizontal ? dark.data() : turned.data();
  std::vector<Run> open;
  std::vector<Run> done;
  std::vector<Run> found;
  for (int line = 0; line < lines; ++line) {
    found.clear();
    LineRuns(pixels + static_cast<ptrdiff_t>(line) * length, line, length, min_length, &found);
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

// Whether one of `runs` lies at `middle` and covers `from` to `to` along its length.
bool Covers(const std::vector<Run>& runs, double middle, double from, double to) {
  return std::any_of(runs.begin(), runs.end(), [&](const Run& r) {
    return Near(r.Middle(), middle) && r.from <= from + kTolerance && r.to >= to - kTolerance;
  });
}

bool NearAny(const std::vector<double>& edges, double value) {
  return std::any_of(edges.begin(), edges.end(), [&](double e) { return Near(e, value); });
}

// The inner rules of the grid whose outline `table` holds: vertical rules that run from one
// horizontal rule to another, and horizontal rules that run from one column edge to another,
// full length or not. A rule that stops short of the outline leaves merged cells beside it.
void AddInnerRules(const std::vector<Run>& across, const std::vector<Run>& down,
                   FoundTable* table) {
  const double left = table->column_edges.front();
  const double right = table->column_edges.back();
  const double top = table->row_edges.front();
  const double bottom = table->row_edges.back();
  std::vector<double> ys;  // every horizontal rule inside the outline
  for (const Run& h : across) {
    if (h.Middle() >= top - kTolerance && h.Middle() <= bottom + kTolerance &&
        h.from >= left - kTolerance && h.to <= right + kTolerance) {
      ys.push_back(h.Middle());
    }
  }
  for (const Run& v : down) {
    if (v.Middle() > left + kTolerance && v.Middle() < right - kTolerance &&
        v.from >= top - kTolerance && v.to <= bottom + kTolerance && NearAny(ys, v.from + 0.5) &&
        NearAny(ys, v.to - 0.5)) {
      AddEdge(&table->column_edges, v.Middle());
    }
  }
  for (const Run& h : across) {
    if (h.Middle() > top + kTolerance && h.Middle() < bottom - kTolerance &&
        h.from >= left - kTolerance && h.to <= right + kTolerance &&
        NearAny(table->column_edges, h.from + 0.5) && NearAny(table->column_edges, h.to - 0.5)) {
      AddEdge(&table->row_edges, h.Middle());
    }
  }
}

// Marks the cells that miss the rule on their left or above.
void FindMerges(const std::vector<Run>& across, const std::vector<Run>& down, FoundTable* table) {
  const size_t rows = table->row_edges.size() - 1;
  const size_t columns = table->column_edges.size() - 1;
  std::vector<std::vector<bool>> left(rows, std::vector<bool>(columns, false));
  std::vector<std::vector<bool>> up(rows, std::vector<bool>(columns, false));
  bool any = false;
  const auto& xs = table->column_edges;
  const auto& ys = table->row_edges;
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < columns; ++c) {
      left[r][c] = c > 0 && !Covers(down, xs[c], ys[r], ys[r + 1]);
      up[r][c] = r > 0 && !Covers(across, ys[r], xs[c], xs[c + 1]);
      any = any || left[r][c] || up[r][c];
    }
  }
  if (!any) {
    return;
  }
  // Word merges rectangles only: from each top-left cell the merge runs right as far as the
  // rule is missing, then down as far as the whole width is open; what lies beyond stays a
  // cell of its own.
  table->merged_left.assign(rows, std::vector<bool>(columns, false));
  table->merged_up.assign(rows, std::vector<bool>(columns, false));
  std::vector<std::vector<bool>> taken(rows, std::vector<bool>(columns, false));
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < columns; ++c) {
      if (taken[r][c]) {
        continue;
      }
      size_t width = 1;
      while (c + width < columns && left[r][c + width] && !taken[r][c + width]) {
        ++width;
      }
      size_t height = 1;
      auto open_below = [&](size_t row) {
        for (size_t k = 0; k < width; ++k) {
          if (taken[row][c + k] || !up[row][c + k] || (k > 0 && !left[row][c + k])) {
            return false;
          }
        }
        return c + width >= columns || !left[row][c + width];
      };
      while (r + height < rows && open_below(r + height)) {
        ++height;
      }
      for (size_t i = 0; i < height; ++i) {
        for (size_t k = 0; k < width; ++k) {
          taken[r + i][c + k] = true;
          table->merged_left[r + i][c + k] = k > 0;
          table->merged_up[r + i][c + k] = i > 0;
        }
      }
    }
  }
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
    // The horizontal rules below with the same extent whose gaps the outer vertical rules
    // close on both sides.
    std::vector<size_t> members{i};
    for (size_t j = i + 1; j < across.size(); ++j) {
      const Run& rule = across[j];
      if (used[j] || !Near(rule.from, top.from) || !Near(rule.to, top.to)) {
        continue;
      }
      const double y1 = across[members.back()].Middle();
      const double y2 = rule.Middle();
      if (Covers(down, top.from + 0.5, y1, y2) && Covers(down, top.to - 0.5, y1, y2)) {
        members.push_back(j);
      }
    }
    if (members.size() < 2) {
      continue;
    }
    FoundTable table;
    for (size_t m : members) {
      AddEdge(&table.row_edges, across[m].Middle());
    }
    const double y_top = table.row_edges.front();
    const double y_bottom = table.row_edges.back();
    for (const Run& v : down) {
      if (v.from <= y_top + kTolerance && v.to >= y_bottom - kTolerance &&
          v.Middle() >= top.from - kTolerance && v.Middle() <= top.to + kTolerance) {
        AddEdge(&table.column_edges, v.Middle());
      }
    }
    if (table.column_edges.size() < 2) {
      continue;
    }
    AddInnerRules(across, down, &table);
    if ((table.column_edges.size() - 1) * (table.row_edges.size() - 1) < 2) {
      continue;
    }
    FindMerges(across, down, &table);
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

std::vector<FoundTable> TableFinder::FindInRules(const std::vector<Rule>& rules, double width,
                                                 double height) {
  // A grid needs two rules each way, long enough to be a table's; without them there is
  // nothing to rasterise.
  int across = 0;
  int down = 0;
  double left = width;
  double top = height;
  double right = 0;
  double bottom = 0;
  for (const Rule& rule : rules) {
    if (rule.x2 - rule.x1 >= kMinRuleLength - kTolerance) {
      ++across;
    } else if (rule.y2 - rule.y1 >= kMinColumnRule - kTolerance) {
      ++down;
    } else {
      continue;
    }
    left = std::min(left, rule.x1 - rule.width);
    top = std::min(top, rule.y1 - rule.width);
    right = std::max(right, rule.x2 + rule.width);
    bottom = std::max(bottom, rule.y2 + rule.width);
  }
  left = std::max(0.0, std::floor(left) - 2);
  top = std::max(0.0, std::floor(top) - 2);
  right = std::min(std::min(width, 1584.0), std::ceil(right) + 2);
  bottom = std::min(std::min(height, 1584.0), std::ceil(bottom) + 2);
  const int columns = static_cast<int>(right - left);
  const int rows = static_cast<int>(bottom - top);
  if (across < 2 || down < 2 || columns < kMinRuleLength || rows < kMinColumnRule) {
    return {};
  }
  g_rendered_pages.fetch_add(1, std::memory_order_relaxed);
  // Only the part of the page that the rules take is rasterised, at one pixel a point.
  std::vector<unsigned char>& dark = dark_;
  dark.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0);
  auto clamp = [](double v, int high) {
    return static_cast<int>(std::max(0.0, std::min(v, static_cast<double>(high))));
  };
  // Each rule covers the pixels its width spans across, and half its width past its ends,
  // where the rules of a grid meet.
  for (const Rule& rule : rules) {
    const double half = rule.width / 2;
    const int x1 = clamp(std::floor(rule.x1 - half - left), columns);
    int x2 = clamp(std::ceil(rule.x2 + half - left), columns);
    const int y1 = clamp(std::floor(rule.y1 - half - top), rows);
    int y2 = clamp(std::ceil(rule.y2 + half - top), rows);
    // A hairline still darkens one pixel.
    x2 = std::max(x2, std::min(x1 + 1, columns));
    y2 = std::max(y2, std::min(y1 + 1, rows));
    for (int y = y1; y < y2; ++y) {
      std::fill(dark.begin() + static_cast<ptrdiff_t>(y) * columns + x1,
                dark.begin() + static_cast<ptrdiff_t>(y) * columns + x2, 1);
    }
  }
  std::vector<FoundTable> tables = FindTablesInMask(dark, columns, rows);
  for (FoundTable& table : tables) {
    for (double& x : table.column_edges) {
      x += left;
    }
    for (double& y : table.row_edges) {
      y += top;
    }
  }
  return tables;
}

long RenderedPageCount() { return g_rendered_pages.load(std::memory_order_relaxed); }

}  // namespace pdf2word
