// The file-backed registry: typed values, case-insensitive keys, read-only HKLM, bad input.
#include "platform/registry.h"

#include <gtest/gtest.h>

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

TEST(RegistryTest, MachineValuesAreReadOnlyToPrograms) {
  const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
  EXPECT_EQ(os::RegWriteDword(RegRoot::kLocalMachine, key, L"EnableLUA", 1), os::kRegAccessDenied);
  EXPECT_EQ(os::SeedMachineDword(key, L"EnableLUA", 1), os::kRegSuccess);
  EXPECT_EQ(*os::RegReadDword(RegRoot::kLocalMachine, key, L"EnableLUA"), 1u);
  EXPECT_FALSE(os::RegReadDword(RegRoot::kCurrentUser, key, L"EnableLUA"));
}

TEST(RegistryTest, KeysThatWouldClimbOutAreRefused) {
  for (const wchar_t* key : {L"..\\..\\etc", L"a/../b", L"", L"\\\\", L"."}) {
    EXPECT_EQ(os::RegWriteString(RegRoot::kCurrentUser, key, L"v", L"x"), os::kRegInvalidParameter)
        << key;
    EXPECT_FALSE(os::RegReadString(RegRoot::kCurrentUser, key, L"v"));
  }
}

}  // namespace
