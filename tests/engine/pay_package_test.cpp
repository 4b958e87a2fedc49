/*
 * Pins down the exact text of payment packages, their RSA encryption, the machine digest and the
 * reading of engine settings. Build puts user, machine and client type before the package's plain
 * text, appends an MD5 flag and encrypts the result; the tests decrypt it with the fake service
 * whose modulus SetUp put into the settings. Settings and registry values are shared by the whole
 * process, so the tests that change them restore or delete them at the end.
 */
#include "engine/pay_package.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/cipher.h"
#include "engine/convert_session.h"
#include "engine/engine_settings.h"
#include "engine/machine_id.h"
#include "fakes/fake_pay_service.h"
#include "platform/registry.h"
#include "support/test_env.h"

namespace {

class PayPackageTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetEngineSettings();
    EngineSettings settings = saved_;
    settings.pay_public_key = pay_.ModulusDecimal();
    settings.pay_flag_key = "test-flag-key-of-27-letters";
    SetEngineSettings(settings);
    GetConvertSession().SetMemberInfo("1001", "name", "2", "");
  }
  void TearDown() override { SetEngineSettings(saved_); }

  std::string Decrypt(const std::string& user_info) {
    std::string plain;
    EXPECT_TRUE(pay_.Decrypt(user_info, plain));
    return plain;
  }

  static fakes::FakePayService pay_;
  EngineSettings saved_;
};

fakes::FakePayService PayPackageTest::pay_;

TEST_F(PayPackageTest, PayFlagTextListsFilesInOrderAndIsSigned) {
  // The last id, 1 << 33 = 8589934592, needs more than 32 bits and must not be cut. The flag
  // prints inverted: true gives _0 and false gives _1.
  CPayEnoughPackage package({{5, true}, {7, true}, {1ull << 33, false}});
  EXPECT_EQ(package.PlainText(), "filenum=3&file1=5_0&file2=7_0&file3=8589934592_1&");
  const std::string plain = Decrypt(package.Build());
  const std::string expected_start =
      "userid=1001&mid=" + GetMachineId() + "&clienttype=3&filenum=3&file1=5_0&file2=7_0&";
  EXPECT_EQ(plain.rfind(expected_start, 0), 0u) << plain;
  // The digest covers all text before "flag=", with its closing "&", followed by the key, so a
  // changed field order or separator changes the flag.
  const size_t flag = plain.rfind("flag=");
  ASSERT_NE(flag, std::string::npos);
  EXPECT_EQ(plain.substr(flag + 5), Md5Hex(plain.substr(0, flag) + "test-flag-key-of-27-letters"));
}

TEST_F(PayPackageTest, PayOrderPrintsSizeAsWidenedUnsigned) {
  EXPECT_EQ(CPayPackage(3, 10240, 0).PlainText(), "converttype=3&filesize=10240&fileflag=0&");
  // The size -1 keeps its sign while widened to 64 bits, so it prints as 2^64 - 1 and not as
  // 4294967295.
  EXPECT_EQ(CPayPackage(6, -1, 1).PlainText(),
            "converttype=6&filesize=18446744073709551615&fileflag=1&");
}

TEST_F(PayPackageTest, BlocksOfKeySizeLessEleven) {
  // PKCS #1 v1.5 padding takes at least 11 bytes of each RSA block; a 128-byte key would leave 117
  // for text.
  const size_t block = static_cast<size_t>(pay_.KeyBytes()) - 11;
  // These sizes need 1, 1, 2 and 4 blocks, which tries both sides of the block boundary.
  for (size_t size : {size_t{1}, block, block + 1, 3 * block + 5}) {
    SCOPED_TRACE(size);
    const std::string text(size, 'x');
    const std::string encoded = RsaEncryptToUrlText(text, pay_.ModulusDecimal());
    std::string decoded = encoded;
    for (size_t at = decoded.find("%2B"); at != std::string::npos; at = decoded.find("%2B")) {
      decoded.replace(at, 3, "+");
    }
    const size_t blocks = (size + block - 1) / block;
    // The blocks are joined before Base64. With a 128-byte key, four blocks are 512 bytes and give
    // 684 characters; encoded one by one they would give 688.
    EXPECT_EQ(decoded.size(), 4 * ((blocks * pay_.KeyBytes() + 2) / 3));
    EXPECT_EQ(encoded.find('+'), std::string::npos);  // every "+" is written as "%2B"
    EXPECT_EQ(decoded.find('\n'), std::string::npos);
    EXPECT_EQ(Decrypt(encoded), text);
  }
}

