// The split, encrypt and decrypt pages, made by the category page's factory, against the real
// local library: the split modes from row 0's menu, the numbers typed per file, the pieces
// read back with qpdf, names that never overwrite, and the encrypt popup's password and
// restrictions on the result.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/pages/output_name.h"
#include "app/pdf/pdf2word_controller.h"
#include "app/pdf/pdf_encode_controller.h"
#include "app/pdf/pdf_unlink_controller.h"
#include "engine/convert_type.h"
#include "gui/button.h"
#include "gui/edit.h"
#include "gui/menu.h"
#include "platform/headless/headless.h"
#include "platform/window_input.h"
#include "tests/app/pdf_pages_fixture.h"

namespace {

using pdfpages::Capture;
using pdfpages::PdfPagesTest;
using pdfpages::W;
using pdfsamples::Inspect;
using pdfsamples::PageWidth;
namespace fs = std::filesystem;

// Runs the PDF pages on copies of the sample files and judges them by the files in the output
// folder, the alerts on show and the state of the tasks. Widths lists the page widths expected for
// an inclusive range of source pages; set against the widths read from a result, they tell which
// pages of which sample went into it. Tasks start in one of two ways: the test sets the mark the
// start queue would set and calls StartTask, or it clicks "start" and lets the queue run.
// Conversions end while messages are pumped, so results are waited for with WaitFor instead of
// being read right after the start.
std::vector<int> Widths(int tag, int first, int last) {
  std::vector<int> widths;
  for (int page = first; page <= last; ++page) widths.push_back(PageWidth(tag, page));
  return widths;
}

// Helpers to be used in the order add, choose the mode, type, split. The mode belongs to the page
// and not to a file: it outlives ClearTasks and holds for files added later.
class SplitPageTest : public PdfPagesTest {
 protected:
  // OpenPage returns the list as its base type; the cast also checks that this pair of types
  // yields the split page.
  CPDFUnlinkConvertController& Page() {
    auto* page = dynamic_cast<CPDFUnlinkConvertController*>(&OpenPage(kDocPdf, kDocPdfSet));
    EXPECT_NE(page, nullptr);
    return *page;
  }
  // A fresh report.pdf of `sample` in a folder of its own, added and ticked.
  ConvertTaskPtr AddReport(CConvertController& page, const std::string& sample,
                           const std::string& folder) {
    // With a folder for each copy, several inputs can be called report.pdf, so their pieces
    // compete for the same names in the one output folder.
    fs::create_directory(in_ / folder);
    const std::string path = Sample(sample, folder + "/report.pdf");
    AddAndWait(page, {path});
    return TaskOf(page, path);
  }
  // Types into a row's field and ends the editing as a click elsewhere would.
  void Type(CConvertController& page, const ConvertTaskPtr& task, const wchar_t* field,
            const std::wstring& text) {
    gui::CView* row = RowOf(task);
    ASSERT_NE(row, nullptr);
    auto* edit = dynamic_cast<gui::CEdit*>(row->FindViewByName(field));
    ASSERT_NE(edit, nullptr);
    // SetText changes just what the field shows. The page stores the text when the field reports
    // to it, which is the OnClick that follows.
    edit->SetText(text);
    page.OnClick(edit);
  }
  // Types into a row's field key by key, as the user does, and ends with Return.
  void TypeKeys(const ConvertTaskPtr& task, const wchar_t* field, const std::wstring& text) {
    gui::CView* row = RowOf(task);
    ASSERT_NE(row, nullptr);
    auto* edit = dynamic_cast<gui::CEdit*>(row->FindViewByName(field));
    ASSERT_NE(edit, nullptr);
    // The text goes through the open edit window key by key, so a limit on the field's length
    // would show up as lost digits.
    edit->BeginEdit();
    Pump();
    ASSERT_NE(edit->GetEditWnd(), nullptr);
    ASSERT_TRUE(edit->GetEditWnd()->IsOpen());
    os::input::Text(text);
    os::headless::Type(os::VK_RETURN);
    Pump();
    Pump();
  }
  // The menu hangs on the first row, so at least one file must be listed. The item's click is
  // handed to the page directly, and the menu's window is destroyed here afterwards.
  void ChooseMode(CPDFUnlinkConvertController& page, const wchar_t* item) {
    gui::CView* view = nullptr;
    // A row that has not been laid out leaves the view null, and the assertion below ends the
    // helper before it is used.
    for (auto& row : {RowOf(page.GetTaskList()->GetAt(0))})
      view = row != nullptr ? row->FindViewByName(L"choose") : nullptr;
    ASSERT_NE(view, nullptr);
    page.OnClick(view);
    ASSERT_NE(page.GetMenu(), nullptr);
    gui::CView* entry = page.GetMenu()->GetRootView()->FindViewByName(item);
    ASSERT_NE(entry, nullptr);
    // A menu item of the house look: 32 high with 14 px text, whole inside the menu.
    EXPECT_EQ(entry->GetFrame().height, 32);
    ASSERT_GT(entry->GetChildCount(), 0);
    auto* text = dynamic_cast<gui::CLabel*>(entry->GetChildAt(0).get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetFont()->GetSize(), 14.0);
    os::RECT menu{};
    os::GetClientRect(page.GetMenu()->GetHWND(), &menu);
    const gui::Rect at = entry->GetRectInWindow();
    EXPECT_LE(at.y + at.height, menu.bottom);
    // Five characters of 14 px take 70 px, counted from the left edge of the text.
    EXPECT_LE(text->GetFrame().x + 5 * 14, menu.right) << "the longest text fits";
    page.OnClick(entry);
    os::DestroyWindow(page.GetMenu()->GetHWND());
    Pump();
  }
  // Splits and waits until every expected piece is a whole PDF.
  bool Split(CConvertController& page, const ConvertTaskPtr& task,
             const std::vector<std::string>& pieces) {
    // StartTask is called past the start queue, so the mark the queue would set is set by hand.
    task->SetRunning(true);  // as the start queue marks it
    page.StartTask(task);
    return WaitFor(
               [&] {
                 // A failed task ends the wait at once instead of after two minutes; the check
                 // after the wait then turns that into false.
                 if (task->IsFailed()) return true;
                 for (const std::string& piece : pieces)
                   if (!Inspect(Out(piece).string()).opened) return false;
                 return true;
               },
               120) &&
           !task->IsFailed();
  }
  std::vector<int> PiecePages(const std::string& name) const {
    return Inspect(Out(name).string()).page_widths;
  }
};

// The steps share one output folder and their order matters. The range step leaves
// P10-P50_report.pdf, so the split points must write P10-P50_report(1).pdf, and their
// P1-P10_report.pdf in turn pushes the next split to (1). ClearTasks empties the list, which makes
// the next file row 0 again.
TEST_F(SplitPageTest, EachModeCutsTheRightPieces) {
  CPDFUnlinkConvertController& page = Page();
  // By page range.
  ConvertTaskPtr task = AddReport(page, "p100.pdf", "range");
  Type(page, task, L"start-edit", L"10");
  Type(page, task, L"end-edit", L"50");
  ASSERT_TRUE(page.CanStartTask(task));
  ASSERT_TRUE(Split(page, task, {"P10-P50_report.pdf"}));
  // Both ends belong to the range: 41 pages, from 10 to 50.
  EXPECT_EQ(PiecePages("P10-P50_report.pdf"), Widths(3, 10, 50));
  page.ClearTasks(true);

  // By split points.
  task = AddReport(page, "p100.pdf", "points");
  ChooseMode(page, L"point");
  Type(page, task, L"edit", L"10,50");
  // A split point ends one piece and begins the next, so pages 10 and 50 appear twice: 10 + 41 +
  // 51 = 102 pages out of 100.
  ASSERT_TRUE(
      Split(page, task, {"P1-P10_report.pdf", "P10-P50_report(1).pdf", "P50-P100_report.pdf"}));
  EXPECT_EQ(PiecePages("P1-P10_report.pdf"), Widths(3, 1, 10));
  EXPECT_EQ(PiecePages("P10-P50_report.pdf"), Widths(3, 10, 50)) << "the first one is kept";
  EXPECT_EQ(PiecePages("P10-P50_report(1).pdf"), Widths(3, 10, 50));
  EXPECT_EQ(PiecePages("P50-P100_report.pdf"), Widths(3, 50, 100));
  page.ClearTasks(true);
  task = AddReport(page, "p100.pdf", "points-end");
  // The page is still in split point mode. A point on the last page ends the last piece and opens
  // no further one, so 10,100 gives two pieces and no P100-P100.
  Type(page, task, L"edit", L"10,100");
  ASSERT_TRUE(Split(page, task, {"P1-P10_report(1).pdf", "P10-P100_report.pdf"}));
  EXPECT_TRUE(fs::exists(Out("P1-P10_report(1).pdf")));
  EXPECT_EQ(PiecePages("P10-P100_report.pdf"), Widths(3, 10, 100));
  EXPECT_FALSE(fs::exists(Out("P100-P100_report.pdf")));
  page.ClearTasks(true);

  // Every page.
  task = AddReport(page, "p3.pdf", "every");
  ChooseMode(page, L"page");
  ASSERT_TRUE(Split(page, task, {"P1_report.pdf", "P2_report.pdf", "P3_report.pdf"}));
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(PiecePages("P" + std::to_string(i) + "_report.pdf"), Widths(0, i, i));
  page.ClearTasks(true);

  // Chosen pages: the existing P2_report.pdf (of the last split) and P7_report.pdf are kept;
  // "2" twice gives two files.
  std::ofstream(Out("P7_report.pdf")) << "kept";
  task = AddReport(page, "p100.pdf", "custom");
  ChooseMode(page, L"custom-page");
  // The 0 is passed over without refusing the list. The other numbers are taken in the order
  // typed: 2 becomes P2_report(1).pdf, 7 becomes P7_report(1).pdf and the second 2 becomes
  // P2_report(2).pdf.
  Type(page, task, L"edit", L"2,0,7,2");
  ASSERT_TRUE(Split(page, task, {"P2_report(1).pdf", "P7_report(1).pdf", "P2_report(2).pdf"}));
  // The widths tell old from new: tag 0 is the page left by the three-page sample, tag 3 marks
  // pages of the hundred-page one.
  EXPECT_EQ(PiecePages("P2_report.pdf"), Widths(0, 2, 2));
  EXPECT_EQ(PiecePages("P2_report(1).pdf"), Widths(3, 2, 2));
  EXPECT_EQ(PiecePages("P2_report(2).pdf"), Widths(3, 2, 2));
  EXPECT_EQ(PiecePages("P7_report(1).pdf"), Widths(3, 7, 7));
  EXPECT_EQ(Capture("cat '" + Out("P7_report.pdf").string() + "'"), "kept");
  EXPECT_FALSE(fs::exists(Out("P0_report.pdf")));
}

// One file goes through the cases in turn and the page keeps typed texts, so the case with nothing
// typed has to come first.
TEST_F(SplitPageTest, RefusalsAreOkAlertsAndStartNothing) {
  CPDFUnlinkConvertController& page = Page();
  const ConvertTaskPtr task = AddReport(page, "p12.pdf", "r");
  // The file has 12 pages. 5,3 goes backwards, 13 lies past the end, and 0,0 leaves no page at all
  // once the zeros are dropped. The second case fills just the first field of the range and
  // expects the same alert as an empty one.
  const struct {
    const wchar_t* mode;  // menu item
    const wchar_t* field;
    const wchar_t* text;  // null: nothing typed
    const wchar_t* alert;
  } cases[] = {
      {L"page-scope", L"start-edit", nullptr, L"请输入拆分范围页码!"},
      {L"page-scope", L"start-edit", L"123456789012", L"请输入拆分范围页码!"},
      {L"point", L"edit", L"5,3", L"拆分点必须大于等于前一个拆分点!"},
      {L"point", L"edit", L"123456789012", L"拆分点超过文档页数范围!"},
      {L"custom-page", L"edit", L"0,0", L"页码格式输入错误!"},
      {L"custom-page", L"edit", L"3,13", L"拆分页码超过PDF总页数!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::WideToUtf8(std::wstring(c.mode) + L" " + (c.text ? c.text : L"-")));
    ChooseMode(page, c.mode);
    if (c.text != nullptr) Type(page, task, c.field, c.text);
    // The check itself shows the alert. StartTask called directly has to check again and show it
    // once more; closing the alerts in between keeps the two apart.
    EXPECT_FALSE(page.CanStartTask(task));
    Pump();
    EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{c.alert});
    CloseAlerts();
    page.StartTask(task);  // validated again
    Pump();
    EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{c.alert});
    CloseAlerts();
    EXPECT_FALSE(task->IsRunning());
  }
  // Checked once after the loop, so it covers both attempts of every case.
  EXPECT_TRUE(fs::is_empty(out_));
}

