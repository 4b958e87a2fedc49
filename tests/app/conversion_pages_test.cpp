// The conversion pages headless, with the skin's layouts: document kinds, completed lists,
// rows, output folders, the category cells, adding files with their size rules and the
// password step, ticking, deleting, and what sign-in and sign-out do to the lists.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/common/password_set_controller.h"
#include "app/pages/completed_store.h"
#include "app/pages/convert_controller.h"
#include "app/pages/output_controller.h"
#include "app/pages/tf_controller.h"
#include "app/pages/tf_document.h"
#include "app/pages/tf_item_ui.h"
#include "app/pages/tf_table_controller.h"
#include "app/shell/main_controller.h"
#include "conversion_pages_fixture.h"
#include "core/xml_document.h"
#include "engine/fake_peers_fixture.h"
#include "gui/button.h"
#include "gui/edit.h"
#include "gui/list_body.h"
#include "gui/menu.h"
#include "gui/progress.h"
#include "platform/dialogs.h"
#include "platform/headless/headless.h"
#include "platform/process.h"
#include "tests/app/fake_peer_settings.h"

namespace {

using namespace pagestest;

// ---- Document kinds ----

TEST(TFDocumentTest, EachKindHasItsNameFilterAndExtension) {
  // Each row pairs a kind number with the three strings CTFDocument must give for it; the filter
  // is compared whole, so even its closing semicolon counts, and kind 5 is the one named kind
  // without it.
  struct Case {
    uint32_t kind;
    const wchar_t* name;
    const wchar_t* filter;
    const wchar_t* extension;
  };
  // The source and output sides differ for kind 4, which opens single pictures but writes a .zip.
  // Kinds 3, 8 and 9 share the name and filter of a PDF, yet 8 gives no extension. The last three
  // rows lie outside 1 to 9 and must give empty strings rather than fail.
  const Case cases[] = {
      {1, L"word", L"*.docx;*.doc;", L".doc"},
      {2, L"ppt", L"*.ppt;*.pptx;", L".ppt"},
      {3, L"pdf", L"*.pdf;", L".pdf"},
      {4, L"jpg", L"*.jpg;*.jpeg;*.png;", L".zip"},
      {5, L"caj", L"*.caj", L".caj"},
      {6, L"excel", L"*.xls;*.xlsx;", L".xls"},
      {7, L"html", L"*.html;*.htm;", L".html"},
      {8, L"pdf", L"*.pdf;", L""},
      {9, L"pdf", L"*.pdf;", L".pdf"},
      {0, L"", L"", L""},
      {10, L"", L"", L""},
      {0xFFFFFFFFu, L"", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const CTFDocument doc(c.kind);
    EXPECT_EQ(doc.GetKindName(), c.name);
    EXPECT_EQ(doc.GetOpenFilter(), c.filter);
    EXPECT_EQ(doc.GetOutputExtension(), c.extension);
  }
  // ToType lets 1 to 9 through and turns other numbers into 0, so 9 stays 9 while 10 becomes 0.
  EXPECT_EQ(ToType(0), 0);
  EXPECT_EQ(ToType(10), 0);
  EXPECT_EQ(ToType(9), 9);
  // A page code holds the source kind in its low 16 bits and the target kind in the high 16, so
  // source 3 and target 1 give 0x10003. Each half goes through the range check first: source 10
  // becomes 0 and leaves 0x10000.
  EXPECT_EQ(MakePageCode(3, 1), 0x10003u);
  EXPECT_EQ(MakePageCode(10, 1), 0x10000u);
  // Target 0x10001 must be refused as a whole and become 0. Were it only cut to 16 bits it would
  // read as 1, and the code would come out as 0x10003, a valid page.
  EXPECT_EQ(MakePageCode(3, 0x10001), 0x3u);
}

// ---- Completed lists ----

class CompletedStoreTest : public ::testing::Test {
 protected:
  // Every test in this group writes its list files here, so a list and the copies set aside from
  // it can be looked up by name in one folder.
  fs::path dir_ = testenv::MakeDir("ct");
  std::wstring Path(const char* name) const { return os::Utf8ToWide((dir_ / name).string()); }
};

TEST_F(CompletedStoreTest, LoadSkipsItemsWithoutFileAndKeepsOrder) {
  // The name is the page code in decimal followed by _CMP: 65539 is 0x10003, source 3 and target
  // 1.
  const fs::path file = dir_ / "65539_CMP";
  std::ofstream(file) << R"(<?xml version="1.0" encoding="UTF-8"?>
<root><Item file="/a/一.doc" size="1.00 KB" time="2026-12-17 10:00"/><Item size="9 B"/>
<Item file="/a/b.doc"/></root>)";
  CompletedStore store;
  store.Load(os::Utf8ToWide(file.string()));
  // Three items are in the file but the second has only a size, so two remain, in file order. An
  // attribute that is absent loads as an empty string, and an index equal to the count gives null
  // instead of reading past the end.
  ASSERT_EQ(store.GetCount(), 2u);
  EXPECT_EQ(store.GetAt(0)->file, L"/a/一.doc");
  EXPECT_EQ(store.GetAt(0)->size, L"1.00 KB");
  EXPECT_EQ(store.GetAt(1)->file, L"/a/b.doc");
  EXPECT_EQ(store.GetAt(1)->size, L"");
  EXPECT_EQ(store.GetAt(2), nullptr);

  // A list file that does not exist is an ordinary empty list, and loading it must not create the
  // file.
  CompletedStore missing;
  missing.Load(Path("nothing_CMP"));
  EXPECT_EQ(missing.GetCount(), 0u);
  EXPECT_FALSE(fs::exists(dir_ / "nothing_CMP"));
}

TEST_F(CompletedStoreTest, AListThatCannotBeReadIsKeptBesideAndNotOverwritten) {
  // Three ways for a list to be unusable: XML that stops in the middle, bytes that are no XML, and
  // a file of no length. The second gives its length explicitly so that exactly those 8 bytes are
  // written.
  const std::string broken[] = {
      "<root><Item file=\"/a/cut.doc\"",    // cut off
      std::string("\x89PNG\r\n\x1a\n", 8),  // not a list at all
      "",                                   // empty
  };
  int n = 0;
  for (const std::string& text : broken) {
    SCOPED_TRACE(n);
    const std::string name = std::to_string(n++) + "_CMP";
    testenv::WriteFile(dir_ / name, text);
    // Another one set aside earlier stays as it was.
    testenv::WriteFile(dir_ / (name + ".unreadable"), "earlier");
    CompletedStore store;
    // Load has to move the bad file out of the way before anything is saved, because the next
    // AddCompleted writes to the same path. As .unreadable is already taken, the copy must go to
    // .unreadable-2.
    store.Load(Path(name.c_str()));
    EXPECT_EQ(store.GetCount(), 0u);
    store.AddCompleted(std::make_shared<CompletedItem>(CompletedItem{L"/o/new.doc", L"", L""}));
    // The comparison runs after the save, so it shows both that the old bytes survived unchanged
    // and that the new list did not replace them.
    EXPECT_EQ(testenv::ReadFile(dir_ / (name + ".unreadable-2")), text);
    EXPECT_EQ(testenv::ReadFile(dir_ / (name + ".unreadable")), "earlier");
    // A fresh store reads from disk, which proves the list that took the bad file's place is
    // itself readable and holds just the new item.
    CompletedStore again;
    again.Load(Path(name.c_str()));
    ASSERT_EQ(again.GetCount(), 1u);
    EXPECT_EQ(again.GetAt(0)->file, L"/o/new.doc");
  }
  // A list that reads is never moved.
  CompletedStore fine;
  // By now 0_CMP holds the good list written in the loop. The suffixes .unreadable and
  // .unreadable-2 are both in use, so a wrong move would show up as .unreadable-3.
  fine.Load(Path("0_CMP"));
  EXPECT_FALSE(fs::exists(dir_ / "0_CMP.unreadable-3"));
}

TEST_F(CompletedStoreTest, AddPutsFirstAndSavesRemoveSavesOnlyWhenSomethingLeft) {
  CompletedStore store;
  store.Load(Path("1_CMP"));
  // Both items name the same output file. The store tells items apart by object and not by path,
  // so converting to the same file twice keeps two entries, while adding one object twice keeps
  // one.
  auto a = std::make_shared<CompletedItem>(CompletedItem{L"/o/a.pdf", L"2 KB", L"t1"});
  auto b = std::make_shared<CompletedItem>(CompletedItem{L"/o/a.pdf", L"3 KB", L"t2"});
  store.AddCompleted(a);
  store.AddCompleted(b);
  store.AddCompleted(b);  // the same item once
  ASSERT_EQ(store.GetCount(), 2u);
  EXPECT_EQ(store.GetAt(0), b);

  // Nothing here calls a save, so a second store finding both items shows that AddCompleted writes
  // the list by itself, newest first.
  CompletedStore again;
  again.Load(Path("1_CMP"));
  ASSERT_EQ(again.GetCount(), 2u);
  EXPECT_EQ(again.GetAt(0)->size, L"3 KB");
  EXPECT_EQ(again.GetAt(1)->time, L"t1");
  // The text is matched exactly, because attribute names and their order are the stored format
  // that later loads depend on.
  EXPECT_NE(
      testenv::ReadFile(dir_ / "1_CMP").find(R"(<Item file="/o/a.pdf" size="3 KB" time="t2"/>)"),
      std::string::npos);

  // Remove goes by the item's address, so b leaves and a stays although their paths are equal; the
  // size of 2 KB tells which one is left.
  store.Remove(b.get());
  CompletedStore after;
  after.Load(Path("1_CMP"));
  ASSERT_EQ(after.GetCount(), 1u);
  EXPECT_EQ(after.GetAt(0)->size, L"2 KB");

  // Deleting the file makes a write visible: if removing an item that is not listed still saved,
  // the file would be back.
  fs::remove(dir_ / "1_CMP");
  store.Remove(b.get());  // no longer listed: nothing is written
  EXPECT_FALSE(fs::exists(dir_ / "1_CMP"));
}

TEST_F(CompletedStoreTest, PagesOfOnePairShareOneStore) {
  // Two pages of one pair ask for the same path and must get the same object. With a store each,
  // the second save would write only its own item over the first one's, and the file would end
  // with one entry instead of two.
  auto first = CompletedStore::Shared(Path("65539_CMP"));
  auto second = CompletedStore::Shared(Path("65539_CMP"));
  EXPECT_EQ(first, second);
  first->AddCompleted(std::make_shared<CompletedItem>(CompletedItem{L"/o/1.doc", L"", L""}));
  second->AddCompleted(std::make_shared<CompletedItem>(CompletedItem{L"/o/2.doc", L"", L""}));
  CompletedStore file;
  file.Load(Path("65539_CMP"));
  EXPECT_EQ(file.GetCount(), 2u);
}

// ---- Output folders ----

TEST(OutputFolderTest, EachCodeHasItsSubFolder) {
  // For conversions the folder follows the target, so PDF to Word and CAJ to Word share Word/,
  // while the PDF tools have a folder named after the operation. Codes that match no known pair
  // give an empty string, which adds nothing to the base path.
  const std::pair<ConvertTypeCode, const wchar_t*> cases[] = {
      {kConvertPdfDecrypt, L"Decrypt/"}, {kConvertPdfMerge, L"Merge/"},
      {kConvertPdfEncrypt, L"Encrypt/"}, {kConvertPdfSplit, L"Split/"},
      {kConvertPdfToWord, L"Word/"},     {kConvertCajToWord, L"Word/"},
      {kConvertWordToPdf, L"PDF/"},      {kConvertPdfToPpt, L"PPT/"},
      {kConvertPdfToJpg, L"JPG/"},       {kConvertPdfToExcel, L"Excel/"},
      {kConvertPdfToHtml, L"HTML/"},     {MakeConvertTypeCode(3, 5), L""},
      {MakeConvertTypeCode(1, 8), L""},  {0, L""},
  };
  for (const auto& [code, folder] : cases) EXPECT_EQ(OutputSubfolder(code), folder) << code;
}

TEST(OutputFolderTest, AMissingFolderIsMadeAndOneThatCannotBeIsRefused) {
  const fs::path root = testenv::MakeDir("out");
  // Neither level exists yet and the last has a name outside ASCII, so this covers making parents
  // as well as converting the wide path.
  const fs::path deep = root / "a" / "输出";
  EXPECT_EQ(PrepareOutputFolder(os::Utf8ToWide(deep.string())), OutputFolderState::kReady);
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(fs::is_empty(deep));  // the write check leaves nothing behind
  EXPECT_EQ(PrepareOutputFolder(L""), OutputFolderState::kEmpty);
  std::ofstream(root / "file") << "x";
  // A regular file stands where a parent folder would have to be, so the folder cannot be made
  // whatever rights the test runs with.
  EXPECT_EQ(PrepareOutputFolder(os::Utf8ToWide((root / "file" / "sub").string())),
            OutputFolderState::kUnwritable);
  // The proc file system takes no new folders even from root, so this case also holds when the
  // tests run as root.
  EXPECT_EQ(PrepareOutputFolder(L"/proc/kelmoria-out"), OutputFolderState::kUnwritable);
}

// ---- Rows ----

TEST_F(PagesTest, RowsShowTruncatedProgressAndReadTheirLayoutOnce) {
  CTFItemUI row;
  row.LoadTemplate();
  ASSERT_NE(row.GetProgressView(), nullptr);
  // Progress is cut, not rounded: 0.999 gives 99, so a row shows 100 only when the work has really
  // reached 1.0.
  const std::pair<float, int> cases[] = {{0.999f, 99}, {1.0f, 100}, {0.0f, 0}, {0.5f, 50}};
  for (const auto& [progress, shown] : cases) {
    row.SetProgress(progress);
    EXPECT_EQ(row.GetProgressView()->GetValue(), shown) << progress;
  }
  EXPECT_FALSE(row.GetPause()->IsVisible());
  // The check box carries its row as user data, which leads from a click on the box back to the
  // row. User data is an untyped pointer, so it must be stored and read as the same type, here
  // CView, since a cast to another base could give another address.
  EXPECT_EQ(row.GetCheck()->GetUserData(), static_cast<gui::CView*>(&row));

  // A layout of its own, removed after the first row: the second row is built all the same.
  const fs::path layout = files_ / "row.xml";
  std::ofstream(layout) << R"(<Frame height="48"><Label name="title"/><Label name="size"/>
<Label name="time"/><ImageView name="icon"/></Frame>)";
  const std::wstring layout_path = os::Utf8ToWide(layout.string());
  CTFCompletedItemUI first(layout_path);
  fs::remove(layout);
  // The file is gone by now, so this row can only be built from what was kept when the first one
  // read the same path. Its four children are the three labels and the icon.
  CTFCompletedItemUI second(layout_path);
  EXPECT_EQ(second.GetChildCount(), 4);
  second.SetTitle(L"b.doc");
  EXPECT_EQ(dynamic_cast<gui::CLabel*>(second.FindViewByName(L"title"))->GetText(), L"b.doc");
  EXPECT_TRUE(second.IsClass(L"CTFCompletedItemUI"));
  // The two row classes must be told apart by name, since a click handler gets them as plain
  // views.
  EXPECT_FALSE(row.IsClass(L"CTFCompletedItemUI"));

