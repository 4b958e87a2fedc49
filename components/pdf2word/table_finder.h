// Finds ruled tables on a PDF page: the grid that its horizontal and vertical rules form.
// The rules the page's content draws are rasterised on their own; a page whose drawing is not
// known is rendered without its text instead. Long thin dark runs are taken as rules.
#pragma once

#include <cstddef>
#include <vector>

using PopplerPage = struct _PopplerPage;
using cairo_surface_t = struct _cairo_surface;

namespace pdf2word {

struct Rule;

struct Box {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct FoundTable {
  std::vector<double> column_edges;  // x of the vertical rules, ascending, at least 2
  std::vector<double> row_edges;     // y of the horizontal rules, ascending, at least 2
  // Cells whose rule on the left (above) is missing continue the cell there: merged cells.
  // [row][column]; empty when no cell is merged.
  std::vector<std::vector<bool>> merged_left;
  std::vector<std::vector<bool>> merged_up;

  bool Contains(double x, double y) const {
    return x > column_edges.front() && x < column_edges.back() && y > row_edges.front() &&
           y < row_edges.back();
  }
  int ColumnAt(double x) const { return IndexIn(column_edges, x); }
  int RowAt(double y) const { return IndexIn(row_edges, y); }

 private:
  static int IndexIn(const std::vector<double>& edges, double v) {
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
      if (v >= edges[i] && v < edges[i + 1]) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }
};

// Keeps the raster of the last page, so that a long document does not allocate one per page.
class TableFinder {
 public:
  TableFinder() = default;
  ~TableFinder();
  TableFinder(const TableFinder&) = delete;
  TableFinder& operator=(const TableFinder&) = delete;

  // The ruled tables of `page` (width and height in points), top to bottom. `glyphs` are
  // the boxes of the page's characters, which are left out of the search.
  std::vector<FoundTable> Find(PopplerPage* page, double width, double height,
                               const std::vector<Box>& glyphs);

  // The ruled tables that `rules` (in points, on a page of `width` x `height`) form, without
  // rendering the page.
  std::vector<FoundTable> FindInRules(const std::vector<Rule>& rules, double width, double height);

 private:
  cairo_surface_t* surface_ = nullptr;
  std::vector<unsigned char> dark_;
};

// How many pages the table search has rasterised in this process (rendered, or their rules
// drawn), for tests: only pages that draw lines are.
long RenderedPageCount();

// The grid search on a mask of dark pixels (1 = dark), `columns` x `rows` pixels of one
// point each; exposed for tests.
std::vector<FoundTable> FindTablesInMask(const std::vector<unsigned char>& dark, int columns,
                                         int rows);

}  // namespace pdf2word