// The numbers are taken however long the document needs them: a split at every page of a
// 100-page file, the same list as page numbers, and a page number of ten digits.
TEST_F(SplitPageTest, TypedNumbersAreKeptWhateverTheirLength) {
  CPDFUnlinkConvertController& page = Page();
  const ConvertTaskPtr task = AddReport(page, "p100.pdf", "long");
  std::wstring every_page;
  // Builds 1,2,...,99: 189 digits and 98 commas, 287 characters.
  for (int p = 1; p < 100; ++p) every_page += (p > 1 ? L"," : L"") + std::to_wstring(p);
  ChooseMode(page, L"point");
  TypeKeys(task, L"edit", every_page);
  ASSERT_NE(page.GetInput(task.get()), nullptr);
  EXPECT_EQ(page.GetInput(task.get())->points, every_page);
  EXPECT_TRUE(page.CanStartTask(task));
  ChooseMode(page, L"custom-page");
  // Both modes are typed into the same field, but the page keeps a text for each: this one goes to
  // pages and leaves points alone.
  TypeKeys(task, L"edit", every_page);
  EXPECT_EQ(page.GetInput(task.get())->pages, every_page);
  EXPECT_TRUE(page.CanStartTask(task));
  Pump();
  EXPECT_TRUE(AlertTexts().empty());

  ChooseMode(page, L"page-scope");
  TypeKeys(task, L"start-edit", L"1");
  // The largest 32-bit signed number. It must be stored digit for digit and then be refused as
  // past the end of the document, not as a missing number.
  TypeKeys(task, L"end-edit", L"2147483647");
  EXPECT_EQ(page.GetInput(task.get())->last_page, L"2147483647");
  EXPECT_FALSE(page.CanStartTask(task));
  Pump();
  EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{L"拆分页码超过PDF总页数!"});
}