  // A row whose layout is missing has no children to fill. Its setters must then do nothing, and
  // reaching the end without a crash is the check.
  CTFCompletedItemUI bare(os::Utf8ToWide((files_ / "no-such-row.xml").string()));
  EXPECT_EQ(bare.GetChildCount(), 0);
  bare.SetTitle(L"x");
  bare.SetSize(L"1 KB");
  bare.SetTime(L"t");
  bare.SetIcon(L"transform/icon/pdf.png");
}

// ---- Categories ----

constexpr char kCategoryLayout[] = R"(<Window bkcolor="#FFF4F6FA">
  <Frame name="hot-transform-frame" align="stretch">
    <Gird name="frame1" align="stretch"><View name="0"/><View name="12"/><View name="x1"/></Gird>
    <Horizontal name="frame2" align="stretch" visible="0">
      <TabBar name="navTabBar" width="160" align="left-vstretch" child-layout="vertical">
        <TabItem name="nav0" height="36"/><TabItem name="nav1" height="36"/>
        <TabItem name="nav2" height="36"/><TabItem name="nav3" height="36"/>
        <TabItem name="nav4" height="36"/><TabItem name="nav5" height="36"/>
        <TabItem name="nav6" height="36"/><TabItem name="nav7" height="36"/>
        <TabItem name="nav8" height="36"/><TabItem name="nav9" height="36"/>
        <TabItem name="nav10" height="36"/><TabItem name="nav11" height="36"/>
        <TabItem name="nav12" height="36"/><TabItem name="nav13" height="36"/>
      </TabBar>
      <Frame name="container" align="stretch"/>
    </Horizontal>
  </Frame>
