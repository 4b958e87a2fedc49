/*
 * Serves libqpdf's reads from a small set of aligned blocks, replacing the least recently used one
 * on a miss. The logical position lives in position_, which seek, read and the line-end search
 * move; BlockAt finds or loads the block for an offset, and ReadAt does the actual file access.
 * Since position_, the use counter and the blocks are changed without a lock, one object serves
 * one thread at a time.
 */
#include "components/pdfcore/block_file_input.h"

#include <unistd.h>
#include <qpdf/QPDFSystemError.hh>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace pdfcore {

BlockFileInput::BlockFileInput(std::string name, int fd, qpdf_offset_t size)
    : name_(std::move(name)), fd_(fd), size_(size) {}

BlockFileInput::~BlockFileInput() { close(fd_); }

std::string const& BlockFileInput::getName() const { return name_; }

qpdf_offset_t BlockFileInput::tell() { return position_; }

void BlockFileInput::rewind() { position_ = 0; }

// The file itself still holds the character, so stepping back is enough and the argument is not
// needed.
void BlockFileInput::unreadCh(char /*ch*/) {
  if (position_ > 0) --position_;
}

void BlockFileInput::seek(qpdf_offset_t offset, int whence) {
  qpdf_offset_t base = 0;
  if (whence == SEEK_CUR) base = position_;
  if (whence == SEEK_END) base = size_;
  // With size_ 100 and SEEK_END, -100 lands on 0 and -101 throws. Positions past the end are
  // accepted; read then returns 0.
  if (offset < -base) throw std::runtime_error(name_ + ": seek before the start of the file");
  position_ = base + offset;
}

// pread takes its own offset and leaves the descriptor's alone. It may deliver less than asked, so
// the loop goes on until the length is met or the file ends.
size_t BlockFileInput::ReadAt(char* buffer, size_t length, qpdf_offset_t offset) {
  size_t done = 0;
  while (done < length) {
    const ssize_t got = pread(fd_, buffer + done, length - done, offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw QPDFSystemError("read " + name_, errno);
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

// Blocks start at multiples of kBlockSize: offset 20000 belongs to the block at 16384. Never-used
// blocks have last_use 0 and so are filled before a used one is replaced. The returned reference
// is good only until a later call reuses that block.
const BlockFileInput::Block& BlockFileInput::BlockAt(qpdf_offset_t offset) {
  const qpdf_offset_t start = offset - offset % static_cast<qpdf_offset_t>(kBlockSize);
  Block* oldest = &blocks_[0];
  for (auto& block : blocks_) {
    if (block.start == start) {
      block.last_use = ++uses_;
      return block;
    }
    if (block.last_use < oldest->last_use) oldest = &block;
  }
  if (!oldest->data) oldest->data = std::make_unique<char[]>(kBlockSize);
  oldest->start = -1;  // stays empty if the read throws
  // The last block is cut at size_: in a file of 20000 bytes, the block at 16384 wants 3616.
  const size_t wanted = static_cast<size_t>(std::min<qpdf_offset_t>(kBlockSize, size_ - start));
  oldest->length = ReadAt(oldest->data.get(), wanted, start);
  oldest->start = start;
  oldest->last_use = ++uses_;
  return *oldest;
}

size_t BlockFileInput::read(char* buffer, size_t length) {
  if (position_ >= size_) {
    last_offset = size_;
    return 0;
  }
  last_offset = position_;
  if (length == 0) return 0;
  length = static_cast<size_t>(std::min<qpdf_offset_t>(length, size_ - position_));
  size_t done = 0;
  if (length >= kBlockSize) {
    // Large pieces (stream data) go straight to the caller without passing the cache.
    done = ReadAt(buffer, length, position_);
  } else {
    // A request may straddle two blocks: 500 bytes at position 8000 take 192 from the first and
    // 308 from the second.
    while (done < length) {
      const Block& block = BlockAt(position_ + done);
      const size_t from = static_cast<size_t>(position_ + done - block.start);
      if (from >= block.length) break;  // the file ended early
      const size_t n = std::min(length - done, block.length - from);
      std::memcpy(buffer + done, block.data.get() + from, n);
      done += n;
    }
  }
  position_ += static_cast<qpdf_offset_t>(done);
  return done;
}

qpdf_offset_t BlockFileInput::findAndSkipNextEOL() {
  // Like libqpdf's own sources: the offset of the next end of line, with the position just
  // past it and any further line ends; the end of the file when there is none.
  auto is_eol = [](char c) { return c == '\r' || c == '\n'; };
  // Stays -1 until the first line end is found; after that the loop only skips further line ends.
  qpdf_offset_t eol = -1;
  while (position_ < size_) {
    const Block& block = BlockAt(position_);
    const size_t from = static_cast<size_t>(position_ - block.start);
    if (from >= block.length) break;
    const char* begin = block.data.get() + from;
    const char* end = block.data.get() + block.length;
    if (eol < 0) {
      const char* found = std::find_if(begin, end, is_eol);
      position_ += found - begin;
      if (found == end) continue;
      eol = position_;
      begin = found;
    }
    const char* past = std::find_if_not(begin, end, is_eol);
    position_ += past - begin;
    // Line ends reaching the block's edge may continue in the next one, so the loop goes on. A
    // "\r" at 8191 and a "\n" at 8192 give the result 8191 and leave the position at 8193.
    if (past != end) return eol;
  }
  if (eol >= 0) return eol;
  position_ = size_;
  last_offset = size_;
  return size_;
}

}  // namespace pdfcore
