// Journey 4, an online conversion (Word to PDF): a signed-in user picks the cell, adds two
// documents in the file chooser by typing their paths and drops more from another program's
// window (a text file is ignored, an empty one and one of 90 MiB get their alerts, one over
// 20 MiB goes to the big-file tab); starting without an output folder and with nothing ticked
// gives their alerts; the cost question, a row's progress while the result downloads, "转换成功"
// for each document in turn, whose OK shows the completed tab; the outputs land in "Doc Cache/PDF/"
// with unique names, equal to the server's bytes, the newest first in the completed list.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/cipher.h"
#include "e2e/drag_source.h"
#include "e2e/journey_fixture.h"
#include "e2e/page_screen.h"
#include "platform/text_codec.h"
#include "support/layout_view.h"
#include "support/test_env.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace {

namespace fs = std::filesystem;
using e2e::JourneyTest;

constexpr std::uintmax_t kBigFile = 25ULL << 20;         // over 20 MiB: the big-file tab
constexpr std::uintmax_t kTooBig = 90ULL * 1024 * 1024;  // 90 MiB and more: refused
constexpr wchar_t kEmptyText[] = L"empty.docx 文件大小为0,无法转换";
constexpr wchar_t kTooBigText[] = L"您选择的文档太大，请联系我们客服处理，谢谢！";
constexpr wchar_t kNoFolderText[] = L"请选中文档的输出路径";
constexpr wchar_t kNothingTickedText[] = L"请先选择要转换的文档!";
constexpr wchar_t kCostText[] = L"本次转换将消费￥2.00,转换次数3次";
constexpr wchar_t kSucceededText[] = L"转换成功";

fs::path Sparse(const fs::path& path, std::uintmax_t size) {
  { std::ofstream(path, std::ios::binary); }
  fs::resize_file(path, size);
  return path;
}

class OnlineConversionJourney : public JourneyTest {
 protected:
  // The centre of a view (window coordinates of the main window) on the screen.
  xtest::XRect Main() const { return MainRect(); }
  void ClickAt(const gui::Rect& view) { e2e::ClickRect(dpy(), Main(), view); }
  void Key(KeySym sym, bool down) {
    XTestFakeKeyEvent(dpy(), XKeysymToKeycode(dpy(), sym), down ? True : False, CurrentTime);
    XFlush(dpy());
  }
  void Chord(KeySym modifier, KeySym sym) {
    Key(modifier, true);
    Key(sym, true);
    Key(sym, false);
    Key(modifier, false);
  }

  bool AlertSays(const std::wstring& text) {
    std::string detail;
    return e2e::AlertShows(dpy(), Main(), text, &detail);
  }
  // Waits for the alert with `text`, then clicks `button` of `layout` and waits until that
  // alert has gone.
  bool Answer(const std::wstring& text, const char* layout, const wchar_t* button) {
    if (!WaitFor([&] { return AlertSays(text); }, "the alert " + os::WideToUtf8(text))) {
      std::string detail;
      e2e::AlertShows(dpy(), Main(), text, &detail);
      ADD_FAILURE() << detail;
      return false;
    }
    Snapshot(step());
    e2e::ClickRect(dpy(), Main(), e2e::LaidOutRect(layout, button, Main().w, Main().h));
    return WaitFor([&] { return !AlertSays(text); }, "the alert answered");
  }

  int InkIn(const gui::Rect& view) const { return e2e::InkIn(dpy(), Main(), view); }
  // Pixels of the progress bar's blue in a view.
  int BlueIn(const gui::Rect& view) const {
    const xtest::XRect r = Main();
    const xtest::Screenshot shot(dpy(), r.x + view.x, r.y + view.y, view.width, view.height);
    int blue = 0;
    for (int y = 0; y < view.height; ++y) {
      for (int x = 0; x < view.width; ++x) {
        const std::uint32_t c = shot.At(r.x + view.x + x, r.y + view.y + y);
        const int red = static_cast<int>((c >> 16) & 0xFF);
        const int b = static_cast<int>(c & 0xFF);
        if (b > red + 80) ++blue;
      }
    }
    return blue;
  }

