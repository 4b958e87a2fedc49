// The image pages headless against the fake conversion server and pay service, with the
// skin's own layouts: collecting and ordering pictures, the archive that is uploaded, the
// price question, the progress popup and what each end of the conversion leaves behind.
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/common/progress_controller.h"
#include "app/images/image2other_root_controller.h"
#include "app/images/image_list.h"
#include "core/file_util.h"
#include "core/http_client.h"
#include "core/path_util.h"
#include "engine/convert_session.h"
#include "engine/engine_settings.h"
#include "fakes/fake_conversion_server.h"
#include "fakes/fake_pay_service.h"
#include "fakes/test_ca.h"
#include "gui/label.h"
#include "platform/dialogs.h"
#include "tests/app/fake_peer_settings.h"
#include "tests/app/popup_test_host.h"
#include "tests/app/wide_path.h"
#include "tests/components/zip/zip_read_back.h"

namespace {

namespace fs = std::filesystem;
using fakes::FakeConversionServer;

// The same numbers go to SetTypes and MakePageCode, in both places with the source type first and
// the target second.
constexpr uint32_t kJpg = 4;
constexpr uint32_t kPdf = 3;
constexpr uint32_t kWord = 1;

using apptest::N;
using apptest::W;

// Runs one image page at a time inside the popup host's owner window. SetUp points the engine at
// the two fakes, MakePage builds the page, StartAndConfirm takes it past the price question,
// Answer clicks the closing alert and ExpectIdle waits for the task to go. Messages are handled on
// the test's thread, so nothing on the page moves on unless a helper pumps.
class ImagePageTest : public popuptest::PopupHostTest {
 protected:
  static void SetUpTestSuite() {
    HttpClient::GlobalInit();
    HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
  }

  // The old settings are saved before they are replaced, so that TearDown can put them back.
  // Convert status 3 is the one that leads to the success alert in these tests; the cases that
  // need another end set 4 or 2 themselves.
  void SetUp() override {
    PopupHostTest::SetUp();
    saved_ = GetEngineSettings();
    SetEngineSettings(apptest::FakePeerSettings(server_, pay_, 20));
    GetConvertSession().SetMemberInfo("1001", "小明", "2", "ming@example.com");
    server_.SetConvertStatus(3);
    server_.SetResult("the converted document");
    pictures_ = testenv::MakeDir("pictures");
    output_ = testenv::MakeDir("output");
    // The picture lists are looked up by page code and outlive the page that shows them, so
    // pictures from an earlier test would still be listed here.
    GetImageList(MakePageCode(kJpg, kPdf)).Clear();
    GetImageList(MakePageCode(kJpg, kWord)).Clear();
  }

  // A test that stops early at an ASSERT may leave a reply held, so the held replies are let go
  // first. The page then goes while the fakes' settings and the host's windows are still in place.
  void TearDown() override {
    server_.http().ReleaseStalled();
    pay_.http().ReleaseStalled();
    page_.reset();
    SetEngineSettings(saved_);
    PopupHostTest::TearDown();
  }

  // The types are set before the layout is loaded, and the output folder after it. A test may call
  // this again for another case, but should reset page_ first: the new controller is built before
  // the assignment drops the old one, so the two would overlap in the same root view.
  void MakePage(uint32_t target) {
    page_ = std::make_shared<CImage2OtherRootController>();
    page_->SetTypes(kJpg, target);
    page_->LoadInto(owner_->GetRootView());
    owner_->GetRootView()->LayoutChildren();
    page_->GetOutputController()->SetOutputFolder(W(output_));
    Paint();
  }

  // Marks the whole window as needing paint and then paints it at once, so a caller can look at
  // rows and pixels straight afterwards.
  void Paint() {
    os::InvalidateRect(Owner(), nullptr, FALSE);
    os::UpdateWindow(Owner());
  }

  // A picture file; the bytes tell the files apart in the archive.
  std::wstring Picture(const std::string& name) {
    testenv::WriteFile(pictures_ / name, "picture " + name);
    return W(pictures_ / name);
  }

  // File names without folders, in list order, so a test can check both what was taken and where
  // it stands.
  std::vector<std::wstring> Listed() const {
    std::vector<std::wstring> paths;
    page_->GetImageController()->GetImages().ForEach([&](const std::wstring& p) {
      paths.push_back(GetFileName(p));
      return true;
    });
    return paths;
  }

