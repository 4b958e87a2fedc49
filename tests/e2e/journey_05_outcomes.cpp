// Journey 5, what becomes of each conversion, on the real program from a fresh data folder
// (no settings, no signed-in user): the new user's first click on Word to PDF brings the
// sign-in window; once another program of ours signed the member in, the page opens with the
// conversion the server still runs for the member back in its list, and documents come in
// through the file dialog. Then, with real clicks on the rows, each document meets the outcome
// the fake server has for it: the kept one cannot start again; a difficult one shows a toast
// that closes by itself and stays, still asked after; an unconvertible one leaves with its
// alert; a failure shows the server's text, deleting it asks first since it paid, and its row
// starts again and delivers; a double click on the output in the completed tab opens it with
// the desktop's handler; a member without balance gets the alert whose OK opens the user
// centre. Closing the program then ends it cleanly though tasks were still polling.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/cipher.h"
#include "e2e/journey_fixture.h"
#include "e2e/page_screen.h"
#include "engine/convert_type.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/text_codec.h"
#include "support/layout_view.h"
#include "support/test_env.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/keysym.h>  // NOLINT(llvm-include-order)

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace {

namespace fs = std::filesystem;
using e2e::JourneyTest;
using Script = fakes::FakeConversionServer::TaskScript;

constexpr char kInfoPath[] = "/api/member/info";
// A member with balance left: no advert follows the sign-in.
constexpr char kWithBalance[] =
    R"({"code":0,"vipflag":1,"memberid":9,"principalAmount":12,"donationAmount":0,)"
    R"("viptimes":3,"donationtimes":0})";
constexpr char kBalanceShort[] =
    R"({"resultflag":1,"viptimes":0,"donationtimes":0,"principalcost":0,"donationcost":0})";
constexpr int kRowHeight = 48;
constexpr char kItemLayout[] = "tf_transfroming_item.xml";
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kDimmedWhite = 0x999999;  // under a popup's shade
constexpr std::uint32_t kCaptionBlue = 0x2B6DF8;

class OutcomesJourney : public JourneyTest {
 protected:
  fakes::FakeConversionServer& server() { return peers().conversion(); }

  int X(const gui::Rect& r) const { return MainRect().x + r.x + r.width / 2; }
  int Y(const gui::Rect& r) const { return MainRect().y + r.y + r.height / 2; }
  void ClickRect(const gui::Rect& r) { Click(X(r), Y(r)); }

  // The Word-to-PDF page as the program lays it out, and where a row's buttons lie in row 0.
  void MeasurePage() {
    const xtest::XRect r = MainRect();
    page_ = std::make_unique<e2e::PageScreen>("hot-transform-frame", r.w, r.h);
    list_ = page_->View(L"list");
    EXPECT_GT(list_.height, 5 * kRowHeight);
    row_start_ = page_->RowView(0, kItemLayout, L"item-start");
    row_delete_ = page_->RowView(0, kItemLayout, L"item-delete");
    alert_ok_ = ViewRect("alert.xml", L"ok", r.w, r.h);
    alert_second_ = ViewRect("alert.xml", L"cancel", r.w, r.h);
  }
  // A view of row 0 (`row_start_`, `row_delete_`) in row `index`.
  static gui::Rect InRow(gui::Rect part, int index) {
    part.y += index * kRowHeight;
    return part;
  }
  // A row shows its delete button: some of that button's pixels are not the list's white.
  // Only meaningful while no popup dims the window.
  bool RowShown(int index) const {
    const gui::Rect button = InRow(row_delete_, index);
    const xtest::XRect r = MainRect();
    const xtest::Screenshot shot(dpy(), r.x + button.x, r.y + button.y, button.width,
                                 button.height);
    int ink = 0;
    for (int y = 0; y < button.height; ++y)
      for (int x = 0; x < button.width; ++x)
        ink += xtest::Near(shot.At(r.x + button.x + x, r.y + button.y + y), kWhite, 24) ? 0 : 1;
    return ink > 15;
  }
  int RowCount() const {
    int count = 0;
    while (count < 8 && RowShown(count)) ++count;
    return count;
  }
  bool WaitRows(int count, const std::string& what) {
    return WaitFor([&] { return RowCount() == count; }, what);
  }
  void ClickRowStart(int index) { ClickRect(InRow(row_start_, index)); }
  void ClickRowDelete(int index) { ClickRect(InRow(row_delete_, index)); }

  // Adds a document through the page's "添加文件" and the file dialog, typing its path once,
  // and waits for its row after the `before` rows the list shows (counted from the screen, the
  // list may be caught between two paints).
  void AddThroughDialog(const fs::path& file, int before) {
    if (!WaitRows(before, "the rows before " + file.filename().string())) return;
    ClickRect(page_->View(L"open"));
    Window dialog = 0;
    if (!WaitFor([&] { return (dialog = FileDialog()) != 0; }, "the file dialog")) return;
    if (!ChooseInFileDialog(file, dialog)) return;
    WaitRows(before + 1, file.filename().string() + " in the list");
  }

  Window FileDialog() {
    const Window dialog = xtest::FindWindowByPid(dpy(), main_program()->pid(), "WORD");
    XWindowAttributes a{};
    return dialog != 0 && XGetWindowAttributes(dpy(), dialog, &a) && a.map_state == IsViewable
               ? dialog
               : 0;
  }

  // A popup over the main window dims it: a point of the list below its rows, white while
  // nothing covers it.
  std::uint32_t PagePoint() const {
    const xtest::XRect r = MainRect();
    return Pixel(r.x + list_.x + 12, r.y + list_.y + list_.height - 12);
  }
  // An alert fully shown over the page (not fading in or out): the page under its shade, its
  // OK button in full colour, and a second button (cancel, close) or none.
  bool AlertShown(bool second_button) const {
    if (!xtest::Near(PagePoint(), kDimmedWhite)) return false;
    const xtest::XRect r = MainRect();
    const gui::Rect& ok = alert_ok_;
    // Blue, its hover look included (the pointer may still be where the last OK was).
    const std::uint32_t c = Pixel(r.x + ok.x + 8, r.y + ok.y + ok.height / 2);
    if ((c & 0xFF) < 0xC0 || ((c >> 16) & 0xFF) > 0x90) return false;
    const gui::Rect& second = alert_second_;
    const int ink = Ink({r.x + second.x, r.y + second.y, second.width, second.height});
    return (ink > 10) == second_button;
  }
  bool WaitAlert(bool second_button, const std::string& what) {
    return WaitFor([&] { return AlertShown(second_button); }, what);
  }
  bool WaitPageUndimmed(const std::string& what) {
    return WaitFor([&] { return xtest::Near(PagePoint(), kWhite); },
                   "the page undimmed after " + what);
  }

  // Dark pixels (text) in a part of the screen.
  int Ink(const xtest::XRect& part) const {
    const xtest::Screenshot shot(dpy(), part.x, part.y, part.w, part.h);
    int ink = 0;
    for (int y = part.y; y < part.y + part.h; ++y)
      for (int x = part.x; x < part.x + part.w; ++x) ink += (shot.At(x, y) & 0xFF) < 0x80 ? 1 : 0;
    return ink;
  }

  // The cost question's OK (every start of a member with balance asks it).
  void ConfirmCost(size_t asked_before) {
    ASSERT_TRUE(WaitFor([&] { return peers().pay().PayFlagQueries().size() > asked_before; },
                        "the cost asked of the pay service"));
    ASSERT_TRUE(WaitAlert(true, "the cost question"));
    ClickView("alert.xml", L"ok");
    ASSERT_TRUE(WaitFor([&] { return !AlertShown(true); }, "the cost question closing"));
  }

  bool Opened(const fs::path& file) const {
    for (const std::string& line : OpenedByDesktop())
      if (line.find(file.filename().string()) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<e2e::PageScreen> page_;
  gui::Rect list_;
  gui::Rect row_start_, row_delete_;
  gui::Rect alert_ok_, alert_second_;  // the same in every alert, centred over the window
};

TEST_F(OutcomesJourney, EachConversionMeetsItsOutcome) {
  // A new user: no settings of the program, no signed-in user, no outputs yet.
  ASSERT_FALSE(fs::exists(IniPath()));
  ASSERT_FALSE(fs::exists(SignInCachePath()));
  const fs::path outputs = DataFolder() / "Doc Cache" / "PDF";
  ASSERT_FALSE(fs::exists(outputs));

  peers().member().SetFault(kInfoPath, fakes::FakeReply{200, "application/json", kWithBalance});
  // The server still converts one document the member sent in an earlier session.
  server().SetRecords({fakes::FakeConversionServer::Record::StillConverting(
      "77", "kept.docx", GetRecordConvertType(kConvertWordToPdf), 10)});
  Script hard;
  hard.convert_status = 2;
  hard.statuses = {1};
  server().ScriptTask("hard.docx", hard);
  Script bad;
  bad.convert_status = 4;
  server().ScriptTask("bad.docx", bad);
  Script broken;
  broken.failure = "文档已损坏";
  broken.convert_status = 3;
  broken.result = "%PDF-1.4 broken, mended";
  server().ScriptTask("broken.docx", broken);
  server().ScriptTask("good.docx", Script{});
  Script kept_script;
  kept_script.statuses = {1};
  server().ScriptTask("kept.docx", kept_script);

  ASSERT_NE(Start(), nullptr);
  MeasurePage();

  Step("signed-out");
  // A new user's first click on a conversion leads to the sign-in window over the dimmed
  // main window; closing it leaves the program as it was.
  ClickView("main.xml", L"6");
  ASSERT_TRUE(
      WaitFor([&] { return xtest::FindWindowByTitle(dpy(), "lgn") != 0; }, "the sign-in window"));
  ASSERT_TRUE(WaitDimmed("the sign-in window"));
  Snapshot("sign-in");
  const Window login = xtest::FindWindowByTitle(dpy(), "lgn");
  const xtest::XRect box = xtest::Geometry(dpy(), login);
  xtest::ClickView(dpy(), box, ViewRect("AccountSkin/lgndlg.xml", L"close", box.w, box.h));
  ASSERT_TRUE(WaitUndimmed("closing the sign-in window"));
  EXPECT_FALSE(fs::exists(outputs));

  Step("sign-in");
  // Another program of ours signs the member in.
  ASSERT_TRUE(SignInByCommand("1001", "Ann", "ann@example.com"));

  Step("open-word-to-pdf");
  // The page comes with its output folder, and the conversion the server kept for the member
  // is back in its list.
  ClickView("main.xml", L"6");
  ASSERT_TRUE(WaitFor([&] { return fs::is_directory(outputs); }, "the page's output folder"));
  ASSERT_TRUE(WaitFor([&] { return !server().RecordQueries().empty(); }, "the records query"));
  ASSERT_TRUE(WaitRows(1, "the kept conversion back in the list"));
  Snapshot("kept-back");

  Step("add-documents");
  const fs::path sources = MakeDir("sources");
  const std::vector<std::string> names = {"hard.docx", "bad.docx", "broken.docx", "good.docx"};
  int rows = 1;  // the kept conversion
  for (const std::string& name : names) {
    Seed(sources / name, "document " + name);
    AddThroughDialog(sources / name, rows++);
    if (HasFailure()) return;
  }
  ASSERT_TRUE(WaitRows(5, "five rows"));  // kept first, then the added ones in order
  Snapshot("added");
  EXPECT_TRUE(server().Uploads().empty());

  Step("kept-converting");
  // Rows: kept, hard, bad, broken, good. The server still converts the kept one: its start
  // only says so, in a toast that closes by itself, and asks nothing of the pay service.
  ClickRowStart(0);
  ASSERT_TRUE(WaitAlert(false, "the kept conversion's toast"));
  Snapshot("kept-converting");
  ASSERT_TRUE(WaitPageUndimmed("the toast closing by itself"));
  EXPECT_TRUE(peers().pay().PayFlagQueries().empty());

  Step("difficult");
  // The difficult document shows a toast that closes by itself; its row stays and the
  // server is still asked about it.
  ClickRowStart(1);
  ConfirmCost(0);
  ASSERT_TRUE(WaitFor([&] { return server().ConvertCountOf("hard.docx") == 1; },
                      "hard.docx sent for conversion"));
  ASSERT_TRUE(WaitAlert(false, "the difficult document's toast"));
  Snapshot("difficult");
  ASSERT_TRUE(WaitPageUndimmed("the toast closing by itself"));
  const size_t asked = server().StatusCountOf("hard.docx");
  ASSERT_TRUE(WaitFor([&] { return server().StatusCountOf("hard.docx") > asked + 2; },
                      "hard.docx still asked after"));
  EXPECT_EQ(RowCount(), 5);

  Step("unconvertible");
  ClickRowStart(2);
  ConfirmCost(1);
  ASSERT_TRUE(WaitFor([&] { return server().ConvertCountOf("bad.docx") == 1; },
                      "bad.docx sent for conversion"));
  // Its row goes, and its alert (text kept by the snapshot) closes by itself.
  ASSERT_TRUE(WaitFor(
      [&] {
        if (AlertShown(false)) Snapshot("unconvertible");
        return xtest::Near(PagePoint(), kWhite) && RowCount() == 4;
      },
      "the unconvertible row removed, its alert closed"));

  Step("failure");
  // Rows: kept, hard, broken, good. The server's text shows until OK; the row stays.
  ClickRowStart(2);
  ConfirmCost(2);
  ASSERT_TRUE(WaitFor([&] { return server().ConvertCountOf("broken.docx") == 1; },
                      "broken.docx sent for conversion"));
  ASSERT_TRUE(WaitAlert(true, "the failure's alert"));
  Snapshot("failure");
  ClickView("alert.xml", L"ok");
  ASSERT_TRUE(WaitPageUndimmed("the failure's OK"));
  EXPECT_EQ(RowCount(), 4);

  Step("delete-paid");
  // It paid its order: deleting it asks first, and cancel keeps it. (The difficult one
  // is still converting at the server and cannot be deleted at all.)
  ClickRowDelete(2);
  ASSERT_TRUE(WaitAlert(true, "the question before deleting a paid row"));
  Snapshot("delete-paid");
  ClickView("alert.xml", L"cancel");
  ASSERT_TRUE(WaitPageUndimmed("keeping the paid row"));
  EXPECT_EQ(RowCount(), 4);

  Step("restart");
  // Paid already: the second start asks nothing and delivers.
  ClickRowStart(2);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(outputs / "broken.pdf"); }, "broken.pdf"));
  ASSERT_TRUE(WaitAlert(true, "the completed alert"));
  EXPECT_EQ(peers().pay().PayFlagQueries().size(), 3u);
  EXPECT_EQ(server().ConvertCountOf("broken.docx"), 2u);
  EXPECT_EQ(testenv::ReadFile(outputs / "broken.pdf"), broken.result);
  Snapshot("completed");
  ClickView("alert_completed.xml", L"ok");  // shows the completed tab
  ASSERT_TRUE(WaitPageUndimmed("the completed alert's open action"));

  Step("double-click-output");
  const gui::Rect first = page_->CompletedRow(0);
  xtest::DoubleClick(dpy(), X(first), Y(first));
  ASSERT_TRUE(WaitFor([&] { return Opened(outputs / "broken.pdf"); },
                      "the output opened by the desktop's handler"));
  ClickRect(page_->View(L"nav0"));
  ASSERT_TRUE(WaitRows(3, "the list again, without the delivered row"));

  Step("balance-short");
  // Rows: kept, hard, good. The member's balance is gone: OK opens the user centre at its
  // first page.
  peers().pay().SetPayFlagReply(fakes::JsonReply(kBalanceShort));
  ClickRowStart(2);
  ASSERT_TRUE(WaitFor([&] { return peers().pay().PayFlagQueries().size() == 4; },
                      "the cost asked of the pay service"));
  ASSERT_TRUE(WaitAlert(true, "the balance alert"));
  Snapshot("balance-short");
  ClickView("alert.xml", L"ok");
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const auto& request : peers().pay().http().Requests())
          if (request.path == "/qvuser_gotoVip") return true;
        return false;
      },
      "the user centre's first page asked for"));
  ASSERT_TRUE(WaitFor(
      [&] {
        const xtest::XRect r = MainRect();
        return xtest::Near(Pixel(r.x + r.w / 2, r.y + 8), kCaptionBlue);
      },
      "the alert gone from over the user centre"));
  Snapshot("user-centre");
  EXPECT_TRUE(server().ConvertCountOf("good.docx") == 0);
  EXPECT_FALSE(fs::exists(outputs / "good.pdf"));
  EXPECT_FALSE(fs::exists(outputs / "bad.pdf"));
  EXPECT_FALSE(fs::exists(outputs / "hard.pdf"));
}

}  // namespace
