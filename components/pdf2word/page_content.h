// What a page draws, read from the operators of its content stream without rendering it:
// whether it paints any path (rules of a table are paths), whether it shows pictures, and
// the JPEG pictures that can be taken over byte for byte.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pdf2word {

// A picture stored as a JPEG file that a word processor shows as it is: its bytes, its
// pixel size and its box on the page (points, origin at the top left, y downwards).
struct JpegPicture {
  std::string jpeg;
  int pixel_width = 0;
  int pixel_height = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct PageDrawing {
  bool paints_paths = true;  // strokes or fills a path: it may draw ruled lines
  bool shows_pictures = true;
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
  // offers no JPEG.
  PageDrawing Read(int index);

 private:
  struct Impl;
  explicit PageContentReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pdf2word
