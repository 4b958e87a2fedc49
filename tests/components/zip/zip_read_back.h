// Reads a ZIP archive back with minizip's reader, for the tests of what writes archives.
#pragma once

#include <string>
#include <vector>

namespace testzip {

struct Entry {
  std::string name;  // as stored
  unsigned long flag = 0;
  unsigned long method = 0;
  std::string bytes;
};

// Every entry in order; false when the archive cannot be read or an entry fails its CRC.
bool ReadArchive(const std::string& path, std::vector<Entry>& entries);

}  // namespace testzip
