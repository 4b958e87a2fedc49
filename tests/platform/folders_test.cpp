// Folders and "%name%" expansion, under the private environment of the test binary.
#include "platform/folders.h"
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "support/test_env.h"

namespace {

// Checks folder lookup, "%name%" expansion and folder creation against the environment and the
// modes found on disk. Expected paths are built from the variables at run time, so the tests hold
// wherever the private environment lives. The helper needs a variable that is set, since
// std::getenv gives null for an absent one.
std::wstring EnvW(const char* name) { return os::Utf8ToWide(std::getenv(name)); }

TEST(FoldersTest, MapToXdgAndPrivateTemp) {
  EXPECT_EQ(os::AppDataDir(), EnvW("XDG_DATA_HOME"));
  EXPECT_EQ(os::ConfigDir(), EnvW("XDG_CONFIG_HOME"));
  std::wstring temp = os::TempDir();
  // The user id keeps users apart under a shared TMPDIR: id 1000 gives "/kelmoria-1000".
  EXPECT_EQ(temp, EnvW("TMPDIR") + L"/kelmoria-" + std::to_wstring(getuid()));
  struct stat st {};
  ASSERT_EQ(stat(os::WideToUtf8(temp).c_str(), &st), 0);
  // The mask leaves just the permission bits, as st_mode also carries the file type.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(os::ProgramFilesDir(), EnvW("HOME") + L"/.local/opt");
  EXPECT_FALSE(os::ProgramDir().empty());
}

TEST(FoldersTest, RelativeXdgValueIsIgnored) {
  // The value is copied because setenv may invalidate the pointer getenv returned, and it is
  // needed to restore the variable.
  std::string saved = std::getenv("XDG_DATA_HOME");
  setenv("XDG_DATA_HOME", "relative/dir", 1);
  EXPECT_EQ(os::AppDataDir(), EnvW("HOME") + L"/.local/share");
  setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST(EnvironmentTest, ExpandsKnownNamesInAnyCase) {
  setenv("KELM_TEST_VAR", "value", 1);
  // Unknown names and lone percent signs stay as written. In "%no_such%%temp%" the unknown name
  // keeps both its percent signs, so the next one opens "%temp%", which is still expanded.
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"%appdata%/Kelmoria", os::AppDataDir() + L"/Kelmoria"},
      {L"%APPDATA%", os::AppDataDir()},
      {L"%temp%/x", os::TempDir() + L"/x"},
      {L"%KELM_TEST_VAR%-%KELM_TEST_VAR%", L"value-value"},
      {L"100%", L"100%"},
      {L"%no_such_var%", L"%no_such_var%"},
      {L"%no_such%%temp%", L"%no_such%" + os::TempDir()},
      {L"%%", L"%%"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(os::ExpandEnvironmentStrings(c.in), c.out) << c.in;
}

TEST(FoldersTest, CreateDirectories) {
  std::wstring dir = os::TempDir() + L"/a/b/文档";
  EXPECT_TRUE(os::CreateDirectories(dir));
  // A tree that already exists counts as success.
  EXPECT_TRUE(os::CreateDirectories(dir));
  EXPECT_FALSE(os::CreateDirectories(L""));
}

// Folders of the user's own files: made private, existing ones tightened, and a link or a
// file in their place neither followed nor changed.
TEST(FoldersTest, PrivateFoldersAreTheUsersAloneAndLinksAreLeftAlone) {
  namespace fs = std::filesystem;
  // lstat describes a link itself rather than its target. Linux reports 0777 for a link, so that
  // value in the table means the link is still in place.
  const auto mode = [](const fs::path& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  };
  const fs::path base = testenv::MakeDir("private");
  const fs::path elsewhere = testenv::MakeDir("elsewhere");
  // This differs from the 0700 given to private folders, so a mode change made through a link
  // would show.
  chmod(elsewhere.c_str(), 0755);
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> before;  // given the folder to make
    bool ok;
    std::vector<int> modes;  // of the folder, data/, Download/ afterwards (-1: not there)
  };
  // With a link in the folder's place, the paths below it lead into elsewhere, so -1 there shows
  // that nothing was created through it. A bad data entry does not stop Download from being made:
  // that case fails overall but still expects 0700 for it.
  const Case cases[] = {
      {"new, with missing parents", [](const fs::path&) {}, true, {0700, 0700, 0700}},
      {"existing and open to others",
       [](const fs::path& d) {
         fs::create_directories(d / "data");
         fs::create_directories(d / "Download");
         chmod(d.c_str(), 0755);
         chmod((d / "data").c_str(), 0777);
         chmod((d / "Download").c_str(), 0750);
       },
       true,
       {0700, 0700, 0700}},
      {"a link in the folder's place",
       [&](const fs::path& d) {
         fs::create_directories(d.parent_path());
         fs::create_directory_symlink(elsewhere, d);
       },
       false,
       {0777, -1, -1}},
      {"a link in a subfolder's place",
       [&](const fs::path& d) {
         fs::create_directories(d);
         fs::create_directory_symlink(elsewhere, d / "data");
       },
       false,
       {0700, 0777, 0700}},
      {"a file in a subfolder's place",
       [](const fs::path& d) {
         fs::create_directories(d);
         testenv::WriteFile(d / "Download", "x");
         chmod((d / "Download").c_str(), 0644);
       },
       false,
       {0700, 0700, 0644}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own numbered tree, so leftovers from one cannot affect the next.
    const fs::path folder = base / std::to_string(++n) / "share" / "Kelmoria";
    c.before(folder);
    // A trailing slash makes the system resolve a link at the end of a path, so the link case must
    // be refused even in this form.
    EXPECT_EQ(
        os::CreatePrivateFolders(os::Utf8ToWide(folder.string()) + L"/", {L"data", L"Download"}),
        c.ok)
        << c.what;
    const std::vector<int> modes = {mode(folder), mode(folder / "data"), mode(folder / "Download")};
    EXPECT_EQ(modes, c.modes) << c.what;
    EXPECT_EQ(mode(elsewhere), 0755) << c.what << ": a link was followed";
  }
  EXPECT_FALSE(os::CreatePrivateFolders(L"relative/Kelmoria"));
  EXPECT_FALSE(os::CreatePrivateFolders(L""));
}

}  // namespace
