// The PDF-to-Word and merge pages, made by the category page's factory, against the real
// local library: the page range chosen from a row, the Word format picked in the output bar,
// outputs read back with antiword, docx2txt and unrtf, names that never overwrite, and a merge
// of ticked files in add order with each file's range.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/pages/pdf_task_checks.h"
#include "app/pdf/pdf2word_controller.h"
#include "app/pdf/pdf_link_controller.h"
#include "engine/convert_type.h"
#include "engine/local_task.h"
#include "gui/button.h"
#include "gui/edit.h"
#include "tests/app/held_probe.h"
#include "tests/app/pdf_pages_fixture.h"

namespace {

using pdfpages::Capture;
using pdfpages::PdfPagesTest;
using pdfpages::W;
using pdfsamples::Inspect;
using pdfsamples::PageWidth;
namespace fs = std::filesystem;

// The page-range link wears the brand blue and the size of the row's actions.
void ExpectTheLinkLooksLikeTheRowsActions(gui::CView* row) {
  auto* link = dynamic_cast<gui::CLabel*>(row->FindViewByName(L"choose-page"));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetTextColor(), 0xFF2B6DF8u);
  EXPECT_EQ(link->GetFont()->GetSize(), 14.0);
  EXPECT_EQ(link->GetFontName(), L"微软雅黑");
}

class PdfToWordPageTest : public PdfPagesTest {
 protected:
  CPDF2WordController& Page() {
    auto* page = dynamic_cast<CPDF2WordController*>(&OpenPage(kDocPdf, kDocWord));
    EXPECT_NE(page, nullptr);
    return *page;
  }
  // Clicks the row's "choose-page" of the task.
  void ClickChoosePage(CConvertController& list, const ConvertTaskPtr& task) {
    gui::CView* row = RowOf(task);
    ASSERT_NE(row, nullptr);
    gui::CView* link = row->FindViewByName(L"choose-page");
    ASSERT_NE(link, nullptr);
    list.OnClick(link);
    Pump();
  }
  static std::wstring RowLinkText(gui::CView* row) {
    auto* label = dynamic_cast<gui::CLabel*>(row->FindViewByName(L"choose-page"));
    return label != nullptr ? std::wstring(label->GetText()) : L"(none)";
  }
  // Starts the task as the start queue does and waits for it to end.
  bool Convert(CConvertController& list, const ConvertTaskPtr& task) {
    list.StartTask(task);
    return WaitFor([&] { return !task->IsRunning(); }, 120) && !task->IsFailed();
  }
};

// The Word formats: each box is level with its text, and the items stand 12 apart.
TEST_F(PdfToWordPageTest, TheFormatBoxesSitLevelWithTheirTextsAndEvenlyApart) {
  CPDF2WordController& page = Page();
  popuptest::ExpectOutputButtonsEvenlyApart(page.GetView());
  int next_x = -1;
  for (const wchar_t* name : {L"doc", L"docx", L"rtf"}) {
    SCOPED_TRACE(os::WideToUtf8(name));
    auto* item = dynamic_cast<gui::CTabItem*>(page.GetView()->FindViewByName(name));
    ASSERT_NE(item, nullptr);
    const gui::Rect& box = item->GetImageView()->GetFrame();
    const gui::Rect& text = item->GetLabel()->GetFrame();
    EXPECT_EQ(box.x, 0);
    EXPECT_EQ(box.y + box.height / 2, text.y + text.height / 2);
    EXPECT_EQ(text.x, box.width + 8);
    if (next_x >= 0) EXPECT_EQ(item->GetFrame().x, next_x);
    next_x = item->GetFrame().x + item->GetFrame().width + 12;
  }
}

