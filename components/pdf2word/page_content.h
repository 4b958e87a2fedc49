// What a page draws, read from the operators of its content stream without rendering it:
// the straight rules it strokes or fills (a ruled table is made of them), whether it shows
// pictures, and the pictures that can be taken from the file without rendering the page:
// JPEG files byte for byte, plain pixel pictures decoded on demand.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pdf2word {

// 8-bit pixels, `channels` of them per pixel (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA), rows
// top to bottom without padding.
struct Pixels {
  std::vector<unsigned char> data;
  int width = 0;
  int height = 0;
  int channels = 0;
};

// A picture the file stores in a form a word processor takes with the same look, with its
// pixel size and its box on the page (points, origin at the top left, y downwards): either
// a JPEG file to be kept byte for byte, or pixels that `decode` gives (false when the data
// turns out damaged; then the renderer is asked instead).
struct JpegPicture {
  std::string jpeg;
  std::function<bool(Pixels*)> decode;  // set when `jpeg` is empty
  int pixel_width = 0;
  int pixel_height = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// A straight rule: a horizontal or vertical stroke, or a thin filled rectangle, in page
// points (origin at the top left, y downwards), `width` its thickness.
struct Rule {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double width = 1;
};

struct PageDrawing {
  bool paints_paths = true;  // strokes or fills a path: it may draw ruled lines
  // Whether `rules` holds every dark straight line the page draws; when not, the page must
  // be rendered to find them.
  bool rules_known = false;
  std::vector<Rule> rules;
  bool shows_pictures = true;
  // Whether `jpegs` holds every picture the page shows, at its place: then the renderer need
  // not look for them.
  bool pictures_known = false;
  std::vector<JpegPicture> jpegs;
};

class PageContentReader {
 public:
  ~PageContentReader();
  PageContentReader(const PageContentReader&) = delete;
  PageContentReader& operator=(const PageContentReader&) = delete;

  // Opens `path` with `password` (UTF-8); nullptr when the file cannot be read this way, and
  // then every page is taken as drawing anything.
  static std::unique_ptr<PageContentReader> Open(const std::string& path,
                                                 const std::string& password);

  // The page at 0-based `index`. A page whose content cannot be read draws anything and
  // offers no JPEG. Now and then the document is opened again to let go of what earlier
  // pages made it parse; pictures read before stay decodable.
  PageDrawing Read(int index);

  // Whether the page at 0-based `index` shows text on the page, read from this open document;
  // false when it cannot be read.
  bool PageShowsText(int index);

 private:
  struct Impl;
  // Counts a page read, opening the document again when enough pages have made the heap
  // grow; false when it can no longer be read.
  bool Refresh();
  explicit PageContentReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pdf2word
