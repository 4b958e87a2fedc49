// Companion programs and the contact popup, headless, against the fake file host with a test
// publisher key and the test installer: launching an installed program, the popup's download,
// check, silent install and start, every way the check fails, cancelling, the installer that
// never ends, and the contacts that land on the clipboard or go to the chat handler.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/companion/app_controller.h"
#include "app/companion/companion_app.h"
#include "app/companion/contact_controller.h"
#include "app/shell/main_controller.h"
#include "app/user/account_api_wrapper.h"
#include "core/app_config.h"
#include "core/http_client.h"
#include "core/text_util.h"
#include "fakes/fake_update_service.h"
#include "fakes/test_signer.h"
#include "gui/gui_app.h"
#include "gui/label.h"
#include "gui/progress.h"
#include "gui/ui_event_queue.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/clipboard.h"
#include "platform/folders.h"
#include "platform/headless/headless.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text_codec.h"
#include "platform/tick.h"
#include "platform/window.h"
#include "platform/window_backend.h"
#include "support/headless_pump.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using fakes::FakeUpdateService;
using fakes::FileFault;
using fakes::TestSigner;
using Clock = std::chrono::steady_clock;

// Drives the companion program classes, their popups and the main window against a local fake file
// host. The fixture hosts a shell script as the signed installer, writes a configuration with the
// host's URLs and the signer's public key, and injects both the tick and the wall clock. Showing a
// controller then leads through download, signature check, silent install and launch, while the
// test pumps messages until an effect appears, such as a hidden popup, a label text or a file
// written by a child process. Environment variables tell the child processes where to write and
// how the installer behaves.
constexpr const wchar_t* kReader = L"KelmPdf";
constexpr const wchar_t* kEditor = L"Kelmpdfeditor";
constexpr char kReaderPath[] = "/files/kelmpdf_setup.exe";

// std::tm counts years from 1900 and months from 0, so 2021 and 3 are stored as 121 and 2. Weekday
// and day of the year stay 0, because nothing normalises the value.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(CompanionFolderTest, TheFolderNamePadsTheHourWithABlank) {
  // Only the hour is padded with a blank; minutes and seconds get zeros. 9:05:07 gives " 90507"
  // and midnight " 00000", so these stamps are all 14 characters long.
  const struct {
    std::tm when;
    const wchar_t* stamp;
  } cases[] = {
      {At(2021, 3, 3, 9, 5, 7), L"20210303 90507"},
      {At(2021, 3, 3, 0, 0, 0), L"20210303 00000"},
      {At(2019, 12, 31, 23, 59, 59), L"20191231235959"},
  };
  for (const auto& c : cases) EXPECT_EQ(CApp::FolderStamp(c.when), c.stamp);
}

TEST(CompanionFolderTest, TheInstallerGetsTwoArgumentsEvenWithABlankInTheHomeFolder) {
  // Copied at once, because the pointer from getenv may no longer hold the old value after the
  // setenv below. HOME has to be set, as a string cannot be built from null.
  const std::string saved = std::getenv("HOME");
  const fs::path home = testenv::MakeDir("home") / "my home";
  setenv("HOME", home.c_str(), 1);
  CApp app(kReader);
  // The folder with the blank stays inside one element, without quotes. Split at the blank, it
  // would become three arguments and a wrong folder.
  const std::vector<std::string> expected{"/S", "/D=" + home.string() + "/.local/opt/KelmPdf"};
  EXPECT_EQ(app.InstallerArgs(), expected);
  setenv("HOME", saved.c_str(), 1);
}

void Pump() { uitest::PumpHeadless(); }

// A missing view and a view that is not a label both give the marker text, so a wrong layout fails
// the comparison readably instead of dereferencing null.
std::wstring LabelText(const CPopupController& popup, const wchar_t* name) {
  auto* label = dynamic_cast<gui::CLabel*>(popup.FindView(name));
  return label != nullptr ? label->GetText() : L"<no label>";
}

// The alive check comes first, so a popup whose window is gone counts as not showing without its
// handle being asked.
bool Showing(const CPopupController& popup) {
  return popup.IsWindowAlive() && os::IsWindowVisible(popup.GetHWND());
}

class CompanionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HttpGlobalInit());
    os::SetHeadlessScreen({0, 0, 1280, 1024}, {0, 0, 1280, 1000});
    app_ = std::make_unique<GuiApp>(nullptr, L"Kelmoria");
    app_->SetResourceFolder(os::Utf8ToWide((testenv::BinDir() / "skin").string()) + L"/",
                            L"KelmoriaWindow");
    owner_ = std::make_shared<gui::CWindow>();
    ASSERT_NE(owner_->Create(0, 100, 100, 800, 600, L"owner", os::WS_POPUP | os::WS_VISIBLE), 0u);
    gui::CXMLLoad loader;
    ASSERT_TRUE(loader.LoadWindowFromText(owner_.get(), R"(<Window bkcolor="#FF4080C0"/>)"));
    os::SetActiveWindow(owner_->GetHWND());

    // Earlier tests' downloads are no business of this one.
    for (const auto& entry : fs::directory_iterator(fs::path(os::WideToUtf8(os::TempDir())))) {
      // DownloadedFiles and DownloadFolders look through the whole temporary folder, so anything
      // left there would break the checks that expect it empty.
      fs::remove_all(entry.path());
    }
    dir_ = testenv::MakeDir("companion");
    installer_record_ = dir_ / "installer-args";
    launched_ = dir_ / "launched";
    pid_file_ = dir_ / "installer-pid";
    setenv("KELM_INSTALLER_RECORD", installer_record_.c_str(), 1);
    setenv("KELM_HELPER_RECORD", launched_.c_str(), 1);
    // Set again for each test, because a test that chose "noreg" or "hang" does not put it back
    // and the environment outlives the fixture.
    setenv("KELM_INSTALLER_MODE", "ok", 1);
    // The hosted "installer" hands over to the test installer where it lies, which installs
    // the test helper found beside it; its process id lets the test end a hanging one.
    const fs::path tests = testenv::BinDir().parent_path() / "tests";
    // exec replaces the shell without changing its process id, so the id written by echo is that
    // of the installer that may hang. The single quotes keep paths with blanks whole, and "$@"
    // hands the arguments on unchanged.
    installer_ = "#!/bin/sh\necho $$ > '" + pid_file_.string() + "'\nexec '" +
                 (tests / "kelm_test_installer").string() + "' \"$@\"\n";
    HostSigned(installer_);
    Configure(signer_.PublicKeyBase64());
    // Links opened through the default handler start the test helper, whose record file then shows
    // what it was given.
    os::SetDefaultHandlerProgram((tests / "kelm_test_helper").string());
  }

  // The order matters. A hanging installer is ended first, then the tick jumps ahead so that
  // closed popups are released while the owner window and the application still exist, and the UI
  // queue is drained before the application goes.
  void TearDown() override {
    KillHangingInstaller();
    tick_ += 60000;  // closed popups let go
    Pump();
    owner_.reset();
    os::headless::PumpMessages();
    gui::UiEventQueue::Drain();
    app_.reset();
    // A recorded folder with a program in it counts as installed. Left behind, it would make the
    // next test launch the program at once instead of downloading it.
    os::RegDeleteValue(os::RegRoot::kCurrentUser, L"Software\\KelmPdf", L"directory");
    os::RegDeleteValue(os::RegRoot::kCurrentUser, L"Software\\Kelmpdfeditor", L"directory");
    fs::remove_all(fs::path(os::WideToUtf8(os::ProgramFilesDir())));
    os::SetDefaultHandlerProgram("");
  }

  // The signature is expected at the file's own path with ".sig" added. Calling this again
  // replaces both entries, which is how a test gets back to a good download after hosting a faulty
  // one.
  void HostSigned(const std::string& bytes) {
    service_.HostFile(kReaderPath, bytes);
    service_.HostFile(std::string(kReaderPath) + ".sig", signer_.Sign(bytes));
  }

  // KELMORIA_CONFIG has to name the file to write. An empty key leaves "publisher_key=" without a
  // value, which is the case of no key being set, and the reload makes the running process take up
  // the new text.
  void Configure(const std::string& key) {
    testenv::WriteFile(std::getenv("KELMORIA_CONFIG"),
                       "[signing]\npublisher_key=" + key +
                           "\n[companion]\nreader_url=" + service_.Url(kReaderPath) +
                           "\neditor_url=" + service_.Url("/files/kelmpdfeditor_setup.exe") +
                           "\n[contact]\nchat_link=tencent://message/?uin=800012345\n"
                           "chat_number=800012345\nphone=400-888-1234\n"
                           "email=service@kelmoria.example\n");
    utils::AppConfig::Reload();
  }

  std::wstring ReaderUrl() const { return Utf8ToWide(service_.Url(kReaderPath)); }

  // The clock reads now_ when it is called, not when the controller is made. The download folder
  // is named after it, so a test moves now_ on before a further download that needs a folder of
  // its own.
  std::shared_ptr<CAppController> MakeController(const wchar_t* name = kReader) {
    auto controller = std::make_shared<CAppController>(owner_->GetHWND(), name, ReaderUrl());
    controller->app()->SetClock([this] { return now_; });
    return controller;
  }

  // Everything in the download folders of the temporary folder.
  static std::vector<fs::path> DownloadedFiles() {
    std::vector<fs::path> files;
    const fs::path temp(os::WideToUtf8(os::TempDir()));
    for (const auto& entry : fs::recursive_directory_iterator(temp)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
  }

  // Looks one level deep and counts empty folders too, so it notices a download folder left behind
  // after its file was deleted, which DownloadedFiles would miss.
  static size_t DownloadFolders() {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(os::WideToUtf8(os::TempDir())))) {
      if (entry.is_directory()) ++count;
    }
    return count;
  }

  // The record holds one argument per line. Only text ended by a newline counts: "/S\n/D=x\n"
  // gives two entries, and a last line without its newline would be left out.
  std::vector<std::string> InstallerArgs() const {
    std::vector<std::string> lines;
    std::string text = testenv::ReadFile(installer_record_);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  // Kills only in "hang" mode. In the other modes the installer ends by itself, and its old
  // process id might by then belong to another process. An empty id means that no installer was
  // started, and std::stoi stops at the newline echo adds.
  void KillHangingInstaller() {
    const std::string pid = testenv::ReadFile(pid_file_);
    if (!pid.empty() && std::getenv("KELM_INSTALLER_MODE") == std::string("hang")) {
      kill(std::stoi(pid), SIGKILL);
    }
  }

  std::atomic<DWORD> tick_{100000};
  // Declared after tick_, and so destroyed before it, because the lambda reads tick_ through the
  // fixture.
  os::ScopedTickSource tick_source_{[this] { return tick_.load(); }};
  std::tm now_ = At(2021, 3, 3, 9, 5, 7);
  FakeUpdateService service_{"secret"};
  TestSigner signer_;
  std::unique_ptr<GuiApp> app_;
  std::shared_ptr<gui::CWindow> owner_;
  fs::path dir_;
  fs::path installer_record_;
  fs::path launched_;
  fs::path pid_file_;
  std::string installer_;
};

