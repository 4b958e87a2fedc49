#include "core/file_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/text_codec.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

class FileStreamTest : public ::testing::Test {
 protected:
  fs::path dir_ = testenv::MakeDir("file_stream");
  std::wstring Path(const char* name) const { return (dir_ / name).wstring(); }
};

TEST_F(FileStreamTest, ReaderOfAMissingFileFailsAndCreatesNothing) {
  utils::FileStream reader(Path("missing.bin"), utils::FileStream::Mode::kRead);
  EXPECT_FALSE(reader.IsOpen());
  std::string out = "kept";
  EXPECT_EQ(reader.ReadAll(out), utils::FileStream::kError);
  EXPECT_EQ(out, "kept");
  EXPECT_FALSE(fs::exists(dir_ / "missing.bin"));
}

TEST_F(FileStreamTest, ReaderRefusesFoldersAndPipesWithoutBlocking) {
  fs::create_directory(dir_ / "folder");
  EXPECT_FALSE(utils::FileStream::OpenForRead(Path("folder"))->IsOpen());
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(utils::FileStream::OpenForRead(Path("pipe"))->IsOpen());
}

TEST_F(FileStreamTest, ReadAllReturnsTheWholeFileWithZeros) {
  const std::string bytes("a\0b\xff", 4);
  testenv::WriteFile(dir_ / "data.bin", bytes);
  auto reader = utils::FileStream::OpenForRead(Path("data.bin"));
  std::string out;
  EXPECT_EQ(reader->ReadAll(out), 4);
  EXPECT_EQ(out, bytes);
  EXPECT_EQ(reader->Write("x"), utils::FileStream::kError);  // readers do not write
}

TEST_F(FileStreamTest, ReplacingWriterTruncatesAtOnce) {
  testenv::WriteFile(dir_ / "out.txt", "a much longer old content");
  {
    auto writer = utils::FileStream::CreateForWrite(Path("out.txt"));
    ASSERT_TRUE(writer->IsOpen());
    EXPECT_EQ(testenv::ReadFile(dir_ / "out.txt"), "");
    EXPECT_EQ(writer->Write("new"), 3);
    EXPECT_EQ(writer->Write(""), 0);
  }
  EXPECT_EQ(testenv::ReadFile(dir_ / "out.txt"), "new");
}

TEST_F(FileStreamTest, AtomicWriterLeavesTheOldFileUntilCommit) {
  testenv::WriteFile(dir_ / "list.xml", "old");
  utils::FileStream writer(Path("list.xml"), utils::FileStream::Mode::kReplaceAtomic);
  ASSERT_TRUE(writer.IsOpen());
  EXPECT_EQ(writer.Write("new content"), 11);
  EXPECT_EQ(testenv::ReadFile(dir_ / "list.xml"), "old");
  EXPECT_TRUE(writer.Commit());
  EXPECT_EQ(testenv::ReadFile(dir_ / "list.xml"), "new content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileStreamTest, DiscardedAtomicWriterKeepsTheOldFileAndNoTemporary) {
  testenv::WriteFile(dir_ / "keep.ini", "old");
  {
    utils::FileStream writer(Path("keep.ini"), utils::FileStream::Mode::kReplaceAtomic);
    writer.Write("half");
    writer.Discard();
  }
  EXPECT_EQ(testenv::ReadFile(dir_ / "keep.ini"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileStreamTest, WriteFileAtomicallyReplacesOrFails) {
  EXPECT_TRUE(utils::WriteFileAtomically(Path("a.dat"), "abc"));
  EXPECT_EQ(testenv::ReadFile(dir_ / "a.dat"), "abc");
  EXPECT_FALSE(utils::WriteFileAtomically(Path("no/such/dir/a.dat"), "abc"));
  fs::create_directory(dir_ / "sub");
  EXPECT_FALSE(utils::WriteFileAtomically(Path("sub"), "abc"));
}

TEST_F(FileStreamTest, AtomicWriterTakesTheLongestNames) {
  // 83 Chinese characters and ".ini": 253 bytes, two short of the longest name.
  std::string name;
  for (int i = 0; i < 83; ++i) name += "长";
  name += ".ini";
  const std::wstring path = os::Utf8ToWide((dir_ / name).string());
  ASSERT_TRUE(utils::WriteFileAtomically(path, "first"));
  ASSERT_TRUE(utils::WriteFileAtomically(path, "second"));
  EXPECT_EQ(testenv::ReadFile(dir_ / name), "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
