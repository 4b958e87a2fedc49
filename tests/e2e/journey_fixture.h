// The fixture of every end-to-end journey: the real Kelmoria from the build's bin/, driven
// from outside only, against in-process fakes of every peer.
//
// SetUp starts the fake peers on 127.0.0.1 and makes the settings file that names them
// (the test authority, the publisher key, a short re-poll); the programs run with this test
// binary's private HOME, XDG_* and TMPDIR folders. Before Start() a journey may change
// settings (SetConfig) and seed files (Seed, IniPath(), SignInCachePath()).
//
// The journey then drives the real windows: found through X (title "Quenvar2018",
// _NET_WM_PID), their views placed by loading the skin's layouts headless (ViewRect), clicked
// and typed into with XTest; the clipboard is read as another X client; commands go as
// WM_COPYDATA through the window layer (SendCommand).
//
// Waits are on observable states with generous bounds (WaitFor). A failed check saves the
// screen as <step>.png in <build>/e2e-artifacts/<journey>/, where our programs' sanitizer logs
// also go; any sanitizer report fails the journey. TearDown ends the journey with "close": the
// program exits with 0, Kelmoriadata ends, and no process of ours is left.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/artifacts.h"
#include "e2e/desktop_handler.h"
#include "e2e/fake_peers.h"
#include "e2e/our_processes.h"
#include "e2e/program.h"
#include "e2e/wait_for.h"
#include "gui/view.h"
#include "platform/window.h"
#include "support/x_windows.h"

class GuiApp;

namespace e2e {

// A colour as it shows under a popup's dimming layer over the main window.
std::uint32_t DimmedColour(std::uint32_t c);

class JourneyTest : public ::testing::Test {
 public:
  static constexpr int kScreenW = 1280;
  static constexpr int kScreenH = 1024;
  static constexpr int kMainW = 1045;
  static constexpr int kMainH = 620;
  static constexpr char kMainTitle[] = "Quenvar2018";

  // The folders the programs use, in this binary's private tree.
  static std::filesystem::path DataFolder();       // $XDG_DATA_HOME/Kelmoria
  static std::filesystem::path IniPath();          // DataFolder()/ini.ini
  static std::filesystem::path SignInCachePath();  // DataFolder()/35B90FEE8C21.dat
  static std::filesystem::path SettingsPath();     // $KELMORIA_CONFIG
  // A new empty folder for the journey's own files (sources, outputs).
  static std::filesystem::path MakeDir(const std::string& hint);
  // Writes a file, creating its folders.
  static void Seed(const std::filesystem::path& path, const std::string& bytes);

 protected:
  JourneyTest();
  ~JourneyTest() override;
  void SetUp() override;
  void TearDown() override;

  // --- peers and settings -------------------------------------------------------------
  FakePeers& peers() { return *peers_; }
  // Changes one setting; applies to programs started afterwards.
  void SetConfig(const std::string& section, const std::string& key, const std::string& value);
  // Programs started afterwards read the settings beside them (bin/kelmoria.ini), as shipped.
  void UseShippedSettings();

  // --- programs -----------------------------------------------------------------------
  // Starts Kelmoria and waits until its main window is up, answers as the running instance
  // and is drawn. Null (and a failure) when it did not come.
  Program* Start(const std::vector<std::string>& args = {});
  // The same with a Kelmoria found elsewhere (a copy of the program folder).
  Program* StartExe(const std::filesystem::path& exe, const std::vector<std::string>& args = {});
  // Starts a program of bin/ ("Kelmoria", "Kelmoriadata") without waiting for anything.
  std::unique_ptr<Program> Launch(const std::string& name,
                                  const std::vector<std::string>& args = {});
  std::unique_ptr<Program> LaunchExe(const std::filesystem::path& exe,
                                     const std::vector<std::string>& args = {});
  // When Start() first saw the main window on the screen.
  std::chrono::steady_clock::time_point window_shown_at() const { return window_shown_at_; }
  // The program Start() started; null before.
  Program* main_program() { return main_.get(); }
  // The running instance's main window as the window layer sees it; 0 when none answered.
  os::HWND WaitMainHwnd(std::chrono::milliseconds bound = kBound);
  os::HWND main_hwnd() const { return hwnd_; }
  ::Window main_xwindow() const { return xwin_; }
  // Where the main window is on the screen (read now).
  xtest::XRect MainRect() const;
  // The processes of ours this journey started (Kelmoria, Kelmoriadata, Kelmpdftools).
  OurProcesses& processes() { return *processes_; }

