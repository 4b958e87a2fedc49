// Kelmoria with the settings it ships with (bin/kelmoria.ini), whose servers all lie under the
// reserved ".invalid" domain: no connection is ever made. The updater ends with 0 and shows
// nothing; the main window opens without waiting for the servers; a local PDF-to-Word page takes
// files; the sign-in and the records screen tell the user the network failed while the sources stay
// as they were. A member who signed in earlier against reachable servers comes back signed in from
// the sign-in cache: merging works locally; an online conversion tells the user the network failed,
// keeps its row and can be started again; the user centre shows the browser's failure page and the
// companion popup its network text. Nothing is written outside the test's own folders.
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/cipher.h"
#include "core/ini_file.h"
#include "e2e/pdf_page_steps.h"
#include "fakes/fake_http_server.h"
#include "localconvert/pdf_samples.h"
#include "platform/text_codec.h"
#include "support/test_env.h"
#include "support/x_windows.h"
#include "support/xtest_input.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using e2e::kMergePage;
using Files = std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>;

// The message of the program's alert for a request that got no answer, also the companion
// popup's network text.
constexpr wchar_t kNetworkError[] = L"网络链接错误，请重试!";
// The member service's answer for a member with balance: no advert follows her sign-in.
constexpr char kInfoPath[] = "/api/member/info";
constexpr char kWithBalance[] =
    R"({"code":0,"vipflag":1,"memberid":9,"principalAmount":12,"donationAmount":0,)"
    R"("viptimes":3,"donationtimes":0})";
// Word to PDF in the hot grid: an online conversion, whose page lays out its list, rows and
// output bar as the encrypt page does.
constexpr e2e::PdfPage kWordToPdfPage{
    L"6", L"nav6", "tf_transfroming.xml", "tf_transfroming_item.xml", "tf_output.xml", "PDF"};
// Word to PDF's completed list.
constexpr char kWordToPdfCompleted[] = "ct/196609_CMP";

// Every file under `root` with its size and time of change; empty when it does not exist.
Files Listing(const fs::path& root) {
  Files files;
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

std::vector<Files> OutsideNow() {
  std::vector<Files> now;
  for (const fs::path& place : OutsidePlaces()) now.push_back(Listing(place));
  return now;
}

// Nothing outside the test's folders changed since `before`.
void ExpectOutsideAsBefore(const std::vector<Files>& before) {
  const std::vector<fs::path> places = OutsidePlaces();
  const std::vector<Files> now = OutsideNow();
  for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(now[i], before[i]) << places[i];
}

// The bytes of a file; empty when there is none.
std::string BytesOf(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) ? testenv::ReadFile(path) : std::string();
}

class ShippedSettings : public e2e::PdfPageJourney {
 protected:
  // The sample documents are made before any test reads text off the screen: making one
  // empties cairo's caches, which must then hold nothing of that text.
  static void SetUpTestSuite() { Samples(); }
  static const fs::path& Samples() {
    static const fs::path folder = [] {
      const fs::path made = testenv::MakeDir("samples");
      EXPECT_TRUE(pdfsamples::MakeTextPdf((made / "report.pdf").string(), 2));
      EXPECT_TRUE(pdfsamples::MakeTextPdf((made / "a.pdf").string(), 3, 1));
      EXPECT_TRUE(pdfsamples::MakeTextPdf((made / "b.pdf").string(), 2, 2));
      return made;
    }();
    return folder;
  }

  // Each test starts as a new user of the machine: no sign-in, lists or settings that an
  // earlier test of this binary left in the programs' data folder.
  void SetUp() override {
    e2e::PdfPageJourney::SetUp();
    std::error_code ec;
    fs::remove_all(DataFolder(), ec);
  }

  // Any window of the process on the screen.
  bool HasWindow(pid_t pid) const { return xtest::FindWindowByPid(dpy(), pid) != 0; }

