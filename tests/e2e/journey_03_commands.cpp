// Journey 3, commands from another process: WM_COPYDATA 0x100 carries enciphered JSON.
// Bytes that do not decipher and a command without a type change nothing; an empty
// "addpdf2word" restores the window; a PDF of 90 MiB brings the tip over the dimmed window;
// a small PDF opens the PDF-to-Word page with it; "login" signs the user in (the sign-in
// cache is written and the member's data asked for).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/cipher.h"
#include "e2e/journey_fixture.h"
#include "localconvert/pdf_samples.h"
#include "support/x_windows.h"

namespace {

namespace fs = std::filesystem;
using e2e::DimmedColour;
using e2e::JourneyTest;

constexpr std::uintmax_t kTipSize = 90ULL * 1024 * 1024;
constexpr char kInfoPath[] = "/api/member/info";

std::string B64(const std::string& text) { return Base64Encode(text); }

// Pixels of the main window that differ between two screenshots.
int Changed(const xtest::Screenshot& a, const xtest::Screenshot& b, const xtest::XRect& r) {
  int changed = 0;
  for (int y = r.y; y < r.y + r.h; y += 4) {
    for (int x = r.x; x < r.x + r.w; x += 4) changed += a.At(x, y) != b.At(x, y) ? 1 : 0;
  }
  return changed;
}

class CommandsJourney : public JourneyTest {};

TEST_F(CommandsJourney, AddFileAndLoginFromAnotherProcess) {
  peers().member().AddAccount("ann@example.com", {"secret1", "1001", "Ann"});
  peers().GiveMembersBalance();
  ASSERT_NE(Start(), nullptr);
  const xtest::XRect r = MainRect();

  Step("empty-add-restores");
  // An empty "pdf" restores the window; bytes that do not decipher change nothing.
  os::ShowWindow(main_hwnd(), os::SW_MINIMIZE);
  ASSERT_TRUE(WaitFor([&] { return os::IsIconic(main_hwnd()) != FALSE; }, "minimised"));
  SendCopyData(main_hwnd(), 0x100, std::string(16, '\x5A'));
  SendCommand(R"({"pdf":""})");
  EXPECT_TRUE(os::IsIconic(main_hwnd()));
  SendCommand(R"({"type":"addpdf2word","pdf":""})");
  ASSERT_TRUE(WaitFor([&] { return !os::IsIconic(main_hwnd()); }, "the window restored"));
  EXPECT_TRUE(os::IsWindowVisible(main_hwnd()));
  ASSERT_TRUE(WaitUndimmed("the restore"));

  Step("big-pdf-tip");
  // A file of 90 MiB (sparse: no disk is spent on it) opens the PDF-to-Word page and brings the
  // tip over it; the dimmed picture under the tip is the page as it is, not as it first showed.
  const xtest::Screenshot home(dpy());
  const fs::path big = MakeDir("big") / "大.pdf";
  Seed(big, "x");
  fs::resize_file(big, kTipSize);
  SendCommand(R"({"type":"addpdf2word","pdf":")" + B64(big.string()) + R"("})");
  EXPECT_TRUE(WaitDimmed("the tip"));
  const gui::Rect message = ViewRect("alert_ok.xml", L"message");
  ASSERT_GT(message.width, 0);
  int text_pixels = 0;
  {
    const xtest::Screenshot shot(dpy());
    for (int y = message.y; y < message.y + message.height; ++y) {
      for (int x = message.x; x < message.x + message.width; ++x) {
        const std::uint32_t c = shot.At(r.x + x, r.y + y);
        if (((c >> 16) & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && (c & 0xFF) < 0x80) {
          ++text_pixels;
        }
      }
    }
  }
  EXPECT_GT(text_pixels, 20) << "the tip's text";
  Snapshot("big-pdf-tip");
  // The picture under the tip follows the page's own paints: wait until it holds still.
  auto tip = std::make_unique<xtest::Screenshot>(dpy());
  int still = 0;
  EXPECT_TRUE(WaitFor(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        auto now = std::make_unique<xtest::Screenshot>(dpy());
        still = Changed(*tip, *now, r) == 0 ? still + 1 : 0;
        tip = std::move(now);
        return still >= 6;
      },
      "the tip's picture holding still"));
  ClickView("alert_ok.xml", L"ok");
  // Outside the tip's box every pixel under it was the dimmed page now shown.
  const gui::Rect box = ViewRect("alert_ok.xml", L"box");
  ASSERT_GT(box.width, 0);
  const auto under_tip_was_page = [&](const xtest::Screenshot& page) {
    for (int y = 0; y < r.h; y += 4) {
      for (int x = 0; x < r.w; x += 4) {
        if (x >= box.x - 2 && x < box.x + box.width + 2 && y >= box.y - 2 &&
            y < box.y + box.height + 2) {
          continue;
        }
        if (!xtest::Near(tip->At(r.x + x, r.y + y), DimmedColour(page.At(r.x + x, r.y + y)), 10))
          return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(WaitFor([&] { return under_tip_was_page(xtest::Screenshot(dpy())); },
                      "the page undimmed after the tip's OK, as it was under the tip"));
  EXPECT_GT(Changed(home, xtest::Screenshot(dpy()), r), 200) << "the PDF-to-Word page shown";

  Step("small-pdf-added");
  // A readable PDF opens the PDF-to-Word page with its row, and no tip.
  const xtest::Screenshot before(dpy());
  const fs::path small = MakeDir("small") / "report.pdf";
  ASSERT_TRUE(pdfsamples::MakeTextPdf(small.string(), 2));
  SendCommand(R"({"type":"addpdf2word","pdf":")" + B64(small.string()) + R"("})");
  EXPECT_TRUE(WaitFor(
      [&] {
        const xtest::Screenshot now(dpy());
        return Changed(before, now, r) > 200;
      },
      "the PDF-to-Word page with the file"));
  Snapshot("small-pdf-added");

  Step("login");
  // "login" from another program of ours: the user is signed in, the cache written and the
  // member's data asked for.
  ASSERT_FALSE(fs::exists(SignInCachePath()));
  SendCommand(R"({"type":"login","loginType":0,"userID":")" + B64("1001") + R"(","username":")" +
              B64("Ann") + R"(","email":")" + B64("ann@example.com") + R"("})");
  EXPECT_TRUE(WaitFor([&] { return fs::exists(SignInCachePath()); }, "the sign-in cache"));
  EXPECT_TRUE(WaitFor(
      [&] {
        for (const auto& request : peers().member().http().Requests()) {
          if (request.path == kInfoPath) return true;
        }
        return false;
      },
      "the member's data asked for"));
  Snapshot("login");
}

}  // namespace
