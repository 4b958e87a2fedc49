// The client record: system names, channel, machine id and the registry values kept between
// runs; the text helpers of the requests.
#include "updater/client_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/cipher.h"
#include "core/text_util.h"
#include "platform/registry.h"
#include "support/test_env.h"
#include "updater/updater_entry.h"
#include "updater_test_util.h"

namespace {

using Platform = OsVersionRecord::Platform;

// Reads back what the updater stored for the current user. The tests count on a missing value
// reading as an empty string.
std::wstring Reg(const wchar_t* name) { return CClientInfo::ReadRegString(kUpdaterRegKey, name); }

// The version numbers alone do not settle the name: 6.1 is Windows7 on a workstation and
// Windows2008 on a server. Combinations outside the table, such as 6.4, 11.0 or a 10.0 server,
// must give an empty name and not the nearest known one.
TEST(ClientInfoTest, SystemNameTable) {
  struct Case {
    uint32_t major, minor;
    Platform platform;
    bool workstation;
    const wchar_t* name;
  };
  const Case cases[] = {
      {4, 10, Platform::kWin9x, true, L"Windows98"},
      {4, 0, Platform::kNt, true, L"WindowsNT"},
      {5, 0, Platform::kNt, true, L"Windows2000"},
      {5, 1, Platform::kNt, true, L"WindowsXP"},
      {5, 2, Platform::kNt, false, L"Windows2003"},
      {6, 0, Platform::kNt, false, L"Vista"},
      {6, 1, Platform::kNt, true, L"Windows7"},
      {6, 1, Platform::kNt, false, L"Windows2008"},
      {6, 2, Platform::kNt, false, L"Windows Server 2012"},
      {6, 3, Platform::kNt, true, L"Windows8"},
      {6, 3, Platform::kNt, false, L"Windows Server 2012 R2"},
      {10, 0, Platform::kNt, true, L"Windows10"},
      {10, 0, Platform::kNt, false, L""},
      {6, 4, Platform::kNt, true, L""},
      {11, 0, Platform::kNt, true, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
    EXPECT_EQ(CClientInfo::GetOSName(OsVersionRecord{c.major, c.minor, c.platform, c.workstation}),
              c.name);
  }
  // A system whose version could not be told has no name either.
  EXPECT_EQ(CClientInfo::GetOSName(std::nullopt), L"");
}

// Each test starts with the updater's values cleared, so its first collection counts as a first
// run.
class ClientRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { updater_test::ClearUpdaterValues(); }

  // Builds the piece of a sysfs network tree that tells an adapter's bus:
  // `<name>/device/subsystem`, a link to a folder named after the bus. Adapters on one bus can
  // share that folder, but each name can be added only once under a root, as creating an existing
  // link throws.
  void AddAdapter(const std::filesystem::path& root, const std::string& name,
                  const std::string& subsystem) {
    const auto device = root / name / "device";
    std::filesystem::create_directories(device);
    const auto bus = root / "bus" / subsystem;
    std::filesystem::create_directories(bus);
    std::filesystem::create_directory_symlink(bus, device / "subsystem");
  }
};

// Checks the stored values and the record in memory side by side, since later runs depend on the
// former. Dates carry no leading zeros: 2021-3-3.
TEST_F(ClientRecordTest, FirstRunWritesTheValues) {
  CClientInfo info;
  info.CollectClientInfo(updater_test::FixedSources());
  EXPECT_EQ(Reg(L"fday"), L"2021-3-3");
  EXPECT_EQ(Reg(L"fver"), L"1.0.0.3");
  EXPECT_EQ(Reg(L"os"), L"Windows10");
  EXPECT_EQ(Reg(L"ch"), L"1001");
  EXPECT_EQ(info.today, L"2021-3-3");
  EXPECT_EQ(info.locale_id, 2052);
  EXPECT_TRUE(info.setup_name.empty());
  EXPECT_EQ(info.data_folder, CClientInfo::GetAppDataFolder());

  // A later run keeps the first day and version.
  auto later = updater_test::FixedSources();
  // Only the date moves on. The second record starts blank, so its first day can come only from
  // the registry; were it rewritten on each run, it would read 2021-12-31.
  later.today = {2021, 12, 31};
  CClientInfo second;
  second.CollectClientInfo(later);
  EXPECT_EQ(second.first_day, L"2021-3-3");
  EXPECT_EQ(second.today, L"2021-12-31");
}

// The channel is the digits between `_ch` and `.exe` in the setup name, in either letter case and
// with or without a folder in front. Without the `.exe`, or without a name, it falls back to 1001.
// A channel already stored beats the setup name.
TEST_F(ClientRecordTest, ChannelFromTheSetupName) {
  struct Case {
    const wchar_t* setup;  // null: no value
    const wchar_t* ch;     // null: no value
    const wchar_t* channel;
  };
  const Case cases[] = {
      {L"Kelmoria_setup_ch2042.exe", nullptr, L"2042"},
      {L"KELMORIA_SETUP_CH2042.EXE", nullptr, L"2042"},
      {L"C:/dl/kelmoria_setup_ch77.exe", nullptr, L"77"},
      {L"Kelmoria_setup_ch2042", nullptr, L"1001"},
      {nullptr, nullptr, L"1001"},
      {L"Kelmoria_setup_ch2042.exe", L"555", L"555"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup ? c.setup : L"(none)");
    // All rows share one fixture, and each collection stores its channel. Without this the 2042 of
    // the first row would win over the setup name in the `ch77` row.
    updater_test::ClearUpdaterValues();
    if (c.setup) os::RegWriteString(os::RegRoot::kCurrentUser, kUpdaterRegKey, L"setup", c.setup);
    if (c.ch) os::RegWriteString(os::RegRoot::kCurrentUser, kUpdaterRegKey, L"ch", c.ch);
    CClientInfo info;
    info.CollectClientInfo(updater_test::FixedSources());
    EXPECT_EQ(info.channel, c.channel);
    // The channel is stored whichever way it was found, so the next run finds it there.
    EXPECT_EQ(Reg(L"ch"), c.channel);
  }
}

// The id is the MD5, in hex, of the adapter's address followed by the system name. The address is
// written as upper-case hex pairs without separators, so 00 E0 4C 68 0A 1B becomes 00E04C680A1B,
// leading zeros kept.
TEST_F(ClientRecordTest, MachineIdFromTheFirstPciAdapter) {
  const auto root = testenv::MakeDir("sysnet");
  AddAdapter(root, "wlan0", "usb");
  AddAdapter(root, "eth0", "pci");
  // The USB adapter comes first on purpose: taking simply the first in the list would give the
  // wrong id.
  const std::vector<os::NetAdapter> adapters = {
      {"wlan0", {1, 2, 3, 4, 5, 6}},
      {"eth0", {0x00, 0xE0, 0x4C, 0x68, 0x0A, 0x1B}},
  };
  struct Case {
    std::vector<os::NetAdapter> adapters;
    uint32_t major, minor;
    const char* text;
  };
  const Case cases[] = {
      {adapters, 6, 1, "00E04C680A1BWindows7"},
      {adapters, 10, 0, "00E04C680A1BWindows10"},
      {{adapters[0]}, 6, 1, "Windows7"},  // no PCI adapter: the system name alone
      {{}, 10, 0, "Windows10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto sources = updater_test::FixedSources();
    sources.adapters = c.adapters;
    sources.sys_net_root = root.string();
    sources.version = OsVersionRecord{c.major, c.minor, Platform::kNt, true};
    CClientInfo info;
    info.CollectClientInfo(sources);
    // Hashing the readable text here keeps the rows legible; the trace then shows which text was
    // expected.
    EXPECT_EQ(info.machine_id, Utf8ToWide(Md5Hex(c.text)));
  }
}

TEST_F(ClientRecordTest, UacFlagFromTheMachineStore) {
  // A machine store of this binary's own: the machine's store is shared by every program and
  // test on it, and a test never writes there.
  static const auto store = testenv::MakeDir("machine");
  // Has to come before the first access to the machine store below. The variable stays set for the
  // rest of the process.
  setenv("KELMORIA_MACHINE_REGISTRY", store.c_str(), 1);
  const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\";
  const OsVersionRecord seven{6, 1, Platform::kNt, true};
  const OsVersionRecord xp{5, 1, Platform::kNt, true};
  // The folder is static and outlives one run of the test, so a repeat in the same process would
  // otherwise find the value left by the last.
  os::RegDeleteValue(os::RegRoot::kLocalMachine, key, L"EnableLUA");
  EXPECT_EQ(CClientInfo::GetUacFlag(seven), 0u);  // no value
  os::SeedMachineDword(key, L"EnableLUA", 1);
  EXPECT_EQ(CClientInfo::GetUacFlag(seven), 1u);
  // The stored value is still 1 here: version 5.1 and an unknown version give 0 whatever the store
  // says.
  EXPECT_EQ(CClientInfo::GetUacFlag(xp), 0u);
  EXPECT_EQ(CClientInfo::GetUacFlag(std::nullopt), 0u);
  os::SeedMachineDword(key, L"EnableLUA", 0);
  EXPECT_EQ(CClientInfo::GetUacFlag(seven), 0u);
}

// Commands that start neither the window nor the daily check, with near misses in letter case and
// prefix among them, still record the client and return 0.
TEST_F(ClientRecordTest, ValuesAreWrittenWhateverTheCommand) {
  updater_test::WriteSettings(nullptr);
  int shown = 0;
  const auto show = [&](const CClientInfo&) { ++shown; };
  for (const wchar_t* command : {L"run", L"", L"DATA=run", L"xdata=run"}) {
    SCOPED_TRACE(command);
    // Cleared for each command, so that each has to write the values itself and cannot pass on
    // those of the one before.
    updater_test::ClearUpdaterValues();
    EXPECT_EQ(updater::RunKelmoriadata(command, updater_test::FixedSources(), show), 0);
    EXPECT_EQ(Reg(L"fday"), L"2021-3-3");
    EXPECT_EQ(Reg(L"fver"), L"1.0.0.3");
    EXPECT_EQ(Reg(L"os"), L"Windows10");
    EXPECT_EQ(Reg(L"ch"), L"1001");
    EXPECT_EQ(Reg(L"rday"), L"");  // no daily check ran
  }
  EXPECT_EQ(shown, 0);
}

// The two encoders differ. UrlEncode turns spaces and tabs into `+` and escapes everything but
// letters and digits, even `_` (%5F) and `.` (%2E); QueryEscape writes a space as %20 and leaves
// `-` alone. Text beyond ASCII is escaped byte by byte in UTF-8, so 安 becomes %E5%AE%89.
TEST(ClientTextTest, UrlEncodeKeepsLettersAndDigits) {
  EXPECT_EQ(CClientInfo::UrlEncode("Kelmoria_setup ch2042.exe"), L"Kelmoria%5Fsetup+ch2042%2Eexe");
  EXPECT_EQ(CClientInfo::UrlEncode("安装 1\t"), L"%E5%AE%89%E8%A3%85+1+");
  EXPECT_EQ(CClientInfo::UrlEncode(""), L"");
  EXPECT_EQ(CClientInfo::QueryEscape(L"Windows Server 2012"), "Windows%20Server%202012");
  EXPECT_EQ(CClientInfo::QueryEscape(L"2021-3-3"), "2021-3-3");
  EXPECT_EQ(CClientInfo::QueryEscape(L"a&b=c"), "a%26b%3Dc");
}

// A field runs from just after its start mark to the next end mark, wherever it stands in the
// text. A missing start or end mark gives an empty value, so a reply cut short yields no half
// field; an empty start mark reads from the beginning.
TEST(ClientTextTest, GetField) {
  struct Case {
    const wchar_t* text;
    const wchar_t* start;
    const wchar_t* value;
  };
  const Case cases[] = {
      {L"v=1.0.0.4**u=http://h/a.bin**", L"v=", L"1.0.0.4"},
      {L"u=http://h/a.bin**v=1.0.0.4**", L"v=", L"1.0.0.4"},
      {L"v=1.0.0.4", L"v=", L""},  // no end mark
      {L"x=1**", L"v=", L""},
      {L"abc**", L"", L"abc"},
      {L"", L"v=", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CClientInfo::GetField(c.text, c.start, L"**"), c.value);
  }
}

TEST(ClientTextTest, VersionsCompareAsNumbers) {
  struct Case {
    const wchar_t* offered;
    bool newer;
  };
  const Case cases[] = {
      {L"1.0.0.4", true},
      {L"1.0.0.10", true},
      {L"1.0.1", true},
      {L"2", true},
      {L"1.0.0.3", false},
      {L"1.0.0.2", false},
      {L"1.0.0.3.0", false},
      {L"1.0", false},
      {L"", false},
      {L"v1.0.0.9", false},
      {L"1.0.0.x", false},
      {L"1..0.4", false},
      {L"1.0.0.4 ", false},
      {L"-1.0.0.4", false},
      {L"99999999999999999999999.0", false},  // beyond any number: not a version
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    EXPECT_EQ(CClientInfo::IsNewerVersion(c.offered, kUpdaterVersion), c.newer);
  }
}

// Language and territory choose the Windows locale number, and the encoding suffix makes no
// difference. The C locale and an empty name count as US English, 1033.
TEST(ClientTextTest, LocaleNumbers) {
  EXPECT_EQ(CClientInfo::LocaleIdFor("zh_CN.UTF-8"), 2052);
  EXPECT_EQ(CClientInfo::LocaleIdFor("zh_CN"), 2052);
  EXPECT_EQ(CClientInfo::LocaleIdFor("zh_TW.UTF-8"), 1028);
  EXPECT_EQ(CClientInfo::LocaleIdFor("en_US.UTF-8"), 1033);
  EXPECT_EQ(CClientInfo::LocaleIdFor("C"), 1033);
  EXPECT_EQ(CClientInfo::LocaleIdFor(""), 1033);
}

}  // namespace
