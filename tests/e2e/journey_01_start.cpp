// Journey 1, start and single instance: the first start opens 1045 x 620 centred and sends
// one run report; a second start raises the running window and leaves with 0; a restored
// window is drawn again and takes clicks; "close" saves the rectangle in ini.ini and a saved
// rectangle is where the window reopens; a second start that day sends no report; on the
// first start of a day a newer version at the update service brings the offer; a start
// while another process holds the instance lock leaves at once; without the updater beside
// it the program starts all the same.
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ini_file.h"
#include "core/singleton.h"
#include "e2e/journey_fixture.h"
#include "platform/registry.h"
#include "platform/text_codec.h"
#include "support/layout_view.h"
#include "support/test_env.h"
#include "updater/client_info.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xatom.h>  // NOLINT(llvm-include-order)
#include <X11/Xlib.h>

#include "support/x_property.h"  // NOLINT(llvm-include-order)
#include "support/xtest_input.h"

namespace {

namespace fs = std::filesystem;
using e2e::JourneyTest;
using xtest::XRect;

constexpr int kCentredX = (JourneyTest::kScreenW - JourneyTest::kMainW) / 2;
constexpr int kCentredY = (JourneyTest::kScreenH - JourneyTest::kMainH) / 2;
// Manifests: the version and the installer's address.
constexpr char kCurrentManifest[] = "v=0.0.0.1**u=http://127.0.0.1:9/setup.bin**sz=1**";
constexpr char kNewerManifest[] = "v=99.0.0.1**u=http://127.0.0.1:9/setup.bin**sz=1**";
// The offer's title band.
constexpr std::uint32_t kOfferBand = 0xE5CFA2;

// The sizes of the square icons in _NET_WM_ICON.
std::vector<int> IconSizes(Display* dpy, Window w) {
  const std::vector<unsigned long> v =
      xtest::ReadProperty(dpy, w, "_NET_WM_ICON", XA_CARDINAL, 1 << 22);
  std::vector<int> sizes;
  for (size_t i = 0; i + 2 <= v.size();) {
    const unsigned long width = v[i];
    const unsigned long height = v[i + 1];
    if (width == height) sizes.push_back(static_cast<int>(width));
    i += 2 + width * height;
  }
  return sizes;
}

// The updater's offer: its 360 x 234 window on the screen (the process has others).
Window OfferWindow(Display* dpy, pid_t pid) {
  for (const Window w : xtest::TopLevelWindows(dpy)) {
    if (!xtest::Viewable(dpy, w)) continue;
    const xtest::XRect r = xtest::Geometry(dpy, w);
    if (r.w == 360 && r.h == 234 && xtest::WindowPid(dpy, w) == pid) return w;
  }
  return 0;
}

// The window asks the window manager to keep it above others (_NET_WM_STATE_ABOVE).
bool KeptAbove(Display* dpy, Window w) {
  const std::vector<unsigned long> atoms =
      xtest::ReadProperty(dpy, w, "_NET_WM_STATE", XA_ATOM, 32);
  const Atom above = XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False);
  return std::find(atoms.begin(), atoms.end(), above) != atoms.end();
}

class StartJourney : public JourneyTest {
 protected:
  static int ReadPos(const wchar_t* key) {
    return IniFile(os::Utf8ToWide(IniPath().string()), L"pos").ReadInt(key, -1);
  }
  static void WriteRect(const os::RECT& r) {
    fs::create_directories(IniPath().parent_path());
    IniFile pos(os::Utf8ToWide(IniPath().string()), L"pos");
    pos.WriteInt(L"left", r.left);
    pos.WriteInt(L"top", r.top);
    pos.WriteInt(L"right", r.right);
    pos.WriteInt(L"bottom", r.bottom);
  }
  void ExpectSavedRect(const XRect& r) {
    EXPECT_EQ(ReadPos(L"left"), r.x);
    EXPECT_EQ(ReadPos(L"top"), r.y);
    EXPECT_EQ(ReadPos(L"right"), r.x + r.w);
    EXPECT_EQ(ReadPos(L"bottom"), r.y + r.h);
  }
  void ExpectAt(const XRect& expected) {
    const XRect r = MainRect();
    EXPECT_EQ(r.x, expected.x);
    EXPECT_EQ(r.y, expected.y);
    EXPECT_EQ(r.w, expected.w);
    EXPECT_EQ(r.h, expected.h);
  }
};