TEST_F(SplitPageTest, OnlyRowZeroOpensTheMenuAndTheModeChangesEveryRow) {
  CPDFUnlinkConvertController& page = Page();
  const ConvertTaskPtr first = AddReport(page, "p12.pdf", "one");
  const ConvertTaskPtr second = AddReport(page, "p5.pdf", "two");
  gui::CView* row0 = RowOf(first);
  gui::CView* row1 = RowOf(second);
  ASSERT_NE(row0, nullptr);
  ASSERT_NE(row1, nullptr);
  auto* tips = dynamic_cast<gui::CLabel*>(page.GetView()->FindViewByName(L"tips"));
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(tips->GetText(), L"(说明：如文档100页,输入页面范围：10-50，则生成P10-P50一份文档)");

  // A click on the second row is ignored: no menu comes up.
  page.OnClick(row1->FindViewByName(L"choose"));
  EXPECT_EQ(page.GetMenu(), nullptr);
  gui::CView* choose = row0->FindViewByName(L"choose");
  page.OnClick(choose);
  ASSERT_NE(page.GetMenu(), nullptr);
  os::RECT menu;
  os::GetWindowRect(page.GetMenu()->GetHWND(), &menu);
  os::RECT owner;
  os::GetWindowRect(Owner(), &owner);
  // The menu's place is in screen coordinates, so the button's place inside the window is added to
  // the owner's corner.
  const gui::Point at = choose->LocalToWindow(0, 0);
  EXPECT_EQ(menu.left, owner.left + at.x);
  EXPECT_EQ(menu.top, owner.top + at.y - 1);
  // Four items of 32 and the border.
  EXPECT_EQ(menu.right - menu.left, 130);
  // 4 * 32 = 128, and two pixels of border make 130.
  EXPECT_EQ(menu.bottom - menu.top, 130);
  Shot(page.GetMenu()->GetHWND(), "split_menu");

  // Typed in mode 0, then mode 1 for every row, then back: the texts come back.
  Type(page, first, L"start-edit", L"2");
  page.OnClick(page.GetMenu()->GetRootView()->FindViewByName(L"point"));
  os::DestroyWindow(page.GetMenu()->GetHWND());
  Pump();
  // The rows are asked for again after the change, because RowOf makes the list lay itself out
  // before they are read.
  for (const ConvertTaskPtr& task : {first, second}) {
    auto* label = dynamic_cast<gui::CButtonText*>(RowOf(task)->FindViewByName(L"choose"));
    EXPECT_EQ(label->GetLabel()->GetText(), L"拆分点");
    EXPECT_FALSE(RowOf(task)->FindViewByName(L"range-edit-frame")->IsVisible());
  }
  EXPECT_EQ(tips->GetText(),
            L"(说明：如文档100页,输入拆分点：10,50，生成1-10,10-50,50-100三份文档)");
  Shot(Owner(), "split_page_points");
  ChooseMode(page, L"page-scope");
  EXPECT_EQ(dynamic_cast<gui::CEdit*>(RowOf(first)->FindViewByName(L"start-edit"))->GetText(),
            L"2");
  Shot(Owner(), "split_page_range");

  // A number shown but never reported (editing left with Escape) is not stored.
  dynamic_cast<gui::CEdit*>(RowOf(second)->FindViewByName(L"start-edit"))->SetText(L"1");
  // GetInput gives null for a file with no reported text, so the check below finds no numbers
  // although the field shows 1.
  EXPECT_EQ(page.GetInput(second.get()), nullptr);
  EXPECT_FALSE(page.CanStartTask(second));
  Pump();
  EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{L"请输入拆分范围页码!"});
}

