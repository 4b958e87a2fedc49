// Journey 14, companion programs and contact, on the real main window against the fake file
// host: "redact" shows the editor's mark and closing its popup stops the download; "contact"
// copies the chat number, phone and e-mail into the CLIPBOARD selection (read here as another
// X client) and opens the chat link with the desktop's handler; "read" shows the reader's mark
// and the bar and runs through to the started program, installed silently from an installer
// signed with the publisher key; an installer without a valid signature is deleted unrun.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/journey_fixture.h"
#include "fakes/fake_update_service.h"
#include "support/test_env.h"
#include "support/xtest_input.h"

namespace {

namespace fs = std::filesystem;
using e2e::FakePeers;
using e2e::JourneyTest;
using fakes::FileFault;

// The files of `name` under the programs' temporary folder.
int FilesNamed(const std::string& name) {
  int found = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(std::getenv("TMPDIR"), ec), end; it != end;
       it.increment(ec)) {
    found += it->path().filename() == name ? 1 : 0;
  }
  return found;
}

class CompanionJourney : public JourneyTest {
 protected:
  void SetUp() override {
    JourneyTest::SetUp();
    if (IsSkipped()) return;
    dir_ = MakeDir("companion");
    // Read by the test installer and the program it installs, started by Kelmoria.
    setenv("KELM_INSTALLER_RECORD", (dir_ / "installer-args").c_str(), 1);
    setenv("KELM_HELPER_RECORD", (dir_ / "launched").c_str(), 1);
    setenv("KELM_INSTALLER_MODE", "ok", 1);
    const fs::path tests = testenv::BinDir().parent_path() / "tests";
    installer_ = "#!/bin/sh\nexec '" + (tests / "kelm_test_installer").string() + "' \"$@\"\n";
  }

  // Waits until the centre (or with `at_left`, 4 pixels inside the left edge) of `name` in
  // `layout` shows `colour`.
  bool WaitColour(const std::string& layout, const wchar_t* name, std::uint32_t colour,
                  bool at_left) {
    const xtest::XRect w = MainRect();
    const gui::Rect r = ViewRect(layout, name);
    const int x = w.x + r.x + (at_left ? 4 : r.width / 2);
    const int y = w.y + r.y + r.height / 2;
    return WaitFor([&] { return xtest::Near(Pixel(x, y), colour); }, layout + " showing its mark");
  }

  fs::path dir_;
  std::string installer_;
};

TEST_F(CompanionJourney, ReadRedactAndContactOnTheRealMainWindow) {
  auto& host = peers().update();
  host.HostFile(FakePeers::kReaderPath, installer_, FileFault::kStall, 20);
  host.HostFile(std::string(FakePeers::kReaderPath) + ".sig", peers().signer().Sign(installer_));
  host.HostFile(FakePeers::kEditorPath, installer_, FileFault::kStall, 20);
  ASSERT_NE(Start(), nullptr);
  const xtest::XRect w = MainRect();
  ASSERT_EQ(w.x, (kScreenW - kMainW) / 2);
  ASSERT_EQ(w.y, (kScreenH - kMainH) / 2);

  Step("redact");
  // "redact" shows the editor's mark; closing the popup stops its download.
  ClickView("main.xml", L"redact");
  EXPECT_TRUE(WaitColour("alert_appdownload.xml", L"logo-edit", 0x2B6DF8, true));
  Snapshot("redact");
  ClickView("alert_appdownload.xml", L"close");
  EXPECT_TRUE(WaitUndimmed("the download popup"));

  Step("contact");
  // "contact": each copy button leaves its text in the CLIPBOARD selection for any X client;
  // the chat button opens the chat link with the desktop's handler.
  ClickView("main.xml", L"contact");
  EXPECT_TRUE(WaitDimmed("the contact popup"));
  EXPECT_TRUE(WaitColour("contact.xml", L"tel-row", 0xF4F6FA, true));
  Snapshot("contact");
  const struct {
    const wchar_t* button;
    const char* copied;
  } copies[] = {{L"TelCopy", "400-888-1234"},
                {L"QQCopy", "800012345"},
                {L"MailCopy", "service@kelmoria.example"}};
  for (const auto& c : copies) {
    ClickView("contact.xml", c.button);
    std::string copied;
    EXPECT_TRUE(WaitFor(
        [&] {
          copied = Clipboard();
          return copied == c.copied;
        },
        std::string("the clipboard holding ") + c.copied))
        << copied;
  }
  ClickView("contact.xml", L"QQ");
  EXPECT_TRUE(WaitFor([&] { return !OpenedByDesktop().empty(); }, "the chat link opened"));
  if (!OpenedByDesktop().empty()) {
    EXPECT_EQ(OpenedByDesktop()[0], "tencent://message/?uin=800012345");
  }
  ClickView("contact.xml", L"close");
  EXPECT_TRUE(WaitUndimmed("the contact popup"));

  Step("read");
  // "read": the popup with the reader's red mark and the bar's track, stalled mid-download.
  ClickView("main.xml", L"read");
  ASSERT_TRUE(host.server().WaitForStall(std::chrono::milliseconds(e2e::kBound)));
  EXPECT_TRUE(WaitColour("alert_appdownload.xml", L"logo-read", 0xE5252A, true));
  Snapshot("read");
  const gui::Rect bar = ViewRect("alert_appdownload.xml", L"progress");
  EXPECT_TRUE(
      xtest::Near(Pixel(w.x + bar.x + bar.width - 4, w.y + bar.y + bar.height / 2), 0xE3E6EB));
  // Released, it runs through: checked, installed silently, started.
  host.server().ReleaseStalled();
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "launched"); }, "the reader started"));
  EXPECT_EQ(testenv::ReadFile(dir_ / "installer-args"),
            "/S\n/D=" + std::string(std::getenv("HOME")) + "/.local/opt/KelmPdf\n");
  EXPECT_TRUE(WaitUndimmed("the reader's start"));

  Step("unsigned-installer");
  // The editor's installer comes with a signature made by another key: it is deleted unrun.
  const fakes::TestSigner stranger;
  host.HostFile(FakePeers::kEditorPath, installer_);
  host.HostFile(std::string(FakePeers::kEditorPath) + ".sig", stranger.Sign(installer_));
  fs::remove(dir_ / "installer-args");
  ClickView("main.xml", L"redact");
  EXPECT_TRUE(WaitFor(
      [&] { return !host.RequestsTo(std::string(FakePeers::kEditorPath) + ".sig").empty(); },
      "the editor's signature fetched"));
  EXPECT_TRUE(WaitFor([&] { return FilesNamed("kelmpdfeditor_setup.exe") == 0; },
                      "the unsigned installer deleted"));
  Snapshot("unsigned-installer");
  EXPECT_FALSE(fs::exists(dir_ / "installer-args")) << "an unsigned installer was run";
  EXPECT_FALSE(fs::exists(fs::path(std::getenv("HOME")) / ".local/opt/Kelmpdfeditor"));
}

}  // namespace
