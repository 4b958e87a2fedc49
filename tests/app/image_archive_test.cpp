// The image pages' archive: the pictures in list order under the first picture's stem, a
// folder of its own per archive, nothing left behind when it goes or fails.
#include "app/images/image_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/file_util.h"
#include "core/path_util.h"
#include "platform/text_codec.h"
#include "support/test_env.h"
#include "tests/app/wide_path.h"
#include "tests/components/zip/zip_read_back.h"

namespace {

namespace fs = std::filesystem;

using apptest::N;
using apptest::W;

// Entries of the private temporary folder.
size_t TempEntries() {
  size_t count = 0;
  // The iterator does not descend, so an archive's own folder counts as one entry however many
  // files it holds.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(N(GetTempDirectory()))) ++count;
  return count;
}

TEST(ImageArchiveTest, PicturesInListOrderUnderTheFirstStem) {
  const fs::path dir = testenv::MakeDir("pictures");
  // Each picture has different bytes, so a swapped pair shows up in the content check as well as
  // in the names. The explicit length 9 is the two escaped bytes plus the seven characters of "
  // jpeg a".
  const std::vector<std::pair<std::string, std::string>> files{
      {"a.jpg", std::string("\xFF\xD8 jpeg a", 9)}, {"b.png", "\x89PNG b"}, {"c.jpeg", "jpeg c"}};
  std::vector<std::wstring> pictures;
  for (const auto& [name, bytes] : files) {
    testenv::WriteFile(dir / name, bytes);
    pictures.push_back(W(dir / name));
  }
  const size_t before = TempEntries();
  std::wstring path;
  {
    // The inner scope ends the life of both archives before the last two checks, which look at
    // what their destructors leave on disk. The path is copied out first because it is needed
    // after the archive has gone.
    std::unique_ptr<CImageArchive> archive = CImageArchive::Build(pictures);
    ASSERT_NE(archive, nullptr);
    path = archive->GetPath();
    EXPECT_EQ(archive->GetStem(), L"a");
    EXPECT_EQ(GetFileName(path), L"a.zip");
    // With start position 0, rfind can match only at the very beginning, which makes this a prefix
    // test.
    EXPECT_EQ(path.rfind(GetTempDirectory(), 0), 0u) << "inside the private temporary folder";
    std::vector<testzip::Entry> entries;
    ASSERT_TRUE(testzip::ReadArchive(N(path).string(), entries));
    ASSERT_EQ(entries.size(), 3u);
    // An entry name is the first picture's stem, the one-based place in the list and the picture's
    // own extension: b.png in second place becomes a_2.png.
    const char* names[] = {"a_1.jpg", "a_2.png", "a_3.jpeg"};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(entries[i].name, names[i]);
      EXPECT_EQ(entries[i].bytes, files[i].second);
    }
    // A second page with the same first picture gets an archive of its own.
    std::unique_ptr<CImageArchive> other = CImageArchive::Build({pictures[0]});
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->GetPath(), path);
    EXPECT_TRUE(FileExists(path));
  }
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(TempEntries(), before) << "the archives' folders are gone too";
}

TEST(ImageArchiveTest, AChineseStemIsFlaggedUtf8) {
  const fs::path dir = testenv::MakeDir("cjk");
  testenv::WriteFile(dir / "风景.png", "png");
  std::unique_ptr<CImageArchive> archive = CImageArchive::Build({W(dir / "风景.png")});
  ASSERT_NE(archive, nullptr);
  std::vector<testzip::Entry> entries;
  ASSERT_TRUE(testzip::ReadArchive(N(archive->GetPath()).string(), entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "风景_1.png");
  // Bit 11 of a ZIP entry's general purpose flag says that the name is UTF-8. Without it a reader
  // may take the bytes for a legacy code page and garble the name.
  EXPECT_NE(entries[0].flag & (1u << 11u), 0u);
}

TEST(ImageArchiveTest, AFailureLeavesNothingBehind) {
  const fs::path dir = testenv::MakeDir("broken");
  testenv::WriteFile(dir / "a.jpg", "a");
  const size_t before = TempEntries();
  // One missing picture fails the whole build instead of giving a shorter archive. The good
  // picture comes first, so the failure does not hang on the file that names the archive.
  EXPECT_EQ(CImageArchive::Build({W(dir / "a.jpg"), W(dir / "gone.jpg")}), nullptr);
  EXPECT_EQ(CImageArchive::Build({}), nullptr);
  EXPECT_EQ(TempEntries(), before);
}

}  // namespace