// The pages that start their files themselves. A file none of whose names, the plain one and
// (1) to (999), is free is refused with an alert and left free to start again; the file queued
// behind it starts at once, and the refused one starts once a name is free.
class OwnStartPagesTest : public SplitPageTest {
 protected:
  // Clicks "start" and waits for `done`, answering the encrypt popups with "pw" and closing
  // the alerts on the way; `seen` gets their texts.
  bool StartUntil(CConvertController& page, const std::function<bool()>& done,
                  std::vector<std::wstring>* seen = nullptr) {
    page.OnClick(page.GetView()->FindViewByName(L"start"));
    // Each round notes the alerts before closing them, then answers a waiting password popup, and
    // asks `done` last. A condition that wants no alert on show can therefore come true in the
    // round that closed the last one.
    return WaitFor([&] {
      for (const std::wstring& text : AlertTexts())
        if (seen != nullptr) seen->push_back(text);
      CloseAlerts();
      // On the other pages the cast gives null and this step is skipped.
      if (auto* encrypt = dynamic_cast<CPDFEncodeController*>(&page)) {
        if (CPDFEncodeSetController* popup = encrypt->GetEncodePopup()) {
          popup->GetEdit()->SetText(L"pw");
          popup->OnOk();
        }
      }
      return done();
    });
  }
};

