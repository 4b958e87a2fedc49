// The pages of a PDF a journey's program wrote: each page's size, in order.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

struct Page {
  int width = 0;  // the media box, in points
  int height = 0;
  bool operator==(const Page& other) const {
    return width == other.width && height == other.height;
  }
};
std::ostream& operator<<(std::ostream& out, const Page& page);

// Empty while the file is missing, cut short or no PDF.
std::vector<Page> ReadPages(const std::filesystem::path& pdf);

}  // namespace e2e