</Window>)";

// Puts the small category layout into the fixture's window. The cells are views named by number in
// the grid, and each has a tab with nav before the same number, so cell 12 and nav12 stand for one
// pair.
class CategoryTest : public PagesTest {
 protected:
  void SetUp() override {
    // The base setup comes first because the layout is loaded into the owner_ window.
    PagesTest::SetUp();
    gui::CXMLLoad loader;
    ASSERT_TRUE(loader.LoadWindowFromText(owner_.get(), kCategoryLayout));
    frame_ = owner_->GetRootView()->FindViewByName(L"hot-transform-frame");
  }
  gui::CView* View(const wchar_t* name) const { return frame_->FindViewByName(name); }
  gui::CView* frame_ = nullptr;
};

TEST_F(CategoryTest, CellsOpenTheirPairOnceAndOnlyForASignedInUser) {
  CHotTFTableController hot;
  hot.BindShell(Shell());
  hot.BindView(frame_);
  SignOut();
  hot.OnClick(View(L"0"));
  // A click while signed out is turned into one call of the sign-in road, with the grid left
  // showing and no page made.
  EXPECT_EQ(roads_.sign_in, 1);
  EXPECT_EQ(hot.GetPageCount(), 0u);
  EXPECT_TRUE(hot.GetGrid()->IsVisible());

  SignIn();
  UseCode(kConvertPdfToWord);
  UseCode(kConvertCajToWord);
  hot.OnClick(View(L"0"));
  ASSERT_NE(hot.GetPage(0), nullptr);
  EXPECT_EQ(hot.GetPage(0)->GetCode(), kConvertPdfToWord);
  EXPECT_FALSE(hot.GetGrid()->IsVisible());
  EXPECT_TRUE(hot.GetPageArea()->IsVisible());
  EXPECT_TRUE(View(L"nav0")->IsSelected());
  // The pointer is kept to show that a second click brings back the same page object. A page made
  // anew would lose its lists and leave a second view in the container.
  CTFController* page = hot.GetPage(0);
  hot.OnClick(View(L"0"));
  EXPECT_EQ(hot.GetPage(0), page);
  EXPECT_EQ(hot.GetPageCount(), 1u);
  EXPECT_EQ(hot.GetContainer()->GetChildCount(), 1);

  // A tab of the bar opens its pair without touching the grid.
  hot.ShowNavBar();
  hot.OnClick(View(L"nav12"));
  // With the bar shown, the tab makes page 12 while the grid stays in front and the page area
  // stays hidden, unlike a click on a cell, which swaps the two.
  ASSERT_NE(hot.GetPage(12), nullptr);
  EXPECT_EQ(hot.GetPage(12)->GetCode(), kConvertCajToWord);
  EXPECT_TRUE(hot.GetGrid()->IsVisible());
  EXPECT_FALSE(hot.GetPageArea()->IsVisible());
  // Names that are no cell open nothing.
  hot.OnClick(View(L"x1"));
  // The count of two is cells 0 and 12. The name x1 is not a number, so it must not be read as
  // cell 1 or cell 0.
  EXPECT_EQ(hot.GetPageCount(), 2u);
}

// A category asks only the account and the roads it was bound to: one bound to a signed-out
// account sends its clicks to its own sign-in road while one bound to a signed-in account
// opens pages, and a category never bound opens nothing and goes nowhere.
TEST_F(CategoryTest, CategoriesFollowTheAccountAndRoadsTheyWereBoundTo) {
  // The account and the roads are declared before the controllers that get pointers to them, so
  // they are destroyed after those controllers.
  CAccountApiWrapper signed_out;
  CountedRoads other_roads;
  CHotTFTableController mine;
  CHotTFTableController other;
  CHotTFTableController unbound;
  mine.BindShell(Shell());
  other.BindShell({&other_roads, &signed_out});
  // All three share one frame. That does not mix them up, because the test hands each click
  // straight to one controller instead of sending it through the window.
  for (CHotTFTableController* table : {&mine, &other, &unbound}) table->BindView(frame_);
  UseCode(kConvertPdfToWord);

  other.OnClick(View(L"0"));
  unbound.OnClick(View(L"0"));
  EXPECT_EQ(other_roads.sign_in, 1);
  EXPECT_EQ(roads_.sign_in, 0);
  EXPECT_EQ(other.GetPageCount() + unbound.GetPageCount(), 0u);
  mine.OnClick(View(L"0"));
  ASSERT_NE(mine.GetPage(0), nullptr);

  // The page's lists hear the sign-out of the account they were bound to.
  CConvertController& list = *mine.GetPage(0)->GetNormalList();
  list.AddFiles({MakeFile("a.pdf", 10)});
  Pump();
  ASSERT_EQ(list.GetTaskList()->GetCount(), 1u);
  // Signing out the other account must leave this list alone; only the account given in BindShell
  // may empty it, as the next sign-out shows.
  signed_out.Logout();
  EXPECT_EQ(list.GetTaskList()->GetCount(), 1u);
  SignOut();
  EXPECT_EQ(list.GetTaskList()->GetCount(), 0u);
  mine.ReleasePages();
}

