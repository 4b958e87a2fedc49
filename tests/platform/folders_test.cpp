// Folders and "%name%" expansion, under the private environment of the test binary.
#include "platform/folders.h"
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include "platform/text_codec.h"

namespace {

std::wstring EnvW(const char* name) { return os::Utf8ToWide(std::getenv(name)); }

TEST(FoldersTest, MapToXdgAndPrivateTemp) {
  EXPECT_EQ(os::AppDataDir(), EnvW("XDG_DATA_HOME"));
  EXPECT_EQ(os::ConfigDir(), EnvW("XDG_CONFIG_HOME"));
  std::wstring temp = os::TempDir();
  EXPECT_EQ(temp, EnvW("TMPDIR") + L"/kelmoria-" + std::to_wstring(getuid()));
  struct stat st {};
  ASSERT_EQ(stat(os::WideToUtf8(temp).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(os::ProgramFilesDir(), EnvW("HOME") + L"/.local/opt");
  EXPECT_FALSE(os::ProgramDir().empty());
}

TEST(FoldersTest, RelativeXdgValueIsIgnored) {
  std::string saved = std::getenv("XDG_DATA_HOME");
  setenv("XDG_DATA_HOME", "relative/dir", 1);
  EXPECT_EQ(os::AppDataDir(), EnvW("HOME") + L"/.local/share");
  setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST(EnvironmentTest, ExpandsKnownNamesInAnyCase) {
  setenv("KELM_TEST_VAR", "value", 1);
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
  EXPECT_TRUE(os::CreateDirectories(dir));
  EXPECT_FALSE(os::CreateDirectories(L""));
}

}  // namespace
