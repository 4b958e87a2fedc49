#include "e2e/journey_fixture.h"

#include <errno.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <tuple>

#include "core/app_config.h"
#include "core/cipher.h"
#include "e2e/clipboard.h"
#include "e2e/rendered_text.h"
#include "e2e/skin_file.h"
#include "gui/gui_app.h"
#include "gui/window.h"
#include "gui/window_controller.h"
#include "platform/text_codec.h"
#include "support/layout_view.h"
#include "support/test_env.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/XKBlib.h>  // NOLINT(llvm-include-order)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "support/x_property.h"  // NOLINT(llvm-include-order)
#include "support/xtest_input.h"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kMainWindowClass[] = L"KelmoriaWindow";
// Only this binary's programs carry it: how their processes are told from other journeys'.
constexpr char kMarkerName[] = "KELM_E2E_JOURNEY";

// The same string goes into each launched program's environment and to OurProcesses, so the two
// must stay identical or leftover processes would not be recognised.
std::string Marker() { return std::string(kMarkerName) + "=" + testenv::Root().string(); }

// The fallback is used only when the variable is unset; one that is set but empty yields an empty
// string.
std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

}  // namespace

// Scales each 8-bit channel to six tenths, rounding down, and drops bits above 24. For example
// 0xFFFFFF gives 255 * 6 / 10 = 153 per channel, so 0x999999; a channel of 128 becomes 76.
std::uint32_t DimmedColour(std::uint32_t c) {
  return (((c >> 16) & 0xFF) * 6 / 10) << 16 | (((c >> 8) & 0xFF) * 6 / 10) << 8 |
         ((c & 0xFF) * 6 / 10);
}

// Saves the screen once per failing step.
class JourneyTest::FailureScreens : public ::testing::EmptyTestEventListener {
 public:
  explicit FailureScreens(JourneyTest* journey) : journey_(journey) {}
  // GoogleTest reports successful checks here as well, hence the test on failed().
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (result.failed()) journey_->OnFailure();
  }

 private:
  JourneyTest* journey_;
};

Display* JourneyTest::dpy_ = nullptr;
Artifacts* JourneyTest::artifacts_ = nullptr;

fs::path JourneyTest::DataFolder() { return fs::path(EnvOr("XDG_DATA_HOME", "")) / "Kelmoria"; }
fs::path JourneyTest::IniPath() { return DataFolder() / "ini.ini"; }
fs::path JourneyTest::SignInCachePath() { return DataFolder() / "35B90FEE8C21.dat"; }
fs::path JourneyTest::SettingsPath() { return EnvOr("KELMORIA_CONFIG", ""); }
fs::path JourneyTest::MakeDir(const std::string& hint) { return testenv::MakeDir(hint); }
void JourneyTest::Seed(const fs::path& path, const std::string& bytes) {
  testenv::WriteFile(path, bytes);
}

JourneyTest::JourneyTest() = default;
JourneyTest::~JourneyTest() = default;

// The skip and the ASSERTs return from here early, and GoogleTest still runs TearDown afterwards,
// which is why TearDown checks its pointers before using them.
void JourneyTest::SetUp() {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "a journey runs under Xvfb";
  ASSERT_TRUE(fs::exists(testenv::BinDir() / "Kelmoria")) << testenv::BinDir();
  // One connection and one artifacts folder for the whole binary: while a client stays
  // connected the X server does not reset between the tests of a journey.
  if (!dpy_) dpy_ = XOpenDisplay(nullptr);
  ASSERT_NE(dpy_, nullptr);
  // The programs' windows come and go while a journey looks at them: a request about a window
  // that has just gone must not end the test (Xlib's default handler exits).
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  if (!artifacts_) artifacts_ = new Artifacts(program_invocation_short_name);  // NOLINT
  // Repeated for each test, because TearDown of an earlier one may have removed the folder when it
  // was empty.
  fs::create_directories(artifacts_->folder());
  // Kept now: GoogleTest holds its lock while it reports a failure to the listener.
  test_name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  listener_ = new FailureScreens(this);  // NOLINT: GoogleTest owns its listeners
  ::testing::UnitTest::GetInstance()->listeners().Append(listener_);

  peers_ = std::make_unique<FakePeers>();
  // The peers must exist first, since the starting settings come from them. SetConfig changes this
  // copy later.
  settings_ = peers_->Settings();
  desktop_ = std::make_unique<DesktopHandler>();
  processes_ = std::make_unique<OurProcesses>(Marker());
  // This process finds and messages the programs' windows through the window layer.
  app_ = std::make_unique<GuiApp>(nullptr, L"e2e");
  app_->SetResourceFolder(os::Utf8ToWide((testenv::BinDir() / "skin").string()), L"E2eWindow");
}

