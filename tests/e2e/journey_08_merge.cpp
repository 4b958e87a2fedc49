// Journey 8, merge: two PDFs added through the open-file dialog, the second
// limited to pages 2-3, both ticked, the default name MergedPDF; beside an existing
// MergedPDF.PDF the result is MergedPDF(1).PDF with a's twelve pages and then b's two, and the
// list is emptied. Nothing goes to the peers.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pdf_page_steps.h"
#include "localconvert/pdf_samples.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using e2e::kMergePage;

// The text of each page, as pdftotext separates them.
std::vector<std::string> Pages(const std::string& text) {
  std::vector<std::string> pages;
  size_t from = 0;
  for (size_t at = text.find('\f'); at != std::string::npos; at = text.find('\f', from)) {
    pages.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  return pages;
}

class MergeJourney : public e2e::PdfPageJourney {};

TEST_F(MergeJourney, TwoPdfsOneWithARangeMergeSignedOutUnderAFreeName) {
  const fs::path in = MakeDir("in");
  ASSERT_TRUE(pdfsamples::MakeTextPdf((in / "a.pdf").string(), 12, 1));
  ASSERT_TRUE(pdfsamples::MakeTextPdf((in / "b.pdf").string(), 5, 2));
  const fs::path out = OutputFolder(kMergePage);
  Seed(out / "MergedPDF.PDF", "kept");

  Step("add");
  // The grid opens its pages only for a member, and signing out closes them: the merge page
  // is reached signed in; its own start asks nothing of the account.
  ASSERT_NE(Start(), nullptr);
  SignIn();
  ASSERT_TRUE(WaitFor([] { return fs::exists(SignInCachePath()); }, "signed in"));
  OpenPage(kMergePage);
  AddFile(kMergePage, in / "a.pdf");
  ASSERT_TRUE(WaitRow(kMergePage, 0));
  AddFile(kMergePage, in / "b.pdf");
  ASSERT_TRUE(WaitRow(kMergePage, 1));

  Step("range");
  ClickAt(RowView(kMergePage, 1, L"choose-page"));
  ASSERT_TRUE(WaitPopups(1, "the page-range popup"));
  TypeInPopup("tf_choose_page.xml", L"start-edit", "2");
  TypeInPopup("tf_choose_page.xml", L"end-edit", "3");
  ClickPopup("tf_choose_page.xml", L"ok");
  ASSERT_TRUE(WaitPopups(0, "the page-range popup closed"));
  SaveScreen("merge-ready");

  Step("merge");
  ClickAt(PageView(kMergePage, L"start"));
  const fs::path result = out / "MergedPDF(1).PDF";
  ASSERT_TRUE(WaitPdf(result));
  ASSERT_TRUE(WaitPopups(1, "the success alert"));
  AnswerAlert("alert_completed.xml", L"cancel");
  EXPECT_EQ(PageCount(result), 14);
  const std::vector<std::string> pages = Pages(PdfText(result));
  ASSERT_EQ(pages.size(), 14u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_NE(pages[i].find("Sample 1, page " + std::to_string(i + 1) + "\n"), std::string::npos)
        << pages[i];
  }
  EXPECT_NE(pages[12].find("Sample 2, page 2"), std::string::npos) << pages[12];
  EXPECT_NE(pages[13].find("Sample 2, page 3"), std::string::npos) << pages[13];
  EXPECT_EQ(testenv::ReadFile(out / "MergedPDF.PDF"), "kept");

  Step("emptied");
  // The merged files leave the list.
  EXPECT_TRUE(WaitNoRow(kMergePage, 0));
  EXPECT_TRUE(peers().conversion().Uploads().empty());
  EXPECT_TRUE(peers().pay().Orders().empty());
  EXPECT_TRUE(peers().pay().PayFlagQueries().empty());
}

}  // namespace
