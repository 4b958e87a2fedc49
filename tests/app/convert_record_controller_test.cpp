// The conversion records screen headless against the fake conversion server, with the skin's
// own layouts: the query and its answers, the rows and their menu, downloads into the data
// folder and "records.dat", deletion, and what a sign-out forgets.
#include "app/records/convert_record_controller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/records/record_item_ui.h"
#include "core/http_client.h"
#include "core/xml_document.h"
#include "engine/engine_settings.h"
#include "fakes/fake_conversion_server.h"
#include "fakes/test_ca.h"
#include "gui/image_view.h"
#include "gui/label.h"
#include "gui/menu.h"
#include "platform/process.h"
#include "tests/app/popup_test_host.h"

namespace {

namespace fs = std::filesystem;
using fakes::FakeConversionServer;

// Paths travel as wide strings in the application, while std::filesystem here takes UTF-8 bytes,
// so paths pass through this before touching the disk.
fs::path Native(const std::wstring& path) { return fs::path(os::WideToUtf8(path)); }

// Fixture that joins a real controller to a fake server and a headless window. The controller
// works asynchronously: tests set up server_, call the controller, then pump the UI until a
// visible result appears. The signed-in user lives in user_, which the controller reads through a
// callback.
class RecordsTest : public popuptest::PopupHostTest {
 protected:
  static void SetUpTestSuite() {
    HttpClient::GlobalInit();
    // The client must accept certificates issued by the test authority; this is set once, before
    // any test of the suite sends a request.
    HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
  }

  void SetUp() override {
    PopupHostTest::SetUp();
    // The engine settings are global, so the copy is kept for TearDown() to put back; only the
    // base URL differs while a test runs.
    saved_ = GetEngineSettings();
    EngineSettings settings = saved_;
    settings.convert_base_url = server_.BaseUrl();
    SetEngineSettings(settings);
    // Each test starts with no downloads of an earlier one.
    fs::remove_all(Native(CConvertRecordController::GetDownloadFolder()));
    // Both removals come before the controller is built, so it cannot pick up a stored id and path
    // from a previous test.
    fs::remove(Native(CConvertRecordController::GetRecordsFile()));
    controller_ = MakeController();
  }

  void TearDown() override {
    // The controller goes first: its callback captures this fixture and it is bound to the view
    // tree of a window that the base class tears down afterwards.
    controller_.reset();
    SetEngineSettings(saved_);
    PopupHostTest::TearDown();
  }

  // Also used to imitate a restart, by building a second controller over the same window. The
  // callback reads user_ afresh on each call, so SignIn() takes effect without rebuilding the
  // controller.
  std::unique_ptr<CConvertRecordController> MakeController() {
    auto controller = std::make_unique<CConvertRecordController>([this] {
      std::lock_guard<std::mutex> lock(user_lock_);
      return user_;
    });
    controller->BindView(owner_->GetRootView());
    Paint();
    return controller;
  }

  // Changes only what the user callback returns. The controller is not told, so its records stay
  // as they are until a test refreshes or clears them.
  void SignIn(const std::wstring& user) {
    std::lock_guard<std::mutex> lock(user_lock_);
    user_ = user;
  }

  void Paint() {
    os::InvalidateRect(Owner(), nullptr, FALSE);
    os::UpdateWindow(Owner());
  }

  // Refreshes and waits for the answer to be shown (the row count to be `count`).
  void RefreshAndWait(size_t queries_before, size_t count) {
    controller_->Refresh();
    // The query count must grow as well, because the old list could already have the expected
    // size. If the size does not change, the wait can end once the server has seen the query but
    // before the answer is applied, so callers pass a count that differs from the one shown.
    ASSERT_TRUE(uitest::PumpHeadlessUntil([&] {
      return server_.RecordQueries().size() > queries_before &&
             controller_->GetRecords().size() == count;
    }));
    Paint();
  }

  // The result name goes into convertPath, which the row shows as its title; fileName stays the
  // same for all records. targetFileUrl is left unset, so tests that download fill it in
  // themselves.
  static FakeConversionServer::Record Record(const std::string& id, int type,
                                             const std::string& name) {
    FakeConversionServer::Record record;
    record.id = id;
    record.fileName = "source.pdf";
    record.convertPath = name;
    record.convertType = type;
    record.fileSize = 1024;
    return record;
  }