// The order matters: the program is closed and leftovers are waited for before the sanitizer
// reports are read, so that reports written at exit are included. The listener is removed after
// these checks, so their failures still save a screen.
void JourneyTest::TearDown() {
  if (dpy_ && artifacts_) {
    Step("close");
    if (main_ && main_->Running()) Close();
    ExpectNoProgramLeft();
    for (const std::string& report : artifacts_->SanitizerReports()) {
      ADD_FAILURE() << "a sanitizer report from our programs: " << report;
    }
    if (!HasFailure()) artifacts_->RemoveIfEmpty();
  }
  if (listener_) {
    // Release hands ownership back from GoogleTest, so the delete belongs here. The listener holds
    // a plain pointer to this fixture and must not outlive it, or a failure in the next test would
    // call into a destroyed object.
    delete ::testing::UnitTest::GetInstance()->listeners().Release(listener_);  // NOLINT
    listener_ = nullptr;
  }
  main_.reset();
  app_.reset();
  peers_.reset();
}

void JourneyTest::SetConfig(const std::string& section, const std::string& key,
                            const std::string& value) {
  // Changes only the map; the file is rewritten from it at the next launch, so a program already
  // running does not get the new value from here.
  settings_[section][key] = value;
}

void JourneyTest::UseShippedSettings() { shipped_settings_ = true; }

// Rewrites the whole file from the map. A value "v" under section "s" and key "k" becomes the
// lines "[s]" and "k=v".
void JourneyTest::WriteSettings() const {
  std::string text;
  for (const auto& [section, values] : settings_) {
    text.append("[").append(section).append("]\n");
    for (const auto& [key, value] : values) text.append(key).append("=").append(value).append("\n");
  }
  testenv::WriteFile(SettingsPath(), text);
  utils::AppConfig::Reload();  // the command key of SendCommand comes from the same file
}

// Copies this process's environment, leaving out the variables that are set afresh below, so that
// no name appears twice with competing values.
std::vector<std::string> JourneyTest::ProgramEnvironment() const {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    const bool sanitizer_options =
        std::any_of(std::begin(kSanitizers), std::end(kSanitizers),
                    [&](const Sanitizer& sanitizer) { return name == sanitizer.options_variable; });
    if (sanitizer_options || name == kMarkerName) continue;
    // Without this variable the program is not pointed at the journey's settings file, which
    // LaunchExe does not write in this mode either.
    if (shipped_settings_ && name == "KELMORIA_CONFIG") continue;
    env.push_back(text);
  }
  for (const Sanitizer& sanitizer : kSanitizers) {
    // Options already set by whoever runs the tests are passed in, so that SanitizerOptions can
    // take them into account.
    env.push_back(std::string(sanitizer.options_variable) + "=" +
                  artifacts_->SanitizerOptions(sanitizer, EnvOr(sanitizer.options_variable, "")));
  }
  env.push_back(Marker());
  // GTK keeps its settings in memory and talks to no accessibility bus.
  env.emplace_back("GSETTINGS_BACKEND=memory");
  env.emplace_back("NO_AT_BRIDGE=1");
  return env;
}