TEST_F(CompanionTest, AnInstalledProgramStartsAtOnceWithoutPopup) {
  const fs::path folder = fs::path(os::WideToUtf8(os::ProgramFilesDir())) / "KelmPdf";
  fs::create_directories(folder);
  // The helper is copied under the program's name and keeps its execute permission. When started
  // it writes its record file, which is how the test sees the launch.
  fs::copy_file(testenv::BinDir().parent_path() / "tests" / "kelm_test_helper", folder / "KelmPdf");
  os::RegWriteString(os::RegRoot::kCurrentUser, L"Software\\KelmPdf", L"directory",
                     Utf8ToWide(folder.string()));
  auto controller = MakeController();
  EXPECT_EQ(controller->app()->GetExePath(), Utf8ToWide((folder / "KelmPdf").string()));
  controller->Show();
  EXPECT_FALSE(controller->IsWindowAlive());
  EXPECT_TRUE(uitest::PumpHeadlessUntil([&] { return fs::exists(launched_); }));
  EXPECT_EQ(service_.RequestsTo(kReaderPath).size(), 0u);

  // A recorded folder without the program in it is not an installation.
  fs::remove(folder / "KelmPdf");
  EXPECT_FALSE(controller->app()->IsInstalled());
  os::RegDeleteValue(os::RegRoot::kCurrentUser, L"Software\\KelmPdf", L"directory");
  EXPECT_EQ(controller->app()->GetExePath(), L"");
}