  // The rows laid out now.
  std::vector<CRecordItemUI*> Rows() {
    // The pointers belong to the list. Tests use a row's index as the index into GetRecords() too,
    // which holds while the rows are in record order and start at the first record.
    std::vector<CRecordItemUI*> rows;
    auto* list = dynamic_cast<gui::CList*>(controller_->FindView(L"list"));
    if (list == nullptr) return rows;
    for (gui::CItem* item : list->GetListBody()->GetVisibleItems()) {
      if (auto* row = dynamic_cast<CRecordItemUI*>(item)) rows.push_back(row);
    }
    return rows;
  }

  static std::wstring LabelText(gui::CView* root, const wchar_t* name) {
    auto* label =
        root == nullptr ? nullptr : dynamic_cast<gui::CLabel*>(root->FindViewByName(name));
    return label == nullptr ? L"<none>" : label->GetText();
  }

  // Right-clicks row `index`; the menu's first entry text.
  std::wstring MenuLabelOfRow(size_t index) {
    const std::vector<CRecordItemUI*> rows = Rows();
    if (index >= rows.size()) return L"<no row>";
    controller_->OnRightClick(rows[index]);
    std::shared_ptr<gui::CMenuWnd> menu = controller_->GetMenu();
    if (!menu) return L"<no menu>";
    std::wstring text = LabelText(menu->GetRootView(), L"menu-open-label");
    // The text is copied out before the window closes, and pumping afterwards lets the close
    // finish before the next menu opens.
    os::SendMessage(menu->GetHWND(), os::WM_CLOSE, 0, 0);
    Pump();
    return text;
  }

  // Clicks a menu entry as the menu would deliver it.
  void ClickMenu(const wchar_t* name) {
    auto view = std::make_shared<gui::CView>();
    view->SetName(name);
    controller_->OnClick(view.get());
  }

  // The message of the owner's visible OK alert; empty when none shows.
  std::wstring AlertText() {
    for (os::HWND h = os::FindWindow(L"KelmoriaWindow", nullptr); h != 0;
         h = os::GetWindow(h, os::GW_HWNDNEXT)) {
      if (os::GetWindow(h, os::GW_OWNER) != Owner() || !os::IsWindowVisible(h)) continue;
      // The window's user data is taken to hold its CWindow pointer. The owner and visibility
      // checks above keep unrelated windows of the same class from being read as alerts.
      auto* window = reinterpret_cast<gui::CWindow*>(os::GetWindowLongPtr(h, os::GWLP_USERDATA));
      if (window != nullptr) return LabelText(window->GetRootView(), L"message");
    }
    return L"";
  }

  void CloseAlerts() {
    for (os::HWND h = os::FindWindow(L"KelmoriaWindow", nullptr); h != 0;
         h = os::GetWindow(h, os::GW_HWNDNEXT)) {
      if (os::GetWindow(h, os::GW_OWNER) == Owner() && os::IsWindowVisible(h)) {
        // Hiding is enough, since AlertText() skips invisible windows, and it leaves the window
        // chain intact while the loop walks it.
        os::ShowWindow(h, os::SW_HIDE);
      }
    }
  }

  // "Item" entries of records.dat as (fileid, fielPath).
  static std::vector<std::pair<std::wstring, std::wstring>> StoredItems() {
    // Reads the file from disk rather than asking the controller, so it proves what was really
    // saved. A file that cannot be loaded gives an empty list, entries lacking either attribute
    // are skipped, and file order is kept. The spelling "fielPath" is the attribute's actual key.
    std::vector<std::pair<std::wstring, std::wstring>> items;
    XmlDocument document;
    XmlElement root;
    if (!document.Load(CConvertRecordController::GetRecordsFile()) || !document.GetRoot(root))
      return items;
    for (XmlElement e = root.FirstChildElement(); e.IsValid(); e = e.NextSiblingElement()) {
      std::wstring id;
      std::wstring path;
      if (e.GetTagName() == L"Item" && e.GetAttribute(L"fileid", id) &&
          e.GetAttribute(L"fielPath", path)) {
        items.emplace_back(id, path);
      }
    }
    return items;
  }