std::unique_ptr<Program> JourneyTest::Launch(const std::string& name,
                                             const std::vector<std::string>& args) {
  return LaunchExe(testenv::BinDir() / name, args);
}

std::unique_ptr<Program> JourneyTest::LaunchExe(const fs::path& exe,
                                                const std::vector<std::string>& args) {
  // Must come before the Program is constructed, so the new process finds the finished file.
  if (!shipped_settings_) WriteSettings();
  auto program = std::make_unique<Program>(exe, args, ProgramEnvironment());
  // A failed start is recorded but the object is still returned, so callers have to ask Started()
  // before they use the pid.
  EXPECT_TRUE(program->Started()) << exe;
  return program;
}

os::HWND JourneyTest::WaitMainHwnd(std::chrono::milliseconds bound) {
  os::HWND hwnd = 0;
  PumpUntil(
      [&] {
        hwnd = gui::FindInstanceWindow(kMainWindowClass);
        return hwnd != 0 && os::SendMessage(hwnd, gui::kMsgQueryMainWindow, 0, 0) == 1;
      },
      bound);
  return hwnd;
}

Program* JourneyTest::Start(const std::vector<std::string>& args) {
  return StartExe(testenv::BinDir() / "Kelmoria", args);
}

// Passes through three stages, each with its own failure: the X window with the program's pid and
// title, the window layer's answer, and the first drawn pixel. A null result can therefore still
// leave a process running in main_, which TearDown closes.
Program* JourneyTest::StartExe(const fs::path& exe, const std::vector<std::string>& args) {
  // Cleared so that a failed restart does not leave the handles of the previous run behind.
  hwnd_ = 0;
  xwin_ = 0;
  main_ = LaunchExe(exe, args);
  if (!main_->Started()) return nullptr;
  const pid_t pid = main_->pid();
  if (!WaitFor(
          [&] {
            xwin_ = xtest::FindWindowByPid(dpy_, pid, kMainTitle);
            return xwin_ != 0 && xtest::Geometry(dpy_, xwin_).w > 1;
          },
          "the main window on the screen")) {
    return nullptr;
  }
  window_shown_at_ = std::chrono::steady_clock::now();
  hwnd_ = WaitMainHwnd();
  if (hwnd_ == 0) {
    ADD_FAILURE() << "the main window does not answer as the running instance";
    return nullptr;
  }
  // Read again at every look: a window manager may still be framing and placing the window.
  const auto bottom_left = [&] {
    const xtest::XRect r = MainRect();
    // Four pixels in from the lower left corner: a 1045 x 620 window at (100, 50) is sampled at
    // (104, 666). A value of 0 counts as not drawn yet.
    return Pixel(r.x + 4, r.y + r.h - 4);
  };
  if (!WaitFor([&] { return bottom_left() != 0; }, "the main window drawn")) return nullptr;
  // The reference colour for WaitDimmed and WaitUndimmed, which sample the same spot.
  body_ = bottom_left();
  return main_.get();
}

xtest::XRect JourneyTest::MainRect() const { return xtest::Geometry(dpy_, xwin_); }

gui::Rect JourneyTest::ViewRect(const std::string& layout, const wchar_t* name, int w, int h) {
  return xtest::LayoutViewRect(SkinFile(layout), name, w, h);
}

gui::Rect JourneyTest::ViewRect(const std::string& layout, const wchar_t* name) const {
  const xtest::XRect r = MainRect();
  return ViewRect(layout, name, r.w, r.h);
}

gui::Rect JourneyTest::ViewRectIn(const std::string& layout, const wchar_t* name,
                                  const gui::Rect& frame) {
  // The layout is laid out at the frame's size and then shifted: a view at (10, 20) in a frame at
  // (200, 60) ends up at (210, 80).
  gui::Rect r = ViewRect(layout, name, frame.width, frame.height);
  r.x += frame.x;
  r.y += frame.y;
  return r;
}