// Two files are started together while the first one's output names are all taken. The first is
// refused and stays listed, the second is converted; after one name is freed, a second start
// converts the first as well.
TEST_F(OwnStartPagesTest, ARefusedNameFreesTheFileAndTheNextOneStarts) {
  // The pages write to one output folder. The suffix, the extension and the split page's P1_ keep
  // their outputs apart, so the files laid in the way for one page do not disturb the next.
  const struct {
    const char* name;
    uint32_t source;
    uint32_t target;
    const char* suffix;  // of the outputs, before the extension
  } pages[] = {
      {"pdf2word", kDocPdf, kDocWord, ""},
      {"split", kDocPdf, kDocPdfSet, ""},
      {"encrypt", kDocPdf, kDocEncryptedPdf, "_加密"},
      {"decrypt", kDocEncryptedPdf, kDocPdf, "_解密"},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    CConvertController& page = OpenPage(p.source, p.target);
    fs::create_directory(in_ / p.name);
    for (const char* stem : {"a", "b"}) {
      const std::string path = Sample("p1.pdf", std::string(p.name) + "/" + stem + ".pdf");
      if (p.source != kDocEncryptedPdf) {
        AddAndWait(page, {path});
        continue;
      }
      // The decrypt page needs a protected input. The protected copy is written beside the plain
      // file and then renamed over it, so both pages' inputs end up with the same names.
      ASSERT_TRUE(pdfsamples::EncryptPdf(path, path + ".locked", "pw", "owner", true, true));
      fs::rename(path + ".locked", path);
      page.AddFile(os::Utf8ToWide(path), L"pw");
    }
    // AddFile does not wait for the file to be ticked, and "start" is meant to take both files.
    ASSERT_TRUE(WaitFor([&] { return page.GetCheckedCount() == 2; }));
    std::wstring extension = L".pdf";
    std::string prefix;
    if (auto* word = dynamic_cast<CPDF2WordController*>(&page))
      extension = word->GetOutputExtension();
    if (auto* split = dynamic_cast<CPDFUnlinkConvertController*>(&page)) {
      // One piece per page turns the one-page sample into a single output, P1_a.pdf, so there is
      // one name to block.
      ChooseMode(*split, L"page");
      prefix = "P1_";
    }
    const auto output = [&](const char* stem) {
      return Out(prefix + stem + p.suffix + os::WideToUtf8(extension));
    };
    // Files hold every name of a's output.
    std::ofstream(output("a")) << "older";
    // The number stands between suffix and extension, as in a_加密(7).pdf or P1_a(7).pdf. With the
    // plain name, 1000 names are taken.
    for (int n = 1; n <= 999; ++n)
      std::ofstream(
          Out(prefix + "a" + p.suffix + "(" + std::to_string(n) + ")" + os::WideToUtf8(extension)))
          << "older";
    std::vector<std::wstring> seen;
    const ConvertTaskPtr a = TaskOf(page, (in_ / p.name / "a.pdf").string());
    ASSERT_TRUE(StartUntil(
        page,
        [&] {
          return fs::exists(output("b")) && page.GetTaskList()->GetCount() == 1 &&
                 AlertTexts().empty();
        },
        &seen));
    // The refused file is first in the list, so its alert comes before the one for the finished
    // file behind it.
    EXPECT_EQ(seen.front(), kTextTooManySameNames);
    // A refused file that stayed busy could not be started again below.
    EXPECT_FALSE(page.starter().IsBusy(a.get()));
    EXPECT_EQ(page.GetTaskList()->GetAt(0), a);

    fs::remove(output("a"));  // the plain name is free again
    ASSERT_TRUE(StartUntil(
        page, [&] { return page.GetTaskList()->GetCount() == 0 && AlertTexts().empty(); }));
    // The name held the text "older" before; other content shows that the new output took the
    // freed name.
    EXPECT_NE(Capture("cat '" + output("a").string() + "'"), "older");
  }
}

// A long Chinese source name: the output name is cut between two characters of the input's
// own name so that it fits a file name (255 bytes), keeping the suffix and the extension.
TEST_F(OwnStartPagesTest, LongChineseNamesAreCutToFitAFileName) {
  // Each of these characters takes three bytes in UTF-8, so byte lengths are easy to count: 82 of
  // them are 246 bytes.
  const auto chars = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "中";
    return text;
  };
  // Uncut, the encrypted name would have 246 + 7 + 4 = 257 bytes; one character less gives 254.
  // The Word name would have 251 + 5 = 256 with .docx; one character less gives 253. Cutting by
  // single bytes would split a character.
  const struct {
    const char* name;
    uint32_t source;
    uint32_t target;
    std::string input;     // 250 and 255 bytes
    std::string expected;  // without the extension
  } pages[] = {
      {"encrypt", kDocPdf, kDocEncryptedPdf, chars(82) + ".pdf", chars(81) + "_加密"},
      {"pdf2word", kDocPdf, kDocWord, "ab" + chars(83) + ".pdf", "ab" + chars(82)},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    CConvertController& page = OpenPage(p.source, p.target);
    fs::create_directory(in_ / p.name);
    AddAndWait(page, {Sample("p3.pdf", std::string(p.name) + "/" + p.input)});
    std::wstring extension = L".pdf";
    if (auto* word = dynamic_cast<CPDF2WordController*>(&page))
      extension = word->GetOutputExtension();
    const fs::path output = Out(p.expected + os::WideToUtf8(extension));
    ASSERT_TRUE(StartUntil(
        page, [&] { return page.GetTaskList()->GetCount() == 0 && AlertTexts().empty(); }));
    EXPECT_TRUE(fs::exists(output));
    EXPECT_LE(output.filename().string().size(), 255u);
  }
  // One file per page and nothing else, so no partial output is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 2);
}