  // Double-clicks row `index` and waits until its result is stored.
  void Download(size_t index) {
    ASSERT_LT(index, Rows().size());
    // The record is taken before the click, so the wait below follows this record and not whatever
    // sits at the index later.
    ConvertRecordPtr record = controller_->GetRecords()[index];
    controller_->OnDoubleClick(Rows()[index]);
    ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return controller_->IsDownloaded(*record); }));
  }

  FakeConversionServer server_;
  EngineSettings saved_;
  // Guards user_, which SignIn() writes and the controller's callback reads.
  std::mutex user_lock_;
  // Tests start signed in as u1; an empty string means signed out.
  std::wstring user_ = L"u1";
  std::unique_ptr<CConvertRecordController> controller_;
};

TEST(RecordTypesTest, NamesAndIcons) {
  struct Case {
    int type;
    const wchar_t* name;
    const wchar_t* icon;
  };
  // The last three rows cover types without a name: 12 and 0 still get the pdf icon, while -1 gets
  // neither name nor icon.
  const Case cases[] = {{1, L"PDF转Word", L"word"},
                        {4, L"PDF转JPG", L"jpg"},
                        {5, L"JPG转PDF", L"pdf"},
                        {6, L"PDF转HTML", L"html"},
                        {10, L"Caj转Word", L"pdf"},
                        {15, L"JPG转Word", L"word"},
                        {12, L"", L"pdf"},
                        {-1, L"", L""},
                        {0, L"", L"pdf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(CConvertRecordController::GetConvertTypeName(c.type), c.name);
    EXPECT_EQ(CConvertRecordController::GetConvertTypeIcon(c.type), c.icon);
  }
}

TEST_F(RecordsTest, TheMembersFinishedRecordsShowInTheServersOrder) {
  server_.SetRecords({Record("30", 15, "c.docx"), Record("20", 12, "b.pdf")});
  RefreshAndWait(0, 2);
  // The query asks for this member's finished conversions, newest first.
  std::string query = server_.RecordQueries().at(0);
  // Removes the layout of the JSON so the fragments below match. Spaces must stay, because "id
  // desc" contains one.
  std::erase_if(query, [](char c) { return c == '\t' || c == '\n'; });
  for (const char* part : {R"("pageNum":1)", R"("pageSize":2000)", R"("orderBy":"id desc")",
                           R"("memberId":"u1")", R"("convertStatus":3)"}) {
    EXPECT_NE(query.find(part), std::string::npos) << part << " in " << query;
  }
  const std::vector<CRecordItemUI*> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(LabelText(rows[0], L"title"), L"c.docx");
  EXPECT_EQ(LabelText(rows[0], L"convertype"), L"JPG转Word");
  EXPECT_EQ(LabelText(rows[0], L"time"), L"2018-06-01 10:01:00");
  EXPECT_FALSE(LabelText(rows[0], L"size").empty());
  EXPECT_EQ(LabelText(rows[1], L"convertype"), L"");
  const fs::path png = testenv::BinDir().parent_path() / "tests/screens/records.png";
  fs::create_directories(png.parent_path());
  // The picture is written for people to look at; nothing compares it, and the test only requires
  // that saving works.
  ASSERT_TRUE(os::headless::SaveWindowPng(Owner(), png.string()));
  EXPECT_FALSE(controller_->FindView(L"norecords")->IsVisible());

  server_.SetRecords({});
  RefreshAndWait(1, 0);
  EXPECT_TRUE(controller_->FindView(L"norecords")->IsVisible());
}

TEST_F(RecordsTest, AnAnswerWithoutRecordsKeepsTheListAndSaysSo) {
  server_.SetRecords({Record("1", 1, "a.docx")});
  RefreshAndWait(0, 1);
  struct Case {
    const char* what;
    fakes::FakeReply reply;
  };
  fakes::FakeReply not_json;
  not_json.body = "<html>gateway</html>";
  fakes::FakeReply cut = fakes::JsonReply(fakes::FakeFailureBody("x"));
  cut.cut_after = 3;
  const Case cases[] = {{"500", fakes::JsonReply(fakes::FakeFailureBody("busy"), 500)},
                        {"not JSON", not_json},
                        {"failure envelope", fakes::JsonReply(fakes::FakeFailureBody("no"))},
                        {"cut", cut}};
  // Starts at 1 for the query RefreshAndWait() has already sent; the four cases bring it to 5.
  size_t queries = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A queued reply answers the next request for its path in place of the records set above, so
    // each case spoils exactly one refresh.
    server_.QueueReply("/convertors/convert/records", c.reply);
    controller_->Refresh();
    ASSERT_TRUE(uitest::PumpHeadlessUntil(
        [&] { return AlertText() == CConvertRecordController::kNetworkError; }));
    EXPECT_EQ(server_.RecordQueries().size(), ++queries);
    ASSERT_EQ(controller_->GetRecords().size(), 1u);
    EXPECT_EQ(controller_->GetRecords()[0]->id, "1");
    // Without this, the next case's wait would be met at once by the alert left over from this
    // one.
    CloseAlerts();
  }
  // The refresh that follows a sign-in keeps quiet: the user is on another screen.
  server_.QueueReply("/convertors/convert/records",
                     fakes::JsonReply(fakes::FakeFailureBody("busy"), 500));
  controller_->Refresh(CConvertRecordController::Failure::kQuiet);
  // Answers come in order: once the next query's records show, the failure was handled.
  server_.SetRecords({Record("2", 1, "b.docx")});
  controller_->Refresh();
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] {
    return controller_->GetRecords().size() == 1 && controller_->GetRecords()[0]->id == "2";
  }));
  // Five queries up to here, plus the quiet one and the successful one, make 7.
  EXPECT_EQ(server_.RecordQueries().size(), queries + 2);
  EXPECT_EQ(AlertText(), L"");
}

