// Journey 9, split in each of the four modes, picked from the first row's menu: a page range
// (nothing typed first gives its validation alert), split points, every page, and chosen
// pages. Outputs are named P10-P50_x.pdf or P3_x.pdf, an existing name is never overwritten,
// and each piece holds the pages its name says.
#include <filesystem>
#include <string>

#include "e2e/pdf_page_steps.h"
#include "localconvert/pdf_samples.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using e2e::kSplitPage;

class SplitJourney : public e2e::PdfPageJourney {
 protected:
  // Picks a mode from row 0's menu: "page-scope", "point", "page" or "custom-page".
  void ChooseMode(const wchar_t* item) {
    ClickAt(RowView(kSplitPage, 0, L"choose"));
    ::Window menu = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
          menu = MenuWindow();
          return menu != 0;
        },
        "the mode menu"));
    const xtest::XRect r = xtest::Geometry(dpy(), menu);
    const gui::Rect entry = ViewRect("menu_split.xml", item, r.w, r.h);
    const xtest::XRect main = MainRect();
    ClickAt({r.x - main.x + entry.x, r.y - main.y + entry.y, entry.width, entry.height});
    ASSERT_TRUE(WaitFor([&] { return MenuWindow() == 0; }, "the mode menu closed"));
  }
  // The menu: a small window of the program.
  ::Window MenuWindow() {
    for (::Window w : ShowingWindows()) {
      const xtest::XRect r = xtest::Geometry(dpy(), w);
      if (r.w == 130 && r.h == 130) return w;
    }
    return 0;
  }
  // Starts the split and waits for its pieces and its success alert.
  void SplitInto(const fs::path& folder, const std::vector<std::pair<std::string, int>>& pieces) {
    ClickAt(PageView(kSplitPage, L"start"));
    for (const auto& [name, pages] : pieces) {
      ASSERT_TRUE(WaitPdf(folder / name));
      EXPECT_EQ(PageCount(folder / name), pages) << name;
    }
    ASSERT_TRUE(WaitPopups(1, "the success alert"));
    AnswerAlert("alert_completed.xml", L"cancel");
    ASSERT_TRUE(WaitNoRow(kSplitPage, 0));
  }
  // The first line of text of a piece's first page.
  static std::string FirstLine(const fs::path& pdf) {
    const std::string text = PdfText(pdf);
    return text.substr(0, text.find('\n'));
  }
};

TEST_F(SplitJourney, EachModeFromTheFirstRowsMenuCutsNamedPieces) {
  const fs::path in = MakeDir("in");
  ASSERT_TRUE(pdfsamples::MakeTextPdf((in / "x.pdf").string(), 100, 3));
  ASSERT_TRUE(pdfsamples::MakeTextPdf((in / "y.pdf").string(), 3));
  const fs::path out = OutputFolder(kSplitPage);
  Seed(out / "P3_x.pdf", "kept");

  Step("open");
  ASSERT_NE(Start(), nullptr);
  SignIn();
  OpenPage(kSplitPage);

  Step("page-range");
  AddFile(kSplitPage, in / "x.pdf");
  ASSERT_TRUE(WaitRow(kSplitPage, 0));
  ClickAt(PageView(kSplitPage, L"start"));
  ASSERT_TRUE(WaitPopups(1, "the alert for a missing range"));
  SaveScreen("split-no-range");
  AnswerAlert();
  TypeInto(RowView(kSplitPage, 0, L"start-edit"), "10");
  TypeInto(RowView(kSplitPage, 0, L"end-edit"), "50");
  SplitInto(out, {{"P10-P50_x.pdf", 41}});
  EXPECT_EQ(FirstLine(out / "P10-P50_x.pdf"), "Sample 3, page 10");

  Step("split-points");
  AddFile(kSplitPage, in / "x.pdf");
  ASSERT_TRUE(WaitRow(kSplitPage, 0));
  ChooseMode(L"point");
  TypeInto(RowView(kSplitPage, 0, L"edit"), "10,50");
  SaveScreen("split-points");
  SplitInto(out, {{"P1-P10_x.pdf", 10}, {"P10-P50_x(1).pdf", 41}, {"P50-P100_x.pdf", 51}});

  Step("every-page");
  AddFile(kSplitPage, in / "y.pdf");
  ASSERT_TRUE(WaitRow(kSplitPage, 0));
  ChooseMode(L"page");
  SplitInto(out, {{"P1_y.pdf", 1}, {"P2_y.pdf", 1}, {"P3_y.pdf", 1}});
  EXPECT_EQ(FirstLine(out / "P2_y.pdf"), "Sample 0, page 2");

  Step("chosen-pages");
  AddFile(kSplitPage, in / "x.pdf");
  ASSERT_TRUE(WaitRow(kSplitPage, 0));
  ChooseMode(L"custom-page");
  TypeInto(RowView(kSplitPage, 0, L"edit"), "3,7");
  SplitInto(out, {{"P3_x(1).pdf", 1}, {"P7_x.pdf", 1}});
  EXPECT_EQ(FirstLine(out / "P3_x(1).pdf"), "Sample 3, page 3");
  EXPECT_EQ(testenv::ReadFile(out / "P3_x.pdf"), "kept");
  EXPECT_TRUE(peers().conversion().Uploads().empty());
  EXPECT_TRUE(peers().pay().Orders().empty());
}

}  // namespace
