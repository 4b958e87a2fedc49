// The update dialog and the download window on the headless window model, against the fake
// file host: sizes, button states, the progress bar, and the verdict on the installer.
#include "updater/update_window.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/text_util.h"
#include "fakes/fake_update_service.h"
#include "fakes/test_signer.h"
#include "platform/folders.h"
#include "platform/headless/headless.h"
#include "platform/screen_dpi.h"
#include "platform/window.h"
#include "support/test_env.h"
#include "updater_test_util.h"

namespace fs = std::filesystem;
using fakes::FileFault;
using updater::CUpdateDown;
using updater::CWndUpdate;
using updater::UpdateSkin;

namespace {

// Channels from 0 to 255; the default is black, which At also returns when the picture could not
// be loaded.
struct Rgb {
  int r = 0, g = 0, b = 0;
};

// The window as it shows now.
class Snapshot {
 public:
  // Waiting messages are handled first so that pending paints reach the window before it is saved.
  // The picture goes through a PNG file and is read back as a surface that this object owns.
  explicit Snapshot(os::HWND hwnd) {
    os::headless::PumpMessages();
    const std::string path = (testenv::MakeDir("shot") / "window.png").string();
    EXPECT_TRUE(os::headless::SaveWindowPng(hwnd, path));
    image_ = cairo_image_surface_create_from_png(path.c_str());
    // Cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(image_);
  }
  ~Snapshot() { cairo_surface_destroy(image_); }
  // A copy would destroy the same surface twice.
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  Rgb At(int x, int y) const {
    if (cairo_surface_status(image_) != CAIRO_STATUS_SUCCESS) return {};
    // The stride counts bytes, so the row is found in bytes and only then read as 32-bit pixels
    // with red in bits 16 to 23. x and y are not checked and must lie inside the window.
    const auto* row =
        cairo_image_surface_get_data(image_) + y * cairo_image_surface_get_stride(image_);
    const uint32_t px = reinterpret_cast<const uint32_t*>(row)[x];
    return {static_cast<int>((px >> 16) & 0xFF), static_cast<int>((px >> 8) & 0xFF),
            static_cast<int>(px & 0xFF)};
  }

 private:
  cairo_surface_t* image_ = nullptr;
};

// Takes a new snapshot on each call, so it also handles waiting messages and shows the state after
// them.
Rgb PixelAt(os::HWND hwnd, int x, int y) { return Snapshot(hwnd).At(x, y); }

::testing::AssertionResult Near(Rgb actual, uint32_t expected) {
  const int r = (expected >> 16) & 0xFF;
  const int g = (expected >> 8) & 0xFF;
  const int b = expected & 0xFF;
  // Eight steps per channel absorb rounding and still tell the button frames apart: normal
  // 0x2B6DF8 and pressed 0x1F57D6 differ by 12 in red and 22 in green.
  if (std::abs(actual.r - r) <= 8 && std::abs(actual.g - g) <= 8 && std::abs(actual.b - b) <= 8) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "pixel " << actual.r << "," << actual.g << "," << actual.b
                                       << " expected " << std::hex << expected;
}

// Whether any pixel of the rectangle is darker than the white background (text).
bool HasTextIn(os::HWND hwnd, int left, int top, int right, int bottom) {
  // One snapshot serves the whole rectangle, since taking one per pixel would save and load a PNG
  // each time. The right and bottom edges are excluded.
  const Snapshot shot(hwnd);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const Rgb px = shot.At(x, y);
      // All three channels must be below 200, so the blue button (blue 248) and the band (red 229)
      // do not count as text. The green bar fill (43, 164, 113) would, so rectangles passed here
      // must keep clear of it.
      if (px.r < 200 && px.g < 200 && px.b < 200) return true;
    }
  }
  return false;
}

constexpr uint32_t kBand = 0xE5CFA2;
constexpr uint32_t kWhite = 0xFFFFFF;
// The two bar colours must match the pictures written by WriteSkinPictures.
constexpr uint32_t kBarFill = 0x2BA471;
constexpr uint32_t kBarBack = 0xE3E6EB;

// The headless pointer works in screen coordinates, while button rectangles are relative to the
// window.
os::POINT ScreenPoint(os::HWND hwnd, int x, int y) {
  os::POINT pt{x, y};
  os::ClientToScreen(hwnd, &pt);
  return pt;
}

class UpdateWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    skin_dir_ = testenv::MakeDir("skin");
    updater_test::WriteSkinPictures(skin_dir_);
    // The resolution is shared by the whole process, so it is set before each test and put back
    // afterwards, even when a test changed it and failed halfway.
    os::SetHeadlessScreenDpi(96, 96);
  }
  void TearDown() override { os::SetHeadlessScreenDpi(96, 96); }

  // Not part of SetUp, because the resolution test has to load the skin after changing the
  // resolution.
  void LoadSkin() { updater::LoadSkin(&skin_, Utf8ToWide(skin_dir_.string())); }

  fs::path skin_dir_;
  UpdateSkin skin_;
};

TEST_F(UpdateWindowTest, DialogSizeFollowsTheScreenResolution) {
  struct Case {
    int dpi;
    int width, height;
  };
  // The scale is a whole number: 120 / 96 gives 1, so that dialog keeps its size, while 192 / 96
  // gives 2 and doubles it.
  for (const Case c : {Case{96, 360, 234}, Case{120, 360, 234}, Case{192, 720, 468}}) {
    SCOPED_TRACE(c.dpi);
    // Must come before the skin is loaded and the dialog is created, so that both see this
    // resolution.
    os::SetHeadlessScreenDpi(c.dpi, c.dpi);
    UpdateSkin skin;
    updater::LoadSkin(&skin, Utf8ToWide(skin_dir_.string()));
    CWndUpdate dialog(skin);
    ASSERT_TRUE(dialog.Create());
    os::RECT rc;
    os::GetClientRect(dialog.hwnd(), &rc);
    EXPECT_EQ(rc.right, c.width);
    EXPECT_EQ(rc.bottom, c.height);
    // The close button keeps its place from the right edge, the update button from the
    // bottom right.
    EXPECT_EQ(dialog.close_button().rect().left, c.width - 30 * (c.dpi / 96));
    // At 192 the top is 468 - 52 * 2 = 364; at 120 it is 234 - 52 = 182, as at 96.
    EXPECT_EQ(dialog.update_button().rect().top, c.height - 52 * (c.dpi / 96));
    EXPECT_TRUE(Near(PixelAt(dialog.hwnd(), 100, 3), kBand));
    EXPECT_TRUE(Near(PixelAt(dialog.hwnd(), 100, 60), kWhite));
  }
}

TEST_F(UpdateWindowTest, ButtonsShowHoverAndPressedFrames) {
  LoadSkin();
  CWndUpdate dialog(skin_);
  ASSERT_TRUE(dialog.Create());
  const os::HWND hwnd = dialog.hwnd();
  const os::RECT now = dialog.update_button().rect();
  const int x = now.left + 10;
  const int y = now.top + 10;
  // The three colours checked here are the cells of up_now.png in order: normal, hover, pressed.
  EXPECT_TRUE(Near(PixelAt(hwnd, x, y), 0x2B6DF8));
  const os::POINT at = ScreenPoint(hwnd, x, y);
  os::headless::MoveTo(at.x, at.y);
  os::headless::PumpMessages();
  EXPECT_TRUE(Near(PixelAt(hwnd, x, y), 0x4D86FA));
  os::headless::Press();
  os::headless::PumpMessages();
  EXPECT_TRUE(Near(PixelAt(hwnd, x, y), 0x1F57D6));
  // Leaving the button drops both states.
  const os::POINT away = ScreenPoint(hwnd, 20, 100);
  os::headless::MoveTo(away.x, away.y);
  os::headless::PumpMessages();
  EXPECT_TRUE(Near(PixelAt(hwnd, x, y), 0x2B6DF8));
  // The press began on the button but the release falls outside it, so the dialog must stay open.
  os::headless::Release();
  os::headless::PumpMessages();
  EXPECT_FALSE(dialog.done());
}

TEST_F(UpdateWindowTest, AReleaseOverCloseEndsEvenAfterAPressElsewhere) {
  LoadSkin();
  CWndUpdate dialog(skin_);
  ASSERT_TRUE(dialog.Create());
  const os::HWND hwnd = dialog.hwnd();
  // A point on neither button, so the press itself selects nothing.
  const os::POINT elsewhere = ScreenPoint(hwnd, 40, 150);
  os::headless::MoveTo(elsewhere.x, elsewhere.y);
  os::headless::Press();
  os::headless::PumpMessages();
  const os::RECT close = dialog.close_button().rect();
  const os::POINT over = ScreenPoint(hwnd, close.left + 5, close.top + 5);
  os::headless::MoveTo(over.x, over.y);
  os::headless::Release();
  // The result is set while messages are handled, so the loop has to run before it can be read.
  ASSERT_TRUE(os::headless::PumpUntil([&] { return dialog.done(); }));
  EXPECT_EQ(dialog.result(), CWndUpdate::Result::kClose);
}