TEST_F(CompanionTest, DownloadsChecksInstallsSilentlyAndStartsTheProgram) {
  auto controller = MakeController();
  controller->Show();
  ASSERT_TRUE(Showing(*controller));
  EXPECT_EQ(LabelText(*controller, L"info"), L"正在下载");
  EXPECT_TRUE(controller->FindView(L"logo-read")->IsVisible());
  EXPECT_FALSE(controller->FindView(L"logo-edit")->IsVisible());

  // The launch is the last step of the chain, so waiting for the helper's record covers the
  // download, the check and the install as well.
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return fs::exists(launched_); }));
  EXPECT_FALSE(Showing(*controller));
  const std::vector<std::string> expected{
      "/S", "/D=" + os::WideToUtf8(os::ProgramFilesDir()) + "/KelmPdf"};
  EXPECT_EQ(InstallerArgs(), expected);
  EXPECT_TRUE(controller->app()->IsInstalled());
  EXPECT_EQ(service_.RequestsTo(kReaderPath).size(), 1u);
  EXPECT_EQ(service_.RequestsTo(std::string(kReaderPath) + ".sig").size(), 1u);
  // The installer came into a folder named after the time of the download.
  EXPECT_TRUE(
      fs::exists(fs::path(os::WideToUtf8(os::TempDir())) / "20210303 90507" / "kelmpdf_setup.exe"));
}

TEST_F(CompanionTest, ProgressFollowsTheDownloadAndStopsAt100) {
  auto controller = MakeController();
  // A transfer that stalls never completes, so no install begins by itself and the reports made by
  // hand below are the ones that count.
  service_.HostFile(kReaderPath, installer_, FileFault::kStall, 4);
  controller->Show();
  ASSERT_TRUE(Showing(*controller));
  CApp* app = controller->app().get();
  // The real transfer stops reporting; what it already posted runs now.
  app->CancelDownload();
  Pump();
  // The percentage is cut, not rounded, and capped: 999 of 1000 gives 99%, and 7 of 4 gives 100%.
  // A total of 0 gives 0% whatever the amount done, so there is no division by it.
  const struct {
    uint64_t done;
    uint64_t total;
    const wchar_t* label;
    int bar;
  } cases[] = {
      {0, 0, L"0%", 0},        {5, 0, L"0%", 0},     {1, 4, L"25%", 25},
      {999, 1000, L"99%", 99}, {4, 4, L"100%", 100}, {7, 4, L"100%", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.done);
    // Called directly in place of the transfer; the pump lets what it posts reach the label and
    // the bar before they are read.
    app->OnDownLoadProgress(nullptr, c.done, c.total);
    Pump();
    EXPECT_EQ(LabelText(*controller, L"info-progress"), c.label);
    EXPECT_EQ(dynamic_cast<gui::CProgress*>(controller->FindView(L"progress"))->GetValue(), c.bar);
  }

  // While the installer runs, the counter climbs every 50 ms and stays at 100.
  controller->OnInstallStarted(app);
  Pump();
  EXPECT_EQ(LabelText(*controller, L"info"), L"正在安装");
  // Three timer periods leave the label at 2%, one behind the number of periods.
  for (int step = 0; step < 3; ++step) {
    tick_ += CAppController::kInstallTimerMs;
    Pump();
  }
  EXPECT_EQ(LabelText(*controller, L"info-progress"), L"2%");
  // From 2%, another 150 steps would lead to 152% without the cap.
  for (int step = 0; step < 150; ++step) {
    tick_ += CAppController::kInstallTimerMs;
    Pump();
  }
  EXPECT_EQ(LabelText(*controller, L"info-progress"), L"100%");
  controller->OnClick(controller->FindView(L"close"));
  // Ends the connection the server still holds open, after the popup has been closed.
  service_.server().CutStalled();
}

