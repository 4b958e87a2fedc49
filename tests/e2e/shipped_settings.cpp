// Kelmoria with the settings it ships with (bin/kelmoria.ini), whose servers all lie under the
// reserved ".invalid" domain: no connection is ever made. The updater ends with 0 and shows
// nothing; the main window opens within 10 seconds; a local PDF-to-Word page takes files; the
// sign-in and the records screen tell the user the network failed while the sources stay as
// they were;
// nothing is written outside the test's own folders.
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/cipher.h"
#include "e2e/journey_fixture.h"
#include "localconvert/pdf_samples.h"
#include "support/test_env.h"
#include "support/x_windows.h"
#include "support/xtest_input.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using e2e::JourneyTest;

// Every file under `root` with its size and time of change; empty when it does not exist.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Listing(const fs::path& root) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
  std::error_code ec;
  if (!fs::exists(root, ec)) return files;
  for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
    std::error_code e;
    const auto time = fs::last_write_time(it->path(), e);
    const auto size = it->is_regular_file(e) ? it->file_size(e) : 0;
    files[it->path().string()] = {size, time};
  }
  return files;
}

// The places outside the test's folders where a program of ours could leave something: the
// real user's folders, the machine's settings and the programs' own folder.
std::vector<fs::path> OutsidePlaces() {
  std::vector<fs::path> places{testenv::BinDir(), "/etc/kelmoria"};
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) {
    const fs::path home = user->pw_dir;
    for (const char* sub : {".config/kelmoria", ".local/share/Kelmoria", ".local/opt",
                            ".cache/Kelmoria", ".cache/kelmoria"}) {
      places.push_back(home / sub);
    }
  }
  return places;
}

class ShippedSettings : public JourneyTest {
 protected:
  // Any window of the process on the screen.
  bool HasWindow(pid_t pid) const { return xtest::FindWindowByPid(dpy(), pid) != 0; }
};

TEST_F(ShippedSettings, OpensAndWorksLocallyWithoutServers) {
  ASSERT_TRUE(fs::exists(testenv::BinDir() / "kelmoria.ini"));
  UseShippedSettings();
  std::vector<std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>> before;
  for (const fs::path& place : OutsidePlaces()) before.push_back(Listing(place));

  Step("updater");
  // The first run of the day asks the unreachable update service, then ends with 0 and
  // never shows a window.
  {
    auto updater = Launch("Kelmoriadata", {"data=run"});
    bool window = false;
    ASSERT_TRUE(WaitFor(
        [&] {
          window = window || HasWindow(updater->pid());
          return !updater->Running();
        },
        std::chrono::seconds(90), "the updater ending"));
    EXPECT_TRUE(updater->ExitedWithZero()) << updater->status();
    EXPECT_FALSE(window) << "the updater showed a window";
  }

  Step("window");
  // A bound, not a timing: the window is up well within 10 seconds.
  const auto started = Clock::now();
  ASSERT_NE(Start(), nullptr);
  EXPECT_LT(window_shown_at() - started, std::chrono::seconds(10));
  Snapshot("window");

  Step("local-pdf-to-word");
  // A local page takes a PDF handed over by another program; the source stays as it was.
  const fs::path sources = MakeDir("sources");
  const fs::path pdf = sources / "report.pdf";
  ASSERT_TRUE(pdfsamples::MakeTextPdf(pdf.string(), 2));
  const std::string pdf_bytes = testenv::ReadFile(pdf);
  const xtest::Screenshot home(dpy());
  SendCommand(R"({"type":"addpdf2word","pdf":")" + Base64Encode(pdf.string()) + R"("})");
  const xtest::XRect r = MainRect();
  EXPECT_TRUE(WaitFor(
      [&] {
        const xtest::Screenshot now(dpy());
        int changed = 0;
        for (int y = r.y; y < r.y + r.h; y += 4) {
          for (int x = r.x; x < r.x + r.w; x += 4) changed += home.At(x, y) != now.At(x, y);
        }
        return changed > 200;
      },
      "the PDF-to-Word page with the file"));
  Snapshot("local-pdf-to-word");

  Step("sign-in");
  // Signed in by another program of ours, the member's data is asked for at the unreachable
  // member service: the sign-in's message box tells the user the network failed.
  ASSERT_TRUE(SignInByCommand("1001", "Ann", "ann@example.com"));
  ::Window message = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        message = xtest::FindWindowByTitle(dpy(), "CMsgBox");
        if (message == 0) return false;
        // Shown where it belongs: centred over the main window.
        const xtest::XRect m = xtest::Geometry(dpy(), message);
        const xtest::XRect w = MainRect();
        return m.w > 1 && std::abs(m.x + m.w / 2 - (w.x + w.w / 2)) <= 1 &&
               std::abs(m.y + m.h / 2 - (w.y + w.h / 2)) <= 1;
      },
      "the sign-in's message box"));
  const xtest::XRect box = xtest::Geometry(dpy(), message);
  EXPECT_TRUE(
      WaitText("AccountSkin/commmsg.xml", L"tip1", L"网络连接失败，请稍检查网络！", box, true));
  Snapshot("sign-in");
  // A box that has only just appeared may still be settling: the user clicks again while it
  // stays.
  auto gone = [&] {
    XWindowAttributes a{};
    return !XGetWindowAttributes(dpy(), message, &a) || a.map_state != IsViewable;
  };
  for (int attempt = 0; attempt < 6 && !gone(); ++attempt) {
    ClickView("AccountSkin/commmsg.xml", L"btnok", box);
    e2e::PumpUntil(gone, std::chrono::milliseconds(5000));
  }
  ASSERT_TRUE(gone()) << "the message box's OK did not close it";

  Step("records");
  // The records screen asks the unreachable server and tells the user so.
  ClickView("main.xml", L"convertRecords");
  EXPECT_TRUE(WaitText("alert_ok.xml", L"message", L"网络链接错误，请重试!"));
  Snapshot("records");
  ClickView("alert_ok.xml", L"ok");

  EXPECT_EQ(testenv::ReadFile(pdf), pdf_bytes) << "the source changed";
  Close();
  ExpectNoProgramLeft();
  // Nothing outside the test's folders changed.
  const std::vector<fs::path> places = OutsidePlaces();
  for (size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(Listing(places[i]), before[i]) << places[i];
  }
}

}  // namespace
