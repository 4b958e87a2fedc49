// The real Kelmoriadata on an X server (run under Xvfb) against the fake endpoints: the
// offer appears, "update" downloads the installer (held at 60 percent for a look at the bar),
// and "install" starts the checked test installer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "core/text_util.h"
#include "fakes/fake_update_service.h"
#include "fakes/test_signer.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "support/test_env.h"
#include "support/x_windows.h"
#include "updater/client_info.h"
#include "updater_test_util.h"

// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace fs = std::filesystem;

namespace {

// Where the 360 x 234 dialog sits, centred on the 1280 x 1024 screen.
constexpr int kLeft = (1280 - 360) / 2;
constexpr int kTop = (1024 - 234) / 2;
constexpr uint32_t kBand = 0xE5CFA2;
constexpr uint32_t kBrand = 0x2B6DF8;
constexpr uint32_t kBarFill = 0x2B6DF8;
constexpr uint32_t kBarBack = 0xE3E6EB;

using xtest::Near;

class UpdaterXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testenv::DisplayTestsRun()) {
      GTEST_SKIP() << "runs under Xvfb as updater_xvfb";
    }
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
  }
  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
  }

  uint32_t Pixel(int x, int y) { return xtest::Pixel(dpy_, x, y); }

  // The dialog's area of the screen as a PNG.
  void Screenshot(const fs::path& path) {
    const xtest::Screenshot shot(dpy_, kLeft, kTop, 360, 234);
    ASSERT_TRUE(shot.Valid());
    shot.SavePng(path.string());
  }

  bool WaitFor(const std::function<bool()>& done, int seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  void Click(int x, int y) {
    xtest::Motion(dpy_, x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    xtest::Press(dpy_);
  }

  Display* dpy_ = nullptr;
};

TEST_F(UpdaterXvfbTest, OfferDownloadAndInstall) {
  fakes::FakeUpdateService service(updater_test::kSecret);
  fakes::TestSigner signer;
  updater_test::WriteSettings(&service, signer.PublicKeyBase64());
  updater_test::ClearUpdaterValues();
  // The pictures are the shipped ones beside the program (the data folder has none).
  const std::string installer =
      testenv::ReadFile(testenv::BinDir().parent_path() / "tests" / "kelm_test_installer");
  ASSERT_FALSE(installer.empty());
  const int64_t stall_at = static_cast<int64_t>((installer.size() * 6 + 9) / 10);
  service.HostFile("/files/setup.bin", installer, fakes::FileFault::kStall, stall_at);
  service.HostFile("/files/setup.bin.sig", signer.Sign(installer));
  service.SetManifests({"v=1.0.0.4**u=" + service.Url("/files/setup.bin") +
                        "**sz=" + std::to_string(installer.size()) + "**"});
  const fs::path record = testenv::MakeDir("record") / "argv.txt";
  setenv("KELM_INSTALLER_RECORD", record.c_str(), 1);
  const fs::path shots = testenv::MakeDir("shots");

  auto program = os::Process::Spawn((testenv::BinDir() / "Kelmoriadata").string(), {"data=run"});
  ASSERT_NE(program, nullptr);

  // The offer: the title band at the centre of the screen.
  ASSERT_TRUE(WaitFor([&] { return Near(Pixel(kLeft + 100, kTop + 3), kBand); }))
      << std::hex << Pixel(kLeft + 100, kTop + 3);
  Screenshot(shots / "offer.png");
  EXPECT_TRUE(Near(Pixel(kLeft + 135 + 10, kTop + 182 + 10), kBrand));
  Click(kLeft + 135 + 10, kTop + 182 + 10);

  // The download, held at 60 percent: the fill is 150 pixels from x 56 (its rounded end
  // blends the last pixels).
  ASSERT_TRUE(service.server().WaitForStall(std::chrono::seconds(30)));
  const bool at_sixty = WaitFor([&] {
    return Near(Pixel(kLeft + 56 + 147, kTop + 142), kBarFill) &&
           Near(Pixel(kLeft + 56 + 153, kTop + 142), kBarBack);
  });
  Screenshot(shots / "download.png");
  EXPECT_TRUE(at_sixty) << "see " << (shots / "download.png");
  EXPECT_TRUE(Near(Pixel(kLeft + 100, kTop + 3), kBand));
  service.server().ReleaseStalled();

  // The install state: the install button appears and starts the test installer.
  ASSERT_TRUE(WaitFor([&] { return Near(Pixel(kLeft + 135 + 10, kTop + 188 + 10), kBrand); }));
  Screenshot(shots / "install.png");
  Click(kLeft + 135 + 10, kTop + 188 + 10);
  ASSERT_EQ(program->Wait(30000), WAIT_OBJECT_0);
  EXPECT_EQ(program->exit_code(), 0u);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }));
  EXPECT_EQ(testenv::ReadFile(record), "");  // no arguments
  if (const char* keep = std::getenv("KELM_KEEP_SHOTS")) {
    fs::copy(shots, keep, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
  }
  unsetenv("KELM_INSTALLER_RECORD");
}

// A download that fails says so in words and ends by its "关闭" button.
TEST_F(UpdaterXvfbTest, AFailedDownloadSaysSoAndCloses) {
  fakes::FakeUpdateService service(updater_test::kSecret);
  fakes::TestSigner signer;
  updater_test::WriteSettings(&service, signer.PublicKeyBase64());
  updater_test::ClearUpdaterValues();
  service.HostFile("/files/setup.bin", "", fakes::FileFault::kNotFound);
  service.SetManifests(
      {"v=1.0.0.4**u=" + service.Url("/files/setup.bin") + "**sz=" + std::to_string(10) + "**"});
  const fs::path shots = testenv::MakeDir("shots_failed");
  auto program = os::Process::Spawn((testenv::BinDir() / "Kelmoriadata").string(), {"data=run"});
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Near(Pixel(kLeft + 100, kTop + 3), kBand); }));
  Click(kLeft + 135 + 10, kTop + 182 + 10);
  // The failure: the words in grey where the progress would be, and a brand "关闭".
  const bool said = WaitFor([&] {
    for (int x = kLeft + 90; x < kLeft + 310; ++x) {
      if (Near(Pixel(x, kTop + 120), 0x888889)) return true;
    }
    return false;
  });
  Screenshot(shots / "failed.png");
  EXPECT_TRUE(said) << "see " << (shots / "failed.png");
  // The pointer that pressed "update" rests over it: normal or hover brand colour.
  const uint32_t button = Pixel(kLeft + 135 + 4, kTop + 188 + 4);
  EXPECT_TRUE(Near(button, kBrand) || Near(button, 0x4D86FA)) << std::hex << button;
  Click(kLeft + 135 + 10, kTop + 188 + 10);
  ASSERT_EQ(program->Wait(30000), WAIT_OBJECT_0);
  EXPECT_EQ(program->exit_code(), 0u);
  if (const char* keep = std::getenv("KELM_KEEP_SHOTS")) {
    fs::copy(shots, keep, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
  }
}

}  // namespace