TEST_F(CompanionTest, ClosingDuringTheDownloadStopsItAndTheNextClickStartsAnew) {
  service_.HostFile(kReaderPath, installer_, FileFault::kStall, 4);
  auto controller = MakeController();
  controller->Show();
  // Makes sure the request has reached the server before the popup closes. Closed earlier, the
  // download might end without a request, and the count of two further down would not hold.
  ASSERT_TRUE(service_.server().WaitForStall(std::chrono::seconds(20)));
  controller->OnClick(controller->FindView(L"close"));
  EXPECT_FALSE(Showing(*controller));
  // No pump comes between the click and these checks: by the time the click returns, the transfer
  // has ended and both the file and its folder are gone.
  EXPECT_FALSE(controller->app()->IsDownloading());
  EXPECT_TRUE(DownloadedFiles().empty());
  EXPECT_EQ(DownloadFolders(), 0u);
  service_.server().CutStalled();

  // A failed download says so and the popup stays.
  service_.HostFile(kReaderPath, installer_, FileFault::kCut, 4);
  now_.tm_sec += 1;
  auto again = MakeController();
  again->Show();
  ASSERT_TRUE(uitest::PumpHeadlessUntil(
      [&] { return LabelText(*again, L"info") == L"网络链接错误，请重试!"; }));
  EXPECT_TRUE(Showing(*again));
  // One request is the stalled download and one the cut download, so a failed transfer is not
  // tried again by itself.
  EXPECT_EQ(service_.RequestsTo(kReaderPath).size(), 2u);
  EXPECT_TRUE(DownloadedFiles().empty());
  again->OnClick(again->FindView(L"close"));

  // The next one goes into a folder of its own and runs through.
  HostSigned(installer_);
  // The clock has now moved twice, from 9:05:07 over 9:05:08 to 9:05:09, which gives the folder
  // "20210303 90509" checked below.
  now_.tm_sec += 1;
  auto third = MakeController();
  third->Show();
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return fs::exists(launched_); }));
  EXPECT_TRUE(
      fs::exists(fs::path(os::WideToUtf8(os::TempDir())) / "20210303 90509" / "kelmpdf_setup.exe"));
}

TEST_F(CompanionTest, AnInstallerThatFailsItsCheckIsDeletedAndNeverStarted) {
  const TestSigner other;
  const struct {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"no signature",
       [&] { service_.HostFile(std::string(kReaderPath) + ".sig", "", FileFault::kNotFound); }},
      {"another key",
       [&] { service_.HostFile(std::string(kReaderPath) + ".sig", other.Sign(installer_)); }},
      {"one changed byte",
       [&] {
         std::string changed = installer_;
         // Flips the lowest bit of the closing quote before the final newline, 0x22 to 0x23. The
         // length stays the same and the hosted signature is still that of the unchanged bytes, so
         // only the signature check can tell.
         changed[changed.size() - 2] ^= 1;
         service_.HostFile(kReaderPath, changed);
       }},
      {"no key set", [&] { Configure(""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before left the file, the signature or the key broken, so all three are put right
    // before the next one breaks its own.
    HostSigned(installer_);
    Configure(signer_.PublicKeyBase64());
    c.arrange();
    now_.tm_min += 1;
    auto controller = MakeController();
    controller->Show();
    ASSERT_TRUE(Showing(*controller));
    // A failed check hides the popup, unlike a failed download, which keeps it open with a
    // message.
    ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return !Showing(*controller); }));
    // The popup can hide before the work behind it has ended, so the test waits for that end
    // before it looks for leftovers.
    EXPECT_TRUE(uitest::PumpHeadlessUntil([&] { return !controller->app()->IsInstalling(); }));
    EXPECT_TRUE(DownloadedFiles().empty());
    EXPECT_FALSE(fs::exists(installer_record_));
    EXPECT_FALSE(controller->app()->IsInstalled());
  }
}