  // The member's data was asked for at the unreachable member service: the sign-in's message
  // box, centred over the main window, says the network failed; its OK closes it.
  void CloseNetworkBox() {
    ::Window message = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
          message = xtest::FindWindowByTitle(dpy(), "CMsgBox");
          if (message == 0) return false;
          const xtest::XRect m = xtest::Geometry(dpy(), message);
          const xtest::XRect w = MainRect();
          return m.w > 1 && std::abs(m.x + m.w / 2 - (w.x + w.w / 2)) <= 1 &&
                 std::abs(m.y + m.h / 2 - (w.y + w.h / 2)) <= 1;
        },
        "the sign-in's message box"));
    const xtest::XRect box = xtest::Geometry(dpy(), message);
    EXPECT_TRUE(
        WaitText("AccountSkin/commmsg.xml", L"tip1", L"网络连接失败，请稍检查网络！", box, true));
    Snapshot(step());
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
  }

  // A view of the main window's caption drawn with ink of its own (the records tab shows only
  // for a signed-in member).
  bool CaptionShows(const wchar_t* name) const {
    const xtest::XRect w = MainRect();
    const gui::Rect r = ViewRect("main.xml", name);
    const xtest::Screenshot shot(dpy(), w.x + r.x, w.y + r.y, r.width, r.height);
    const std::uint32_t ground = shot.At(w.x + r.x + 1, w.y + r.y + 1);
    int ink = 0;
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) {
        ink += xtest::Near(shot.At(w.x + r.x + x, w.y + r.y + y), ground, 24) ? 0 : 1;
      }
    }
    return ink > 20;
  }

  // The browser's page for a load that failed: white, with a heading of dark grey text at its
  // top and nothing else. Neither the page the user left nor a server's page looks so.
  bool ShowsFailurePage(const wchar_t* view) const {
    const xtest::XRect w = MainRect();
    const gui::Rect r = ViewRect("main.xml", view);
    const xtest::Screenshot shot(dpy(), w.x + r.x, w.y + r.y, r.width, r.height);
    int heading = 0;
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) {
        const std::uint32_t c = shot.At(w.x + r.x + x, w.y + r.y + y);
        if (xtest::Near(c, 0xFFFFFF, 8)) continue;
        const int red = static_cast<int>((c >> 16) & 0xFF);
        const int green = static_cast<int>((c >> 8) & 0xFF);
        const int blue = static_cast<int>(c & 0xFF);
        const bool grey = std::abs(red - green) < 40 && std::abs(green - blue) < 40;
        if (y > r.height / 3 || !grey) return false;
        ++heading;
      }
    }
    return heading > 200;
  }
};

TEST_F(ShippedSettings, OpensAndWorksLocallyWithoutServers) {
  ASSERT_TRUE(fs::exists(testenv::BinDir() / "kelmoria.ini"));
  UseShippedSettings();
  const std::vector<Files> before = OutsideNow();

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
  // A bound, not a timing: the window does not wait for the servers. A start that waited for
  // each server's name look-up and connection (up to 30 seconds apiece) would miss it; a start
  // slowed by a loaded machine and the sanitizers (10 seconds seen) does not.
  const auto started = Clock::now();
  ASSERT_NE(Start(), nullptr);
  EXPECT_LT(window_shown_at() - started, std::chrono::seconds(30));
  Snapshot("window");

  Step("local-pdf-to-word");
  // A local page takes a PDF handed over by another program; the source stays as it was.
  const fs::path sources = MakeDir("sources");
  const fs::path pdf = sources / "report.pdf";
  fs::copy_file(Samples() / "report.pdf", pdf);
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
  ASSERT_NO_FATAL_FAILURE(CloseNetworkBox());

  Step("records");
  // The records screen asks the unreachable server and tells the user so.
  ClickView("main.xml", L"convertRecords");
  EXPECT_TRUE(WaitText("alert_ok.xml", L"message", kNetworkError));
  Snapshot("records");
  ClickView("alert_ok.xml", L"ok");

  EXPECT_EQ(testenv::ReadFile(pdf), pdf_bytes) << "the source changed";
  Close();
  ExpectNoProgramLeft();
  // Nothing outside the test's folders changed.
  ExpectOutsideAsBefore(before);
}

// The main window away from the screen's centre, where the user left it: the sign-in's
// message box opens over it, drawn, and its OK closes it.
TEST_F(ShippedSettings, TheNetworkBoxOpensOverAnOffCentreWindow) {
  UseShippedSettings();
  fs::create_directories(IniPath().parent_path());
  IniFile pos(os::Utf8ToWide(IniPath().string()), L"pos");
  // Its centre (562,370) far from the screen's (640,512).
  pos.WriteInt(L"left", 40);
  pos.WriteInt(L"top", 60);
  pos.WriteInt(L"right", 1085);
  pos.WriteInt(L"bottom", 680);
  ASSERT_NE(Start(), nullptr);
  const xtest::XRect w = MainRect();
  ASSERT_EQ(w.x, 40);
  ASSERT_EQ(w.y, 60);
  ASSERT_TRUE(SignInByCommand("1001", "Ann", "ann@example.com"));
  ASSERT_NO_FATAL_FAILURE(CloseNetworkBox());
  Close();
  ExpectNoProgramLeft();
}