TEST_F(PdfToWordPageTest, ARangeIsChosenFromTheRowAndWrongRangesKeepThePopup) {
  CPDF2WordController& page = Page();
  Sample("p12.pdf", "report.pdf");
  AddAndWait(page, {In("report.pdf")});
  const ConvertTaskPtr task = TaskOf(page, In("report.pdf"));
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(RowLinkText(RowOf(task)), L"全部");
  ExpectTheLinkLooksLikeTheRowsActions(RowOf(task));

  const struct {
    const wchar_t* first;
    const wchar_t* last;
    const wchar_t* error;  // null: stored
  } cases[] = {
      {L"5", L"2", L"不支持倒叙转换，起始页码应小于截止页码"},
      {L"0", L"4", L"请设置页面范围:1-12"},
      {L"2", L"13", L"请设置页面范围:1-12"},
      {L"1", L"123456789012", L"请设置页面范围:1-12"},
      {L"3", L"3", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::WideToUtf8(std::wstring(c.first) + L"-" + c.last));
    ClickChoosePage(page, task);
    CPDFChoosePageController* popup = page.GetChoosePopup();
    ASSERT_NE(popup, nullptr);
    Shot(popup->GetHWND(), "choose_page");
    EXPECT_EQ(popup->GetStartEdit()->GetText(), L"1");
    EXPECT_EQ(popup->GetEndEdit()->GetText(), L"12");
    EXPECT_TRUE(popup->GetStartEdit()->IsClass(gui::CEdit::kClassName));
    popup->GetStartEdit()->SetText(c.first);
    popup->GetEndEdit()->SetText(c.last);
    popup->OnOk();
    Pump();
    if (c.error != nullptr) {
      auto* error = dynamic_cast<gui::CLabel*>(popup->FindView(L"error"));
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->GetText(), c.error);
      EXPECT_FALSE(popup->IsClosed());
      EXPECT_FALSE(page.GetPageRange(task.get()).has_value());
      popup->OnCancel();
      Pump();
    } else {
      EXPECT_TRUE(popup->IsClosed());
      ASSERT_TRUE(page.GetPageRange(task.get()).has_value());
      EXPECT_EQ(*page.GetPageRange(task.get()), (PageRange{3, 3}));
      EXPECT_EQ(RowLinkText(RowOf(task)), L"3-3P");
      Shot(Owner(), "pdf2word_page");
    }
  }
}

// The range popup opens only for a file that can give a range. A file the server is still
// converting gets the note that closes itself after 3000 ms; a PDF still being read is named
// as such, and when it then turns out unreadable no popup follows; asked again, it is named
// as no valid PDF.
TEST_F(PdfToWordPageTest, TheRangeStepChecksTheFileFullyFirst) {
  server_.SetRecords({apptest::StillConvertingPdfRecord()});
  server_.ScriptStatuses({1});
  // The probe waits until the test lets it go, then finds the file unreadable.
  apptest::HeldPdfProbe probe(1);

  CPDF2WordController& page = Page();
  ASSERT_TRUE(WaitFor([&] { return page.GetTaskList()->GetCount() == 1; }));
  const ConvertTaskPtr restored = page.GetTaskList()->GetAt(0);
  ASSERT_TRUE(restored->IsResumable());
  Sample("p12.pdf", "slow.pdf");
  page.AddFiles({W(In("slow.pdf"))});
  Pump();
  const ConvertTaskPtr slow = TaskOf(page, In("slow.pdf"));
  ASSERT_NE(slow, nullptr);
  ASSERT_FALSE(slow->IsProbeDone());

  ClickChoosePage(page, restored);
  EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{kTextKnottyConverting});
  tick_ += kKnottyAlertMs;
  Pump();
  EXPECT_TRUE(AlertTexts().empty());

  ClickChoosePage(page, slow);
  EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{L"正在解析: slow.pdf"});
  CloseAlerts();
  probe.Release();
  ASSERT_TRUE(WaitFor([&] { return slow->IsProbeDone(); }));
  EXPECT_EQ(page.GetChoosePopup(), nullptr);
  ClickChoosePage(page, slow);
  EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{L"slow.pdf不是有效的PDF文档"});
  CloseAlerts();
  EXPECT_EQ(page.GetChoosePopup(), nullptr);
}