// Helpers for a page that asks for a password after a file is started: StartTask brings up the
// popup, and the conversion goes on once the popup is answered.
class EncryptPageTest : public PdfPagesTest {
 protected:
  CPDFEncodeController& Page() {
    auto* page = dynamic_cast<CPDFEncodeController*>(&OpenPage(kDocPdf, kDocEncryptedPdf));
    EXPECT_NE(page, nullptr);
    return *page;
  }
  // Starts the task, answers the popup and waits for the end.
  bool Encrypt(CPDFEncodeController& page, const ConvertTaskPtr& task, const std::wstring& password,
               bool forbid_print, bool forbid_edit) {
    task->SetRunning(true);  // as the start queue marks it
    page.StartTask(task);
    Pump();
    CPDFEncodeSetController* popup = page.GetEncodePopup();
    // No popup means that the page did not get as far as asking, so there is nothing to wait for.
    if (popup == nullptr) return false;
    popup->GetEdit()->SetText(password);
    popup->FindView(L"disablePrint")->SetSelected(forbid_print);
    popup->FindView(L"disableEdit")->SetSelected(forbid_edit);
    popup->OnOk();
    Pump();
    // The running mark goes away on success and on failure alike, so the failure is asked for
    // separately.
    return WaitFor([&] { return !task->IsRunning(); }, 120) && !task->IsFailed();
  }
};

TEST_F(EncryptPageTest, TheResultOpensOnlyWithTheNewPasswordAndKeepsTheRestrictions) {
  CPDFEncodeController& page = Page();
  auto* start = dynamic_cast<gui::CButton*>(page.GetView()->FindViewByName(L"start"));
  ASSERT_NE(start, nullptr);
  fs::create_directory(in_ / "both");
  fs::create_directory(in_ / "none");
  const std::string both = Sample("p4.pdf", "both/report.pdf");
  const std::string none = Sample("p4.pdf", "none/report.pdf");
  AddAndWait(page, {both, none});
  // Both sources are called report.pdf, so the order of these two calls decides the names: the
  // restricted result gets the plain name, the unrestricted one gets (1).
  ASSERT_TRUE(Encrypt(page, TaskOf(page, both), L"密码pw", true, true));
  ASSERT_TRUE(Encrypt(page, TaskOf(page, none), L"密码pw", false, false));
  const struct {
    const char* file;
    bool allowed;
  } results[] = {{"report_加密.pdf", false}, {"report_加密(1).pdf", true}};
  for (const auto& r : results) {
    SCOPED_TRACE(r.file);
    // Without a password the file must not open, and the reason must be the password and not a
    // damaged file.
    EXPECT_TRUE(Inspect(Out(r.file).string()).password_error);
    // The password holds Chinese characters: it was typed as wide text and has to open the file as
    // UTF-8.
    const auto facts = Inspect(Out(r.file).string(), "密码pw");
    EXPECT_TRUE(facts.opened);
    EXPECT_EQ(facts.revision, 6);  // AES-256
    EXPECT_EQ(facts.print_allowed, r.allowed);
    EXPECT_EQ(facts.modify_allowed, r.allowed);
    EXPECT_EQ(facts.page_widths, Widths(0, 1, 4));
  }
  const std::string shown =
      Capture("qpdf --password='密码pw' --show-encryption '" + Out(results[0].file).string() + "'");
  EXPECT_NE(shown.find("AESv3"), std::string::npos) << shown;
}

TEST_F(EncryptPageTest, AnEmptyPasswordKeepsThePopupAndCancelGivesTheFileBack) {
  CPDFEncodeController& page = Page();
  fs::create_directory(in_ / "a");
  const std::string path = Sample("p1.pdf", "a/report.pdf");
  AddAndWait(page, {path});
  const ConvertTaskPtr task = TaskOf(page, path);
  // Here the busy mark is set instead of the running one, because the test is about cancelling
  // giving that mark back.
  page.starter().SetBusy(task, true);  // as the start queue marks it
  page.StartTask(task);
  Pump();
  CPDFEncodeSetController* popup = page.GetEncodePopup();
  ASSERT_NE(popup, nullptr);
  Shot(popup->GetHWND(), "encrypt_popup");
  Shot(Owner(), "encrypt_page");
  // The field is still empty. The page answers with an alert, and the same popup object must stay
  // in place behind it.
  popup->OnOk();
  Pump();
  EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{L"请设置访问密码"});
  CloseAlerts();
  EXPECT_EQ(page.GetEncodePopup(), popup);
  popup->OnCancel();
  Pump();
  EXPECT_EQ(page.GetEncodePopup(), nullptr);
  EXPECT_FALSE(page.starter().IsBusy(task.get()));
  EXPECT_EQ(TaskOf(page, path), task);
  EXPECT_TRUE(fs::is_empty(out_));
  // Started again, it encrypts.
  ASSERT_TRUE(Encrypt(page, task, L"x", false, false));
  EXPECT_TRUE(Inspect(Out("report_加密.pdf").string(), "x").opened);
}

