// Journey 12, the records screen: after the sign-in the records tab lists the server's
// record; its menu, by real right clicks, tells "文件还未下载" for the folder of a result not
// yet downloaded, downloads it ("下载"), then opens it and shows its folder through the
// desktop ("打开"). After a restart the download is remembered: the menu reads as after the
// download, and opening needs no second download. The record is deleted on the server.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cipher.h"
#include "e2e/journey_fixture.h"
#include "support/layout_view.h"
#include "support/test_env.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace {

namespace fs = std::filesystem;
using e2e::JourneyTest;
using xtest::XRect;

constexpr std::uint32_t kPrimaryBlue = 0x2B6DF8;
constexpr char kResult[] = "%PDF-1.4 the converted contract";

class RecordsJourney : public JourneyTest {
 protected:
  void SetUp() override {
    JourneyTest::SetUp();
    if (IsSkipped()) return;
    // The program's windows come and go while the menu is looked for: a window that has just
    // gone must not end the journey (Xlib's default handler exits).
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // Showing a folder asks the file manager over the session bus first; there is none, so
    // the folder goes to the desktop's handler.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelmoria-bus", 1);
    peers().member().AddAccount("ann@example.com", {"secret1", "1001", "Ann"});
    peers().GiveMembersBalance();
  }

  void SignIn() { ASSERT_TRUE(SignInByCommand("1001", "Ann", "ann@example.com")); }

  // The records tab sits right of the PDF tools tab once a member is signed in.
  void OpenRecords() {
    const XRect r = MainRect();
    const gui::Rect tools = ViewRect("main.xml", L"main-pdftooltab");
    const int x = r.x + tools.x + tools.width + tools.width / 2;
    const int y = r.y + tools.y + tools.height / 2;
    // The tab shows with the sign-in; its caption text appears where the tab was blank.
    ASSERT_TRUE(WaitFor(
        [&] {
          const xtest::Screenshot shot(dpy());
          int text = 0;
          for (int dx = -30; dx <= 30; ++dx) text += shot.At(x + dx, y) != shot.At(x - 40, y);
          return text > 4;
        },
        "the records tab"));
    Click(x, y);
    ASSERT_TRUE(WaitFor([&] { return RowShown(); }, "the record's row"));
  }

  // The first row of the list: the records box lies 24 inside the body, its list 48 below
  // the box's top; rows are 48 high with the kind's icon 16 from the left.
  int RowX() const {
    const gui::Rect body = ViewRect("main.xml", L"body");
    return MainRect().x + body.x + body.width / 2;
  }
  int RowY() const {
    const gui::Rect body = ViewRect("main.xml", L"body");
    return MainRect().y + body.y + 24 + 48 + 24;
  }
  bool RowShown() const {
    const gui::Rect body = ViewRect("main.xml", L"body");
    const int icon_x = MainRect().x + body.x + 24 + 1 + 16 + 16;
    const std::uint32_t c = Pixel(icon_x, RowY());
    return c != 0xFFFFFF && c != 0xF4F6FA && c != 0;
  }

  // The record menu's window: a small window of the program over the row.
  ::Window Menu() const {
    ::Window found = 0;
    for (const ::Window w : xtest::TopLevelWindows(dpy())) {
      if (!xtest::Viewable(dpy(), w)) continue;
      const XRect r = xtest::Geometry(dpy(), w);
      if (r.w >= 100 && r.w <= 200 && r.h >= 80 && r.h <= 160) found = w;
    }
    return found;
  }

  // Right-clicks the row, waits for its menu with its first entry reading `first` ("下载" or
  // "打开"), and clicks `entry`.
  void UseMenu(const std::wstring& first, const wchar_t* entry) {
    xtest::RightClick(dpy(), RowX(), RowY());
    ::Window menu = 0;
    ASSERT_TRUE(WaitFor([&] { return (menu = Menu()) != 0; }, "the record's menu"));
    const XRect m = xtest::Geometry(dpy(), menu);
    EXPECT_TRUE(WaitText("menu_convertlist.xml", L"menu-open-label", first, m));
    ClickView("menu_convertlist.xml", entry, m);
    WaitFor([&] { return Menu() == 0; }, "the menu closed");
  }

