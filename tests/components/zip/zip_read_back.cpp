/*
 * Walks an archive from its first entry with minizip and collects names, flags, methods and
 * unpacked bytes, stopping at the first entry that fails. The list is cleared first, so a file
 * that cannot be opened gives an empty one.
 */
#include "tests/components/zip/zip_read_back.h"

#include <minizip/unzip.h>

#include <array>

namespace testzip {

bool ReadArchive(const std::string& path, std::vector<Entry>& entries) {
  entries.clear();
  unzFile zip = unzOpen64(path.c_str());
  if (zip == nullptr) return false;
  bool ok = true;
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK && ok; status = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    std::array<char, 1024> name{};
    // One byte less than the array, so a cut name still ends in a zero.
    if (unzGetCurrentFileInfo64(zip, &info, name.data(), name.size() - 1, nullptr, 0, nullptr, 0) !=
            UNZ_OK ||
        unzOpenCurrentFile(zip) != UNZ_OK) {
      ok = false;
      break;
    }
    Entry entry;
    entry.name = name.data();
    entry.flag = info.flag;
    entry.method = info.compression_method;
    std::array<char, 8192> buffer{};
    int read = 0;
    while ((read = unzReadCurrentFile(zip, buffer.data(), buffer.size())) > 0) {
      entry.bytes.append(buffer.data(), static_cast<size_t>(read));
    }
    // The CRC is checked when the entry closes.
    if (read < 0 || unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
    // An entry that failed while being read is added too, with the bytes it gave.
    entries.push_back(std::move(entry));
  }
  unzClose(zip);
  return ok;
}

}  // namespace testzip