TEST_F(RecordsTest, AnAnswerAppliesOnlyWhileItsMemberIsSignedIn) {
  server_.SetRecords({Record("1", 1, "a.docx")});
  controller_->Refresh();  // for u1; its answer waits in the UI queue
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // This sleeps instead of pumping on purpose: pumping could deliver u1's answer while u1 is still
  // signed in, and the test would miss the case it is about.
  while (server_.RecordQueries().empty() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(server_.RecordQueries().size(), 1u);
  SignIn(L"u2");
  server_.QueueReply("/convertors/convert/records",
                     fakes::JsonReply(fakes::FakeFailureBody("down"), 500));
  controller_->Refresh();  // for u2: fails, after u1's answer arrived
  ASSERT_TRUE(uitest::PumpHeadlessUntil(
      [&] { return AlertText() == CConvertRecordController::kNetworkError; }));
  // A failed refresh keeps the list as it was, so u2's failure cannot have emptied it. If u1's
  // late answer had been applied, its record would still be here.
  EXPECT_TRUE(controller_->GetRecords().empty()) << "u1's records shown to u2";
}

TEST_F(RecordsTest, DownloadOpenAndTheMenuLabelFollowTheFile) {
  server_.SetNamedResult("r1.docx", "first result bytes");
  FakeConversionServer::Record record = Record("7", 1, "r1.docx");
  record.targetFileUrl = server_.BaseUrl() + FakeConversionServer::NamedResultPath("r1.docx");
  server_.SetRecords({record});
  RefreshAndWait(0, 1);
  // The label reads "download" while there is no local file and "open" once there is one.
  EXPECT_EQ(MenuLabelOfRow(0), L"下载");
  // "menu-explorer" before the download.
  controller_->OnRightClick(Rows()[0]);
  ClickMenu(L"menu-explorer");
  ASSERT_TRUE(uitest::PumpHeadlessUntil(
      [&] { return AlertText() == CConvertRecordController::kNotDownloaded; }));
  CloseAlerts();

  // Two quick double clicks download once.
  controller_->OnDoubleClick(Rows()[0]);
  // Nothing is pumped between the two clicks, so the second arrives before the first download's
  // result can be handled on the UI side.
  controller_->OnDoubleClick(Rows()[0]);
  const ConvertRecordPtr shown = controller_->GetRecords()[0];
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return controller_->IsDownloaded(*shown); }));
  EXPECT_EQ(server_.DownloadCount(), 1u);
  const std::wstring path = controller_->GetDownloadedPath("7");
  EXPECT_EQ(path, CConvertRecordController::GetDownloadFolder() + L"r1.docx");
  EXPECT_EQ(testenv::ReadFile(Native(path)), "first result bytes");
  const auto items = StoredItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0], (std::pair<std::wstring, std::wstring>{L"7", path}));
  EXPECT_EQ(MenuLabelOfRow(0), L"打开");

  // Opening hands the file to the desktop's handler.
  const fs::path dir = testenv::MakeDir("handler");
  const fs::path out = dir / "opened.txt";
  // The script writes its argument to a temporary file and then renames it. The wait below checks
  // only that the output exists, so the file must not appear before its content is complete.
  testenv::WriteFile(dir / "handler.sh", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + out.string() +
                                             ".tmp\" && mv \"" + out.string() + ".tmp\" \"" +
                                             out.string() + "\"\n");
  // The script has to be executable to be started as a program.
  chmod((dir / "handler.sh").c_str(), 0700);
  os::SetDefaultHandlerProgram((dir / "handler.sh").string());
  controller_->OnRightClick(Rows()[0]);
  ClickMenu(L"menu-open");
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return fs::exists(out); }));
  os::SetDefaultHandlerProgram("");
  EXPECT_NE(testenv::ReadFile(out).find("r1.docx"), std::string::npos);
  // Still one download: opening used the local file and did not fetch it again.
  EXPECT_EQ(server_.DownloadCount(), 1u);

  fs::remove(Native(path));
  // Only the file was removed, and the test leaves "records.dat" alone, so the label depends on
  // the file being there and not just on the stored entry.
  EXPECT_EQ(MenuLabelOfRow(0), L"下载");
}

