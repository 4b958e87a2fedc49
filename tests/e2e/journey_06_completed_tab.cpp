// Journey 6, the completed tab of a conversion page, from a list the page kept: a double
// click and "menu-open" open the output through the desktop's default handler,
// "menu-explorer" shows it in the file manager (its folder opened by the desktop here, with
// no file manager on the session bus), "menu-delete" drops the entry and keeps the file, and
// an entry whose file has gone shows "文件不存在!" and is dropped.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/pages/tf_controller.h"
#include "core/cipher.h"
#include "e2e/journey_fixture.h"
#include "e2e/page_screen.h"
#include "platform/text_codec.h"
#include "support/layout_view.h"
#include "support/test_env.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace {

namespace fs = std::filesystem;
using e2e::JourneyTest;

constexpr wchar_t kMissingText[] = L"文件不存在!";

std::string Entry(const fs::path& file) {
  return R"(  <Item file=")" + file.string() +
         R"(" size="1.00 KB" time="2026-12-17 10:00"/>)"
         "\n";
}

class CompletedTabJourney : public JourneyTest {
 protected:
  xtest::XRect Main() const { return MainRect(); }
  int X(const gui::Rect& view) const { return xtest::CentreX(Main(), view); }
  int Y(const gui::Rect& view) const { return xtest::CentreY(Main(), view); }

  int InkIn(const gui::Rect& view) const { return e2e::InkIn(dpy(), Main(), view); }

  bool Opened(const std::string& path) const {
    size_t seen = 0;
    for (const std::string& opened : OpenedByDesktop()) {
      if (opened == path || opened == "file://" + path) ++seen;
    }
    return seen > 0;
  }
  size_t OpenedCount() const { return OpenedByDesktop().size(); }

  // The top-level window showing at a point of the screen.
  ::Window TopWindowAt(int x, int y) { return xtest::TopLevelAt(dpy(), x, y); }

