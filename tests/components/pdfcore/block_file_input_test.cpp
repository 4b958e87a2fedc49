#include "components/pdfcore/block_file_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using pdfcore::BlockFileInput;

constexpr size_t kBlock = BlockFileInput::kBlockSize;

// Text with line ends of every kind, some of them runs that straddle block boundaries, over
// more blocks than the input keeps.
std::string SampleBytes() {
  std::string bytes;
  std::mt19937 random(7);
  while (bytes.size() < kBlock * (BlockFileInput::kBlockCount + 3) + 123) {
    bytes.append(random() % 300, 'x');
    static const char* const kEnds[] = {"\n", "\r", "\r\n", "\n\n\r\r\n", "\r\r"};
    bytes += kEnds[random() % 5];
  }
  // A run of line ends across the first block boundary, and one at the very end.
  bytes.replace(kBlock - 3, 6, "\r\n\r\n\r\n");
  return bytes + "tail\r\n";
}

std::unique_ptr<BlockFileInput> OpenBlocks(const fs::path& path, qpdf_offset_t size) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  return std::make_unique<BlockFileInput>(path.string(), fd, size);
}

// The block input answers every call as libqpdf's own in-memory source does on the same
// bytes: reads across blocks and past the end, seeks, line-end scans and unreads.
TEST(BlockFileInputTest, AnswersLikeAnInMemorySource) {
  const std::string bytes = SampleBytes();
  const fs::path path = testenv::MakeDir("blocks") / "sample.bin";
  testenv::WriteFile(path, bytes);
  auto blocks = OpenBlocks(path, static_cast<qpdf_offset_t>(bytes.size()));
  auto buffer = std::make_unique<Buffer>(bytes.size());
  std::memcpy(buffer->getBuffer(), bytes.data(), bytes.size());
  BufferInputSource memory("sample", buffer.get());

  const auto size = static_cast<qpdf_offset_t>(bytes.size());
  std::mt19937 random(11);
  for (int step = 0; step < 20000; ++step) {
    SCOPED_TRACE(step);
    switch (random() % 6) {
      case 0: {
        // Positions near block boundaries and the end are the interesting ones.
        qpdf_offset_t to = static_cast<qpdf_offset_t>(random() % (size + 10));
        if (random() % 2 == 0) to = (to / kBlock) * kBlock + static_cast<int>(random() % 5) - 2;
        to = std::max<qpdf_offset_t>(to, 0);
        blocks->seek(to, SEEK_SET);
        memory.seek(to, SEEK_SET);
        break;
      }
      case 1: {
        const qpdf_offset_t back = -static_cast<qpdf_offset_t>(random() % 4);
        blocks->seek(back, SEEK_END);
        memory.seek(back, SEEK_END);
        break;
      }
      case 2:
      case 3: {
        const size_t length = random() % 4 == 0 ? kBlock + random() % 100 : random() % 400;
        std::string a(length, '\0');
        std::string b(length, '\0');
        const size_t got_a = blocks->read(a.data(), length);
        const size_t got_b = memory.read(b.data(), length);
        ASSERT_EQ(got_a, got_b);
        ASSERT_EQ(a.substr(0, got_a), b.substr(0, got_b));
        ASSERT_EQ(blocks->getLastOffset(), memory.getLastOffset());
        break;
      }
      case 4:
        ASSERT_EQ(blocks->findAndSkipNextEOL(), memory.findAndSkipNextEOL());
        break;
      case 5:
        if (blocks->tell() > 0 && blocks->tell() <= size) {
          blocks->unreadCh('x');
          memory.unreadCh('x');
        }
        break;
    }
    ASSERT_EQ(blocks->tell(), memory.tell());
  }
  EXPECT_EQ(blocks->readLine(100), memory.readLine(100));
  EXPECT_THROW(blocks->seek(-1, SEEK_SET), std::runtime_error);
}

// A file that shrinks after it was opened reads as ending early; nothing reads past it.
TEST(BlockFileInputTest, AFileThatShrinksEndsEarly) {
  const fs::path path = testenv::MakeDir("shrink") / "sample.bin";
  testenv::WriteFile(path, std::string(3 * kBlock, 'a'));
  auto blocks = OpenBlocks(path, 3 * kBlock);
  ASSERT_EQ(truncate(path.c_str(), kBlock + 10), 0);
  std::string out(3 * kBlock, '\0');
  EXPECT_EQ(blocks->read(out.data(), 100), 100U);
  blocks->seek(kBlock, SEEK_SET);
  EXPECT_EQ(blocks->read(out.data(), 100), 10U);
  blocks->seek(0, SEEK_SET);
  EXPECT_EQ(blocks->read(out.data(), out.size()), kBlock + 10);
  blocks->seek(2 * kBlock, SEEK_SET);
  EXPECT_EQ(blocks->read(out.data(), 100), 0U);
  EXPECT_EQ(blocks->findAndSkipNextEOL(), 3 * kBlock);
}

}  // namespace