TEST_F(UpdateWindowTest, UpdateButtonEndsTheDialogWithUpdate) {
  LoadSkin();
  CWndUpdate dialog(skin_);
  ASSERT_TRUE(dialog.Create());
  const os::RECT now = dialog.update_button().rect();
  const os::POINT at = ScreenPoint(dialog.hwnd(), now.left + 3, now.top + 3);
  os::headless::Click(at.x, at.y);
  ASSERT_TRUE(os::headless::PumpUntil([&] { return dialog.done(); }));
  EXPECT_EQ(dialog.result(), CWndUpdate::Result::kUpdate);
}

TEST(DownloadPercentTest, NeverWraps) {
  constexpr uint64_t kMb = 1024 * 1024;
  // 30 MB times 100 is 3,145,728,000, past a signed 32-bit integer. The next row times 100 is
  // 3e20, past 64 bits as well, so multiplying first would wrap there. A total of zero gives 0
  // rather than a division by zero.
  EXPECT_EQ(updater::DownloadPercent(30 * kMb, 50 * kMb), 60);
  EXPECT_EQ(updater::DownloadPercent(3'000'000'000'000'000'000ull, 5'000'000'000'000'000'000ull),
            60);
  EXPECT_EQ(updater::DownloadPercent(50 * kMb, 50 * kMb), 100);
  EXPECT_EQ(updater::DownloadPercent(0, 0), 0);
}

// The download window against the file host.
class DownloadWindowTest : public UpdateWindowTest {
 protected:
  // Also called by the table test before each row, so it must leave nothing behind from an earlier
  // download.
  void SetUp() override {
    // Creates the skin folder that LoadSkin reads, so it comes first.
    UpdateWindowTest::SetUp();
    LoadSkin();
    // A real program, because one test goes on to start the downloaded file.
    installer_bytes_ =
        testenv::ReadFile(testenv::BinDir().parent_path() / "tests" / "kelm_test_installer");
    ASSERT_FALSE(installer_bytes_.empty());
    info_.installer_url = Utf8ToWide(service_.Url("/files/setup.bin"));
    info_.installer_path = os::TempDir() + L"/setup.bin";
    info_.installer_size = std::to_wstring(installer_bytes_.size());
    std::error_code ec;
    // The path is the same in all these tests. A file left by an earlier one would break the
    // checks that a failed or rejected download leaves nothing.
    fs::remove(Path(), ec);
    fs::remove(Path() + ".sig", ec);
  }

  std::string Path() const { return WideToUtf8(info_.installer_path); }

  void Host(const std::string& bytes, FileFault fault = FileFault::kNone, int64_t at = 0) {
    service_.HostFile("/files/setup.bin", bytes, fault, at);
  }
  void HostSignature(const std::string& signature) {
    service_.HostFile("/files/setup.bin.sig", signature);
  }

  // The download thread reports each new percent by sending to the window and waits for the
  // answer: the wait for the stalled server serves the window meanwhile.
  bool WaitForStall() {
    // A wait of zero turns the call into a poll, which lets PumpUntil handle messages between two
    // looks.
    return os::headless::PumpUntil(
        [&] { return service_.server().WaitForStall(std::chrono::milliseconds(0)); }, 30000);
  }

  // Opens the window and runs it until the download failed, the verdict came or the
  // window ended.
  void RunDownload(CUpdateDown* window) {
    // 360 by 234, the size of the dialog at 96 dpi.
    os::RECT rect{100, 100, 460, 334};
    ASSERT_TRUE(window->Create(rect));
    // A failed download shows as percent -1 while the window stays open, so waiting for done()
    // alone would time out. A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(os::headless::PumpUntil(
        [&] { return window->done() || window->install_state() || window->percent() == -1; },
        30000));
  }

  // A failed download says so in words (no progress bar) and ends by its "关闭" button.
  static void ExpectTheFailureIsSaidAndClosable(CUpdateDown* window) {
    const os::HWND hwnd = window->hwnd();
    // The rectangle stops at row 139, above the bar's place, so that a bar could not be taken for
    // words.
    EXPECT_TRUE(HasTextIn(hwnd, 90, 100, 310, 140)) << "the failure is said";
    EXPECT_TRUE(Near(PixelAt(hwnd, 100, 141), kWhite)) << "no progress bar";
    const os::RECT button = window->failed_close_button().rect();
    // An empty rectangle would mean that the button was not laid out, and the click below would
    // hit nothing.
    ASSERT_GT(button.right, button.left);
    EXPECT_TRUE(Near(PixelAt(hwnd, button.left + 4, button.top + 4), 0x2B6DF8));
    const os::POINT at = ScreenPoint(hwnd, button.left + 5, button.top + 5);
    os::headless::Click(at.x, at.y);
    ASSERT_TRUE(os::headless::PumpUntil([&] { return window->done(); }, 5000));
    EXPECT_EQ(window->result(), CUpdateDown::Result::kClosed);
  }

  fakes::FakeUpdateService service_{updater_test::kSecret};
  fakes::TestSigner signer_;
  // A second key pair, for a signature that is well formed but made by the wrong key.
  fakes::TestSigner other_;
  std::string installer_bytes_;
  CClientInfo info_;
};

