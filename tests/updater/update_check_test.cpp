// Statistics reports and the daily update check against the fake endpoints.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/text_util.h"
#include "fakes/fake_update_service.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "support/test_env.h"
#include "updater/client_info.h"
#include "updater/updater_entry.h"
#include "updater_test_util.h"

namespace {

using fakes::FakeUpdateService;

// Gives each test its own service, no stored updater values and settings that point at that
// service, so a test begins as a first run.
class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    updater_test::ClearUpdaterValues();
    updater_test::WriteSettings(&service_);
  }

  // One start of the program; true when it offered an update.
  bool Start(const std::wstring& command, ClientSources sources = updater_test::FixedSources()) {
    // Reset here because the callback below can only set it: without this, a start with no offer
    // would repeat the previous answer. offer_ is not reset, so read it only after Start returned
    // true.
    offered_ = false;
    updater::RunKelmoriadata(command, sources, [this](const CClientInfo& info) {
      offered_ = true;
      offer_ = info;
    });
    return offered_;
  }

  // Built with the same secret that WriteSettings puts in the settings file, so a flag computed by
  // the program and one computed by the service can agree.
  FakeUpdateService service_{updater_test::kSecret};
  bool offered_ = false;
  CClientInfo offer_;
};

TEST_F(UpdateCheckTest, RequestsCarryExactlyTheRecord) {
  // Stored after SetUp cleared the values and before the start that reads them. The channel 2042
  // expected below comes from the "ch2042" in this name.
  os::RegWriteString(os::RegRoot::kCurrentUser, kUpdaterRegKey, L"setup",
                     L"安装 Kelmoria_setup_ch2042.exe");
  EXPECT_FALSE(Start(L"data=run"));
  CClientInfo info;
  info.CollectClientInfo(updater_test::FixedSources());
  // The machine id is collected a second time from the same sources, so the test pins where it is
  // sent, not its value. The file name is escaped as UTF-8 bytes: 安 gives %E5%AE%89, the space
  // gives +, and _ and . give %5F and %2E.
  const std::string id =
      "mid=" + WideToUtf8(info.machine_id) +
      "&os=Windows10&c=2042&fn=%E5%AE%89%E8%A3%85+Kelmoria%5Fsetup%5Fch2042%2Eexe";
  // On a first run the stored first version and first day equal the current ones. Days are written
  // without leading zeros.
  const std::string common = "&version=1.0.0.3&fver=1.0.0.3&fday=2021-3-3";
  const std::string flag =
      service_.ExpectedFlag(WideToUtf8(info.machine_id), "Windows10", "2042", "run");

  const auto stats = service_.RequestsTo("/stat.php");
  ASSERT_EQ(stats.size(), 1u);
  // Comparing the whole target pins the order of the parameters too. The version request below has
  // the same record but neither reg nor flag.
  EXPECT_EQ(stats[0].target,
            "/stat.php?" + id + "&reg=run&t=2052" + common + "&rday=2021-3-3&uac=0&flag=" + flag);
  const auto versions = service_.RequestsTo("/version.php");
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0].target, "/version.php?" + id + "&t=2052" + common + "&rday=2021-3-3&uac=0");
  for (const auto& request : service_.server().Requests()) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.Header("User-Agent"), "");
    EXPECT_EQ(request.Header("Cookie"), "");
  }
  ASSERT_EQ(service_.Reports().size(), 1u);
  EXPECT_TRUE(service_.Reports()[0].flag_ok);
}

// Seven starts give five reports: the second install is held back by the stored "install" value,
// both uninstalls go out, and the second run of the day is held back by "rday". Moving the day to
// 2021-3-4 lets one more run through.
TEST_F(UpdateCheckTest, InstallOnceUninstallAlwaysRunOnceADay) {
  Start(L"data=install");
  Start(L"data=install");
  Start(L"data=uninstall");
  Start(L"data=uninstall");
  Start(L"data=run");
  Start(L"data=xrunx");  // the same day: nothing
  auto tomorrow = updater_test::FixedSources();
  tomorrow.today = {2021, 3, 4};
  Start(L"data=run", tomorrow);

  const auto reports = service_.Reports();
  std::vector<std::string> regs;
  for (const auto& report : reports) {
    regs.push_back(report.reg);
    EXPECT_TRUE(report.flag_ok) << report.target;
  }
  EXPECT_EQ(regs, (std::vector<std::string>{"install", "uninstall", "uninstall", "run", "run"}));
  // One version request for each of the two run reports; install and uninstall ask for no
  // manifest.
  EXPECT_EQ(service_.RequestsTo("/version.php").size(), 2u);
  EXPECT_EQ(CClientInfo::ReadRegString(kUpdaterRegKey, L"install"), L"1");
  EXPECT_EQ(CClientInfo::ReadRegString(kUpdaterRegKey, L"rday"), L"2021-3-4");
  // The removal report carries no day of its own.
  EXPECT_EQ(service_.RequestsTo("/stat.php")[1].Query("rday"), "");
}

