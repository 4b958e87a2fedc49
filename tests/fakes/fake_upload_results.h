// What the fake conversion server makes of an uploaded picture archive: a PDF with one page
// per entry, in the archive's order, so a test can read the order back from the output.
#pragma once

#include <string>

namespace fakes {

// Each page is as many points wide and high as its picture has pixels, shows the picture and
// carries the entry's name as its page label. Empty when `archive` is no ZIP, holds no entry,
// or an entry is no picture.
std::string BuildPagesFromArchive(const std::string& archive);

}  // namespace fakes
