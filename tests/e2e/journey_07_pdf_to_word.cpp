// Journey 7, PDF to Word on this machine: a protected PDF handed over by another program asks
// for its password at "choose-page" (a wrong one is refused) and then for a page range (a
// reversed one keeps the popup); with rtf picked, the output beside an existing report.rtf is
// report(1).rtf and holds exactly the chosen pages. No cost question, no upload, no pay query.
#include <filesystem>
#include <string>

#include "core/cipher.h"
#include "e2e/pdf_page_steps.h"
#include "localconvert/pdf_samples.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using e2e::kPdfToWordPage;

class PdfToWordJourney : public e2e::PdfPageJourney {};

TEST_F(PdfToWordJourney, AProtectedPdfGivesItsChosenPagesAsRtfUnderAFreeName) {
  const fs::path in = MakeDir("in");
  ASSERT_TRUE(pdfsamples::MakeTextPdf((in / "plain.pdf").string(), 5));
  ASSERT_TRUE(pdfsamples::EncryptPdf((in / "plain.pdf").string(), (in / "report.pdf").string(),
                                     "pw", "owner", true, true));
  const fs::path out = OutputFolder(kPdfToWordPage);
  Seed(out / "report.rtf", "kept");

  Step("open");
  ASSERT_NE(Start(), nullptr);
  SignIn();
  OpenPage(kPdfToWordPage);
  // Another program hands the PDF over, without its password.
  SendCommand(R"({"type":"addpdf2word","pdf":")" + Base64Encode((in / "report.pdf").string()) +
              R"("})");
  ASSERT_TRUE(WaitRow(kPdfToWordPage, 0));

  Step("password");
  auto before = Shot();
  ClickAt(RowView(kPdfToWordPage, 0, L"choose-page"));
  ASSERT_TRUE(WaitPopups(1, "the password popup"));
  ASSERT_TRUE(WaitChanged(*before, "the password popup drawn"));
  const ::Window password = Popups().back();
  TypeInPopup("pdf_decrypt.xml", L"edit", "wrong");
  before = Shot();
  ClickPopup("pdf_decrypt.xml", L"ok");
  ASSERT_TRUE(WaitPopups(2, "the wrong-password alert"));
  ASSERT_TRUE(WaitChanged(*before, "the wrong-password alert drawn"));
  SaveScreen("pdf2word-wrong-password");
  AnswerAlert();
  TypeInPopup("pdf_decrypt.xml", L"edit", "pw");
  ClickPopup("pdf_decrypt.xml", L"ok");
  // One reading of the popups: the list can change between two.
  ASSERT_TRUE(WaitFor(
      [&] {
        const auto popups = Popups();
        return popups.size() == 1 && popups.back() != password;
      },
      "the page-range popup"));

  Step("range");
  // A reversed range is refused and the popup stays: the range typed next is the one used.
  TypeInPopup("tf_choose_page.xml", L"start-edit", "5");
  TypeInPopup("tf_choose_page.xml", L"end-edit", "2");
  ClickPopup("tf_choose_page.xml", L"ok");
  TypeInPopup("tf_choose_page.xml", L"start-edit", "2");
  TypeInPopup("tf_choose_page.xml", L"end-edit", "3");
  ClickPopup("tf_choose_page.xml", L"ok");
  ASSERT_TRUE(WaitPopups(0, "the page-range popup closed"));

  Step("convert");
  const gui::Rect rtf = PageView(kPdfToWordPage, L"rtf");
  before = Shot();
  ClickAt(rtf);
  ASSERT_TRUE(WaitChanged(*before, "rtf picked", rtf, 5));
  ClickAt(PageView(kPdfToWordPage, L"start"));
  const fs::path result = out / "report(1).rtf";
  ASSERT_TRUE(WaitFor(
      [&] {
        return Capture("unrtf --text '" + result.string() + "' 2>/dev/null").find("page 3") !=
               std::string::npos;
      },
      "report(1).rtf written"))
      << Capture("ls '" + out.string() + "'");
  ASSERT_TRUE(WaitPopups(1, "the success alert"));
  SaveScreen("pdf2word-done");
  AnswerAlert("alert_completed.xml", L"cancel");

  const std::string text = Capture("unrtf --text '" + result.string() + "' 2>/dev/null");
  EXPECT_NE(text.find("Sample 0, page 2"), std::string::npos) << text;
  EXPECT_NE(text.find("Sample 0, page 3"), std::string::npos) << text;
  EXPECT_EQ(text.find("page 1"), std::string::npos) << text;
  EXPECT_EQ(text.find("page 4"), std::string::npos) << text;
  EXPECT_EQ(testenv::ReadFile(out / "report.rtf"), "kept");
  // Local all the way: nothing uploaded, no price asked, no pay query.
  EXPECT_TRUE(peers().conversion().Uploads().empty());
  EXPECT_TRUE(peers().pay().Orders().empty());
  EXPECT_TRUE(peers().pay().PayFlagQueries().empty());
}

}  // namespace