  // The condition is tested before the first pump, so one that already holds returns at once and
  // handles no message. After 30 seconds the answer is false, which makes a stuck conversion fail
  // the test instead of hanging it. The short sleep leaves time to the threads that do the work.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // The owner's visible alert (the popup with a "message"); null when none.
  gui::CWindow* Alert() {
    // Only the starting window is looked up by class; the walk then goes on through the windows
    // next in order, whatever their class. Owner and visibility are therefore checked before the
    // user data is read as a window pointer.
    for (os::HWND h = os::FindWindow(L"KelmoriaWindow", nullptr); h != 0;
         h = os::GetWindow(h, os::GW_HWNDNEXT)) {
      if (os::GetWindow(h, os::GW_OWNER) != Owner() || !os::IsWindowVisible(h)) continue;
      auto* window = reinterpret_cast<gui::CWindow*>(os::GetWindowLongPtr(h, os::GWLP_USERDATA));
      if (window != nullptr && window->GetRootView()->FindViewByName(L"message") != nullptr) {
        return window;
      }
    }
    return nullptr;
  }
  // No alert and a "message" that is not a label both give an empty text, so a wait for a real
  // text simply goes on.
  std::wstring AlertText() {
    gui::CWindow* alert = Alert();
    if (alert == nullptr) return L"";
    auto* label = dynamic_cast<gui::CLabel*>(alert->GetRootView()->FindViewByName(L"message"));
    return label != nullptr ? label->GetText() : L"";
  }
  // Waits for the alert with `text` and clicks its `button`.
  bool Answer(const std::wstring& text, const wchar_t* button) {
    // The text must match in full. Nothing is pumped between the match and the lookup of the
    // button, so the alert that matched is still the one found. The click is posted, and the pump
    // after it is what delivers it.
    if (!PumpUntil([&] { return AlertText() == text; })) return false;
    gui::CView* view = Alert()->GetRootView()->FindViewByName(button);
    if (view == nullptr) return false;
    view->PostClick();
    Pump();
    return true;
  }

  // Calls the page's handler directly with a loose view that shares only its name with the real
  // button. The call is synchronous, so the running task can be checked on the next line.
  void ClickStart() {
    auto view = std::make_shared<gui::CView>();
    view->SetName(L"start");
    page_->OnClick(view.get());
  }

  // Starts and confirms the price; the progress popup shows (and may have gone again when
  // nothing holds the conversion).
  void StartAndConfirm() {
    ClickStart();
    // The task exists from the click on, before the price is answered. A failed ASSERT in this
    // helper leaves the helper only; the calling test carries on with its next line.
    ASSERT_NE(page_->GetRunningTask(), nullptr);
    ASSERT_TRUE(Answer(L"本次转换将消费￥2.00,转换次数3次", L"ok"));
    ASSERT_TRUE(PumpUntil([&] {
      return page_->GetProgressPopup() != nullptr || page_->GetRunningTask() == nullptr;
    }));
  }

  // Archive folders left in the private temporary folder.
  static size_t ArchiveFolders() {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(N(GetTempDirectory()))) {
      // Only names that begin with the archive prefix count, so other temporary entries do not
      // disturb the result.
      if (entry.path().filename().string().rfind("~kmrzip", 0) == 0) ++count;
    }
    return count;
  }

  // Waits until no conversion runs and checks the page can start again.
  void ExpectIdle() {
    // Only the end of the task is waited for. The popup and the archive path are checked without
    // another pump, so the page must have cleared them by the time the task is gone.
    ASSERT_TRUE(PumpUntil([&] { return page_->GetRunningTask() == nullptr; }));
    EXPECT_EQ(page_->GetProgressPopup(), nullptr);
    EXPECT_TRUE(page_->GetArchivePath().empty());
  }

  // Entries of the uploaded archive.
  std::vector<testzip::Entry> UploadedEntries() {
    // Takes the latest upload and writes it to a file, because the reader wants a path. With no
    // upload the result is empty, and the caller's check of the count fails.
    std::vector<testzip::Entry> entries;
    const auto uploads = server_.Uploads();
    if (uploads.empty()) return entries;
    const fs::path copy = testenv::MakeDir("uploaded") / uploads.back().file_name;
    testenv::WriteFile(copy, uploads.back().content);
    EXPECT_TRUE(testzip::ReadArchive(copy.string(), entries));
    return entries;
  }