TEST_F(CategoryTest, EachTableGivesItsPairsAndNothingOutsideThem) {
  // One category with the code expected in each cell, the position in the vector being the cell
  // number. The zeros at the end reach past the last real cell, for example 14 and 15 of the hot
  // table, to check that they give no page.
  struct Case {
    std::shared_ptr<CBaseTFTableController> table;
    std::vector<ConvertTypeCode> codes;  // by cell; 0: no page
  };
  const std::vector<Case> cases = {
      {std::make_shared<CHotTFTableController>(),
       {kConvertPdfToWord, kConvertPdfToExcel, kConvertPdfToPpt, kConvertPdfToJpg, kConvertPdfMerge,
        kConvertPdfSplit, kConvertWordToPdf, kConvertExcelToPdf, kConvertPptToPdf, kConvertJpgToPdf,
        kConvertPdfEncrypt, kConvertPdfDecrypt, kConvertCajToWord, kConvertJpgToWord, 0, 0}},
      {std::make_shared<CPDFTFTableController>(),
       {kConvertPdfToWord, kConvertPdfToExcel, kConvertPdfToPpt, kConvertPdfToJpg,
        kConvertPdfToHtml, 0, 0, 0, 0}},
      {std::make_shared<COfficeTFTableController>(),
       {kConvertWordToPdf, kConvertExcelToPdf, kConvertPptToPdf, kConvertCajToWord, 0, 0, 0, 0, 0}},
      {std::make_shared<CImageTFTableController>(),
       {kConvertPdfToJpg, kConvertJpgToPdf, kConvertJpgToWord, 0, 0, 0, 0, 0, 0}},
      {std::make_shared<CPDFToolsTableController>(),
       {kConvertPdfMerge, kConvertPdfSplit, kConvertPdfEncrypt, kConvertPdfDecrypt, 0}},
  };
  // The image pairs get their own page class once it is registered.
  int image_pages = 0;
  // The factory holds a reference to a local counter, so it must be taken out again before this
  // test returns, which the call with nullptr below does.
  RegisterTFPageClass(kConvertJpgToPdf, [&image_pages] {
    ++image_pages;
    return std::make_shared<CTFController>();
  });
  for (size_t t = 0; t < cases.size(); ++t) {
    SCOPED_TRACE(t);
    const Case& c = cases[t];
    c.table->BindShell(Shell());
    for (size_t cell = 0; cell < c.codes.size(); ++cell) {
      if (c.codes[cell] != 0) UseCode(c.codes[cell]);
      // No click is needed here: after GetCellTypes a cell with a code has its page, and a cell
      // past the end still has none.
      c.table->GetCellTypes(static_cast<int>(cell));
      CTFController* page = c.table->GetPage(static_cast<int>(cell));
      if (c.codes[cell] == 0) {
        EXPECT_EQ(page, nullptr) << cell;
      } else {
        ASSERT_NE(page, nullptr) << cell;
        EXPECT_EQ(page->GetCode(), c.codes[cell]) << cell;
      }
    }
    // A negative cell must be as harmless as one past the end; there is no result to compare, only
    // that the call returns.
    c.table->GetCellTypes(-1);
  }
  RegisterTFPageClass(kConvertJpgToPdf, nullptr);
  // JPG to PDF is cell 9 of the hot table and cell 1 of the image table and appears in no other,
  // so the factory runs twice. A third call would mean that a page was built again.
  EXPECT_EQ(image_pages, 2);  // the hot and the image category
}

