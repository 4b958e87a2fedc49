// Journey 5, a failed conversion started again: Word to PDF of report.docx fails at the server
// with its text; the user then types another output folder, which meanwhile holds a report.pdf
// of its own, and starts the row again. Paid already, it asks nothing and delivers into the
// folder now chosen as report(1).pdf; the older report.pdf stays as it was, and nothing is
// written into the first folder.
#include <filesystem>
#include <string>

#include "e2e/pdf_page_steps.h"
#include "support/test_env.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/keysym.h>  // NOLINT(llvm-include-order)

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace {

namespace fs = std::filesystem;
using Script = fakes::FakeConversionServer::TaskScript;

// Word to PDF in the hot grid: an online conversion.
constexpr e2e::PdfPage kWordToPdfPage{
    L"6", L"nav6", "tf_transfroming.xml", "tf_transfroming_item.xml", "tf_output.xml", "PDF"};

class RestartJourney : public e2e::PdfPageJourney {
 protected:
  void Chord(KeySym with, KeySym key) {
    const KeyCode held = XKeysymToKeycode(dpy(), with);
    XTestFakeKeyEvent(dpy(), held, True, CurrentTime);
    xtest::Key(dpy(), key);
    XTestFakeKeyEvent(dpy(), held, False, CurrentTime);
    XFlush(dpy());
  }
};

TEST_F(RestartJourney, AFailedConversionStartedAgainWritesIntoTheFolderNowChosen) {
  peers().GiveMembersBalance();
  const std::string result = "%PDF-1.4\n% the converted report\n%%EOF\n";
  Script broken;
  broken.failure = "文档已损坏";
  broken.convert_status = 3;
  broken.result = result;
  peers().conversion().ScriptTask("report.docx", broken);
  const fs::path in = MakeDir("in");
  Seed(in / "report.docx", "document report");
  const fs::path moved = MakeDir("moved");
  Seed(moved / "report.pdf", "mine");
  const fs::path first = OutputFolder(kWordToPdfPage);

  Step("open");
  ASSERT_NE(Start(), nullptr);
  SignIn();
  OpenPage(kWordToPdfPage);
  AddFile(kWordToPdfPage, in / "report.docx");
  ASSERT_TRUE(WaitRow(kWordToPdfPage, 0));

  Step("failure");
  ClickAt(RowView(kWordToPdfPage, 0, L"item-start"));
  ASSERT_TRUE(WaitPopups(1, "the cost question"));
  ClickPopup("alert.xml", L"ok");
  ASSERT_TRUE(WaitFor([&] { return peers().conversion().ConvertCountOf("report.docx") == 1; },
                      "report.docx sent for conversion"));
  ASSERT_TRUE(WaitPopups(1, "the failure's alert"));
  ASSERT_TRUE(WaitDimmed("the failure's alert"));
  Snapshot("failure");
  AnswerAlert("alert.xml", L"ok");

  Step("another-folder");
  ClickAt(PageView(kWordToPdfPage, L"output-label"));
  Chord(XK_Control_L, XK_a);
  xtest::Key(dpy(), XK_BackSpace);
  TypeText(moved.string());
  xtest::Key(dpy(), XK_Return);

  Step("restart");
  // Paid already: no question this time.
  ClickAt(RowView(kWordToPdfPage, 0, L"item-start"));
  ASSERT_TRUE(WaitFor([&] { return testenv::ReadFile(moved / "report(1).pdf") == result; },
                      "report(1).pdf in the folder now chosen"));
  ASSERT_TRUE(WaitPopups(1, "the success alert"));
  ASSERT_TRUE(WaitDimmed("the success alert"));
  Snapshot("delivered");
  AnswerAlert("alert_completed.xml", L"cancel");

  EXPECT_EQ(testenv::ReadFile(moved / "report.pdf"), "mine");
  EXPECT_FALSE(fs::exists(first / "report.pdf"));
  EXPECT_EQ(peers().conversion().ConvertCountOf("report.docx"), 2u);
  EXPECT_EQ(peers().pay().PayFlagQueries().size(), 1u);
}

}  // namespace