TEST_F(PdfToWordPageTest, AProtectedPdfAddedWithoutItsPasswordAsksForItFirst) {
  CPDF2WordController& page = Page();
  Sample("p4.pdf", "plain.pdf");
  ASSERT_TRUE(pdfsamples::EncryptPdf(In("plain.pdf"), In("locked.pdf"), "pw", "owner", true, true));
  // The command road hands the file over without a password.
  page.AddFile(os::Utf8ToWide(In("locked.pdf")), L"");
  const ConvertTaskPtr task = TaskOf(page, In("locked.pdf"));
  ASSERT_NE(task, nullptr);
  ASSERT_TRUE(WaitFor([&] { return task->IsProbeDone(); }));
  gui::CView* row = RowOf(task);
  ASSERT_NE(row, nullptr);

  // Cancel leaves the row as it was and opens no range popup.
  ClickChoosePage(page, task);
  ASSERT_TRUE(WaitFor([&] { return page.GetRangePasswordPopup() != nullptr; }));
  page.GetRangePasswordPopup()->OnCancel();
  Pump();
  EXPECT_EQ(page.GetChoosePopup(), nullptr);
  EXPECT_EQ(RowLinkText(RowOf(task)), L"全部");
  EXPECT_EQ(TaskOf(page, In("locked.pdf")), task);

  // A wrong password keeps the popup; the right one opens the range popup.
  ClickChoosePage(page, task);
  ASSERT_TRUE(WaitFor([&] { return page.GetRangePasswordPopup() != nullptr; }));
  const auto password = page.GetRangePasswordPopup();
  password->GetEdit()->SetText(L"wrong");
  password->OnOk();
  Pump();
  EXPECT_FALSE(password->IsClosed());
  EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{L"密码错误，请重新输入！"});
  CloseAlerts();
  password->GetEdit()->SetText(L"pw");
  password->OnOk();
  Pump();
  EXPECT_TRUE(password->IsClosed());
  ASSERT_NE(page.GetChoosePopup(), nullptr);
  EXPECT_EQ(page.GetChoosePopup()->GetEndEdit()->GetText(), L"4");
}

TEST_F(PdfToWordPageTest, EachFormatHoldsExactlyTheChosenPagesAndNeverOverwrites) {
  CPDF2WordController& page = Page();
  ASSERT_NE(page.GetFormatView(), nullptr);
  EXPECT_EQ(page.GetOutputExtension(), L".docx");  // preselected
  const struct {
    const wchar_t* format;
    const char* file;
    const char* read;  // prints the text of the file named last
  } formats[] = {
      {L"doc", "report.doc", "antiword -m UTF-8.txt"},
      {L"docx", "report.docx", "docx2txt <"},
      {L"rtf", "report.rtf", "unrtf --text"},
      {L"rtf", "report(1).rtf", "unrtf --text"},  // report.rtf is there: kept, not replaced
  };
  std::string first_rtf;
  for (size_t i = 0; i < std::size(formats); ++i) {
    const auto& f = formats[i];
    SCOPED_TRACE(f.file);
    // Each its own report.pdf, so each is a file of its own in the list.
    fs::create_directory(in_ / std::to_string(i));
    const std::string input = Sample("p5.pdf", std::to_string(i) + "/report.pdf");
    AddAndWait(page, {input});
    const ConvertTaskPtr task = TaskOf(page, input);
    ClickChoosePage(page, task);
    ASSERT_NE(page.GetChoosePopup(), nullptr);
    page.GetChoosePopup()->GetStartEdit()->SetText(L"2");
    page.GetChoosePopup()->GetEndEdit()->SetText(L"3");
    page.GetChoosePopup()->OnOk();
    page.GetFormatView()->FindViewByName(f.format)->SetSelected(true);
    ASSERT_TRUE(Convert(page, task));
    EXPECT_EQ(task->GetOutputPath(), W(Out(f.file)));
    const std::string text =
        Capture(std::string(f.read) + " '" + Out(f.file).string() + "' 2>/dev/null");
    EXPECT_NE(text.find("page 2"), std::string::npos) << text;
    EXPECT_NE(text.find("page 3"), std::string::npos) << text;
    EXPECT_EQ(text.find("page 1"), std::string::npos) << text;
    EXPECT_EQ(text.find("page 4"), std::string::npos) << text;
    if (i == 2) first_rtf = Capture("cat '" + Out("report.rtf").string() + "'");
  }
  EXPECT_EQ(Capture("cat '" + Out("report.rtf").string() + "'"), first_rtf);
}