void JourneyTest::ClickRect(const gui::Rect& view) { xtest::ClickView(dpy_, MainRect(), view); }

void JourneyTest::ClickView(const std::string& layout, const wchar_t* name) {
  ClickView(layout, name, MainRect());
}

void JourneyTest::ClickView(const std::string& layout, const wchar_t* name,
                            const xtest::XRect& over) {
  const gui::Rect r = ViewRect(layout, name, over.w, over.h);
  const int x = xtest::CentreX(over, r);
  const int y = xtest::CentreY(over, r);
  const int edge_x = over.x + r.x + 3;
  // Sampled before the pointer moves, since the hover look is recognised by a change from this
  // colour. The spot is near the view's left edge, at the height of its centre.
  const std::uint32_t before = Pixel(edge_x, y);
  xtest::Motion(dpy_, x, y);
  // A view with a hover look shows it once the program has seen the pointer; a plain view
  // never changes, and the click goes after a short bound.
  PumpUntil([&] { return Pixel(edge_x, y) != before; }, std::chrono::milliseconds(1500));
  xtest::Press(dpy_);
}

void JourneyTest::Click(int x, int y) { xtest::Click(dpy_, x, y); }

void JourneyTest::TypeText(const std::string& text) { xtest::TypeAscii(dpy_, text); }

std::uint32_t JourneyTest::Pixel(int x, int y) const { return xtest::Pixel(dpy_, x, y); }

bool JourneyTest::WaitDimmed(const std::string& what) {
  // Read once, so the window has to stay where it is during the wait. WaitUndimmed relies on the
  // same.
  const xtest::XRect r = MainRect();
  return WaitFor([&] { return xtest::Near(Pixel(r.x + 4, r.y + r.h - 4), DimmedColour(body_)); },
                 "the main window dimmed by " + what);
}

bool JourneyTest::WaitUndimmed(const std::string& what) {
  const xtest::XRect r = MainRect();
  return WaitFor([&] { return xtest::Near(Pixel(r.x + 4, r.y + r.h - 4), body_); },
                 "the main window undimmed after " + what);
}

std::string JourneyTest::Clipboard() const { return ReadClipboard(dpy_); }

bool JourneyTest::WaitText(const std::string& layout, const wchar_t* view,
                           const std::wstring& text) {
  return WaitText(layout, view, text, MainRect());
}

// Paints the expected label off screen, reduces it and the screen to masks of ink against
// background, and polls until the masks nearly agree. Comparing masks instead of colours lets the
// two backgrounds differ.
bool JourneyTest::WaitText(const std::string& layout, const wchar_t* view, const std::wstring& text,
                           const xtest::XRect& r, bool centred) {
  const RenderedText expected(layout, view, text, r.w, r.h, centred);
  const std::string what = "\"" + os::WideToUtf8(text) + "\" in " + layout;
  if (!expected.Valid()) {
    ADD_FAILURE() << "no label " << os::WideToUtf8(view) << " in " << layout;
    return false;
  }
  // The ink of each: the pixels away from the label's background (its most common colour).
  // The backgrounds may differ (the layout painted alone has none behind its box); the glyphs
  // must lie where they are, antialiased edges aside.
  const gui::Rect& box = expected.rect();
  auto ink = [&](const std::function<std::uint32_t(int, int)>& at) {
    std::map<std::uint32_t, int> counts;
    for (int y = box.y; y < box.y + box.height; ++y) {
      for (int x = box.x; x < box.x + box.width; ++x) ++counts[at(x, y)];
    }
    std::uint32_t background = 0;
    int most = -1;
    // The map is ordered and the comparison strict, so on a tie the numerically lowest colour
    // becomes the background.
    for (const auto& [colour, count] : counts) {
      if (count > most) std::tie(background, most) = std::tie(colour, count);
    }
    std::vector<bool> mask;
    for (int y = box.y; y < box.y + box.height; ++y) {
      for (int x = box.x; x < box.x + box.width; ++x) {
        mask.push_back(!xtest::Near(at(x, y), background, 96));
      }
    }
    return mask;
  };
  const std::vector<bool> want = ink([&](int x, int y) { return expected.At(x, y); });
  const auto inked = static_cast<int>(std::count(want.begin(), want.end(), true));
  // Without enough ink the comparison would prove little: an empty expected mask would match a
  // blank area of the screen.
  if (inked < 20) {
    ADD_FAILURE() << "the layout paints no text for " << what;
    return false;
  }
  return WaitFor(
      [&] {
        // Captures just the label's box, while At is still asked with screen coordinates; `r` adds
        // the window's origin to the layout's own.
        const xtest::Screenshot shot(dpy_, r.x + box.x, r.y + box.y, box.width, box.height);
        const std::vector<bool> seen = ink([&](int x, int y) { return shot.At(r.x + x, r.y + y); });
        int differing = 0;
        for (size_t i = 0; i < want.size(); ++i) differing += want[i] != seen[i] ? 1 : 0;
        // Missing and surplus ink both count, and the total may reach a tenth of the expected ink:
        // with 200 inked pixels, 20 may differ and 21 may not.
        return differing * 10 <= inked;
      },
      what);
}