TEST_F(PayPackageTest, UnusableKeyGivesEmptyText) {
  EXPECT_EQ(RsaEncryptToUrlText("abc", ""), "");
  EXPECT_EQ(RsaEncryptToUrlText("abc", "not a number"), "");
}

class MachineIdTest : public testing::Test {
 protected:
  // Mimics sysfs, where the link device/subsystem leads to a directory named after the bus.
  // Adapters may share a bus directory, but adding one name twice throws at the link.
  void AddAdapter(const std::string& name, const std::string& subsystem) {
    const auto device = root_ / name / "device";
    std::filesystem::create_directories(device);
    const auto bus = root_ / "bus" / subsystem;
    std::filesystem::create_directories(bus);
    std::filesystem::create_directory_symlink(bus, device / "subsystem");
  }

  std::filesystem::path root_ = testenv::MakeDir("sysnet");
};

TEST_F(MachineIdTest, FirstPciAdapterGivesTheMac) {
  AddAdapter("wlan0", "usb");
  AddAdapter("eth1", "pci");
  AddAdapter("eth2", "pci");
  const std::vector<os::NetAdapter> adapters = {
      {"lo", {0, 0, 0, 0, 0, 0}},
      {"wlan0", {1, 2, 3, 4, 5, 6}},
      {"eth1", {0xAB, 0x01, 0xCD, 0x02, 0xEF, 0x03}},
      {"eth2", {9, 9, 9, 9, 9, 9}},
  };
  EXPECT_FALSE(os::IsPciAdapter("wlan0", root_.string()));
  EXPECT_TRUE(os::IsPciAdapter("eth1", root_.string()));
  EXPECT_FALSE(os::IsPciAdapter("../eth1", root_.string()));
  // wlan0 is passed over as a USB device and eth1 comes before eth2. Its bytes print as two
  // upper-case digits each, so 0x01 gives "01", without separators.
  EXPECT_EQ(MakeMachineId(adapters, "Windows7", root_.string()), Md5Hex("AB01CD02EF03Windows7"));
  // Without any PCI adapter only the system name counts.
  EXPECT_EQ(MakeMachineId({adapters[1]}, "Windows7", root_.string()), Md5Hex("Windows7"));
  EXPECT_EQ(MakeMachineId(adapters, "Windows7", root_.string()).size(), 32u);
}

TEST_F(MachineIdTest, OsNameFromTheRegistry) {
  EXPECT_EQ(GetOsName(), "Windows7");
  // An empty value counts like a missing one.
  os::RegWriteString(os::RegRoot::kCurrentUser, L"SOFTWARE\\KelmPdfToWord", L"os", L"");
  EXPECT_EQ(GetOsName(), "Windows7");
  os::RegWriteString(os::RegRoot::kCurrentUser, L"SOFTWARE\\KelmPdfToWord", L"os", L"Windows10");
  EXPECT_EQ(GetOsName(), "Windows10");
  os::RegDeleteValue(os::RegRoot::kCurrentUser, L"SOFTWARE\\KelmPdfToWord", L"os");
}

}  // namespace

namespace {

TEST(EngineSettingsTest, ReadFromTheSettingsFile) {
  const EngineSettings saved = GetEngineSettings();
  const char* config = std::getenv("KELMORIA_CONFIG");
  ASSERT_NE(config, nullptr);
  // The flag key and the e-mail are left out on purpose, to show that defaults apply key by key.
  testenv::WriteFile(config,
                     "[conversion]\nbase_url=https://conv.test\nsign_salt=abcdefghijkl\n"
                     "repoll_interval_ms=25\n[pay]\nbase_url=http://pay.test\npublic_key=12345\n");
  ReloadEngineSettings();
  const EngineSettings settings = GetEngineSettings();
  EXPECT_EQ(settings.convert_base_url, "https://conv.test");
  EXPECT_EQ(settings.sign_salt, "abcdefghijkl");
  EXPECT_EQ(settings.repoll_interval_ms, 25u);
  EXPECT_EQ(settings.pay_base_url, "http://pay.test");
  EXPECT_EQ(settings.pay_public_key, "12345");
  EXPECT_EQ(settings.pay_flag_key, EngineSettings().pay_flag_key);  // missing: built in
  EXPECT_EQ(settings.default_email, EngineSettings().default_email);
  // With the file gone, a reload must drop the 25 read before and return to the built-in interval.
  std::filesystem::remove(config);
  ReloadEngineSettings();
  EXPECT_EQ(GetEngineSettings().repoll_interval_ms, 30000u);
  SetEngineSettings(saved);
}

}  // namespace