TEST_F(PdfToWordPageTest, StartedFilesEachCompleteOnceAndAFileAddedAgainConvertsLocallyAgain) {
  CPDF2WordController& page = Page();
  gui::CView* start = page.GetView()->FindViewByName(L"start");
  ASSERT_NE(start, nullptr);
  const auto& completed = pages_.back()->GetCompletedStore();
  ASSERT_NE(completed, nullptr);
  const auto convert_ticked = [&](const std::vector<std::string>& outputs) {
    page.OnClick(start);
    return WaitFor(
        [&] {
          CloseAlerts();
          for (const std::string& output : outputs)
            if (!fs::exists(Out(output))) return false;
          return page.GetTaskList()->GetCount() == 0 && AlertTexts().empty();
        },
        120);
  };
  const size_t before = completed->GetCount();  // the store outlives a page
  AddAndWait(page, {Sample("p3.pdf", "x.pdf"), Sample("p4.pdf", "y.pdf")});
  ASSERT_TRUE(convert_ticked({"x.docx", "y.docx"}));
  EXPECT_EQ(completed->GetCount(), before + 2);
  // The same file again is a task of its own, converted by the library anew under a free name.
  AddAndWait(page, {In("x.pdf")});
  ASSERT_TRUE(convert_ticked({"x(1).docx"}));
  EXPECT_EQ(completed->GetCount(), before + 3);
  EXPECT_EQ(completed->GetAt(0)->file, W(Out("x(1).docx")));
  const std::string text = Capture("docx2txt < '" + Out("x(1).docx").string() + "' 2>/dev/null");
  EXPECT_NE(text.find("page 3"), std::string::npos) << text;
}

class MergePageTest : public PdfPagesTest {
 protected:
  CPDFLinkConvertController& Page() {
    // The merge page's start asks nothing of the account: its tests run signed out.
    account_->Logout();
    auto* page = dynamic_cast<CPDFLinkConvertController*>(&OpenPage(kDocPdfSet, kDocPdf));
    EXPECT_NE(page, nullptr);
    return *page;
  }
  static std::vector<int> Widths(int tag, std::vector<int> pages) {
    std::vector<int> widths;
    for (int page : pages) widths.push_back(PageWidth(tag, page));
    return widths;
  }
  // Clicks the row's "choose-page" and gives the range.
  void ChooseRange(CPDFLinkConvertController& page, const ConvertTaskPtr& task, int first,
                   int last) {
    gui::CView* row = RowOf(task);
    ASSERT_NE(row, nullptr);
    page.OnClick(row->FindViewByName(L"choose-page"));
    Pump();
    ASSERT_NE(page.GetChoosePopup(), nullptr);
    page.GetChoosePopup()->GetStartEdit()->SetText(std::to_wstring(first));
    page.GetChoosePopup()->GetEndEdit()->SetText(std::to_wstring(last));
    page.GetChoosePopup()->OnOk();
    Pump();
  }
};

TEST_F(MergePageTest, TickedFilesMergeInAddOrderWithTheirRangesUnderAFreeName) {
  CPDFLinkConvertController& page = Page();
  ASSERT_NE(page.GetNameEdit(), nullptr);
  EXPECT_EQ(page.GetNameEdit()->GetText(), L"MergedPDF");
  Sample("a12.pdf", "a.pdf");
  Sample("b5.pdf", "b.pdf");
  AddAndWait(page, {In("a.pdf")});
  AddAndWait(page, {In("b.pdf")});
  const ConvertTaskPtr b = TaskOf(page, In("b.pdf"));
  ExpectTheLinkLooksLikeTheRowsActions(RowOf(b));
  popuptest::ExpectOutputButtonsEvenlyApart(page.GetView());
  ChooseRange(page, b, 2, 3);
  // An existing MergedPDF.PDF is kept.
  std::ofstream(Out("MergedPDF.PDF")) << "kept";

  page.OnClick(page.GetView()->FindViewByName(L"start"));
  const ConvertTaskPtr merge = page.GetMergeTask();
  ASSERT_NE(merge, nullptr);
  // A second start while the merge runs does nothing.
  page.OnClick(page.GetView()->FindViewByName(L"start"));
  EXPECT_EQ(page.GetMergeTask(), merge);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(Out("MergedPDF(1).PDF")) && !merge->IsRunning(); }));
  // Like every finished conversion, the merge asks for the member's data again, once.
  ASSERT_TRUE(WaitFor([&] { return account_->refreshes > 0; }));
  EXPECT_EQ(account_->refreshes, 1);
  std::vector<int> expected = Widths(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  for (int width : Widths(2, {2, 3})) expected.push_back(width);
  EXPECT_EQ(Inspect(Out("MergedPDF(1).PDF").string()).page_widths, expected);
  EXPECT_EQ(Capture("cat '" + Out("MergedPDF.PDF").string() + "'"), "kept");
  // Success empties the list, lists the output as completed and forgets the merge.
  ASSERT_TRUE(WaitFor([&] { return page.GetTaskList()->GetCount() == 0; }));
  EXPECT_EQ(page.GetMergeTask(), nullptr);
  EXPECT_FALSE(page.starter().IsBusy(merge.get()));
  const auto& completed = pages_.back()->GetCompletedStore();
  ASSERT_NE(completed, nullptr);
  ASSERT_GT(completed->GetCount(), 0u);
  EXPECT_EQ(completed->GetAt(0)->file, W(Out("MergedPDF(1).PDF")));
}