// The main window binds the categories, brings their grids back and hands a command's file
// to the hot category's PDF-to-Word page.
TEST_F(PagesTest, TheMainWindowBindsTheCategoriesAndTakesACommandsFile) {
  std::string layout = kCategoryLayout;
  // The main tab is put in just before the hot frame, which gives the main window something to
  // click without a second copy of the whole layout.
  layout.insert(layout.find("<Frame name=\"hot"),
                R"(<TabItem name="main-hottab" width="80" height="40" check="1"/>)");
  auto window = std::make_shared<gui::CWindow>();
  ASSERT_NE(window->Create(0, 100, 100, kWidth, kHeight, L"main", os::WS_POPUP | os::WS_VISIBLE),
            0u);
  gui::CXMLLoad loader;
  ASSERT_TRUE(loader.LoadWindowFromText(window.get(), layout));
  UseCode(kConvertPdfToWord);
  {
    // The inner block ends the controller's life before the window is released below, so it is
    // torn down while its window still exists.
    CMainController main(*account_, [] {});
    main.SetWindow(window);
    CBaseTFTableController* hot = main.GetCategory(0);
    ASSERT_NE(hot->GetGrid(), nullptr);
    EXPECT_EQ(main.GetCategory(1)->GetGrid(), nullptr);  // no PDF category in this layout
    const std::wstring pdf = MakeFile("命令.pdf", 100);
    // The file arrives while no page is open, so the command has to open cell 0 itself, hide the
    // grid and then add the file.
    main.AddFileFromCommand(pdf, L"");
    ASSERT_NE(hot->GetPage(0), nullptr);
    EXPECT_FALSE(hot->GetGrid()->IsVisible());
    CConvertController* list = hot->GetPage(0)->GetNormalList().get();
    EXPECT_NE(list->GetTaskList()->FindTaskByPath(pdf), nullptr);
    // A second file goes to the same page.
    main.AddFileFromCommand(MakeFile("二.pdf", 100), L"");
    EXPECT_EQ(hot->GetPageCount(), 1u);
    EXPECT_EQ(list->GetTaskList()->GetCount(), 2u);

    main.OnClick(main.FindView(L"main-hottab"));
    EXPECT_TRUE(hot->GetGrid()->IsVisible());
    hot->HideNavBar();
    SignOut();
    EXPECT_TRUE(hot->GetGrid()->IsVisible());
    // The raw list pointer is still good here because signing out empties the lists but keeps the
    // pages. After the close message below the pages are gone and it must not be used.
    EXPECT_EQ(list->GetTaskList()->GetCount(), 0u);
    os::SendMessage(window->GetHWND(), os::WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(hot->GetPageCount(), 0u);
  }
  window.reset();
  Pump();
}

// ---- A page with its lists ----

class PageTest : public PagesTest {
 protected:
  // Opens the page of (source, target) inside the owner window and lays it out.
  CTFController* Open(uint32_t source, uint32_t target) {
    // The order matters: the shell gives the page its account and roads, the types decide what it
    // is for, and only then is its view built. The layout pass at the end gives the lists a size,
    // without which no rows would be visible to look up.
    UseCode(MakePageCode(source, target));
    page_ = std::make_shared<CTFController>();
    page_->BindShell(Shell());
    page_->SetTypes(source, target);
    page_->LoadInto(owner_->GetRootView());
    Layout();
    return page_.get();
  }
  void TearDown() override {
    // The page's views sit in the fixture's window, so the page goes before the base class takes
    // that down.
    page_.reset();
    PagesTest::TearDown();
  }

  // This and the helpers below reach through page_, so what they return holds only until page_ is
  // reset or Open is called again.
  CConvertController& Normal() const { return *page_->GetNormalList(); }
  CConvertController& Big() const { return *page_->GetBigFileList(); }
  size_t NormalCount() const { return Normal().GetTaskList()->GetCount(); }
  size_t BigCount() const { return Big().GetTaskList()->GetCount(); }
  gui::CView* Tab(const wchar_t* name) const { return page_->GetTabBar()->FindViewByName(name); }
  // Gives only the rows now laid out on screen, and a null entry for an item of another class.
  // Fetch them again after adding or deleting, because the list may rebuild or reuse its rows.
  std::vector<CTFItemUI*> Rows(CConvertController& list) const {
    std::vector<CTFItemUI*> rows;
    for (gui::CItem* item : list.GetList()->GetListBody()->GetVisibleItems()) {
      rows.push_back(dynamic_cast<CTFItemUI*>(item));
    }
    return rows;
  }

  std::shared_ptr<CTFController> page_;
};

TEST_F(PageTest, APageBuildsItsTabsListsAndOutputBar) {
  Open(1, 3);
  ASSERT_NE(page_->GetView(), nullptr);
  ASSERT_NE(page_->GetNormalList(), nullptr);
  ASSERT_NE(page_->GetBigFileList(), nullptr);
  EXPECT_EQ(Big().GetListKind(), ListKind::kBigFiles);
  EXPECT_EQ(Normal().GetListKind(), ListKind::kNormal);
  // The tab for big files stays hidden while that list is empty, and the open button then starts
  // at 228, next to the last visible tab.
  EXPECT_FALSE(Tab(L"nav2")->IsVisible());
  EXPECT_EQ(page_->GetView()->FindViewByName(L"open")->GetLayout().min_left, 228);
  EXPECT_TRUE(fs::is_directory(fs::path(os::WideToUtf8(app_->GetDataFolder())) / "ct"));
  // The Word-to-PDF list writes into "Doc Cache/PDF/" of the data folder, made at once.
  const std::wstring folder = Normal().GetOutputPath();
  EXPECT_EQ(folder, app_->GetDataFolder() + L"Doc Cache/PDF/");
  EXPECT_TRUE(fs::is_directory(os::WideToUtf8(folder)));
  // The empty list shows its empty state, not the list.
  EXPECT_FALSE(Normal().GetList()->IsVisible());
}

TEST_F(PageTest, FilesLandByKindAndSizeOneAlertAtATime) {
  Open(1, 3);
  const std::wstring ok = MakeFile("a.docx", 1000);
  const std::wstring upper = MakeFile("B.DOCX", 2000);
  const std::wstring text = MakeFile("c.txt", 10);
  const std::wstring empty = MakeFile("empty.doc", 0);
  // The two sizes sit on either side of the first limit: 20 x 1024 x 1024 is 20971520, which still
  // goes to the normal list, and one byte more goes to the big-file list.
  const std::wstring at_limit = MakeFile("limit.docx", 20971520);
  const std::wstring over = MakeFile("over.docx", 20971521);
  // The second limit works the other way round: 90 x 1024 x 1024 is 94371840 and is already
  // refused, so 94371839 is the largest size accepted.
  const std::wstring under_max = MakeFile("under.docx", 94371839);
  const std::wstring too_big = MakeFile("huge.docx", 94371840);
  const std::wstring missing = PathOf("missing.doc");
  // The drop mixes every case on purpose. The text file is passed over without an alert, the
  // upper-case extension is accepted, and the path given twice comes after two alerts, so the
  // check for duplicates must also work once the queue resumes.
  page_->OnDropFiles(nullptr,
                     {ok, text, upper, empty, at_limit, missing, ok, over, under_max, too_big});
  Pump();
  // The files before the empty one are in; the queue waits on its alert.
  EXPECT_EQ(AlertCount(), 1u);
  EXPECT_EQ(AlertText(), L"empty.doc 文件大小为0,无法转换");
  EXPECT_EQ(NormalCount(), 2u);
  EXPECT_TRUE(Answer(L"ok"));
  EXPECT_EQ(AlertText(), L"missing.doc 文件不存在,无法转换");
  // The third row is the file of exactly 20 MiB, added between the first alert and the second.
  EXPECT_EQ(NormalCount(), 3u);
  // Closing the alert goes on as well as OK does.
  EXPECT_TRUE(Answer(L"close"));
  EXPECT_EQ(NormalCount(), 3u);  // the path given twice has one row

  // Then the big files go to the big-file list, which refuses 90 MiB and more.
  EXPECT_EQ(AlertCount(), 1u);
  EXPECT_EQ(AlertText(), L"您选择的文档太大，请联系我们客服处理，谢谢！");
  EXPECT_TRUE(Answer(L"ok"));
  EXPECT_EQ(AlertCount(), 0u);
  EXPECT_TRUE(Tab(L"nav2")->IsVisible());
  // Showing the big-file tab moves the buttons right: 332 is 104 more than the 228 used without
  // it.
  EXPECT_EQ(page_->GetView()->FindViewByName(L"open")->GetLayout().min_left, 332);
  EXPECT_EQ(page_->GetView()->FindViewByName(L"tips")->GetLayout().min_left, 430);
  EXPECT_EQ(BigCount(), 2u);
  // Added files arrive ticked, so both ticked counts equal the row counts, three and two.
  EXPECT_EQ(Normal().GetCheckedCount(), 3u);
  EXPECT_EQ(Big().GetCheckedCount(), 2u);
  EXPECT_TRUE(Normal().GetTaskList()->FindTaskByPath(at_limit) != nullptr);
  EXPECT_TRUE(Big().GetTaskList()->FindTaskByPath(over) != nullptr);
  EXPECT_TRUE(Big().GetTaskList()->FindTaskByPath(under_max) != nullptr);
}

// An alert that names a file keeps its reason in view however long the name is: the name
// is shortened in its middle, its beginning and its extension kept.
TEST_F(PageTest, ALongFileNameIsShortenedInTheAlertAndTheReasonStays) {
  Open(1, 3);
  // With 80 characters in the middle the whole names are 85 and 86 characters long, far over the
  // 32 the alert leaves for a name.
  std::string han;
  for (int i = 0; i < 80; ++i) han += "很";
  const struct {
    std::string name;
    bool exists;
    std::wstring reason;
  } cases[] = {
      {"空" + han + ".doc", true, L" 文件大小为0,无法转换"},
      {"缺" + han + ".docx", false, L" 文件不存在,无法转换"},
  };
  for (const auto& c : cases) {
    const std::wstring path = c.exists ? MakeFile(c.name, 0) : PathOf(c.name);
    Normal().AddFiles({path});
    const std::wstring text = AlertText();
    SCOPED_TRACE(os::WideToUtf8(text));
    // Checked with an assert because the subtraction below is unsigned: a text shorter than the
    // reason would wrap round to a huge length.
    ASSERT_GT(text.size(), c.reason.size());
    const std::wstring name = text.substr(0, text.size() - c.reason.size());
    EXPECT_EQ(text.substr(name.size()), c.reason);
    EXPECT_LE(name.size(), 32u);
    const std::wstring whole = os::Utf8ToWide(c.name);
    EXPECT_EQ(name.substr(0, 10), whole.substr(0, 10));
    EXPECT_NE(name.find(L"..."), std::wstring::npos);
    // Six characters take in the full extension with its dot and at least one character before it,
    // for .docx as well as for .doc.
    EXPECT_EQ(name.substr(name.size() - 6), whole.substr(whole.size() - 6));
    // Pictures of the alerts are written only when this variable names a folder. The window is
    // repainted first so that the picture shows its present state; no expectation depends on it.
    if (const char* shots = std::getenv("KELM_SHOTS"); shots != nullptr && !Popups().empty()) {
      const os::HWND alert = Popups().back()->GetHWND();
      os::InvalidateRect(alert, nullptr, FALSE);
      os::UpdateWindow(alert);
      os::headless::SaveWindowPng(alert, std::string(shots) + "/long_name_alert_" +
                                             (c.exists ? "empty" : "missing") + ".png");
    }
    EXPECT_TRUE(Answer(L"ok"));
  }
  EXPECT_EQ(NormalCount(), 0u);
}

TEST_F(PageTest, TheTooBigAlertHoldsTheRestUntilItCloses) {
  Open(1, 3);
  Normal().SetRouteBigFiles(false);  // as on the PDF tool pages: big files stay
  const std::wstring too_big = MakeFile("huge.docx", 94371840);
  const std::wstring big = MakeFile("big.docx", 50000000);
  Normal().AddFiles({too_big, big});
  EXPECT_EQ(AlertText(), L"您选择的文档太大，请联系我们客服处理，谢谢！");
  // At 50000000 bytes the second file is over 20 MiB but under 90, so it is acceptable here. It is
  // still out because the alert for the first holds the queue, and it goes into the normal list
  // once that is answered.
  EXPECT_EQ(NormalCount(), 0u);
  EXPECT_TRUE(Answer(L"ok"));
  EXPECT_EQ(NormalCount(), 1u);
  EXPECT_EQ(BigCount(), 0u);
  EXPECT_FALSE(Tab(L"nav2")->IsVisible());
}

TEST_F(PageTest, EmptyingTheBigListHidesItsTabAndSelectsTheFirstOnlyWhenItWasShown) {
  // The page must move away from the big-file tab only when that tab was the one showing. With
  // nav1 selected the choice stays, with nav2 selected it falls back to nav0.
  for (bool big_tab_selected : {false, true}) {
    SCOPED_TRACE(big_tab_selected);
    Open(1, 3);
    Normal().AddFiles({MakeFile("big.docx", 30000000)});
    Pump();
    ASSERT_TRUE(Tab(L"nav2")->IsVisible());
    Tab(big_tab_selected ? L"nav2" : L"nav1")->SetSelected(true);
    Big().ClearTasks(true);
    Pump();
    EXPECT_FALSE(Tab(L"nav2")->IsVisible());
    EXPECT_EQ(Tab(L"nav0")->IsSelected(), big_tab_selected);
    EXPECT_EQ(Tab(L"nav1")->IsSelected(), !big_tab_selected);
    page_.reset();
  }
}

TEST_F(PageTest, TheCommandRoadSortsBySizeAndAlertsAnEmptyFile) {
  Open(3, 1);
  const std::wstring small = MakeFile("a.pdf", 20971520);
  const std::wstring large = MakeFile("b.pdf", 20971521);
  page_->AddFile(small, L"");
  page_->AddFile(large, L"");
  // Waiting for ticks and not for rows matters: a PDF is ticked only after its check for a
  // password has ended, which happens some time after AddFile returns.
  ASSERT_TRUE(uitest::PumpHeadlessUntil(
      [&] { return Normal().GetCheckedCount() == 1 && Big().GetCheckedCount() == 1; }));
  // The command road also brings the list that took the file to the front, here the big-file list
  // for the file one byte over the limit.
  EXPECT_TRUE(Tab(L"nav2")->IsSelected());
  page_->AddFile(PathOf("gone.pdf"), L"");
  Pump();
  EXPECT_EQ(AlertText(), L"gone.pdf 文件不存在,无法转换");
  EXPECT_EQ(NormalCount(), 1u);
}

TEST_F(PageTest, AProtectedPdfAsksUntilTheRightPasswordOrCancel) {
  Open(3, 1);
  const std::wstring first = MakeFile("locked1.pdf", 100);
  const std::wstring second = MakeFile("locked2.pdf", 100);
  Normal().AddFiles({first, second});
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return Normal().GetPasswordPopup() != nullptr; }));
  CPasswordSetController* popup = Normal().GetPasswordPopup();
  // The probes end in either order; the popup names the file it asks for.
  auto* file = dynamic_cast<gui::CLabel*>(popup->FindView(L"file"));
  ASSERT_NE(file, nullptr);
  const bool first_asked = file->GetText() == L"locked1.pdf";
  const std::wstring asked = first_asked ? first : second;
  const std::wstring other = first_asked ? second : first;
  auto* edit = dynamic_cast<gui::CEdit*>(popup->FindView(L"edit"));
  ASSERT_NE(edit, nullptr);
  edit->SetText(L"wrong");
  popup->OnOk();
  Pump();
  // A wrong password leaves the popup open with the typed text in place, so the user can correct
  // it instead of starting again.
  EXPECT_EQ(AlertText(), L"密码错误，请重新输入！");
  EXPECT_FALSE(popup->IsClosed());
  EXPECT_EQ(edit->GetText(), L"wrong");
  Answer(L"ok");
  edit->SetText(L"right");
  popup->OnOk();
  Pump();
  // The row was there all along; the right password is what ticks it. Only then does the next
  // protected file get its own popup, so there is one question at a time.
  EXPECT_TRUE(Normal().IsChecked(Normal().GetTaskList()->FindTaskByPath(asked).get()));
  // The second PDF asks next; Cancel drops it.
  ASSERT_NE(Normal().GetPasswordPopup(), nullptr);
  EXPECT_NE(Normal().GetPasswordPopup(), popup);
  Normal().GetPasswordPopup()->OnCancel();
  Pump();
  EXPECT_EQ(Normal().GetTaskList()->FindTaskByPath(other), nullptr);
  EXPECT_EQ(NormalCount(), 1u);
  EXPECT_EQ(Normal().GetPasswordPopup(), nullptr);
}

