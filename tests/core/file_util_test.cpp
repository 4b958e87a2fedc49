/*
 * Checks the file helpers on real folders, then the version comparison and the Singleton lock. The
 * tests of MakeDirectories look at failure as much as success: a call that cannot finish must
 * remove the levels it made and keep those it found. One of them depends on folder permissions,
 * which root ignores, so under root it runs its check as another user.
 */
#include "core/file_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/os_version.h"
#include "core/singleton.h"
#include "support/other_user.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

class FileUtilTest : public ::testing::Test {
 protected:
  fs::path dir_ = testenv::MakeDir("file_util");
  std::wstring Path(const char* name) const { return (dir_ / name).wstring(); }
};

TEST_F(FileUtilTest, ExistenceSizeAndDeletion) {
  testenv::WriteFile(dir_ / "f.bin", std::string(1500, 'x'));
  fs::create_directory(dir_ / "d");
  EXPECT_TRUE(FileExists(Path("f.bin")));
  // A folder counts as existing here, although GetFileSize64 reports 0 for it and DeleteFilePath
  // refuses it.
  EXPECT_TRUE(FileExists(Path("d")));
  EXPECT_FALSE(FileExists(Path("none")));
  EXPECT_FALSE(FileExists(L""));
  EXPECT_EQ(GetFileSize64(Path("f.bin")), 1500u);
  // A folder and a missing file both give 0, so the size alone does not tell whether a file
  // exists.
  EXPECT_EQ(GetFileSize64(Path("d")), 0u);
  EXPECT_EQ(GetFileSize64(Path("none")), 0u);
  EXPECT_FALSE(DeleteFilePath(Path("d")));  // folders are not files
  EXPECT_TRUE(DeleteFilePath(Path("f.bin")));
  EXPECT_FALSE(DeleteFilePath(Path("f.bin")));
}

TEST_F(FileUtilTest, MakeDirectoriesCreatesEveryLevel) {
  const std::wstring deep = Path("a/b/c");
  EXPECT_TRUE(MakeDirectories(deep));
  EXPECT_TRUE(fs::is_directory(dir_ / "a/b/c"));
  EXPECT_TRUE(MakeDirectories(deep + L"/"));  // already there
  EXPECT_FALSE(MakeDirectories(L""));
  // Relative paths are refused, not resolved against the current folder.
  EXPECT_FALSE(MakeDirectories(L"relative/dir"));
  EXPECT_FALSE(MakeDirectories(Path("bad|name")));
}

TEST_F(FileUtilTest, MakeDirectoriesRemovesWhatItCreatedOnFailure) {
  // The third new level cannot be created: its name is longer than a name may be.
  fs::create_directory(dir_ / "x");
  const std::wstring too_long(300, L'n');
  // By the time the long name fails, new1 and new2 have been made. Both have to go again, while x
  // stays because the call did not create it.
  EXPECT_FALSE(MakeDirectories(Path("x/new1/new2/") + too_long + L"/deeper"));
  EXPECT_FALSE(fs::exists(dir_ / "x/new1"));
  EXPECT_TRUE(fs::is_directory(dir_ / "x"));  // it existed before the call
}

// New levels asked for under a read-only folder in `base`: "" when the call fails and leaves
// nothing, else what went wrong.
std::string MakeDirectoriesUnderReadOnly(const fs::path& base) {
  const fs::path open = base / "ro/open";
  std::error_code error;
  fs::create_directories(open, error);
  // Mode 0555 lets a user list and enter the folder but not add to it.
  if (error || chmod(open.c_str(), 0555) != 0) return "cannot prepare " + open.string();
  std::string wrong;
  if (MakeDirectories((open / "n1/n2").wstring())) wrong = "the call succeeded";
  if (fs::exists(open / "n1")) wrong += " n1 is left";
  // Write permission comes back so that the folder can be cleaned out afterwards.
  chmod(open.c_str(), 0755);
  return wrong;
}

TEST_F(FileUtilTest, MakeDirectoriesUnderAReadOnlyFolderLeavesNothing) {
  if (geteuid() != 0) {
    EXPECT_EQ(MakeDirectoriesUnderReadOnly(dir_), "");
    return;
  }
  // Folder permissions do not bind root: as root, the calls run as another user, in a folder
  // of that user's that it can reach (this process's own folders are private).
  ASSERT_NE(testpeer::OtherUid(), 0u);
  // mkdtemp writes the generated letters over the six X characters, so it needs a string it can
  // change.
  std::string pattern = "/tmp/kelm-other-user-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path base = pattern;
  ASSERT_TRUE(testpeer::GiveToOtherUser(base.c_str()));
  // The reason for a failure goes to stderr, since the call hands back no more than a number.
  const int rc = testpeer::RunAsOtherUser([&] {
    const std::string wrong = MakeDirectoriesUnderReadOnly(base);
    if (!wrong.empty()) std::fprintf(stderr, "as another user: %s\n", wrong.c_str());
    return wrong.empty() ? 0 : 1;
  });
  std::error_code error;
  fs::remove_all(base, error);
  EXPECT_EQ(rc, 0);
}