TEST_F(StartJourney, StartSingleInstancePlaceReportsAndOffer) {
  // The update service knows no newer version.
  peers().update().SetManifests({kCurrentManifest});

  Step("first-start");
  ASSERT_NE(Start(), nullptr);
  EXPECT_EQ(os::GetWindowText(main_hwnd()), L"Quenvar2018");
  ExpectAt({kCentredX, kCentredY, kMainW, kMainH});
  const std::vector<int> icons = IconSizes(dpy(), main_xwindow());
  EXPECT_NE(std::find(icons.begin(), icons.end(), 16), icons.end());
  EXPECT_NE(std::find(icons.begin(), icons.end(), 32), icons.end());
  // The first start of the day runs the updater's check: one run report and the version
  // question.
  ASSERT_TRUE(WaitFor([&] { return !peers().update().RequestsTo("/version.php").empty(); },
                      "the updater's version request"));
  EXPECT_TRUE(WaitFor([&] { return !processes().AnyAlive("Kelmoriadata"); }, "the updater ending"));
  ASSERT_EQ(peers().update().Reports().size(), 1u);
  EXPECT_TRUE(peers().update().Reports()[0].flag_ok);

  Step("second-start");
  // A second start raises the minimised first window and leaves with 0.
  os::ShowWindow(main_hwnd(), os::SW_MINIMIZE);
  ASSERT_TRUE(WaitFor([&] { return os::IsIconic(main_hwnd()) != FALSE; }, "minimised"));
  {
    auto second = Launch("Kelmoria", {"-open", "/tmp/x.pdf"});
    ASSERT_TRUE(second->WaitExit()) << "the second start did not leave";
    EXPECT_TRUE(second->ExitedWithZero()) << second->status();
  }
  EXPECT_TRUE(WaitFor([&] { return !os::IsIconic(main_hwnd()); }, "the first window restored"));
  EXPECT_TRUE(os::IsWindowVisible(main_hwnd()));
  EXPECT_EQ(WaitMainHwnd(), main_hwnd());

  Step("restored-drawn");
  // Minimised and restored three times, the window shows what it showed at rest.
  const XRect r = MainRect();
  const int points[][2] = {{r.x + 4, r.y + r.h - 4}, {r.x + r.w / 2, r.y + 8}};
  std::uint32_t at_rest[2];
  for (int i = 0; i < 2; ++i) at_rest[i] = Pixel(points[i][0], points[i][1]);
  auto viewable = [&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(dpy(), main_xwindow(), &a) && a.map_state == IsViewable;
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    os::ShowWindow(main_hwnd(), os::SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([&] { return os::IsIconic(main_hwnd()) != FALSE && !viewable(); },
                        "the window minimised"));
    os::ShowWindow(main_hwnd(), os::SW_RESTORE);
    ASSERT_TRUE(WaitFor(
        [&] {
          const xtest::Screenshot shot(dpy());
          return viewable() && shot.At(points[0][0], points[0][1]) == at_rest[0] &&
                 shot.At(points[1][0], points[1][1]) == at_rest[1];
        },
        "the restored window drawn as at rest"));
  }
  // The first click after the restore closes the program; the rectangle is saved.
  xtest::ClickView(dpy(), r, ViewRect("main.xml", L"close"));
  ASSERT_TRUE(main_program()->WaitExit()) << "the first click on \"close\" did not end it";
  EXPECT_TRUE(main_program()->ExitedWithZero()) << main_program()->status();
  ExpectSavedRect({kCentredX, kCentredY, kMainW, kMainH});
  ExpectNoProgramLeft();

  // Later starts that day: the window reopens where it was closed; the updater starts with
  // each, but sends no further report and asks for no version.
  struct Case {
    const char* what;
    os::RECT saved;
    bool maximise;
    XRect expected_open;
    XRect expected_saved;
  };
  const Case cases[] = {
      {"saved-rectangle", {40, 30, 1140, 700}, false, {40, 30, 1100, 670}, {40, 30, 1100, 670}},
      {"closed-maximised", {50, 60, 1095, 680}, true, {50, 60, 1045, 620}, {50, 60, 1045, 620}},
      {"off-screen",
       {5000, 4000, 6045, 4620},
       false,
       {kCentredX, kCentredY, kMainW, kMainH},
       {kCentredX, kCentredY, kMainW, kMainH}},
  };
  for (const Case& c : cases) {
    Step(c.what);
    SCOPED_TRACE(c.what);
    WriteRect(c.saved);
    ASSERT_NE(Start(), nullptr);
    ExpectAt(c.expected_open);
    if (c.maximise) {
      os::SendMessage(main_hwnd(), os::WM_SYSCOMMAND, os::SC_MAXIMIZE, 0);
      ASSERT_TRUE(WaitFor([&] { return os::IsZoomed(main_hwnd()) != FALSE; }, "maximised"));
      ASSERT_TRUE(WaitFor([&] { return MainRect().w == kScreenW; }, "the maximised width"));
    }
    // The updater was started before the window; it has made up its mind once it ended.
    WaitFor([&] { return !processes().AnyAlive("Kelmoriadata"); }, "the updater ending");
    Close();
    ExpectSavedRect(c.expected_saved);
    ExpectNoProgramLeft();
  }
  EXPECT_EQ(peers().update().Reports().size(), 1u) << "a run report on a later start that day";
  EXPECT_EQ(peers().update().RequestsTo("/version.php").size(), 1u);
}
TEST_F(StartJourney, ANewerVersionBringsTheOffer) {
  // The first start of a day (the updater's day mark removed) with a newer version at the
  // update service: the offer comes up centred on the screen; its close ends the updater.
  os::RegDeleteValue(os::RegRoot::kCurrentUser, kUpdaterRegKey, L"rday");
  peers().update().SetManifests({kNewerManifest});
  ASSERT_NE(Start(), nullptr);
  Step("offer");
  Window offer = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const auto& p : processes().Alive()) {
          if (p.name == "Kelmoriadata") offer = OfferWindow(dpy(), p.pid);
        }
        return offer != 0;
      },
      "the updater's offer window"));
  const XRect box = xtest::Geometry(dpy(), offer);
  // It stays above the other windows, the main window that opened after it too, with a
  // window manager to keep it there or without.
  EXPECT_TRUE(KeptAbove(dpy(), offer));
  EXPECT_TRUE(WaitFor(
      [&] { return xtest::TopLevelAt(dpy(), box.x + box.w / 2, box.y + box.h / 2) == offer; },
      "the offer above the main window"));
  EXPECT_EQ(box.x, (kScreenW - 360) / 2);
  EXPECT_EQ(box.y, (kScreenH - 234) / 2);
  EXPECT_TRUE(WaitFor([&] { return xtest::Near(Pixel(box.x + 100, box.y + 3), kOfferBand); },
                      "the offer's title band"));
  Snapshot("offer");
  EXPECT_EQ(peers().update().Reports().size(), 1u);
  xtest::Click(dpy(), box.x + box.w - 18, box.y + 17);
  EXPECT_TRUE(WaitFor([&] { return !processes().AnyAlive("Kelmoriadata"); },
                      "the updater ending after the offer's close"));
  EXPECT_TRUE(main_program()->Running());
}