// The page may go (its category closes) while it asks: the popup goes with it, and a click
// that was still on its way reaches nobody.
TEST_F(PageTest, APasswordPopupClosesWithItsPageAndCallsNobodyLater) {
  Open(3, 1);
  Normal().AddFiles({MakeFile("locked1.pdf", 100)});
  ASSERT_TRUE(os::headless::PumpUntil([&] {
    PumpUiQueue();
    return Normal().GetPasswordPopup() != nullptr;
  }));
  // Holding shared ownership keeps the popup object alive after its page is gone, so that its
  // state can be read and late clicks sent to it.
  const std::shared_ptr<CPopupController> popup =
      Normal().GetPasswordPopup()->weak_from_this().lock();
  ASSERT_NE(popup, nullptr);
  page_.reset();
  EXPECT_TRUE(popup->IsClosed());
  EXPECT_FALSE(os::IsWindowVisible(popup->GetHWND()));
  // The page that would have received the answer no longer exists. The popup must have let go of
  // it, or these calls would reach freed memory; getting through them is the whole check.
  for (const wchar_t* button : {L"ok", L"cancel"}) popup->OnClick(popup->FindView(button));
  Pump();
}

TEST_F(PageTest, TickAllFollowsTheRowsAndDeleteRemovesARow) {
  Open(1, 3);
  Normal().AddFiles({MakeFile("a.doc", 10), MakeFile("b.doc", 20), MakeFile("c.doc", 30)});
  Pump();
  gui::CView* all = Normal().GetCheckAll();
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(all->IsSelected());
  std::vector<CTFItemUI*> rows = Rows(Normal());
  ASSERT_EQ(rows.size(), 3u);
  // Untick one row: the tick-all box clears; tick it again: it comes back.
  rows[1]->GetCheck()->SetSelected(false);
  Normal().OnClick(rows[1]->GetCheck());
  EXPECT_FALSE(all->IsSelected());
  EXPECT_EQ(Normal().GetCheckedCount(), 2u);
  rows[1]->GetCheck()->SetSelected(true);
  Normal().OnClick(rows[1]->GetCheck());
  EXPECT_TRUE(all->IsSelected());
  all->SetSelected(false);
  Normal().OnClick(all);
  EXPECT_EQ(Normal().GetCheckedCount(), 0u);
  all->SetSelected(true);
  Normal().OnClick(all);
  EXPECT_EQ(Normal().GetCheckedCount(), 3u);

  // The rows are fetched anew for the delete. The removed row was ticked, so the ticked count has
  // to fall with the row count, from 3 to 2.
  Normal().OnClick(Rows(Normal())[0]->GetDelete());
  EXPECT_EQ(NormalCount(), 2u);
  EXPECT_EQ(Normal().GetCheckedCount(), 2u);
  // A row built for a task that has left the list leads nowhere.
  CTFItemUI stale;
  stale.LoadTemplate();
  // This address points to no task at all, so TaskFromItem must look it up among the tasks in the
  // list and may not follow the pointer first.
  stale.SetUserData(reinterpret_cast<void*>(0x10));
  EXPECT_EQ(Normal().TaskFromItem(stale.GetDelete()), nullptr);
}