TEST(PathValidityTest, RootAndValidPaths) {
  EXPECT_TRUE(IsDriveRoot(L"/"));
  // Only the slash counts as a root; a drive letter is an ordinary and here invalid text.
  EXPECT_FALSE(IsDriveRoot(L"C:\\"));
  EXPECT_FALSE(IsDriveRoot(L"/home"));
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"/", true},         {L"/home/u/文档", true}, {L"/home/u/", true}, {L"home/u", false},
      {L"/home//u", false}, {L"//home", false},      {L"/a\\b", false},   {L"/a?b", false},
      {L"/a*b", false},     {L"/a:b", false},        {L"/a\"b", false},   {L"/a|b", false},
      {L"/a<b>", false},    {L"/a\tb", false},       {L"", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidPath(text), valid) << text;
}

TEST_F(FileUtilTest, MakeUniqueFileNameCountsUp) {
  const std::wstring stem = Path("report");
  EXPECT_EQ(MakeUniqueFileName(stem, L".pdf"), stem + L".pdf");
  testenv::WriteFile(dir_ / "report.pdf", "");
  // Numbering starts at 1 and goes in brackets before the extension. The plain name is used while
  // it is free.
  EXPECT_EQ(MakeUniqueFileName(stem, L".pdf"), stem + L"(1).pdf");
  fs::create_directory(dir_ / "report(1).pdf");  // a folder takes the name too
  EXPECT_EQ(MakeUniqueFileName(stem, L".pdf"), stem + L"(2).pdf");
}

TEST_F(FileUtilTest, MakeUniqueFileNameGivesUpAt999) {
  testenv::WriteFile(dir_ / "s.x", "");
  for (int n = 1; n <= 999; ++n) testenv::WriteFile(dir_ / ("s(" + std::to_string(n) + ").x"), "");
  // With s.x and the numbers 1 to 999 taken, the result is s(999).x, which exists. A caller cannot
  // take the returned name as proof that it is free.
  EXPECT_EQ(MakeUniqueFileName(Path("s"), L".x"), Path("s(999).x"));
}

TEST(TempFileTest, TempFilesAreNewEmptyAndPrivate) {
  const std::wstring dir = GetTempDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), L'/');
  const std::wstring a = MakeTempFileName();
  const std::wstring b = MakeTempFileName();
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // It relies on the folder text ending in a slash.
  EXPECT_EQ(a.rfind(dir + L"~km", 0), 0u);
  EXPECT_EQ(a.substr(a.size() - 4), L".tmp");
  // The call creates the file and does not merely invent a name; file_size would throw if it were
  // missing.
  EXPECT_EQ(fs::file_size(fs::path(a)), 0u);
  EXPECT_EQ(fs::status(fs::path(a)).permissions() & fs::perms::others_all, fs::perms::none);
  EXPECT_EQ(GetProgramFilesX86().back(), L'/');
}

TEST(OsVersionTest, LaterThanVista) {
  EXPECT_FALSE(IsLaterThanVista(OsVersionInfo{6, 0, 0}));
  EXPECT_TRUE(IsLaterThanVista(OsVersionInfo{6, 1, 0}));
  EXPECT_TRUE(IsLaterThanVista(OsVersionInfo{10, 0, 0}));
  // The major number decides first: 5.1 is older than 6.0 although its minor number is higher.
  EXPECT_FALSE(IsLaterThanVista(OsVersionInfo{5, 1, 0}));
  EXPECT_TRUE(IsLaterThanVista());
}

TEST(SingletonTest, SecondHolderSeesTheFirstUntilItIsReleased) {
  const std::wstring name = L"Global\\{core-singleton-test}";
  auto first = std::make_unique<utils::Singleton>(name);
  EXPECT_FALSE(first->IsAlreadyRunning());
  {
    utils::Singleton second(name);
    EXPECT_TRUE(second.IsAlreadyRunning());
  }
  // Release gives the name up while the object itself still exists, and the third holder then
  // finds it free.
  first->Release();
  utils::Singleton third(name);
  EXPECT_FALSE(third.IsAlreadyRunning());
}

}  // namespace
