// The file-backed registry: typed values, case-insensitive keys, read-only HKLM, bad input.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>

#include "platform/folders.h"
#include "platform/text_codec.h"
#include "support/test_env.h"

namespace {

using os::RegRoot;

TEST(RegistryTest, StringsAndDwordsRoundTrip) {
  const std::wstring key = L"Software\\Kelmoria";
  EXPECT_FALSE(os::RegReadString(RegRoot::kCurrentUser, key, L"version"));
  EXPECT_EQ(os::RegWriteString(RegRoot::kCurrentUser, key, L"version", L"2.0 版本"),
            os::kRegSuccess);
  EXPECT_EQ(os::RegWriteDword(RegRoot::kCurrentUser, key, L"firstday", 20261217), os::kRegSuccess);
  EXPECT_EQ(os::RegWriteString(RegRoot::kCurrentUser, key, L"odd=[name]", L"line\nbreak"),
            os::kRegSuccess);
  EXPECT_EQ(*os::RegReadString(RegRoot::kCurrentUser, L"software/KELMORIA", L"version"),
            L"2.0 版本");
  EXPECT_EQ(*os::RegReadDword(RegRoot::kCurrentUser, key, L"firstday"), 20261217u);
  EXPECT_EQ(*os::RegReadString(RegRoot::kCurrentUser, key, L"odd=[name]"), L"line\nbreak");
  // A value read as the other type is absent.
  EXPECT_FALSE(os::RegReadDword(RegRoot::kCurrentUser, key, L"version"));
  EXPECT_TRUE(os::RegKeyExists(RegRoot::kCurrentUser, key));
  EXPECT_EQ(os::RegDeleteValue(RegRoot::kCurrentUser, key, L"version"), os::kRegSuccess);
  EXPECT_EQ(os::RegDeleteValue(RegRoot::kCurrentUser, key, L"version"), os::kRegNotFound);
  EXPECT_FALSE(os::RegReadString(RegRoot::kCurrentUser, key, L"version"));
}

TEST(RegistryTest, AKeyFileThatCannotBeReadIsKeptBesideNotReplaced) {
  namespace fs = std::filesystem;
  const std::wstring key = L"Software\\Broken";
  ASSERT_EQ(os::RegWriteString(RegRoot::kCurrentUser, key, L"kept", L"1"), os::kRegSuccess);
  const fs::path folder = fs::path(os::WideToUtf8(os::ConfigDir())) / "kelmoria" / "registry" /
                          "HKCU" / "software" / "broken";
  const std::string broken = "[values\nv_kept=sz:1\n\xff\xfe";
  testenv::WriteFile(folder / ".values", broken);
  EXPECT_FALSE(os::RegReadString(RegRoot::kCurrentUser, key, L"kept"));
  // Reading moves nothing; the next write keeps the unreadable file beside the new one.
  EXPECT_FALSE(fs::exists(folder / ".values.unreadable"));
  ASSERT_EQ(os::RegWriteDword(RegRoot::kCurrentUser, key, L"new", 7), os::kRegSuccess);
  EXPECT_EQ(testenv::ReadFile(folder / ".values.unreadable"), broken);
  EXPECT_EQ(*os::RegReadDword(RegRoot::kCurrentUser, key, L"new"), 7u);
  // A file too large to be a key file is set aside the same way, beside the first one.
  testenv::WriteFile(folder / ".values", std::string(2 << 20, 'x'));
  ASSERT_EQ(os::RegWriteDword(RegRoot::kCurrentUser, key, L"newer", 8), os::kRegSuccess);
  EXPECT_EQ(fs::file_size(folder / ".values.unreadable-2"), 2u << 20);
  EXPECT_EQ(testenv::ReadFile(folder / ".values.unreadable"), broken);
  EXPECT_FALSE(os::RegReadDword(RegRoot::kCurrentUser, key, L"new"));
  EXPECT_EQ(*os::RegReadDword(RegRoot::kCurrentUser, key, L"newer"), 8u);
}

// The machine's store of this test binary, outside the user's configuration.
void UseTestMachineStore() {
  static const auto dir = testenv::MakeDir("machine");
  setenv("KELMORIA_MACHINE_REGISTRY", dir.c_str(), 1);
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

TEST(RegistryTest, UserKeysArePrivateEvenInLooseFolders) {
  namespace fs = std::filesystem;
  const fs::path store = fs::path(os::WideToUtf8(os::ConfigDir())) / "kelmoria" / "registry";
  // A store left open to others by an earlier version is tightened on the next write.
  fs::create_directories(store / "HKCU" / "software");
  fs::permissions(store, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                             fs::perms::group_exec | fs::perms::others_exec);
  ASSERT_EQ(os::RegWriteString(RegRoot::kCurrentUser, L"Software\\Private", L"token", L"secret"),
            os::kRegSuccess);
  for (const fs::path& dir : {store, store / "HKCU", store / "HKCU" / "software",
                              store / "HKCU" / "software" / "private"}) {
    EXPECT_EQ(ModeOf(dir), 0700u) << dir;
  }
  EXPECT_EQ(ModeOf(store / "HKCU" / "software" / "private" / ".values"), 0600u);

  // A key folder planted as a link is not followed.
  const fs::path elsewhere = testenv::MakeDir("elsewhere");
  fs::create_symlink(elsewhere, store / "HKCU" / "software" / "linked");
  EXPECT_EQ(os::RegWriteString(RegRoot::kCurrentUser, L"Software\\Linked", L"v", L"x"),
            os::kRegWriteFault);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST(RegistryTest, MachineValuesAreReadOnlyToPrograms) {
  UseTestMachineStore();
  const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
  EXPECT_EQ(os::RegWriteDword(RegRoot::kLocalMachine, key, L"EnableLUA", 1), os::kRegAccessDenied);
  EXPECT_EQ(os::SeedMachineDword(key, L"EnableLUA", 1), os::kRegSuccess);
  EXPECT_EQ(*os::RegReadDword(RegRoot::kLocalMachine, key, L"EnableLUA"), 1u);
  EXPECT_FALSE(os::RegReadDword(RegRoot::kCurrentUser, key, L"EnableLUA"));
  // The machine's values are not among the files the user's configuration holds.
  const auto config = std::filesystem::path(os::WideToUtf8(os::ConfigDir()));
  EXPECT_FALSE(std::filesystem::exists(config / "kelmoria" / "registry" / "HKLM"));
}

TEST(RegistryTest, KeysThatWouldClimbOutAreRefused) {
  for (const wchar_t* key : {L"..\\..\\etc", L"a/../b", L"", L"\\\\", L"."}) {
    EXPECT_EQ(os::RegWriteString(RegRoot::kCurrentUser, key, L"v", L"x"), os::kRegInvalidParameter)
        << key;
    EXPECT_FALSE(os::RegReadString(RegRoot::kCurrentUser, key, L"v"));
  }
}

}  // namespace