TEST_F(RecordsTest, AJsonAnswerToADownloadShowsItsMessage) {
  FakeConversionServer::Record record = Record("8", 1, "gone.docx");
  record.targetFileUrl = server_.BaseUrl() + FakeConversionServer::NamedResultPath("gone.docx");
  server_.SetRecords({record});
  RefreshAndWait(0, 1);
  // The server answers the download address with a JSON failure in place of the file. The
  // controller has to show the message inside it and must not save the body as a result.
  server_.QueueReply(FakeConversionServer::NamedResultPath("gone.docx"),
                     fakes::JsonReply(fakes::FakeFailureBody("文件已过期")));
  controller_->OnDoubleClick(Rows()[0]);
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return AlertText() == L"文件已过期"; }));
  EXPECT_FALSE(controller_->IsDownloaded(*controller_->GetRecords()[0]));
  EXPECT_TRUE(StoredItems().empty());
}

TEST_F(RecordsTest, DeleteReachesTheServerAndTheMenuKeepsItsRecord) {
  server_.SetRecords({Record("3", 1, "c.docx"), Record("2", 1, "b.docx")});
  RefreshAndWait(0, 2);
  controller_->OnRightClick(Rows()[0]);  // record 3
  // A reload meanwhile gives the first row another record.
  server_.SetRecords({Record("2", 1, "b.docx")});
  RefreshAndWait(1, 1);
  // The menu remembers the record itself, not the row index. Row 0 now shows record 2, so going by
  // index would delete the wrong one.
  ASSERT_EQ(controller_->GetMenuRecord()->id, "3");
  ClickMenu(L"menu-delete");
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return !server_.DeletedIds().empty(); }));
  EXPECT_EQ(server_.DeletedIds(), std::vector<std::string>{"3"});

  // Deleting the shown record removes its row once the server agreed.
  controller_->OnRightClick(Rows()[0]);
  ClickMenu(L"menu-delete");
  // An empty list is a sure sign of the second deletion, as deleting record 3, which was no longer
  // listed, left record 2 in place.
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return controller_->GetRecords().empty(); }));
  EXPECT_EQ(server_.DeletedIds().back(), "2");
  EXPECT_TRUE(controller_->FindView(L"norecords")->IsVisible());
}