TEST_F(PageTest, SignOutEmptiesEveryListOfEveryPage) {
  Open(1, 3);
  // A second page for another pair lives in the same window, so the sign-out has to reach lists
  // the first page knows nothing about.
  auto other = std::make_shared<CTFController>();
  UseCode(kConvertPdfToWord);
  other->BindShell(Shell());
  other->SetTypes(3, 1);
  other->LoadInto(owner_->GetRootView());
  Normal().AddFiles({MakeFile("a.doc", 10), MakeFile("big.doc", 30000000)});
  other->GetNormalList()->AddFiles({MakeFile("p.pdf", 10)});
  Pump();
  ASSERT_EQ(NormalCount(), 1u);
  ASSERT_EQ(BigCount(), 1u);
  ASSERT_EQ(other->GetNormalList()->GetTaskList()->GetCount(), 1u);
  SignOut();
  Pump();
  EXPECT_EQ(NormalCount(), 0u);
  EXPECT_EQ(BigCount(), 0u);
  EXPECT_EQ(Normal().GetCheckedCount(), 0u);
  EXPECT_EQ(other->GetNormalList()->GetTaskList()->GetCount(), 0u);
  EXPECT_FALSE(Tab(L"nav2")->IsVisible());
}

TEST_F(PageTest, TheOpenDialogAsksForTheSourceKindAndAddsWhatIsChosen) {
  Open(1, 3);
  const std::wstring a = MakeFile("a.docx", 10);
  const std::wstring b = MakeFile("b.doc", 10);
  // The answer is laid down before the click, since the headless dialog takes it from there and
  // records what it was asked.
  os::SetHeadlessDialogAnswer({a, b});
  page_->OnClick(page_->GetView()->FindViewByName(L"open"));
  Pump();
  const os::DialogRequest asked = os::LastHeadlessDialog();
  EXPECT_EQ(asked.kind, os::DialogRequest::kOpenFile);
  EXPECT_TRUE(asked.multi_select);
  ASSERT_EQ(asked.filters.size(), 1u);
  // The description is made from the kind's name in capitals and its filter, and the pattern is
  // that same filter unchanged.
  EXPECT_EQ(asked.filters[0].description, L"WORD文件(*.docx;*.doc;)");
  EXPECT_EQ(asked.filters[0].pattern, L"*.docx;*.doc;");
  EXPECT_EQ(NormalCount(), 2u);
  EXPECT_TRUE(Tab(L"nav0")->IsSelected());
}

TEST_F(PageTest, TheOutputBarChoosesKeepsOnCancelAndRefusesAnEmptyOrUnwritableFolder) {
  Open(1, 3);
  const std::wstring chosen = os::Utf8ToWide(testenv::MakeDir("chosen").string());
  os::SetHeadlessDialogAnswer({chosen});
  Normal().OnClick(Normal().GetView()->FindViewByName(L"output"));
  EXPECT_EQ(Normal().GetOutputPath(), chosen);
  // An empty answer stands for a cancelled dialog, which must leave the folder chosen before in
  // place.
  os::SetHeadlessDialogAnswer({});
  Normal().OnClick(Normal().GetView()->FindViewByName(L"output"));
  EXPECT_EQ(Normal().GetOutputPath(), chosen);
  EXPECT_TRUE(Normal().CheckOutputFolder());

  Normal().GetOutputField()->SetText(L"");
  EXPECT_FALSE(Normal().CheckOutputFolder());
  Pump();
  EXPECT_EQ(AlertText(), L"请选中文档的输出路径");
  Answer(L"ok");
  // A plain file takes the place of the parent folder, so the path looks normal but cannot be
  // made; the alert then names the whole path.
  std::ofstream(files_ / "plain") << "x";
  const std::wstring bad = os::Utf8ToWide((files_ / "plain" / "out").string());
  Normal().GetOutputField()->SetText(bad);
  EXPECT_FALSE(Normal().CheckOutputFolder());
  Pump();
  EXPECT_EQ(AlertText(), L"无法写入输出路径：" + bad);
}

// ---- Restored conversions ----

// The member's unfinished conversions come back from the fake conversion server at sign-in.
class RestoredRowsTest : public PageTest {
 protected:
  // Done once for the suite: the HTTP client must accept the test certificate authority before any
  // test talks to the fake server.
  static void SetUpTestSuite() {
    HttpClient::GlobalInit();
    HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
  }
  void SetUp() override {
    PageTest::SetUp();
    // The engine settings are shared by the whole program, so the old ones are kept and put back
    // in TearDown, after the base has dropped the page that used the fake servers.
    saved_ = GetEngineSettings();
    SetEngineSettings(apptest::FakePeerSettings(server_, pay_, 20));
    server_.SetRecords({fakes::FakeConversionServer::Record::StillConverting(
        "501", "文档501.docx", GetRecordConvertType(kConvertWordToPdf), 4096)});
    server_.ScriptStatuses({1});  // the server keeps converting
  }
  void TearDown() override {
    PageTest::TearDown();
    SetEngineSettings(saved_);
  }
  fakes::FakeConversionServer server_;
  fakes::FakePayService pay_;
  EngineSettings saved_;
};

TEST_F(RestoredRowsTest, SignInRestoresIntoNormalListsOnlyAndRestoredRowsRefuseTickAndDelete) {
  // The pages are opened while signed out, so the rows can only come from the sign-in that
  // follows.
  SignOut();
  Open(1, 3);
  auto merge = std::make_shared<CTFController>();
  UseCode(kConvertPdfMerge);
  merge->BindShell(Shell());
  merge->SetTypes(9, 3);
  merge->LoadInto(owner_->GetRootView());
  GetConvertTaskManager()->SetMemberInfo(L"1001", L"小明", L"2", L"ming@example.com");
  SignIn();
  ASSERT_TRUE(
      uitest::PumpHeadlessUntil([&] { return NormalCount() == 1 && !Rows(Normal()).empty(); }));
  EXPECT_EQ(BigCount(), 0u);
  EXPECT_EQ(merge->GetNormalList()->GetTaskList()->GetCount(), 0u);
  // Two pages are listening, yet the server is asked once, so the restored records are shared out
  // rather than fetched by each page.
  EXPECT_EQ(server_.RecordQueries().size(), 1u);
  EXPECT_TRUE(Normal().GetList()->IsVisible());

  CTFItemUI* row = Rows(Normal())[0];
  const ConvertTaskPtr task = Normal().GetTaskList()->GetAt(0);
  ASSERT_TRUE(task->IsResumable());
  row->GetCheck()->SetSelected(true);
  Normal().OnClick(row->GetCheck());
  Pump();
  EXPECT_EQ(AlertText(), L"疑难件正在转换中，请稍等...");
  // The handler undoes the tick that the box already shows, so box and ticked count agree again.
  EXPECT_FALSE(row->GetCheck()->IsSelected());
  EXPECT_EQ(Normal().GetCheckedCount(), 0u);
  Advance(CConvertController::kResumableAlertMs);  // the alert closes itself
  EXPECT_EQ(AlertCount(), 0u);

  Normal().OnClick(row->GetDelete());
  Pump();
  EXPECT_EQ(AlertText(), L"疑难件正在转换中，请稍等...");
  EXPECT_EQ(NormalCount(), 1u);
  Normal().GetCheckAll()->SetSelected(true);
  Normal().OnClick(Normal().GetCheckAll());
  // Tick-all passes over a restored row, so it cannot be used to get round the refusal of a single
  // tick.
  EXPECT_EQ(Normal().GetCheckedCount(), 0u);

  SignOut();
  Pump();
  // Signing out clears the restored row too, although the user could not delete it.
  EXPECT_EQ(NormalCount(), 0u);
}