TEST_F(CompanionTest, AnInstallerThatRecordsNothingStartsNothing) {
  setenv("KELM_INSTALLER_MODE", "noreg", 1);
  auto controller = MakeController();
  controller->Show();
  // Both conditions are needed: the record proves that the installer ran, and the hidden popup
  // that the controller has moved on.
  ASSERT_TRUE(uitest::PumpHeadlessUntil(
      [&] { return fs::exists(installer_record_) && !Showing(*controller); }));
  EXPECT_TRUE(uitest::PumpHeadlessUntil([&] { return !controller->app()->IsInstalling(); }));
  // Gives a launch that was still queued the chance to run before the test checks that there was
  // none.
  Pump();
  EXPECT_FALSE(fs::exists(launched_));
  EXPECT_FALSE(controller->app()->IsInstalled());
}

// Records what a CApp tells, from any thread.
class Recorder : public IAppDelegate {
 public:
  void OnProgress(CApp*, float) override {}
  void OnDownloaded(CApp*, const std::wstring& path) override {
    // The path is stored before the atomic flag is set. The test reads the string only after it
    // has seen the flag, so the two threads never touch it at the same time.
    installer = os::WideToUtf8(path);
    downloaded = true;
    ++calls;
  }
  void OnInstallStarted(CApp*) override {
    started = true;
    ++calls;
  }
  void OnInstallFinished(CApp*) override { ++calls; }
  void OnInstallFailed(CApp*) override { ++calls; }
  void OnDownloadFailed(CApp*) override { ++calls; }

  std::atomic<bool> downloaded{false};
  std::atomic<bool> started{false};
  // Progress reports are not counted, so the number changes only when a step starts, ends or
  // fails.
  std::atomic<int> calls{0};
  std::string installer;  // read once `downloaded` is seen
};

TEST_F(CompanionTest, DestroyingTheProgramDuringAHangingInstallReturnsAtOnce) {
  setenv("KELM_INSTALLER_MODE", "hang", 1);
  // Declared before the CApp, which is given its plain address, so the recorder is still there
  // while the program object is being destroyed.
  Recorder recorder;
  auto app = std::make_unique<CApp>(kReader);
  app->SetDelegate(&recorder);
  app->Download(ReaderUrl());
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return recorder.downloaded.load(); }));
  // With no controller as the delegate, nobody goes on from the download to the install, so the
  // test does it.
  app->Install(Utf8ToWide(recorder.installer));
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return recorder.started.load(); }));
  // The started callback alone does not prove that the child is running. Its record does, and the
  // script wrote its process id before that, so TearDown can end it.
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return fs::exists(installer_record_); }));
  const int calls = recorder.calls;
  const auto start = Clock::now();
  app.reset();
  // The installer hangs until killed: waiting for it would never return. The bound leaves a
  // loaded machine room for the thread's own ending.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  // One wait slice gives a thread that outlived the object time to wake and report; the count must
  // stay as it was before the reset.
  std::this_thread::sleep_for(std::chrono::milliseconds(CApp::kInstallerWaitSliceMs));
  EXPECT_EQ(recorder.calls, calls);
}

TEST_F(CompanionTest, TheEditorShowsItsOwnMark) {
  service_.HostFile("/files/kelmpdfeditor_setup.exe", installer_, FileFault::kStall, 4);
  // Built by hand because MakeController passes the reader's URL. The stalled file needs no
  // signature, as the download never gets as far as the check.
  auto controller = std::make_shared<CAppController>(
      owner_->GetHWND(), kEditor, Utf8ToWide(service_.Url("/files/kelmpdfeditor_setup.exe")));
  controller->Show();
  ASSERT_TRUE(Showing(*controller));
  EXPECT_FALSE(controller->FindView(L"logo-read")->IsVisible());
  EXPECT_TRUE(controller->FindView(L"logo-edit")->IsVisible());
  controller->OnClick(controller->FindView(L"close"));
  service_.server().CutStalled();
}