  bool Opened(const std::string& ending, size_t at_least = 1) const {
    const auto opened = OpenedByDesktop();
    return static_cast<size_t>(std::count_if(opened.begin(), opened.end(), [&](const auto& a) {
             return a.size() >= ending.size() &&
                    a.compare(a.size() - ending.size(), ending.size(), ending) == 0;
           })) >= at_least;
  }
};

TEST_F(RecordsJourney, DownloadOpenShowAndDeleteARecordRememberedAcrossARestart) {
  fakes::FakeConversionServer& server = peers().conversion();
  fakes::FakeConversionServer::Record record;
  record.id = "41";
  record.fileName = "合同.docx";
  record.convertPath = "合同.pdf";
  record.convertType = 2;
  record.fileSize = 2048;
  record.targetFileUrl = server.BaseUrl() + "/files/contract-41.pdf";
  server.SetRecords({record});
  server.SetNamedResult("contract-41.pdf", kResult);
  const fs::path downloaded = DataFolder() / "Download" / "合同.pdf";
  ASSERT_NE(Start(), nullptr);
  SignIn();

  Step("records-screen");
  OpenRecords();
  Snapshot("records-screen");

  Step("folder-before-download");
  UseMenu(L"下载", L"menu-explorer");
  const XRect r = MainRect();
  const gui::Rect ok = ViewRect("alert_ok.xml", L"ok");
  const int ok_x = xtest::CentreX(r, ok) + 30;
  const int ok_y = xtest::CentreY(r, ok);
  ASSERT_TRUE(
      WaitFor([&] { return xtest::Near(Pixel(ok_x, ok_y), kPrimaryBlue, 40); }, "文件还未下载"));
  ClickView("alert_ok.xml", L"ok");
  ASSERT_TRUE(WaitFor([&] { return !xtest::Near(Pixel(ok_x, ok_y), kPrimaryBlue, 40); },
                      "the alert closed"));
  EXPECT_TRUE(OpenedByDesktop().empty());

  Step("download");
  UseMenu(L"下载", L"menu-open");
  EXPECT_TRUE(
      WaitFor([&] { return testenv::ReadFile(downloaded) == kResult; }, "the result downloaded"));
  // The screen offers "open" once the download is kept in the records file.
  EXPECT_TRUE(WaitFor(
      [&] {
        return testenv::ReadFile(DataFolder() / "data" / "records.dat").find("41") !=
               std::string::npos;
      },
      "the download remembered"));
  EXPECT_EQ(server.DownloadCount(), 1u);

  Step("open-and-folder");
  UseMenu(L"打开", L"menu-open");
  EXPECT_TRUE(
      WaitFor([&] { return Opened(downloaded.string()); }, "the result opened by the desktop"));
  UseMenu(L"打开", L"menu-explorer");
  EXPECT_TRUE(WaitFor([&] { return Opened("/Download") || Opened("/Download/"); },
                      "the folder shown by the desktop"))
      << testing::PrintToString(OpenedByDesktop());

  Step("restart");
  Close();
  ASSERT_NE(Start(), nullptr);  // signed in from the cache
  OpenRecords();
  UseMenu(L"打开", L"menu-open");
  EXPECT_TRUE(WaitFor([&] { return Opened(downloaded.string(), 2); }, "the result opened again"));
  EXPECT_EQ(server.DownloadCount(), 1u);

  Step("delete");
  UseMenu(L"打开", L"menu-delete");
  EXPECT_TRUE(WaitFor([&] { return !RowShown(); }, "the row gone"));
  EXPECT_EQ(server.DeletedIds(), std::vector<std::string>{"41"});
  Snapshot("deleted");
}

}  // namespace