  // --- the screen ---------------------------------------------------------------------
  Display* dpy() const { return dpy_; }
  // A view of the skin layout `layout` ("main.xml"; a layout outside the skin by its path
  // under bin/, "AccountSkin/lgndlg.xml") laid over the main window (or a window of the given
  // size); window coordinates.
  gui::Rect ViewRect(const std::string& layout, const wchar_t* name) const;
  static gui::Rect ViewRect(const std::string& layout, const wchar_t* name, int w, int h);
  // A view of a page layout that the program loads into the frame `frame` (window
  // coordinates, for example ViewRect("main.xml", L"container")); window coordinates.
  static gui::Rect ViewRectIn(const std::string& layout, const wchar_t* name,
                              const gui::Rect& frame);
  // Clicks the centre of `view` (window coordinates) of the main window.
  void ClickRect(const gui::Rect& view);
  // Clicks the centre of a view laid over the window at `over` (the main window by default),
  // once the program shows the pointer over it where the view has a hover look.
  void ClickView(const std::string& layout, const wchar_t* name);
  void ClickView(const std::string& layout, const wchar_t* name, const xtest::XRect& over);
  void Click(int x, int y);
  // Types ASCII text into the window that has the keyboard.
  void TypeText(const std::string& text);
  std::uint32_t Pixel(int x, int y) const;
  // The main window's body (its lower left corner, which no popup box covers) dimmed by a
  // popup, or not; measured against the colour it had when Start() returned, so only while
  // the page shown has the same corner.
  bool WaitDimmed(const std::string& what);
  bool WaitUndimmed(const std::string& what);
  // Answers the open-file dialog `dialog` of the main program (0: the next one it shows, after
  // a click on its "add" button) by keyboard, each key typed once: once the dialog has the
  // keyboard, the path's "/" opens its location field, the path goes there and Return confirms.
  // False (and a failure) when no dialog came, it never had the keyboard or did not close.
  bool ChooseInFileDialog(const std::filesystem::path& path, ::Window dialog = 0);
  // Waits until the X server sends the keyboard to `window`. A window manager gives it to a
  // new window; without one (plain Xvfb) the user's keys are sent there here.
  bool WaitKeyboard(::Window window, const std::string& what);
  // Waits until the label `view` of `layout`, laid over the main window, shows `text` on the
  // screen: its pixels as the project's own drawing paints the layout with that text.
  // `over`: another window of the layout, where it is on the screen; `centred`: the program
  // centres the label's text. A layout outside the
  // skin ("AccountSkin/commmsg.xml") is named by its path under bin/.
  bool WaitText(const std::string& layout, const wchar_t* view, const std::wstring& text);
  bool WaitText(const std::string& layout, const wchar_t* view, const std::wstring& text,
                const xtest::XRect& over, bool centred = false);
  // A window of the main program on the screen other than the main window and those in
  // `known` (a popup with a window of its own); 0 (and a failure) when none came.
  ::Window WaitOtherWindow(const std::vector<::Window>& known, const std::string& what);
  // The CLIPBOARD selection as another X client reads it.
  std::string Clipboard() const;
  // The addresses the programs asked the desktop to open (web links, folders, files).
  std::vector<std::string> OpenedByDesktop() const { return desktop_->Opened(); }

  // --- commands from another process -------------------------------------------------
  // Sends `json` enciphered under the command key as WM_COPYDATA 0x100 to the main window.
  LRESULT SendCommand(const std::string& json);
  LRESULT SendCopyData(os::HWND hwnd, WPARAM tag, const std::string& bytes);
  // Signs a user in as another program of ours does ("login" over WM_COPYDATA) and waits for
  // the sign-in cache on disk.
  bool SignInByCommand(const std::string& user_id, const std::string& nickname,
                       const std::string& email);

  // --- waits, steps and failures ------------------------------------------------------
  // Runs our messages until `done`; a failure naming `what` when `bound` passed first.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound,
               const std::string& what) {
    return e2e::WaitFor(done, bound, what);
  }
  bool WaitFor(const std::function<bool()>& done, const std::string& what) {
    return e2e::WaitFor(done, kBound, what);
  }
  // Names the journey's current step: a failure from here on saves the screen as <step>.png.
  void Step(const std::string& name);
  const std::string& step() const { return step_; }
  // Saves the screen into the artifacts folder now; its path.
  std::filesystem::path SaveScreen(const std::string& name);
  // A screen worth a look: saved as <journey>-<name>.png in the folder $KELM_E2E_SHOTS names,
  // nowhere when it is not set.
  void Snapshot(const std::string& name);
  Artifacts& artifacts() { return *artifacts_; }

  // --- the end ------------------------------------------------------------------------
  // "close" on the main window: the program exits with 0. TearDown calls it when the journey
  // left the program running.
  void Close();
  // Waits until no process of ours is left (Kelmoriadata included); kills what stays, with a
  // failure.
  void ExpectNoProgramLeft();

 private:
  class FailureScreens;
  friend class FailureScreens;
  std::vector<std::string> ProgramEnvironment() const;
  void WriteSettings() const;
  void OnFailure();
  bool HasPidOf(::Window window, pid_t pid) const;

  static Display* dpy_;
  static Artifacts* artifacts_;
  std::unique_ptr<FakePeers> peers_;
  std::unique_ptr<DesktopHandler> desktop_;
  ConfigValues settings_;
  bool shipped_settings_ = false;
  std::unique_ptr<GuiApp> app_;
  std::unique_ptr<OurProcesses> processes_;
  std::unique_ptr<Program> main_;
  os::HWND hwnd_ = 0;
  ::Window xwin_ = 0;
  std::chrono::steady_clock::time_point window_shown_at_;
  std::uint32_t body_ = 0;
  std::string step_ = "start";
  std::string test_name_;
  std::vector<std::string> failed_steps_;
  FailureScreens* listener_ = nullptr;  // owned by GoogleTest's listener list while set
};

}  // namespace e2e