// The stand-alone bar of the pages that build no list of their own.
TEST_F(PagesTest, TheOutputControllerChoosesChecksAndPassesOtherClicksToItsPage) {
  // Stands in for a page and notes the name of each click passed on to it.
  struct Page : gui::CGenericEventHandler {
    void OnClick(gui::CView* view) override { clicked.push_back(view->GetName()); }
    std::vector<std::wstring> clicked;
  } page;
  COutputController bar;
  gui::CView* view = bar.CreateView(L"tf_output.xml");
  ASSERT_NE(view, nullptr);
  owner_->GetRootView()->AddChild(view->shared_from_this());
  bar.SetOwner(&page);
  EXPECT_EQ(bar.GetView(), view);
  bar.SetOutputFolder(L"/tmp/旧");
  const std::wstring chosen = os::Utf8ToWide(testenv::MakeDir("bar").string());
  os::SetHeadlessDialogAnswer({chosen});
  bar.OnClick(view->FindViewByName(L"output"));
  EXPECT_EQ(bar.GetOutputFolder(), chosen);
  EXPECT_EQ(os::LastHeadlessDialog().kind, os::DialogRequest::kFolder);
  EXPECT_TRUE(bar.CheckOutputFolder());
  bar.OnClick(view->FindViewByName(L"start"));
  // The list holds start alone, so the earlier click on output was dealt with by the bar and did
  // not reach the page as well.
  EXPECT_EQ(page.clicked, std::vector<std::wstring>{L"start"});
  bar.SetOutputFolder(L"");
  EXPECT_FALSE(bar.CheckOutputFolder());
  Pump();
  EXPECT_EQ(AlertText(), L"请选中文档的输出路径");
  // The window outlives the local bar and page, so the view is taken out of it before they are
  // destroyed.
  view->RemoveFromParent();
}

// ---- Completed list ----

class CompletedPageTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    ct_ = fs::path(os::WideToUtf8(app_->GetDataFolder())) / "ct";
    fs::create_directories(ct_);
    output_ = files_ / "结果.pdf";
    std::ofstream(output_) << "%PDF";
    // 196609 is 0x30001, source 1 and target 3. The file must be written before the page opens, as
    // the page loads its list then. The first item points to a real output and the second to one
    // that was not made.
    std::ofstream(ct_ / "196609_CMP")
        << "<root><Item file=\"" << output_.string()
        << R"(" size="4 B" time="2026-12-17 10:00"/><Item file=")" << (files_ / "gone.pdf").string()
        << R"(" size="1 B" time="t"/></root>)";
    Open(1, 3);  // Word to PDF, code 0x30001
    // The completed rows exist on screen only after their tab is selected and laid out.
    page_->GetTabBar()->SelectViewByName(L"nav1");
    Layout();
  }
  void TearDown() override {
    // The handler program is set for the whole process, so it is cleared even for tests that did
    // not set one.
    os::SetDefaultHandlerProgram("");
    PageTest::TearDown();
  }
  std::vector<CTFCompletedItemUI*> CompletedRows() const {
    std::vector<CTFCompletedItemUI*> rows;
    for (gui::CItem* item : page_->GetCompletedList()->GetListBody()->GetVisibleItems()) {
      rows.push_back(dynamic_cast<CTFCompletedItemUI*>(item));
    }
    return rows;
  }
  fs::path ct_;
  fs::path output_;
};

TEST_F(CompletedPageTest, OpeningAnOutputUsesItsProgramAndAMissingOneLeavesTheList) {
  const fs::path log = files_ / "opened.txt";
  const fs::path handler = files_ / "handler.sh";
  std::ofstream(handler) << "#!/bin/sh\necho \"$1\" >> '" << log.string() << "'\n";
  fs::permissions(handler, fs::perms::owner_all);
  os::SetDefaultHandlerProgram(handler.string());

  std::vector<CTFCompletedItemUI*> rows = CompletedRows();
  ASSERT_EQ(rows.size(), 2u);
  page_->OnDoubleClick(rows[0]);
  // The program runs as a process of its own, so the log is polled. It may get the name plain or
  // percent-encoded as in a file address, and either is accepted.
  ASSERT_TRUE(os::headless::PumpUntil(
      [&] {
        return testenv::ReadFile(log).find("%E7%BB%93%E6%9E%9C.pdf") != std::string::npos ||
               testenv::ReadFile(log).find("结果.pdf") != std::string::npos;
      },
      10000));

  // A missing output is reported and its entry is dropped from the store, from the saved list and
  // from the rows; the entry that still has its file stays.
  page_->OnDoubleClick(CompletedRows()[1]);
  Pump();
  EXPECT_EQ(AlertText(), L"文件不存在!");
  EXPECT_EQ(page_->GetCompletedStore()->GetCount(), 1u);
  EXPECT_EQ(testenv::ReadFile(ct_ / "196609_CMP").find("gone.pdf"), std::string::npos);
  EXPECT_EQ(CompletedRows().size(), 1u);
  // A right click on a conversion row opens no menu.
  page_->OnRightClick(owner_->GetRootView());
  EXPECT_EQ(page_->GetMenu(), nullptr);
}

TEST_F(CompletedPageTest, TheMenuKeepsItsEntryThroughAReloadAndDeleteKeepsTheFile) {
  std::vector<CTFCompletedItemUI*> rows = CompletedRows();
  ASSERT_EQ(rows.size(), 2u);
  page_->OnRightClick(rows[0]);
  ASSERT_NE(page_->GetMenu(), nullptr);
  EXPECT_TRUE(page_->GetMenu()->IsOpen());
  const CompletedItemPtr item = page_->GetMenuItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->file, os::Utf8ToWide(output_.string()));

  // Another page of the pair adds an output: the list reloads and rows are recycled.
  page_->OnCompletedItemsAdded(
      nullptr, std::make_shared<CompletedItem>(CompletedItem{L"/o/new.pdf", L"1 B", L"t"}));
  // The menu holds on to the item and not to the row it was opened on. After the reload that row
  // may show another item, and Delete would then remove the wrong one.
  EXPECT_EQ(page_->GetMenuItem(), item);
  page_->OnClick(page_->GetMenu()->GetRootView()->FindViewByName(L"menu-delete"));
  // Two items at first and one added make three, so two remain after the delete. The output itself
  // stays on disk; only its entry goes.
  EXPECT_EQ(page_->GetCompletedStore()->GetCount(), 2u);
  EXPECT_FALSE(page_->GetCompletedStore()->Contains(item.get()));
  EXPECT_TRUE(fs::exists(output_));
  EXPECT_EQ(testenv::ReadFile(ct_ / "196609_CMP").find(output_.string()), std::string::npos);
  // Once its item is gone the menu does nothing.
  page_->OnClick(page_->GetMenu()->GetRootView()->FindViewByName(L"menu-delete"));
  EXPECT_EQ(page_->GetCompletedStore()->GetCount(), 2u);

  // A second menu closes the first, and the page going closes the one still open.
  const std::shared_ptr<gui::CMenuWnd> first = page_->GetMenu();
  page_->OnRightClick(CompletedRows()[0]);
  const std::shared_ptr<gui::CMenuWnd> second = page_->GetMenu();
  ASSERT_NE(second, first);
  EXPECT_FALSE(first->IsOpen());
  EXPECT_TRUE(second->IsOpen());
  page_.reset();
  EXPECT_FALSE(second->IsOpen());
}

}  // namespace