::Window JourneyTest::WaitOtherWindow(const std::vector<::Window>& known, const std::string& what) {
  ::Window found = 0;
  const pid_t pid = main_->pid();
  WaitFor(
      [&] {
        // Reset at every look, so a window that matched earlier and has since gone is not
        // returned. When several match, the last one listed wins.
        found = 0;
        for (const ::Window w : xtest::TopLevelWindows(dpy_)) {
          if (w == xwin_ || std::find(known.begin(), known.end(), w) != known.end() ||
              !xtest::Viewable(dpy_, w)) {
            continue;
          }
          // The toolkit's own 10 x 10 leader windows are left out by their size.
          const xtest::XRect r = xtest::Geometry(dpy_, w);
          if (r.w >= 50 && r.h >= 50 && HasPidOf(w, pid)) found = w;
        }
        return found != 0;
      },
      what);
  return found;
}

bool JourneyTest::ChooseInFileDialog(const fs::path& path, ::Window dialog) {
  if (dialog == 0) dialog = WaitOtherWindow({}, "the open-file dialog");
  if (dialog == 0 || !WaitKeyboard(dialog, "the open-file dialog")) return false;
  // The path's "/" opens the location field (leaving the recent files for the folders) and
  // the rest goes into it: the dialog takes the keys in the order they were typed.
  TypeText(path.string());
  xtest::Key(dpy_, XK_Return);
  return WaitFor([&] { return !xtest::Viewable(dpy_, dialog); }, "the open-file dialog closing");
}

bool JourneyTest::WaitKeyboard(::Window window, const std::string& what) {
  // X refuses to focus a window that is not viewable, so this wait has to precede XSetInputFocus.
  if (!WaitFor([&] { return xtest::Viewable(dpy_, window); }, what + " shown")) return false;
  if (!xtest::HasWindowManager(dpy_)) {
    const xtest::IgnoreXErrors ignore(dpy_);  // it may close meanwhile
    XSetInputFocus(dpy_, window, RevertToParent, CurrentTime);
  }
  return WaitFor([&] { return xtest::HasKeyboard(dpy_, window); }, what + " with the keyboard");
}

bool JourneyTest::HasPidOf(::Window window, pid_t pid) const {
  return xtest::WindowPid(dpy_, window) == pid;
}

