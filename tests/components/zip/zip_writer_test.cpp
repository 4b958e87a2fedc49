/*
 * Writes archives with ZipWriter and reads them back with minizip, so the writer is checked
 * against another implementation. The order of calls is Create, AddFile for each source, then
 * Close. The writer keeps the first error it meets, and Close answers false if there was one, so a
 * caller may leave the check to the end.
 */
#include "components/zip/zip_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "tests/components/zip/zip_read_back.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using kelmzip::ZipError;
using kelmzip::ZipWriter;

// Takes the path's bytes as UTF-8, which holds under the C.UTF-8 locale the tests run in.
std::wstring W(const fs::path& path) { return os::Utf8ToWide(path.string()); }

// Bytes that do not compress to nothing, so a broken deflate stream would show.
std::string Sample(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    // A linear congruential generator in wrapping 32-bit arithmetic: the same seed gives the same
    // bytes on each run. Bits 16 to 23 are used because the lowest bits of such a generator repeat
    // quickly.
    seed = seed * 1103515245U + 12345U;
    bytes[i] = static_cast<char>((seed >> 16U) & 0xFFU);
  }
  return bytes;
}

TEST(ZipWriterTest, EntriesReadBackByteForByteInOrder) {
  const fs::path dir = testenv::MakeDir("zip_order");
  // One source that hardly compresses, one that compresses very well, and an empty one.
  const std::vector<std::pair<std::string, std::string>> files{
      {"a.jpg", Sample(200000, 1)}, {"b.png", std::string(5000, 'x')}, {"c.jpeg", ""}};
  ZipWriter writer;
  ASSERT_TRUE(writer.Create(W(dir / "a.zip")));
  int index = 0;
  for (const auto& [name, bytes] : files) {
    testenv::WriteFile(dir / name, bytes);
    // The extension comes with its dot, which substr(1) drops: "a.jpg" becomes "a_1.jpg".
    const std::wstring entry = L"a_" + std::to_wstring(++index) + L"." +
                               os::Utf8ToWide(fs::path(name).extension().string().substr(1));
    ASSERT_TRUE(writer.AddFile(W(dir / name), entry));
  }
  ASSERT_TRUE(writer.Close());
  EXPECT_FALSE(writer.IsOpen());

  std::vector<testzip::Entry> entries;
  ASSERT_TRUE(testzip::ReadArchive((dir / "a.zip").string(), entries));
  ASSERT_EQ(entries.size(), 3U);
  const char* names[] = {"a_1.jpg", "a_2.png", "a_3.jpeg"};
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, names[i]);
    EXPECT_EQ(entries[i].bytes, files[i].second) << names[i];
    // The empty file must be marked as deflate too.
    EXPECT_EQ(entries[i].method, 8U) << "deflate";
  }
}

TEST(ZipWriterTest, ChineseNamesCarryTheUtf8Flag) {
  ASSERT_TRUE(kelmzip::EntryNamesAreUtf8());  // the tests run under C.UTF-8
  const fs::path dir = testenv::MakeDir("zip_cjk");
  testenv::WriteFile(dir / "p.jpg", "jpeg bytes");
  ZipWriter writer;
  ASSERT_TRUE(writer.Create(W(dir / "图片.zip")));
  ASSERT_TRUE(writer.AddFile(W(dir / "p.jpg"), L"图片_1.jpg"));
  ASSERT_TRUE(writer.Close());

  std::vector<testzip::Entry> entries;
  ASSERT_TRUE(testzip::ReadArchive((dir / "图片.zip").string(), entries));
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].name, "图片_1.jpg");
  // Bit 11 of the ZIP flags says that the name is stored as UTF-8.
  EXPECT_NE(entries[0].flag & (1U << 11U), 0U);
  EXPECT_EQ(entries[0].bytes, "jpeg bytes");
}

TEST(ZipWriterTest, FailuresAreReportedAndSpoilTheArchive) {
  const fs::path dir = testenv::MakeDir("zip_fail");
  testenv::WriteFile(dir / "ok.jpg", "ok");
  struct Case {
    const char* what;
    fs::path archive;
    fs::path source;
    std::wstring entry;
    bool create_ok;
    ZipError error;
  };
  // The first case fails in Create, the others in AddFile after a good Create.
  const std::vector<Case> cases{
      {"missing folder", dir / "no" / "such" / "x.zip", dir / "ok.jpg", L"x_1.jpg", false,
       ZipError::kCreateFailed},
      {"missing source", dir / "m.zip", dir / "missing.jpg", L"m_1.jpg", true,
       ZipError::kSourceUnreadable},
      {"folder as source", dir / "f.zip", dir, L"f_1.jpg", true, ZipError::kSourceUnreadable},
      {"empty entry name", dir / "e.zip", dir / "ok.jpg", L"", true, ZipError::kBadEntryName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZipWriter writer;
    EXPECT_EQ(writer.Create(W(c.archive)), c.create_ok);
    // After a failed Create this fails as well, yet the error checked below is still kCreateFailed
    // and not kNotOpen: the first one stays.
    EXPECT_FALSE(writer.AddFile(W(c.source), c.entry));
    // A later good entry does not hide the first failure.
    writer.AddFile(W(dir / "ok.jpg"), L"later.jpg");
    EXPECT_FALSE(writer.Close());
    EXPECT_EQ(writer.GetError(), c.error);
  }
}

TEST(ZipWriterTest, AddingBeforeCreateFails) {
  ZipWriter writer;
  // The source does not exist either, but the missing Create is what gets reported.
  EXPECT_FALSE(writer.AddFile(L"/nowhere", L"x.jpg"));
  EXPECT_EQ(writer.GetError(), ZipError::kNotOpen);
  EXPECT_FALSE(writer.Close());
}

}  // namespace