TEST_F(UpdateCheckTest, ManifestsDecideTheOffer) {
  const std::string u = "u=" + service_.Url("/files/setup.bin") + "**";
  struct Case {
    std::string manifest;
    bool offered;
  };
  const Case cases[] = {
      {"v=1.0.0.4**" + u + "sz=123**t1=a**t2=b**t3=c**", true},
      {"sz=123**t3=c**" + u + "v=1.0.0.4**t1=a**t2=b**", true},  // reordered
      {"v=1.0.0.10**" + u + "sz=123**", true},
      {"v=1.0.0.3**" + u + "sz=123**", false},
      {"v=1.0.0.4" + u, false},  // "v=" not ended by "**" reads as empty
      {"v=beta**" + u, false},
      {"error", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    // The rows share one day, so without clearing "rday" only the first would reach the version
    // request.
    updater_test::ClearUpdaterValues();
    service_.SetManifests({c.manifest});
    EXPECT_EQ(Start(L"data=run"), c.offered);
    if (!c.offered) continue;
    EXPECT_EQ(offer_.installer_url, Utf8ToWide(service_.Url("/files/setup.bin")));
    EXPECT_EQ(offer_.installer_size, L"123");
    EXPECT_EQ(offer_.installer_path, os::TempDir() + L"/setup.bin");
  }
  // Reordered fields give the same values.
  service_.SetManifests({"t3=c**t2=b**t1=a**v=1.0.0.4**" + u + "sz=9**"});
  updater_test::ClearUpdaterValues();
  ASSERT_TRUE(Start(L"data=run"));
  // Joined in the order t1, t2, t3, the values read "abc" only if none of them landed in another's
  // field.
  EXPECT_EQ(offer_.t1 + offer_.t2 + offer_.t3, L"abc");
}

TEST_F(UpdateCheckTest, WhichCommandsRunTheDailyCheck) {
  struct Case {
    const wchar_t* command;
    const char* reg;  // the report sent; empty: none
  };
  // The match is case-sensitive, needs the "data=" prefix and accepts the word inside other text.
  // A command holding two words sends one report: "installrun" counts as install.
  const Case cases[] = {
      {L"data=run", "run"},
      {L"data=xrunx", "run"},
      {L"data=data=run", "run"},
      {L"data=install", "install"},
      {L"data=uninstall", "uninstall"},
      {L"data=installrun", "install"},
      {L"data=Run", ""},
      {L"run", ""},
      {L"data=", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    updater_test::ClearUpdaterValues();
    // Reports pile up in the service over the whole loop, so each row is judged by the growth
    // since this count.
    const size_t before = service_.Reports().size();
    Start(c.command);
    const auto reports = service_.Reports();
    if (*c.reg == 0) {
      EXPECT_EQ(reports.size(), before);
      continue;
    }
    ASSERT_EQ(reports.size(), before + 1);
    EXPECT_EQ(reports.back().reg, c.reg);
  }
}

TEST_F(UpdateCheckTest, NoEndpointMeansNoOffer) {
  // Replaces the settings from SetUp with a port where nothing listens.
  updater_test::WriteSettings(nullptr);
  EXPECT_FALSE(Start(L"data=run"));
  // The day's marker is written before the request, so the failed day is not retried.
  EXPECT_EQ(CClientInfo::ReadRegString(kUpdaterRegKey, L"rday"), L"2021-3-3");
}

TEST_F(UpdateCheckTest, InstallerPathIsASafeNameInTheTemporaryFolder) {
  struct Case {
    std::string address;
    const wchar_t* name;
  };
  // The query is dropped before the last slash is looked for, otherwise the first row would give
  // "evil". An empty last part or ".." becomes "download", and %2F stays as text instead of
  // turning into a slash.
  const Case cases[] = {
      {"http://h/dl/setup.bin?x=1/../../evil", L"setup.bin"},
      {"http://h/dl/..", L"download"},
      {"http://h/dl/", L"download"},
      {"http://h/dl/a%2F..%2Fb", L"a%2F..%2Fb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    updater_test::ClearUpdaterValues();
    service_.SetManifests({"v=1.0.0.4**u=" + c.address + "**sz=1**"});
    ASSERT_TRUE(Start(L"data=run"));
    EXPECT_EQ(offer_.installer_path, os::TempDir() + L"/" + c.name);
  }

  // An older file of that name (and its signature) goes before the download.
  const std::filesystem::path stale = WideToUtf8(os::TempDir() + L"/setup.bin");
  testenv::WriteFile(stale, "old");
  testenv::WriteFile(stale.string() + ".sig", "old");
  updater_test::ClearUpdaterValues();
  service_.SetManifests({"v=1.0.0.4**u=http://h/setup.bin**sz=1**"});
  ASSERT_TRUE(Start(L"data=run"));
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_FALSE(std::filesystem::exists(stale.string() + ".sig"));
}

TEST_F(UpdateCheckTest, RepliesAreReadUpTo64KiB) {
  fakes::FakeReply big;
  // ASCII text, so one byte becomes one wide character and the length below equals the number of
  // bytes kept: 65536 of 204800.
  big.body = std::string(200 * 1024, 'x');
  service_.server().SetReply("/big", big);
  const std::wstring text = CClientInfo::HttpGetText(Utf8ToWide(service_.Url("/big")));
  EXPECT_EQ(text.size(), 64u * 1024);
  fakes::FakeReply missing;
  // The body comes back whatever the status, so a caller cannot tell an error page from a manifest
  // by this call alone.
  missing.status = 404;
  missing.body = "gone";
  service_.server().SetReply("/missing", missing);
  EXPECT_EQ(CClientInfo::HttpGetText(Utf8ToWide(service_.Url("/missing"))), L"gone");
}

}  // namespace