  // The fakes are declared before page_, and members are destroyed in reverse order, so a page
  // still alive at that point goes before the servers it talks to.
  FakeConversionServer server_;
  fakes::FakePayService pay_;
  EngineSettings saved_;
  fs::path pictures_;
  fs::path output_;
  std::shared_ptr<CImage2OtherRootController> page_;
};

TEST_F(ImagePageTest, PicturesAreTakenOnceAndOnlyByThePictureFilter) {
  MakePage(kPdf);
  const std::wstring a = Picture("a.jpg");
  const std::wstring b = Picture("b.png");
  testenv::WriteFile(pictures_ / "notes.txt", "text");
  // A folder whose name ends like a picture's passes the filter by extension and must be refused
  // for being a folder. Of the five dropped paths two remain: the text file, the folder and the
  // second a.jpg fall out.
  fs::create_directories(pictures_ / "folder.jpg");
  auto* images = page_->GetImageController().get();
  images->OnDropFiles(nullptr, {a, W(pictures_ / "notes.txt"), b, a, W(pictures_ / "folder.jpg")});
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"a.jpg", L"b.png"}));

  // The dialog: one filter of pictures; a listed picture and a document are refused.
  const std::wstring c = Picture("c.jpeg");
  os::SetHeadlessDialogAnswer({b, W(pictures_ / "notes.txt"), c});
  // One new picture among the chosen files is enough for true, even though the other two are
  // refused. Further down, choosing only a listed picture gives false.
  EXPECT_TRUE(images->OpenFiles());
  const os::DialogRequest asked = os::LastHeadlessDialog();
  ASSERT_EQ(asked.filters.size(), 1u);
  EXPECT_EQ(asked.filters[0].description, L"JPG文件(*.jpg;*.jpeg;*.png;)");
  EXPECT_EQ(asked.filters[0].pattern, L"*.jpg;*.jpeg;*.png;");
  EXPECT_TRUE(asked.multi_select);
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"a.jpg", L"b.png", L"c.jpeg"}));
  os::SetHeadlessDialogAnswer({a});
  EXPECT_FALSE(images->OpenFiles());

  // Dragging a row onto itself changes nothing; the third onto the first moves it there.
  images->OnItemsMoved({1}, 1);
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"a.jpg", L"b.png", L"c.jpeg"}));
  // The first argument holds the rows to move and the second the place they go to: row 2 to place
  // 0 turns a, b, c into c, a, b.
  images->OnItemsMoved({2}, 0);
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"c.jpeg", L"a.jpg", L"b.png"}));
  // "item-delete" of a row takes its picture out.
  Pump();
  Paint();
  auto* list = images->GetList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetListBody()->GetVisibleItems().size(), 3u);
  // After the move, row 1 holds a.jpg, so deleting it must leave c.jpeg and b.png. The rows exist
  // only once the list has been pumped and painted.
  gui::CView* remove = list->GetListBody()->GetVisibleItems()[1]->FindViewByName(L"item-delete");
  ASSERT_NE(remove, nullptr);
  images->OnClick(remove);
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"c.jpeg", L"b.png"}));
}

TEST_F(ImagePageTest, TheArchiveFollowsTheListAndTheOutputGetsAFreeName) {
  struct Case {
    uint32_t target;
    const wchar_t* output;
  };
  // c.pdf is already in the output folder, so the PDF case has to step aside to c(1).pdf, while
  // c.docx is free and keeps the plain name.
  for (const Case& c : {Case{kPdf, L"c(1).pdf"}, Case{kWord, L"c.docx"}}) {
    SCOPED_TRACE(c.target);
    MakePage(c.target);
    fs::remove_all(output_);
    fs::create_directories(output_);
    testenv::WriteFile(output_ / "c.pdf", "an earlier output");
    page_->GetImageController()->AddPictures(
        {Picture("a.jpg"), Picture("b.png"), Picture("c.jpeg")});
    // The pictures are added as a, b, c and the last is moved to the front. The archive therefore
    // takes the stem c and numbers the entries c, a, b.
    page_->GetImageController()->OnItemsMoved({2}, 0);
    // The fake server lives for the whole test and keeps the uploads of the earlier case, so only
    // the growth by one is checked.
    const size_t uploads = server_.Uploads().size();
    StartAndConfirm();
    ASSERT_TRUE(Answer(L"转换成功", L"cancel"));
    ExpectIdle();
    EXPECT_EQ(ArchiveFolders(), 0u) << "the archive goes with its task";
    ASSERT_EQ(server_.Uploads().size(), uploads + 1);
    EXPECT_EQ(server_.Uploads().back().file_name, "c.zip");
    const std::vector<testzip::Entry> entries = UploadedEntries();
    ASSERT_EQ(entries.size(), 3u);
    const char* names[] = {"c_1.jpeg", "c_2.jpg", "c_3.png"};
    const char* bytes[] = {"picture c.jpeg", "picture a.jpg", "picture b.png"};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(entries[i].name, names[i]);
      EXPECT_EQ(entries[i].bytes, bytes[i]);
    }
    EXPECT_EQ(testenv::ReadFile(output_ / N(c.output)), "the converted document");
    EXPECT_EQ(testenv::ReadFile(output_ / "c.pdf"), "an earlier output");
    EXPECT_TRUE(Listed().empty());
    ASSERT_GT(page_->GetCompletedStore()->GetCount(), 0u);
    EXPECT_EQ(page_->GetCompletedStore()->GetAt(0)->file, W(output_) + L"/" + c.output);
    page_.reset();
  }
}