  // A right click on `row` brings the menu at the pointer; a click on its `entry`.
  void ChooseInMenu(const gui::Rect& row, const wchar_t* entry) {
    const int x = X(row);
    const int y = Y(row);
    const gui::Rect item = e2e::LaidOutRect("menu_item.xml", entry, CBaseTFController::kMenuWidth,
                                            CBaseTFController::kMenuHeight);
    const int item_x = x + item.x + item.width / 2;
    const int item_y = y + item.y + item.height / 2;
    // The last menu may still be leaving the screen there; the click is for the row.
    ASSERT_TRUE(WaitFor([&] { return TopWindowAt(x, y) == main_xwindow(); }, "the row uncovered"));
    xtest::Motion(dpy(), x, y);
    xtest::RightClick(dpy(), x, y);
    // The menu's entry shows its text at the pointer.
    ASSERT_TRUE(WaitFor(
        [&] {
          const xtest::Screenshot shot(dpy(), x, y, CBaseTFController::kMenuWidth,
                                       CBaseTFController::kMenuHeight);
          int ink = 0;
          for (int dy = item.y; dy < item.y + item.height; ++dy) {
            for (int dx = 0; dx < item.width; ++dx) {
              const std::uint32_t c = shot.At(x + dx, y + dy);
              if (((c >> 16) & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80) ++ink;
            }
          }
          return ink > 20;
        },
        "the menu at the pointer"));
    Snapshot(step());
    xtest::Click(dpy(), item_x, item_y);
  }
};

TEST_F(CompletedTabJourney, OpenShowDeleteAndAMissingFile) {
  peers().GiveMembersBalance();
  const fs::path outputs = MakeDir("outputs");
  const fs::path report = outputs / "report.pdf";
  const fs::path gone = outputs / "gone.pdf";
  const fs::path remove = outputs / "remove-me.pdf";
  Seed(report, "%PDF-1.4 report");
  Seed(remove, "%PDF-1.4 keep me");
  Seed(DataFolder() / e2e::kCompletedFile, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n" +
                                               Entry(report) + Entry(remove) + Entry(gone) +
                                               "</root>\n");

  ASSERT_NE(Start(), nullptr);
  const xtest::XRect r = Main();
  e2e::PageScreen page("hot-transform-frame", r.w, r.h);

  Step("sign-in");
  const std::vector<std::uint32_t> signed_out = e2e::Pixels(dpy(), Main(), e2e::kCaption);
  ASSERT_TRUE(SignInByCommand("1001", "Ann", "ann@example.com"));
  // The caption shows the user's head and the records tab.
  ASSERT_TRUE(WaitFor([&] { return e2e::Pixels(dpy(), Main(), e2e::kCaption) != signed_out; },
                      "the signed-in caption"));

  Step("completed-tab");
  // Word to PDF in the hot grid.
  ASSERT_TRUE(e2e::OpenPage(dpy(), Main(), page, L"6", L"nav6"));
  ASSERT_TRUE(WaitFor([&] { return InkIn(page.View(L"nav1")) > 20; }, "the page's tabs"));
  const gui::Rect nav1 = page.View(L"nav1");
  e2e::ClickRect(dpy(), Main(), nav1);
  ASSERT_TRUE(WaitFor([&] { return InkIn(page.CompletedRow(2)) > 20; }, "three entries"));
  Snapshot("completed-tab");

  Step("double-click");
  const gui::Rect first = page.CompletedRow(0);
  xtest::DoubleClick(dpy(), X(first), Y(first));
  ASSERT_TRUE(WaitFor([&] { return Opened(report.string()); }, "report.pdf opened"));
  const size_t after_double = OpenedCount();

  Step("menu-open");
  ChooseInMenu(first, L"menu-open");
  ASSERT_TRUE(WaitFor([&] { return OpenedCount() > after_double; }, "report.pdf opened again"));
  EXPECT_TRUE(Opened(report.string()));
  const size_t after_open = OpenedCount();

  Step("menu-explorer");
  ChooseInMenu(first, L"menu-explorer");
  ASSERT_TRUE(WaitFor([&] { return OpenedCount() > after_open; }, "the folder shown"));
  EXPECT_TRUE(Opened(outputs.string()) || Opened(report.string())) << OpenedByDesktop().back();

  Step("menu-delete");
  ChooseInMenu(page.CompletedRow(1), L"menu-delete");
  ASSERT_TRUE(WaitFor(
      [&] {
        return testenv::ReadFile(DataFolder() / e2e::kCompletedFile).find("remove-me.pdf") ==
               std::string::npos;
      },
      "the entry gone from the kept list"));
  EXPECT_EQ(testenv::ReadFile(remove), "%PDF-1.4 keep me");
  EXPECT_NE(testenv::ReadFile(DataFolder() / e2e::kCompletedFile).find("report.pdf"),
            std::string::npos);
  ASSERT_TRUE(
      WaitFor([&] { return InkIn(page.CompletedRow(1)) > 20 && InkIn(page.CompletedRow(2)) < 20; },
              "two entries left"));

  Step("missing-file");
  const gui::Rect missing = page.CompletedRow(1);
  const size_t before_missing = OpenedCount();
  xtest::DoubleClick(dpy(), X(missing), Y(missing));
  std::string detail;
  ASSERT_TRUE(WaitFor([&] { return e2e::AlertShows(dpy(), Main(), kMissingText, &detail); },
                      "\"文件不存在!\""))
      << detail;
  Snapshot("missing-file");
  e2e::ClickRect(dpy(), Main(), e2e::LaidOutRect("alert_ok.xml", L"ok", Main().w, Main().h));
  ASSERT_TRUE(WaitFor([&] { return !e2e::AlertShows(dpy(), Main(), kMissingText, &detail); },
                      "the alert closed"));
  ASSERT_TRUE(WaitFor(
      [&] {
        return testenv::ReadFile(DataFolder() / e2e::kCompletedFile).find("gone.pdf") ==
               std::string::npos;
      },
      "the missing entry dropped"));
  EXPECT_EQ(OpenedCount(), before_missing);
  EXPECT_LT(InkIn(page.CompletedRow(1)), 20);
}

}  // namespace