  // Pixels of the red of a PDF icon in a view: the completed list's rows show it, the rows
  // of Word documents to convert do not.
  int RedIn(const gui::Rect& view) const {
    const xtest::XRect r = Main();
    const xtest::Screenshot shot(dpy(), r.x + view.x, r.y + view.y, view.width, view.height);
    int red = 0;
    for (int y = 0; y < view.height; ++y) {
      for (int x = 0; x < view.width; ++x) {
        const std::uint32_t c = shot.At(r.x + view.x + x, r.y + view.y + y);
        const int g = static_cast<int>((c >> 8) & 0xFF);
        if (static_cast<int>((c >> 16) & 0xFF) > g + 80) ++red;
      }
    }
    return red;
  }

  // Picks `file` in the program's file chooser by typing its path.
  void PickInChooser(const e2e::PageScreen& page, const fs::path& file) {
    ClickAt(page.View(L"open"));
    ::Window chooser = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
          chooser = xtest::FindWindowByPid(dpy(), main_program()->pid(), "WORD");
          return chooser != 0 && xtest::Geometry(dpy(), chooser).w > 1;
        },
        "the file chooser titled WORD"));
    ASSERT_TRUE(ChooseInFileDialog(file, chooser));
  }
};

TEST_F(OnlineConversionJourney, WordToPdfFromChooserAndDropToTheOutputs) {
  peers().GiveMembersBalance();
  const std::string result = "%PDF-1.4\n% the converted document\n%%EOF\n";
  peers().conversion().SetResult(result);
  const fs::path outputs = DataFolder() / "Doc Cache" / "PDF";
  Seed(outputs / "a.pdf", "older");  // the first output must not replace it
  const fs::path docs = MakeDir("docs");
  for (const char* name : {"a.docx", "b.docx"}) Seed(docs / name, std::string("document ") + name);
  const fs::path dropped = MakeDir("dropped");
  Seed(dropped / "说明.txt", "not a document");
  Seed(dropped / "合同.doc", "document 合同");
  Sparse(dropped / "empty.docx", 0);
  Sparse(dropped / "大文件.docx", kBigFile);
  Sparse(dropped / "huge.docx", kTooBig);

  ASSERT_NE(Start(), nullptr);
  const xtest::XRect r = Main();
  e2e::PageScreen page("hot-transform-frame", r.w, r.h);

  Step("sign-in");
  const std::vector<std::uint32_t> signed_out = e2e::Pixels(dpy(), Main(), e2e::kCaption);
  ASSERT_TRUE(SignInByCommand("1001", "Ann", "ann@example.com"));
  // The caption shows the user's head and the records tab.
  ASSERT_TRUE(WaitFor([&] { return e2e::Pixels(dpy(), Main(), e2e::kCaption) != signed_out; },
                      "the signed-in caption"));

  Step("cell");
  // Word to PDF in the hot grid.
  ASSERT_TRUE(e2e::OpenPage(dpy(), Main(), page, L"6", L"nav6"));
  ASSERT_TRUE(WaitFor([&] { return InkIn(page.View(L"nav0")) > 20; }, "the page's tabs"));
  Snapshot("page");

  Step("chooser");
  PickInChooser(page, docs / "a.docx");
  PickInChooser(page, docs / "b.docx");
  ASSERT_TRUE(WaitFor([&] { return InkIn(page.Row(1)) > 20; }, "two rows"));
  // An empty file and one of 90 MiB picked there get their alerts; the first is answered with
  // its OK, the second with its close button.
  Step("size-alerts");
  PickInChooser(page, dropped / "empty.docx");
  ASSERT_TRUE(Answer(kEmptyText, "alert_ok.xml", L"ok"));
  PickInChooser(page, dropped / "huge.docx");
  ASSERT_TRUE(Answer(kTooBigText, "alert_ok.xml", L"close"));
  EXPECT_LT(InkIn(page.Row(2)), 20) << "neither joins the list";

  Step("drop");
  e2e::DragSource source;
  const gui::Rect list = page.Row(3);
  ASSERT_TRUE(source.Drag(dpy(),
                          {dropped / "说明.txt", dropped / "合同.doc", dropped / "大文件.docx"},
                          xtest::CentreX(r, list), xtest::CentreY(r, list)));
  ASSERT_TRUE(WaitFor([&] { return InkIn(page.Row(2)) > 20; }, "the dropped document's row"));
  EXPECT_LT(InkIn(page.Row(3)), 20) << "only 合同.doc joins the list";

  Step("big-file-tab");
  page.ShowBigFileTab(true);
  ASSERT_TRUE(WaitFor([&] { return InkIn(page.View(L"nav2")) > 20; }, "the big-file tab"));
  EXPECT_GT(BlueIn(page.View(L"open")), 100) << "\"open\" moved beside the third tab";
  Snapshot("big-file-tab");

  Step("no-folder");
  ClickAt(page.View(L"output-label"));
  Chord(XK_Control_L, XK_a);
  xtest::Key(dpy(), XK_BackSpace);
  ClickAt(page.View(L"start"));
  ASSERT_TRUE(Answer(kNoFolderText, "alert_ok.xml", L"ok"));
  ClickAt(page.View(L"output-label"));
  TypeText(outputs.string() + "/");

  Step("nothing-ticked");
  ClickAt(page.View(L"allcheck"));  // every row was ticked as it came: this unticks them
  ClickAt(page.View(L"start"));
  ASSERT_TRUE(Answer(kNothingTickedText, "alert_ok.xml", L"ok"));
  ClickAt(page.View(L"allcheck"));

  Step("cost-question");
  // The first result's download holds half way until the row has shown its progress.
  fakes::FakeReply held;
  held.content_type = "application/octet-stream";
  held.body = result;
  held.stall_after = result.size() / 2;
  peers().conversion().QueueReply(fakes::FakeConversionServer::ResultPath(), held);
  ClickAt(page.View(L"start"));
  ASSERT_TRUE(Answer(kCostText, "alert.xml", L"ok"));

  Step("progress");
  ASSERT_TRUE(peers().conversion().http().WaitForStall(std::chrono::seconds(30)));
  gui::Rect bar = page.View(L"col-progress");
  bar.y = page.Row(0).y + 21;
  bar.height = 6;
  bar.width = 180;
  EXPECT_TRUE(WaitFor([&] { return BlueIn(bar) > 20; }, "the first row's progress"));
  Snapshot("progress");
  peers().conversion().http().ReleaseStalled();

  Step("succeeded");
  // Each success shows "转换成功"; its OK shows the completed tab with the first output, and
  // the next task waits until that alert has gone. The others are closed with their cancel.
  ASSERT_TRUE(Answer(kSucceededText, "alert_completed.xml", L"ok"));
  ASSERT_TRUE(WaitFor([&] { return RedIn(page.CompletedRow(0)) > 20; }, "the completed tab"));
  for (int more = 0; more < 2; ++more) {
    ASSERT_TRUE(Answer(kSucceededText, "alert_completed.xml", L"cancel"));
  }
  ASSERT_TRUE(WaitFor([&] { return InkIn(page.CompletedRow(2)) > 20; }, "three entries"));
  Snapshot("completed");

  Step("outputs");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(outputs / "合同.pdf"); }, "the last output"));
  EXPECT_EQ(testenv::ReadFile(outputs / "a(1).pdf"), result);
  EXPECT_EQ(testenv::ReadFile(outputs / "b.pdf"), result);
  EXPECT_EQ(testenv::ReadFile(outputs / "合同.pdf"), result);
  EXPECT_EQ(testenv::ReadFile(outputs / "a.pdf"), "older");
  std::vector<std::string> uploaded;
  for (const auto& upload : peers().conversion().Uploads()) uploaded.push_back(upload.file_name);
  EXPECT_EQ(uploaded, (std::vector<std::string>{"a.docx", "b.docx", "合同.doc"}));
  const std::string completed = testenv::ReadFile(DataFolder() / e2e::kCompletedFile);
  EXPECT_LT(completed.find("合同.pdf"), completed.find("b.pdf")) << completed;
  EXPECT_LT(completed.find("b.pdf"), completed.find("a(1).pdf")) << completed;
}

}  // namespace
