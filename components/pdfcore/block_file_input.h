// A document file read through a few cached blocks. libqpdf seeks and reads a document in
// many small pieces: from a FILE each piece costs system calls, and reading the whole file
// into memory costs as much memory as the file is large. A handful of blocks keeps both
// small whatever the size of the file.
#pragma once

#include <sys/types.h>
#include <qpdf/InputSource.hh>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace pdfcore {

class BlockFileInput final : public InputSource {
 public:
  static constexpr size_t kBlockSize = 8 * 1024;
  static constexpr size_t kBlockCount = 4;

  // Takes `fd` over (closed with this object); `size` is the file's length when it was
  // checked: a file that shrinks later reads as ending early.
  BlockFileInput(std::string name, int fd, qpdf_offset_t size);
  ~BlockFileInput() override;
  BlockFileInput(const BlockFileInput&) = delete;
  BlockFileInput& operator=(const BlockFileInput&) = delete;

  qpdf_offset_t findAndSkipNextEOL() override;
  std::string const& getName() const override;
  qpdf_offset_t tell() override;
  void seek(qpdf_offset_t offset, int whence) override;
  void rewind() override;
  size_t read(char* buffer, size_t length) override;
  void unreadCh(char ch) override;

 private:
  struct Block {
    qpdf_offset_t start = -1;  // -1: empty
    size_t length = 0;         // bytes read; short only at the end of the file
    std::uint64_t last_use = 0;
    std::unique_ptr<char[]> data;
  };

  // The cached block that holds `offset` (< size_), read from the file when missing.
  const Block& BlockAt(qpdf_offset_t offset);
  // Reads up to `length` bytes at `offset` straight from the file; short only at its end.
  size_t ReadAt(char* buffer, size_t length, qpdf_offset_t offset);

  std::string name_;
  int fd_;
  qpdf_offset_t size_;
  qpdf_offset_t position_ = 0;
  std::uint64_t uses_ = 0;
  std::array<Block, kBlockCount> blocks_;
};

}  // namespace pdfcore
