// The scheduler's settings file, its id manager and when its watchdog runs.
#include "localconvert/pdf_convert_factory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/text_codec.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

TEST(P2WSettingsTest, DefaultsAndClamps) {
  struct Case {
    const char* file;  // nullptr: no file
    int workcount;
    int timeout;
  } cases[] = {
      {nullptr, 5, 300000},
      {"[config]\n", 5, 300000},
      {"[config]\nworkcount=0\ntimeout=500\n", 1, 1000},
      {"[config]\nworkcount=-3\ntimeout=1000\n", 1, 1000},
      {"[config]\nworkcount=25\ntimeout=900000\n", 20, 600000},
      {"[config]\nworkcount=20\ntimeout=600000\n", 20, 600000},
      {"[config]\nworkcount=7\ntimeout=1001\n", 7, 1001},
      {"[other]\nworkcount=7\n", 5, 300000},
  };
  const fs::path dir = testenv::MakeDir("settings");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const fs::path path = dir / ("config" + std::to_string(n++) + ".ini");
    if (c.file != nullptr) testenv::WriteFile(path, c.file);
    const P2WSettings settings = ReadSettings(os::Utf8ToWide(path.string()));
    EXPECT_EQ(settings.workcount, c.workcount);
    EXPECT_EQ(settings.timeout, c.timeout);
  }
  EXPECT_EQ(ReadSettings(L"").workcount, 5);
}

TEST(P2WSettingsTest, FileLiesInTheApplicationDataFolder) {
  const std::wstring path = SettingsPath();
  EXPECT_EQ(fs::path(os::WideToUtf8(path)).parent_path().filename(), "KelmPdfToWord");
  EXPECT_TRUE(fs::is_directory(fs::path(os::WideToUtf8(path)).parent_path()));
}

TEST(CIDManagerTest, OneIdPerSourceNeverReused) {
  CIDManager ids;
  const int a = ids.AllocateId(L"/a.pdf");
  EXPECT_EQ(ids.AllocateId(L"/a.pdf"), -1);
  EXPECT_EQ(ids.FindId(L"/a.pdf"), a);
  const int b = ids.AllocateId(L"/b.pdf");
  EXPECT_GT(b, a);
  ids.ReleaseId(a);
  EXPECT_EQ(ids.FindId(L"/a.pdf"), -1);
  EXPECT_GT(ids.AllocateId(L"/a.pdf"), b);
  ids.ReleaseId(12345);  // unknown: nothing happens
}

// The watchdog wakes only while a conversion is watched: an idle host is left asleep, and a
// watched conversion is looked at every period until it is forgotten.
TEST(WatchdogTest, RunsOnlyWhileAConversionIsWatched) {
  using namespace std::chrono_literals;
  CPdfConvertFactory factory(P2WSettings{}, 5);
  factory.StartThreads();
  auto wait_rounds = [&](int count) {
    for (int i = 0; i < 4000 && factory.watchdog_rounds() < count; ++i)
      std::this_thread::sleep_for(5ms);
    return factory.watchdog_rounds() >= count;
  };
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(factory.watchdog_rounds(), 0);

  factory.Watch(7);  // no such job: each round looks and leaves it watched
  ASSERT_TRUE(wait_rounds(3));
  EXPECT_TRUE(factory.IsWatched(7));

  factory.Unwatch(7);
  std::this_thread::sleep_for(300ms);  // a round under way ends
  const int rounds = factory.watchdog_rounds();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(factory.watchdog_rounds(), rounds);

  factory.Watch(8);  // a later conversion wakes it again
  EXPECT_TRUE(wait_rounds(rounds + 1));
  factory.Stop();
}

}  // namespace