TEST_F(MergePageTest, ThePageListFollowsAddOrderWhateverTheTickOrder) {
  CPDFLinkConvertController& page = Page();
  Sample("a12.pdf", "a.pdf");
  Sample("b5.pdf", "b.pdf");
  AddAndWait(page, {In("a.pdf"), In("b.pdf")});
  const ConvertTaskPtr a = TaskOf(page, In("a.pdf"));
  const ConvertTaskPtr b = TaskOf(page, In("b.pdf"));
  ChooseRange(page, b, 2, 3);
  // Untick both, then tick b before a, as clicks on the tick boxes do.
  const auto click_check = [&](const ConvertTaskPtr& task, bool ticked) {
    gui::CView* check = RowOf(task)->FindViewByName(L"item-check");
    check->SetSelected(ticked);
    page.OnClick(check);
  };
  click_check(a, false);
  click_check(b, false);
  ASSERT_EQ(page.GetCheckedCount(), 0u);
  click_check(b, true);
  click_check(a, true);
  ASSERT_EQ(page.GetCheckedCount(), 2u);
  EXPECT_EQ(page.BuildPageListText(), a->GetPageListText(1, 12) + b->GetPageListText(2, 3));
  Shot(Owner(), "merge_page");
}

TEST_F(MergePageTest, RefusalsCreateNoTaskAndADamagedFileLeavesNoOutput) {
  CPDFLinkConvertController& page = Page();
  gui::CView* start = page.GetView()->FindViewByName(L"start");
  ASSERT_NE(start, nullptr);
  page.OnClick(start);
  Pump();
  EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{L"请先选择要合并的文档！"});
  CloseAlerts();
  EXPECT_EQ(page.GetMergeTask(), nullptr);

  ASSERT_TRUE(pdfsamples::MakeDamagedPdf(In("broken.pdf")));
  Sample("a2.pdf", "a.pdf");
  AddAndWait(page, {In("a.pdf"), In("broken.pdf")});
  page.GetNameEdit()->SetText(L"");
  page.OnClick(start);
  Pump();
  EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{L"输入文件名不能为空，请重输入！"});
  CloseAlerts();
  page.GetNameEdit()->SetText(L"MergedPDF");
  page.GetOutputField()->SetText(L"");
  page.OnClick(start);
  Pump();
  EXPECT_EQ(AlertTexts(), std::vector<std::wstring>{L"请选中文档的输出路径"});
  CloseAlerts();
  EXPECT_EQ(page.GetMergeTask(), nullptr);

  page.GetOutputField()->SetText(W(out_));
  page.OnClick(start);
  const ConvertTaskPtr merge = page.GetMergeTask();
  ASSERT_NE(merge, nullptr);
  ASSERT_TRUE(WaitFor([&] { return merge->IsFailed() && page.GetMergeTask() == nullptr; }));
  EXPECT_FALSE(fs::exists(Out("MergedPDF.PDF")));
  EXPECT_FALSE(AlertTexts().empty());             // the base's failure alert
  EXPECT_EQ(page.GetTaskList()->GetCount(), 2u);  // the list stays as it was
}

TEST_F(MergePageTest, ABigFileStaysInTheMergeList) {
  CPDFLinkConvertController& page = Page();
  Sample("p1.pdf", "big.pdf");
  // Padding after the end of the document keeps it a readable PDF of 25 MiB.
  std::ofstream(In("big.pdf"), std::ios::app) << std::string(25u << 20, ' ');
  AddAndWait(page, {In("big.pdf")});
  EXPECT_NE(TaskOf(page, In("big.pdf")), nullptr);
}

}  // namespace