TEST_F(StartJourney, WithTheLockHeldAndNoWindowAStartLeavesAtOnce) {
  utils::Singleton held(L"Global\\{4CC3E694-53BD-46B7-B2F1-030BBD63DABE}");
  ASSERT_FALSE(held.IsAlreadyRunning());
  auto program = Launch("Kelmoria");
  ASSERT_TRUE(program->WaitExit());
  EXPECT_TRUE(program->ExitedWithZero()) << program->status();
}

TEST_F(StartJourney, TheProgramStartsTheUpdaterBesideItOncePerStart) {
  // A copy of the program folder: the program itself copied (its folder is where it runs
  // from), everything else linked.
  const fs::path folder = MakeDir("program");
  for (const auto& entry : fs::directory_iterator(testenv::BinDir())) {
    const fs::path target = folder / entry.path().filename();
    if (entry.path().filename() == "Kelmoria") {
      fs::copy_file(entry.path(), target);
    } else if (entry.path().filename() != "Kelmoriadata") {
      fs::create_symlink(entry.path(), target);
    }
  }
  const fs::path log = folder / "updater.log";
  auto run_once = [&] {
    ASSERT_NE(StartExe(folder / "Kelmoria"), nullptr);
    Close();
  };
  Step("no-updater");
  run_once();  // no updater: nothing happens
  EXPECT_FALSE(fs::exists(log));

  Step("updater-per-start");
  Seed(folder / "Kelmoriadata", "#!/bin/sh\necho \"$@\" >> \"" + log.string() + "\"\n");
  fs::permissions(folder / "Kelmoriadata", fs::perms::owner_all);
  run_once();
  run_once();
  EXPECT_TRUE(WaitFor([&] { return testenv::ReadFile(log) == "data=run\ndata=run\n"; },
                      "two updater starts"))
      << testenv::ReadFile(log);
}

}  // namespace