TEST_F(EncryptPageTest, FilesStartedTogetherAskOneAtATimeAndACancelledOneStartsAgain) {
  CPDFEncodeController& page = Page();
  // The braces evaluate and list the files from left to right, so x is asked for first, then y,
  // then z.
  AddAndWait(page,
             {Sample("p1.pdf", "x.pdf"), Sample("p1.pdf", "y.pdf"), Sample("p1.pdf", "z.pdf")});
  gui::CView* start = page.GetView()->FindViewByName(L"start");
  ASSERT_NE(start, nullptr);
  // Counts windows that have the print box, which leaves out the alerts among the owner's popups.
  const auto asking = [&] {
    size_t count = 0;
    for (gui::CWindow* window : OwnedPopups())
      if (window != nullptr && window->GetRootView()->FindViewByName(L"disablePrint") != nullptr)
        ++count;
    return count;
  };
  // Waits for the popup after `previous`, closing the success alerts on the way.
  const auto next_popup = [&](CPDFEncodeSetController* previous) {
    const bool shown = WaitFor([&] {
      CloseAlerts();
      // Comparing with the popup answered last keeps one that has not gone away yet from being
      // taken for the next.
      return page.GetEncodePopup() != nullptr && page.GetEncodePopup() != previous;
    });
    return shown ? page.GetEncodePopup() : nullptr;
  };
  const auto answer = [&](CPDFEncodeSetController* popup, const std::string& output) {
    popup->GetEdit()->SetText(L"pw");
    popup->OnOk();
    // Waits for a file that opens with the password, so a piece still being written does not
    // count.
    return WaitFor([&] { return Inspect(Out(output).string(), "pw").opened; });
  };

  page.OnClick(start);
  Pump();
  CPDFEncodeSetController* first = page.GetEncodePopup();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(asking(), 1u);
  // Cancelling the first brings the second; the third waits until the second is done.
  first->OnCancel();
  CPDFEncodeSetController* second = next_popup(first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(asking(), 1u);
  // Returns once y's output is complete; z's popup is awaited after that.
  ASSERT_TRUE(answer(second, "y_加密.pdf"));
  CPDFEncodeSetController* third = next_popup(second);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(asking(), 1u);
  ASSERT_TRUE(answer(third, "z_加密.pdf"));
  EXPECT_FALSE(fs::exists(Out("x_加密.pdf")));

  // The cancelled file is still listed, ticked and free: started again, it asks and encrypts.
  ASSERT_TRUE(WaitFor([&] {
    // Finished files leave the list, so a count of one means that y and z are through and the
    // cancelled x is left.
    CloseAlerts();
    return page.GetTaskList()->GetCount() == 1 && AlertTexts().empty();
  }));
  const ConvertTaskPtr x = TaskOf(page, In("x.pdf"));
  ASSERT_NE(x, nullptr);
  EXPECT_FALSE(page.starter().IsBusy(x.get()));
  page.OnClick(start);
  CPDFEncodeSetController* again = next_popup(third);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(asking(), 1u);
  ASSERT_TRUE(answer(again, "x_加密.pdf"));
}

// Two passwords are in play: the one given to AddFile opens the source, the one typed in the popup
// protects the result. The result must open with the second and no longer with the first.
TEST_F(EncryptPageTest, AProtectedSourceIsEncryptedWithTheNewPassword) {
  CPDFEncodeController& page = Page();
  const std::string plain = Sample("p4.pdf", "plain.pdf");
  ASSERT_TRUE(pdfsamples::EncryptPdf(plain, In("locked.pdf"), "old", "owner", true, true));
  page.AddFile(os::Utf8ToWide(In("locked.pdf")), L"old");
  const ConvertTaskPtr task = TaskOf(page, In("locked.pdf"));
  ASSERT_NE(task, nullptr);
  // The file is probed after it is added; the start waits until that is done.
  ASSERT_TRUE(WaitFor([&] { return task->IsProbeDone(); }));
  ASSERT_TRUE(Encrypt(page, task, L"new", false, false));
  EXPECT_TRUE(Inspect(Out("locked_加密.pdf").string(), "new").opened);
  EXPECT_FALSE(Inspect(Out("locked_加密.pdf").string(), "old").opened);
}

class DecryptPageTest : public PdfPagesTest {
 protected:
  // The pair of types is the encrypt page's the other way round.
  CPDFDecodeController& Page() {
    auto* page = dynamic_cast<CPDFDecodeController*>(&OpenPage(kDocEncryptedPdf, kDocPdf));
    EXPECT_NE(page, nullptr);
    return *page;
  }
};

TEST_F(DecryptPageTest, APasswordGivenWhenAddedUnprotectsTheFile) {
  CPDFDecodeController& page = Page();
  const std::string plain = Sample("p4.pdf", "plain.pdf");
  // The same password is given as UTF-8 to the sample maker and as wide text to the page, so a
  // slip in converting it would keep the file shut.
  ASSERT_TRUE(pdfsamples::EncryptPdf(plain, In("report.pdf"), "锁pw", "owner", true, true));
  page.AddFile(os::Utf8ToWide(In("report.pdf")), L"锁pw");
  const ConvertTaskPtr task = TaskOf(page, In("report.pdf"));
  ASSERT_NE(task, nullptr);
  ASSERT_TRUE(WaitFor([&] { return task->IsProbeDone(); }));
  task->SetRunning(true);  // as the start queue marks it
  page.StartTask(task);
  ASSERT_TRUE(WaitFor([&] { return !task->IsRunning(); }, 120));
  EXPECT_FALSE(task->IsFailed());
  // Inspected without a password: the result must open as it is and report no encryption, with its
  // four pages unchanged.
  const auto facts = Inspect(Out("report_解密.pdf").string());
  EXPECT_TRUE(facts.opened);
  EXPECT_FALSE(facts.encrypted);
  EXPECT_EQ(facts.page_widths, Widths(0, 1, 4));
}

TEST_F(DecryptPageTest, AFileChangedAfterItWasAddedFailsAndWritesNothing) {
  CPDFDecodeController& page = Page();
  const std::string plain = Sample("p4.pdf", "plain.pdf");
  ASSERT_TRUE(pdfsamples::EncryptPdf(plain, In("report.pdf"), "pw", "owner", true, true));
  page.AddFile(os::Utf8ToWide(In("report.pdf")), L"pw");
  const ConvertTaskPtr task = TaskOf(page, In("report.pdf"));
  ASSERT_NE(task, nullptr);
  // The probe has to finish with the first password before the file is replaced, or adding the
  // file would fail instead of converting it.
  ASSERT_TRUE(WaitFor([&] { return task->IsProbeDone(); }));
  // The file now wants another password while the task still holds "pw", so the conversion itself
  // has to notice the mismatch.
  ASSERT_TRUE(pdfsamples::EncryptPdf(plain, In("report.pdf"), "other", "owner", true, true));
  task->SetRunning(true);  // as the start queue marks it
  page.StartTask(task);
  ASSERT_TRUE(WaitFor([&] { return !task->IsRunning(); }, 120));
  EXPECT_TRUE(task->IsFailed());
  EXPECT_FALSE(fs::exists(Out("report_解密.pdf")));
}

// Every PDF page refuses an output folder that cannot be made (one under a regular file,
// which not even root can make) before anything starts, and makes a missing one.
class PdfOutputFolderTest : public PdfPagesTest {};

TEST_F(PdfOutputFolderTest, AFolderUnderARegularFileIsRefusedOnEveryPage) {
  std::ofstream(in_ / "plain-file") << "not a folder";
  // The parent of this path is a regular file, so no folder can be created there.
  const std::wstring bad = W(in_ / "plain-file" / "out");
  const struct {
    const char* name;
    uint32_t source;
    uint32_t target;
  } pages[] = {
      {"pdf2word", kDocPdf, kDocWord},        {"merge", kDocPdfSet, kDocPdf},
      {"split", kDocPdf, kDocPdfSet},         {"encrypt", kDocPdf, kDocEncryptedPdf},
      {"decrypt", kDocEncryptedPdf, kDocPdf},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    CConvertController& page = OpenPage(p.source, p.target);
    // Named after the page, because the inputs of all five pages lie in the same folder.
    const std::string input = Sample("p3.pdf", std::string(p.name) + ".pdf");
    AddAndWait(page, {input});
    page.GetOutputField()->SetText(bad);
    page.OnClick(page.GetView()->FindViewByName(L"start"));
    Pump();
    // The refusal names the folder, and a single alert is expected although the check comes before
    // the file's own start.
    EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{L"无法写入输出路径：" + bad});
    CloseAlerts();
    EXPECT_TRUE(OwnedPopups().empty());  // no password popup either
    EXPECT_FALSE(TaskOf(page, input)->IsRunning());
    // The file must be free again, so that it can be started after the folder is corrected.
    EXPECT_FALSE(page.starter().IsBusy(TaskOf(page, input).get()));
  }
  // The attempt to make the folder must not have replaced the file in its way.
  EXPECT_TRUE(fs::is_regular_file(in_ / "plain-file"));
  EXPECT_TRUE(fs::is_empty(out_));
}

TEST_F(PdfOutputFolderTest, AMissingFolderIsMadeAndReceivesTheOutput) {
  CConvertController& page = OpenPage(kDocPdf, kDocWord);
  const std::string input = Sample("p3.pdf", "report.pdf");
  AddAndWait(page, {input});
  // Two levels are missing, so making just the last one would not be enough.
  const fs::path folder = out_ / "new" / "deeper";
  page.GetOutputField()->SetText(W(folder));
  page.OnClick(page.GetView()->FindViewByName(L"start"));
  // The output can exist before the page is done with the task. Waiting also for an empty list and
  // closed alerts lets the conversion finish before the page is torn down.
  ASSERT_TRUE(WaitFor([&] {
    CloseAlerts();
    return fs::exists(folder / "report.docx") && page.GetTaskList()->GetCount() == 0 &&
           AlertTexts().empty();
  }));
}

}  // namespace