bool JourneyTest::SignInByCommand(const std::string& user_id, const std::string& nickname,
                                  const std::string& email) {
  // The text fields are Base64, so quotes or backslashes in them cannot break the JSON. The reply
  // is not checked; success is the cache file existing, and one already there before the call
  // satisfies the wait at once.
  SendCommand(R"({"type":"login","loginType":0,"userID":")" + Base64Encode(user_id) +
              R"(","username":")" + Base64Encode(nickname) + R"(","email":")" +
              Base64Encode(email) + R"("})");
  return WaitFor([] { return fs::exists(SignInCachePath()); }, "the sign-in cache");
}

LRESULT JourneyTest::SendCopyData(os::HWND hwnd, WPARAM tag, const std::string& bytes) {
  // This structure and the bytes it points to live only as long as this call, which is why the
  // message is sent and not posted.
  os::COPYDATASTRUCT data;
  data.cbData = static_cast<DWORD>(bytes.size());
  data.lpData = const_cast<char*>(bytes.data());
  return os::SendMessage(hwnd, os::WM_COPYDATA, tag, reinterpret_cast<LPARAM>(&data));
}

LRESULT JourneyTest::SendCommand(const std::string& json) {
  // Needs the handle that Start stored.
  return SendCopyData(hwnd_, 0x100, DesEncrypt(GetCommandKey(), json));
}

void JourneyTest::Step(const std::string& name) { step_ = name; }

fs::path JourneyTest::SaveScreen(const std::string& name) {
  return artifacts_->SaveScreen(dpy_, name);
}

void JourneyTest::Snapshot(const std::string& name) {
  const char* folder = std::getenv("KELM_E2E_SHOTS");
  // An empty variable counts as unset.
  if (!folder || !*folder) return;
  fs::create_directories(folder);
  const xtest::Screenshot shot(dpy_);
  shot.SavePng(
      (fs::path(folder) / (std::string(program_invocation_short_name) + "-" + name + ".png"))
          .string());
}

void JourneyTest::OnFailure() {
  if (std::find(failed_steps_.begin(), failed_steps_.end(), step_) != failed_steps_.end()) return;
  // Recorded before saving, so further failures in the same step return above. The test's name is
  // part of the file name, as in "TheLauncherLearnsTheMainWindow-from-the-block", which keeps
  // equal step names of different tests apart.
  failed_steps_.push_back(step_);
  SaveScreen(test_name_ + "-" + step_);
}

void JourneyTest::Close() {
  ASSERT_TRUE(main_ && main_->Started());
  const xtest::XRect r = MainRect();
  // Worked out once, before the first click; the later attempts reuse this position.
  const gui::Rect close = ViewRect("main.xml", L"close", r.w, r.h);
  // A window that has only just appeared may still be settling on a loaded machine: the user
  // clicks again while it stays.
  for (int attempt = 0; attempt < 6 && main_->Running(); ++attempt) {
    xtest::ClickView(dpy_, r, close);
    main_->WaitExit(std::chrono::milliseconds(5000));
  }
  if (main_->Running()) {
    ADD_FAILURE() << "\"close\" did not end the program";
    main_->Kill();
    return;
  }
  EXPECT_TRUE(main_->ExitedWithZero()) << "exit status " << main_->status();
}

void JourneyTest::ExpectNoProgramLeft() {
  std::vector<pid_t> keep;
  // The main program's pid is listed as one to keep, so that reaping leaves its exit status to
  // main_, which Close reads.
  if (main_) keep.push_back(main_->pid());
  const bool gone = PumpUntil([&] {
    processes_->ReapAdopted(keep);
    return processes_->Alive().empty();
  });
  if (gone) return;
  for (const auto& left : processes_->Alive()) {
    ADD_FAILURE() << left.name << " (" << left.pid << ") is still running";
    kill(left.pid, SIGKILL);
  }
  // Killed processes take a moment to go and may need reaping, so this waits again to keep them
  // out of the next test. The result is ignored because the failures are already recorded.
  PumpUntil([&] {
    processes_->ReapAdopted(keep);
    return processes_->Alive().empty();
  });
}

}  // namespace e2e