TEST_F(ShippedSettings, SignedInEarlierNowOfflineWorksLocallyAndLosesNothing) {
  const std::vector<Files> before = OutsideNow();
  const fs::path in = MakeDir("offline");
  for (const char* name : {"a.pdf", "b.pdf"}) fs::copy_file(Samples() / name, in / name);
  Seed(in / "letter.docx", "a letter to convert");
  std::map<fs::path, std::string> sources;
  for (const char* name : {"a.pdf", "b.pdf", "letter.docx"}) {
    sources[in / name] = testenv::ReadFile(in / name);
  }

  Step("signed-in-earlier");
  // With its servers at hand the member signs in; the program keeps her in its sign-in cache.
  peers().member().SetFault(kInfoPath, fakes::FakeReply{200, "application/json", kWithBalance});
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(SignInByCommand("1001", "Ann", "ann@example.com"));
  Close();
  ExpectNoProgramLeft();

  Step("restored");
  // Started again with the shipped settings, she is signed in from the cache; her data cannot
  // be fetched, and the sign-in's message box says so.
  UseShippedSettings();
  ASSERT_NE(Start(), nullptr);
  ASSERT_NO_FATAL_FAILURE(CloseNetworkBox());
  EXPECT_TRUE(WaitFor([&] { return CaptionShows(L"convertRecords"); }, "the records tab"));
  Snapshot("signed-in");

  Step("merge");
  // The grid opens its pages for her: the merge runs locally.
  OpenPage(kMergePage);
  AddFile(kMergePage, in / "a.pdf");
  ASSERT_TRUE(WaitRow(kMergePage, 0));
  AddFile(kMergePage, in / "b.pdf");
  ASSERT_TRUE(WaitRow(kMergePage, 1));
  Snapshot("merge-page");
  ClickAt(PageView(kMergePage, L"start"));
  const fs::path merged = OutputFolder(kMergePage) / "MergedPDF.PDF";
  ASSERT_TRUE(WaitPdf(merged));
  ASSERT_TRUE(WaitPopups(1, "the success alert"));
  AnswerAlert("alert_completed.xml", L"cancel");
  EXPECT_EQ(PageCount(merged), 5);
  // a's three pages, then b's two.
  EXPECT_EQ(pdfsamples::Inspect(merged.string()).page_widths,
            (std::vector<int>{pdfsamples::PageWidth(1, 1), pdfsamples::PageWidth(1, 2),
                              pdfsamples::PageWidth(1, 3), pdfsamples::PageWidth(2, 1),
                              pdfsamples::PageWidth(2, 2)}));
  EXPECT_TRUE(WaitNoRow(kMergePage, 0));

  Step("online");
  // An online conversion cannot reach its servers: the alert says so, the row stays and a
  // second start says the same; no output, and the completed list and settings stay.
  OpenPage(kWordToPdfPage);
  AddFile(kWordToPdfPage, in / "letter.docx");
  ASSERT_TRUE(WaitRow(kWordToPdfPage, 0));
  const std::string completed = BytesOf(DataFolder() / kWordToPdfCompleted);
  const std::string settings = BytesOf(IniPath());
  for (int attempt = 0; attempt < 2; ++attempt) {
    ClickAt(PageView(kWordToPdfPage, L"start"));
    ASSERT_TRUE(WaitPopups(1, "the network alert"));
    EXPECT_TRUE(WaitText("alert_ok.xml", L"message", kNetworkError));
    if (attempt == 0) Snapshot("network-alert");
    AnswerAlert("alert_ok.xml", L"ok");
    EXPECT_TRUE(Drawn(RowView(kWordToPdfPage, 0, L"icon"))) << "the row went";
  }
  EXPECT_TRUE(Listing(OutputFolder(kWordToPdfPage)).empty());
  EXPECT_EQ(BytesOf(DataFolder() / kWordToPdfCompleted), completed);
  EXPECT_EQ(BytesOf(IniPath()), settings);

  Step("user-centre");
  // The user centre's page cannot load: the browser's failure page shows.
  ClickView("main.xml", L"usercenter");
  EXPECT_TRUE(WaitFor([&] { return ShowsFailurePage(L"browser0"); }, "the failure page"));
  Snapshot("user-centre");

  Step("companion");
  // The companion popup cannot fetch its installer and says so.
  ClickView("main.xml", L"read");
  ASSERT_TRUE(WaitPopups(1, "the companion popup"));
  EXPECT_TRUE(WaitText("alert_appdownload.xml", L"info", kNetworkError, MainRect(), true));
  Snapshot("companion");
  ClickView("alert_appdownload.xml", L"close");
  EXPECT_TRUE(WaitPopups(0, "the companion popup closed"));

  for (const auto& [path, bytes] : sources) {
    EXPECT_EQ(testenv::ReadFile(path), bytes) << path << " changed";
  }
  Close();
  ExpectNoProgramLeft();
  // She stays signed in for the next start.
  EXPECT_TRUE(fs::exists(SignInCachePath()));
  ExpectOutsideAsBefore(before);
}

}  // namespace