TEST_F(ImagePageTest, ClosingThePopupBeforePaymentStopsTheTask) {
  MakePage(kPdf);
  page_->GetImageController()->AddPictures({Picture("a.jpg")});
  fakes::FakeReply held = fakes::JsonReply(R"({"convertprice":1.5,"balance":20})");
  // Holding the order reply keeps the task at the point where the order has been sent but no
  // answer to it has arrived, which is where cancelling still stops everything.
  held.stall_after = 0;
  pay_.SetOrderReply(held);
  StartAndConfirm();
  ASSERT_TRUE(pay_.http().WaitForStall(std::chrono::seconds(30)));
  // Read while the task runs, because the page's archive path is empty once it is idle; the copy
  // is needed to see that the file itself is gone.
  const std::wstring archive = page_->GetArchivePath();
  page_->GetProgressPopup()->OnCancel();
  ExpectIdle();
  EXPECT_FALSE(FileExists(archive));
  EXPECT_EQ(Listed(), std::vector<std::wstring>{L"a.jpg"});
  // No convert request may have reached the server, and the picture stays listed for another try.
  EXPECT_TRUE(server_.ConvertBodies().empty());
}

TEST_F(ImagePageTest, AfterPaymentThePopupClosesAndTheOutputStillArrives) {
  MakePage(kPdf);
  page_->GetImageController()->AddPictures({Picture("a.jpg")});
  fakes::FakeReply held = fakes::FakeReply{};
  held.content_type = "application/octet-stream";
  held.body = "the converted document";
  held.stall_after = 4;
  // The queued reply takes the place of the normal result and stalls partway. By then the order
  // has been answered, so cancelling only closes the popup and the task runs on.
  server_.QueueReply(FakeConversionServer::ResultPath(), held);
  StartAndConfirm();
  ASSERT_TRUE(server_.http().WaitForStall(std::chrono::seconds(30)));
  ASSERT_TRUE(page_->GetRunningTask()->HasPayResponse());
  page_->GetProgressPopup()->OnCancel();
  ASSERT_TRUE(Answer(CImage2OtherRootController::kStillRunningText, L"ok"));
  // Still running: "start" does nothing.
  const size_t flags = pay_.PayFlagQueries().size();
  ClickStart();
  Pump();
  EXPECT_EQ(pay_.PayFlagQueries().size(), flags);
  server_.http().ReleaseStalled();
  ASSERT_TRUE(Answer(L"转换成功", L"cancel"));
  ExpectIdle();
  EXPECT_EQ(testenv::ReadFile(output_ / "a.pdf"), "the converted document");
}