TEST_F(DownloadWindowTest, OnlyAGoodInstallerWithAGoodSignatureReachesTheInstallState) {
  // kFailed leaves the window open until the user closes it; kRejected ends the window by itself
  // and removes the files.
  enum class End { kInstall, kFailed, kRejected };
  struct Case {
    const char* name;
    FileFault fault;
    int size_delta;  // added to the manifest size
    int signature;   // 0 good, 1 none, 2 another key, 3 of a changed byte
    bool key_set;
    End end;
  };
  // Each row after the first changes one thing from the good one. A cut body counts as rejected,
  // not failed: the shortened file gets as far as the verdict.
  const Case cases[] = {
      {"good", FileFault::kNone, 0, 0, true, End::kInstall},
      {"404", FileFault::kNotFound, 0, 0, true, End::kFailed},
      {"no length", FileFault::kNoLength, 0, 0, true, End::kFailed},
      {"cut body", FileFault::kCut, 0, 0, true, End::kRejected},
      {"size off by one", FileFault::kNone, 1, 0, true, End::kRejected},
      {"no signature", FileFault::kNone, 0, 1, true, End::kRejected},
      {"another key", FileFault::kNone, 0, 2, true, End::kRejected},
      {"one changed byte", FileFault::kNone, 0, 3, true, End::kRejected},
      {"no key set", FileFault::kNone, 0, 0, false, End::kRejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the files of the row before; the "good" row leaves its installer in place.
    SetUp();
    updater_test::WriteSettings(&service_, c.key_set ? signer_.PublicKeyBase64() : "");
    Host(installer_bytes_, c.fault, static_cast<int64_t>(installer_bytes_.size() / 2));
    std::string changed = installer_bytes_;
    // Flips one bit and keeps the length, so only the signature can tell the two apart. The
    // changed copy is signed but not hosted.
    changed[changed.size() / 3] ^= 1;
    switch (c.signature) {
      case 0:
        HostSignature(signer_.Sign(installer_bytes_));
        break;
      case 1:
        // Set explicitly because the rows share one service, which still hosts the signature of an
        // earlier row.
        service_.HostFile("/files/setup.bin.sig", "", FileFault::kNotFound);
        break;
      case 2:
        HostSignature(other_.Sign(installer_bytes_));
        break;
      default:
        HostSignature(signer_.Sign(changed));
        break;
    }
    info_.installer_size = std::to_wstring(installer_bytes_.size() + c.size_delta);
    // Lives for one row; its destructor waits for the download thread before the next row reuses
    // the path.
    CUpdateDown window(info_, skin_);
    RunDownload(&window);
    switch (c.end) {
      case End::kInstall:
        EXPECT_TRUE(window.install_state());
        EXPECT_FALSE(window.done());
        EXPECT_EQ(testenv::ReadFile(Path()), installer_bytes_);
        break;
      case End::kFailed:
        EXPECT_EQ(window.percent(), -1);
        EXPECT_FALSE(window.done());
        ExpectTheFailureIsSaidAndClosable(&window);
        EXPECT_FALSE(fs::exists(Path()));
        break;
      case End::kRejected:
        ASSERT_TRUE(os::headless::PumpUntil([&] { return window.done(); }, 30000));
        EXPECT_EQ(window.result(), CUpdateDown::Result::kRejected);
        EXPECT_FALSE(fs::exists(Path()));
        EXPECT_FALSE(fs::exists(Path() + ".sig"));
        break;
    }
  }
}

TEST_F(DownloadWindowTest, ProgressBarAndTheInertInstallButton) {
  updater_test::WriteSettings(&service_, signer_.PublicKeyBase64());
  // The division rounds down, so the stall may come just short of 60 percent. That is why the wait
  // below accepts 59, and why 60 is then sent by hand to get exact bar positions.
  Host(installer_bytes_, FileFault::kStall, static_cast<int64_t>(installer_bytes_.size() * 6 / 10));
  HostSignature(signer_.Sign(installer_bytes_));
  CUpdateDown window(info_, skin_);
  ASSERT_TRUE(window.Create(os::RECT{100, 100, 460, 334}));
  ASSERT_TRUE(WaitForStall());
  ASSERT_TRUE(os::headless::PumpUntil([&] { return window.percent() >= 59; }, 30000));
  const os::HWND hwnd = window.hwnd();
  const auto topmost = [&] {
    return (os::GetWindowLongPtr(hwnd, os::GWL_EXSTYLE) & os::WS_EX_TOPMOST) != 0;
  };
  EXPECT_FALSE(topmost()) << "above the others for good only once the installer is all there";
  // 60 percent: the fill starts at 56 and is 150 wide; the background goes on to 308.
  os::SendMessage(hwnd, updater::kMsgDownLoad, 1, 60);
  // The bar picture is 250 wide and 60 percent of that is 150, so the last filled column is 56 +
  // 149 = 205. The column at 208 must already show the background.
  EXPECT_TRUE(Near(PixelAt(hwnd, 56 + 149, 141), kBarFill));
  EXPECT_TRUE(Near(PixelAt(hwnd, 56 + 152, 141), kBarBack));
  EXPECT_TRUE(Near(PixelAt(hwnd, 100, 3), kBand));

  // The install button's place does nothing before the verdict.
  const os::RECT install = window.install_button().rect();
  const os::POINT at = ScreenPoint(hwnd, install.left + 5, install.top + 5);
  os::headless::Click(at.x, at.y);
  os::headless::PumpMessages();
  EXPECT_FALSE(window.done());

  // At 60 percent this corner is empty, which gives the check for the label at 100 its meaning.
  EXPECT_FALSE(HasTextIn(hwnd, 300, 100, 358, 118));

  // A full bar spans 28..325 and its label (99) moves up and right until the verdict.
  os::SendMessage(hwnd, updater::kMsgDownLoad, 1, 100);
  EXPECT_TRUE(Near(PixelAt(hwnd, 30, 141), kBarFill));
  EXPECT_TRUE(Near(PixelAt(hwnd, 323, 141), kBarFill));
  EXPECT_TRUE(HasTextIn(hwnd, 300, 100, 358, 118));
  // The bar says 100 but the server still holds back the rest, so the window must not go topmost
  // on the percent alone.
  EXPECT_FALSE(topmost());
  service_.server().ReleaseStalled();
  ASSERT_TRUE(os::headless::PumpUntil([&] { return window.install_state(); }, 30000));
  EXPECT_TRUE(topmost());
}

TEST_F(DownloadWindowTest, InstallStartsTheCheckedInstaller) {
  updater_test::WriteSettings(&service_, signer_.PublicKeyBase64());
  Host(installer_bytes_);
  HostSignature(signer_.Sign(installer_bytes_));
  const fs::path record = testenv::MakeDir("record") / "argv.txt";
  // Set before the installer is started, because a child process receives the environment as it is
  // at that moment.
  setenv("KELM_INSTALLER_RECORD", record.c_str(), 1);
  CUpdateDown window(info_, skin_);
  RunDownload(&window);
  ASSERT_TRUE(window.install_state());
  const os::RECT install = window.install_button().rect();
  const os::POINT at = ScreenPoint(window.hwnd(), install.left + 5, install.top + 5);
  os::headless::Click(at.x, at.y);
  ASSERT_TRUE(os::headless::PumpUntil([&] { return window.done(); }));
  EXPECT_EQ(window.result(), CUpdateDown::Result::kInstallerStarted);
  // Started with no arguments at all.
  ASSERT_TRUE(os::headless::PumpUntil([&] { return fs::exists(record); }, 30000));
  EXPECT_EQ(testenv::ReadFile(record), "");
  unsetenv("KELM_INSTALLER_RECORD");
}

TEST_F(DownloadWindowTest, ClosingDuringTheDownloadStopsIt) {
  updater_test::WriteSettings(&service_, signer_.PublicKeyBase64());
  Host(installer_bytes_, FileFault::kStall, 1000);
  {
    CUpdateDown window(info_, skin_);
    ASSERT_TRUE(window.Create(os::RECT{100, 100, 460, 334}));
    ASSERT_TRUE(WaitForStall());
    // Sending, unlike posting, returns after the window has handled the message, so done() can be
    // checked at once.
    os::SendMessage(window.hwnd(), os::WM_CLOSE, 0, 0);
    EXPECT_TRUE(window.done());
    EXPECT_EQ(window.result(), CUpdateDown::Result::kClosed);
  }  // waits for the thread
  // Checked after the destructor, when the thread can no longer write the file. The server is
  // still stalled here, so closing must end the thread without more data from it.
  EXPECT_FALSE(fs::exists(Path()));
  service_.server().CutStalled();
}

}  // namespace