TEST_F(RecordsTest, ClicksWhileSignedOutAskForTheSignIn) {
  int asked = 0;
  controller_->SetLoginHandler([&] { ++asked; });
  SignIn(L"");
  // The login handler runs inside the click itself, so the count can be checked without pumping.
  ClickMenu(L"menu-delete");
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(server_.DeletedIds().empty());
}

TEST_F(RecordsTest, EarlierDownloadsSurviveASignOutAndARestart) {
  // Each result's content is its own name.
  for (const char* name : {"a.docx", "b.docx"}) server_.SetNamedResult(name, name);
  FakeConversionServer::Record a = Record("1", 1, "a.docx");
  a.targetFileUrl = server_.BaseUrl() + FakeConversionServer::NamedResultPath("a.docx");
  FakeConversionServer::Record b = Record("2", 1, "b.docx");
  b.targetFileUrl = server_.BaseUrl() + FakeConversionServer::NamedResultPath("b.docx");
  server_.SetRecords({a, b});
  RefreshAndWait(0, 2);
  Download(0);

  // Clear() forgets the records and the known paths in memory but leaves "records.dat" on disk;
  // the checks below depend on that difference.
  controller_->Clear();  // sign-out
  EXPECT_TRUE(controller_->GetRecords().empty());
  EXPECT_TRUE(controller_->GetDownloadedPath("1").empty());
  RefreshAndWait(1, 2);  // sign-in again
  Download(1);
  const auto items = StoredItems();
  // Only record 2 was downloaded after the sign-out, so finding both entries shows that saving
  // adds to the stored ones instead of writing just those of the current session.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].first, L"1");
  EXPECT_EQ(items[1].first, L"2");

  // The next run's controller offers both for opening.
  controller_.reset();
  controller_ = MakeController();
  // Two queries were sent before the restart, so the new controller's first one is the third.
  RefreshAndWait(2, 2);
  EXPECT_EQ(MenuLabelOfRow(0), L"打开");
  EXPECT_EQ(MenuLabelOfRow(1), L"打开");
}

TEST_F(RecordsTest, ServerNamesStayPlainNamesInsideTheDownloadFolder) {
  const std::wstring folder = CConvertRecordController::GetDownloadFolder();
  struct Case {
    const wchar_t* server_name;
    const wchar_t* file;
  };
  // The order matters, because a name once handed out counts as taken even though no file is
  // written. ".." leaves no usable name and becomes "download", so "." gets "download(1)" and the
  // empty name "download(2)". Likewise "../../x.docx" takes "x.docx", and the later plain "x.docx"
  // becomes "x(1).docx", with the number before the extension. Only the part after the last slash
  // or backslash is kept, and ":" and "?" turn into "_".
  const Case cases[] = {
      {L"..", L"download"},         {L".", L"download(1)"},
      {L"", L"download(2)"},        {L"a/b", L"b"},
      {L"../../x.docx", L"x.docx"}, {L"dir\\y.pdf", L"y.pdf"},
      {L"x.docx", L"x(1).docx"},    {L"d:e?.pdf", L"d_e_.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(os::WideToUtf8(c.server_name));
    EXPECT_EQ(controller_->MakeDownloadPath(c.server_name), folder + c.file);
  }
  // A file already there is not replaced.
  testenv::WriteFile(Native(folder + L"same.pdf"), "kept");
  server_.SetNamedResult("same.pdf", "new");
  FakeConversionServer::Record record = Record("5", 1, "same.pdf");
  record.targetFileUrl = server_.BaseUrl() + FakeConversionServer::NamedResultPath("same.pdf");
  server_.SetRecords({record});
  RefreshAndWait(0, 1);
  Download(0);
  // Here the name is taken by a file on disk rather than by an earlier call, and the same
  // numbering applies: "same.pdf" exists, so the result goes to "same(1).pdf".
  EXPECT_EQ(controller_->GetDownloadedPath("5"), folder + L"same(1).pdf");
  EXPECT_EQ(testenv::ReadFile(Native(folder + L"same.pdf")), "kept");
  EXPECT_EQ(testenv::ReadFile(Native(folder + L"same(1).pdf")), "new");
}

}  // namespace