TEST_F(ImagePageTest, EveryOtherEndLeavesStartWorking) {
  // The script changes the server just before the start. The two flags say whether the picture
  // stays in the list and whether the tab for difficult files, nav2, is to be seen afterwards.
  struct Case {
    const char* what;
    std::function<void(FakeConversionServer&)> script;
    std::wstring alert;
    bool pictures_stay;
    bool knotty_tab;
  };
  const Case cases[] = {
      {"error",
       [](FakeConversionServer& s) {
         s.QueueReply("/convert/jpg/to/pdf", fakes::JsonReply(fakes::FakeFailureBody("busy")));
       },
       CImage2OtherRootController::kFailedText, true, false},
      {"unconvertible", [](FakeConversionServer& s) { s.SetConvertStatus(4); },
       CImage2OtherRootController::kUnconvertibleText, true, false},
      // The server keeps working on it: every status answer says so.
      {"difficult",
       [](FakeConversionServer& s) {
         s.SetConvertStatus(2);
         s.ScriptStatuses({2});
       },
       CImage2OtherRootController::kKnottyText, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes the status that the script of the case before may have set.
    server_.SetConvertStatus(3);
    MakePage(kPdf);
    page_->GetImageController()->AddPictures({Picture("a.jpg")});
    c.script(server_);
    StartAndConfirm();
    ASSERT_TRUE(Answer(c.alert, L"ok"));
    ExpectIdle();
    EXPECT_EQ(Listed().size(), c.pictures_stay ? 1u : 0u);
    gui::CView* nav2 = page_->GetView()->FindViewByName(L"nav2");
    ASSERT_NE(nav2, nullptr);
    // The tab may change a little after the task has ended, so its state is waited for instead of
    // being read once.
    EXPECT_TRUE(PumpUntil([&] { return nav2->IsVisible() == c.knotty_tab; }));
    // "start" works again.
    server_.SetConvertStatus(3);
    page_->GetImageController()->AddPictures({Picture("b.jpg")});
    const size_t flags = pay_.PayFlagQueries().size();
    ClickStart();
    // Exactly one more query shows that the new start was accepted. Its price is then refused, so
    // no second conversion runs.
    ASSERT_TRUE(PumpUntil([&] { return pay_.PayFlagQueries().size() == flags + 1; }));
    ASSERT_TRUE(Answer(L"本次转换将消费￥2.00,转换次数3次", L"cancel"));
    ExpectIdle();
    page_.reset();
    // Dropping the page does not empty its list. Pictures left from this case would be counted in
    // the next one, which expects one picture or none.
    GetImageList(MakePageCode(kJpg, kPdf)).Clear();
  }
}

TEST_F(ImagePageTest, TheDifficultTabHidesAndGivesBackOnlyItsOwnSelection) {
  MakePage(kPdf);
  gui::CView* bar = page_->GetView()->FindViewByName(L"navTabBar");
  ASSERT_NE(bar, nullptr);
  struct Case {
    const wchar_t* selected;
    const wchar_t* after;
  };
  // Hiding the tab while it is selected moves the selection to nav0. A selection on one of the
  // other two tabs must stay where it is.
  for (const Case& c : {Case{L"nav2", L"nav0"}, Case{L"nav1", L"nav1"}, Case{L"nav0", L"nav0"}}) {
    SCOPED_TRACE(os::WideToUtf8(c.selected));
    page_->OnKnottyCountChanged(1);
    EXPECT_TRUE(bar->FindViewByName(L"nav2")->IsVisible());
    // With the third tab shown, "open" starts 104 further right than without it: 332 against 228.
    EXPECT_EQ(page_->GetView()->FindViewByName(L"open")->GetLayout().min_left, 332);
    bar->SelectViewByName(c.selected);
    page_->OnKnottyCountChanged(0);
    EXPECT_FALSE(bar->FindViewByName(L"nav2")->IsVisible());
    EXPECT_EQ(page_->GetView()->FindViewByName(L"open")->GetLayout().min_left, 228);
    EXPECT_TRUE(bar->FindViewByName(c.after)->IsSelected());
  }
}

// Solid pictures of three shapes: each shows whole, scaled into its cell.
TEST_F(ImagePageTest, PictureCellsShowTheWholePictureScaledDown) {
  MakePage(kPdf);
  struct Shape {
    const char* name;
    int width, height;
    double r, g, b;
  };
  // The shapes are 4:1, 1:4 and 1:1, so scaling is tried with the width, with the height and with
  // neither as the longer side.
  const Shape shapes[] = {{"wide.png", 1600, 400, 0.9, 0.1, 0.1},
                          {"tall.png", 300, 1200, 0.1, 0.7, 0.2},
                          {"square.png", 900, 900, 0.1, 0.2, 0.9}};
  std::vector<std::wstring> paths;
  for (const Shape& shape : shapes) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, shape.width, shape.height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, shape.r, shape.g, shape.b);
    cairo_paint(cr);
    cairo_destroy(cr);
    const fs::path path = pictures_ / shape.name;
    ASSERT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
    paths.push_back(W(path));
  }
  page_->GetImageController()->AddPictures(paths);
  Pump();
  Paint();
  // The picture of the window is saved before the checks, and the trace names it, so that a
  // failing check can be compared with what was drawn.
  const fs::path png = testenv::BinDir().parent_path() / "tests/screens/image_page.png";
  fs::create_directories(png.parent_path());
  ASSERT_TRUE(os::headless::SaveWindowPng(Owner(), png.string()));
  SCOPED_TRACE("screenshot: " + png.string());
  const auto& rows = page_->GetImageController()->GetList()->GetListBody()->GetVisibleItems();
  ASSERT_EQ(rows.size(), 3u);
  cairo_surface_t* surface = os::GetWindowSurface(Owner());
  // The fill colours as 0xRRGGBB, each channel times 255 and rounded: 0.9 gives 230 or E6, 0.7
  // gives 179 or B3, 0.2 gives 51 or 33 and 0.1 gives 26 or 1A. The comparison allows 8 per
  // channel for scaling and rounding.
  const std::uint32_t expected[] = {0xE61A1A, 0x1AB333, 0x1A33E6};
  for (size_t i = 0; i < rows.size(); ++i) {
    gui::CView* icon = rows[i]->FindViewByName(L"icon");
    ASSERT_NE(icon, nullptr);
    const gui::Point at = icon->LocalToWindow(0, 0);
    const int cx = at.x + icon->GetFrame().width / 2;
    const int cy = at.y + icon->GetFrame().height / 2;
    const std::uint32_t centre = popuptest::PixelAt(surface, cx, cy);
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(static_cast<int>((centre >> shift) & 0xFF),
                  static_cast<int>((expected[i] >> shift) & 0xFF), 8)
          << "cell " << i;
    }
  }
  // The wide picture keeps its aspect: white above and below it inside its box.
  gui::CView* wide = rows[0]->FindViewByName(L"icon");
  const gui::Point at = wide->LocalToWindow(0, 0);
  // Two pixels below the top edge must be background. In a square box of 100, for example, a 4:1
  // picture is 25 high and leaves about 37 free above it. The mask drops the top byte, which is
  // not part of the colour.
  EXPECT_EQ(popuptest::PixelAt(surface, at.x + wide->GetFrame().width / 2, at.y + 2) & 0xFFFFFF,
            0xFFFFFFu);
  // Delete sits whole on the picture's box, on a dark badge of its own: it shows on white
  // and on coloured pictures alike.
  for (gui::CItem* row : rows) {
    // Both rectangles are in window coordinates, so their edges can be compared directly although
    // the views may have different parents.
    const gui::Rect box = row->FindViewByName(L"icon")->GetRectInWindow();
    const gui::Rect del = row->FindViewByName(L"item-delete")->GetRectInWindow();
    EXPECT_GE(del.x, box.x);
    EXPECT_GE(del.y, box.y);
    EXPECT_LE(del.x + del.width, box.x + box.width);
    EXPECT_LE(del.y + del.height, box.y + box.height);
    const std::uint32_t badge = popuptest::PixelAt(surface, del.x + 4, del.y + del.height / 2);
    const int luma =
        static_cast<int>(((badge >> 16) & 0xFF) + ((badge >> 8) & 0xFF) + (badge & 0xFF)) / 3;
    // The plain mean of the three channels is used; bare white would give 255, far above the limit
    // of 110.
    EXPECT_LT(luma, 110) << std::hex << badge;
  }
  popuptest::ExpectOutputButtonsEvenlyApart(page_->GetView());
}

TEST_F(ImagePageTest, AnArchiveThatCannotBeWrittenIsNeitherPricedNorUploaded) {
  MakePage(kPdf);
  const std::wstring a = Picture("a.jpg");
  page_->GetImageController()->AddPictures({a, Picture("b.jpg")});
  // The file goes after it was listed, since a missing one might not be taken at all. The archive
  // then fails at the start, and the empty query and upload lists show that it is built before the
  // price is asked.
  fs::remove(N(a));
  ClickStart();
  ASSERT_TRUE(Answer(CImage2OtherRootController::kFailedText, L"ok"));
  EXPECT_EQ(page_->GetRunningTask(), nullptr);
  EXPECT_TRUE(pay_.PayFlagQueries().empty());
  EXPECT_TRUE(server_.Uploads().empty());
}

}  // namespace