TEST_F(CompanionTest, ContactsGoToTheClipboardAndTheChatToItsHandler) {
  auto contact = CContactController::ShowOver(owner_->GetHWND());
  ASSERT_TRUE(Showing(*contact));
  // The label texts come from the [contact] section that Configure wrote, not from the layout.
  EXPECT_EQ(LabelText(*contact, L"qq-number"), L"800012345");
  EXPECT_EQ(LabelText(*contact, L"tel-number"), L"400-888-1234");
  const struct {
    const wchar_t* button;
    const wchar_t* copied;
  } cases[] = {{L"QQCopy", L"800012345"},
               {L"TelCopy", L"400-888-1234"},
               {L"MailCopy", L"service@kelmoria.example"}};
  for (const auto& c : cases) {
    // Emptied before each click, so a button that copies nothing cannot pass on the text of the
    // one before it.
    os::SetClipboardText(L"");
    contact->OnClick(contact->FindView(c.button));
    EXPECT_EQ(os::GetClipboardText(), c.copied);
  }
  contact->OnClick(contact->FindView(L"QQ"));
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return fs::exists(launched_); }));
  EXPECT_EQ(testenv::ReadFile(launched_), "tencent://message/?uin=800012345\n");
  contact->OnClick(contact->FindView(L"close"));
  EXPECT_FALSE(Showing(*contact));
}

// The main window's "read" while its popup is open only raises the popup.
TEST_F(CompanionTest, ReadTwiceRaisesTheOpenPopupAndAsksOnce) {
  service_.HostFile(kReaderPath, installer_, FileFault::kStall, 4);
  auto window = std::make_shared<gui::CWindow>();
  window->Create(0, 100, 100, 1045, 620, L"Quenvar2018", 0x86070000u);
  gui::CXMLLoad loader;
  ASSERT_TRUE(loader.LoadWindowFromText(window.get(), R"(<Window bkcolor="#FFF4F6FA">
  <View name="read" width="30" height="30"/>
  <View name="redact" width="30" height="30" margin-left="40"/>
  <View name="contact" width="30" height="30" margin-left="80"/>
</Window>)"));
  CAccountApiWrapper account;
  auto main = std::make_unique<CMainController>(account, [] {});
  main->SetWindow(window);
  os::ShowWindow(window->GetHWND(), os::SW_SHOWNORMAL);
  // Starts at the first window of the popup class and follows the window order from there. The
  // walk can meet unrelated windows, so only visible ones owned by the main window are kept.
  const auto popups = [&] {
    std::vector<os::HWND> shown;
    for (os::HWND h = os::FindWindow(L"KelmoriaWindow", nullptr); h != 0;
         h = os::GetWindow(h, os::GW_HWNDNEXT)) {
      if (os::GetWindow(h, os::GW_OWNER) == window->GetHWND() && os::IsWindowVisible(h)) {
        shown.push_back(h);
      }
    }
    return shown;
  };
  main->OnClick(main->FindView(L"read"));
  ASSERT_EQ(popups().size(), 1u);
  ASSERT_TRUE(service_.server().WaitForStall(std::chrono::seconds(20)));
  ASSERT_EQ(popups().size(), 1u);
  // Takes the activation away from the popup, so the check below shows that the second click gave
  // it back.
  os::SetActiveWindow(window->GetHWND());
  main->OnClick(main->FindView(L"read"));
  Pump();
  EXPECT_EQ(popups().size(), 1u);
  EXPECT_EQ(os::GetActiveWindow(), popups().at(0));
  // Still a single request: the second click did not begin another download.
  EXPECT_EQ(service_.RequestsTo(kReaderPath).size(), 1u);

  // Each of these two buttons opens a popup of its own beside the open one, so the count goes from
  // 1 to 2 to 3.
  main->OnClick(main->FindView(L"contact"));
  EXPECT_EQ(popups().size(), 2u);
  main->OnClick(main->FindView(L"redact"));
  EXPECT_EQ(popups().size(), 3u);
  service_.server().CutStalled();
  // The window is closed and its messages are pumped while the controller still exists; then the
  // controller goes before the test lets go of the window it was given.
  os::SendMessage(window->GetHWND(), os::WM_CLOSE, 0, 0);
  Pump();
  main.reset();
  window.reset();
}

}  // namespace
