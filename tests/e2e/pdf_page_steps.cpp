#include "e2e/pdf_page_steps.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "e2e/page_screen.h"
#include "platform/window.h"
#include "support/test_env.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/keysym.h>  // NOLINT(llvm-include-order)

#include <X11/extensions/XTest.h>
#include "support/layout_view.h"  // NOLINT(llvm-include-order)
#include "support/x_property.h"
#include "support/xtest_input.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

// The window `window` stands over for the window manager (0 when none).
::Window TransientFor(Display* dpy, ::Window window) {
  const xtest::IgnoreXErrors quiet(dpy);
  const std::vector<unsigned long> owner =
      xtest::ReadProperty(dpy, window, "WM_TRANSIENT_FOR", XA_WINDOW, 1);
  return owner.size() == 1 ? owner.front() : 0;
}

// The top-level windows of the process that are showing, bottom first.
std::vector<::Window> ShowingWindowsOf(Display* dpy, pid_t pid) {
  const xtest::IgnoreXErrors quiet(dpy);
  std::vector<::Window> found;
  for (const ::Window w : xtest::TopLevelWindows(dpy)) {
    if (xtest::Viewable(dpy, w) && xtest::WindowPid(dpy, w) == pid) {
      found.push_back(w);
    }
  }
  return found;
}

bool Empty(const gui::Rect& r) { return r.width <= 0 || r.height <= 0; }

// The main window's hot tab with `page` open in it.
PageScreen HotPage(const xtest::XRect& main, const PdfPage& page) {
  return PageScreen("hot-transform-frame", main.w, main.h, {page.list_layout, page.output_layout});
}

}  // namespace

// --- the main window ------------------------------------------------------------------------

void PdfPageJourney::SignIn() { EXPECT_TRUE(SignInByCommand("1001", "小明", "ming@example.com")); }

void PdfPageJourney::OpenPage(const PdfPage& page) {
  const xtest::XRect main = MainRect();
  if (!page_open_) {
    // Waited for: a command sent next is served before a click still queued, and the page it
    // opens would take the click on its nav bar, where the tile was.
    const auto home = Shot();
    ClickAt(ViewRect("main.xml", page.cell, main.w, main.h));
    EXPECT_TRUE(WaitChanged(*home, "the page opened from its tile", {}, 400));
  } else {
    // The nav bar of the hot tab shows once a page is open.
    ClickAt(HotPage(main, page).NavItem(page.nav));
  }
  // The program takes our clicks in order: the next one already finds the page.
  page_open_ = true;
}

// --- a page and its rows ---------------------------------------------------------------------

gui::Rect PdfPageJourney::PageView(const PdfPage& page, const wchar_t* name) const {
  return HotPage(MainRect(), page).View(name);
}

gui::Rect PdfPageJourney::RowView(const PdfPage& page, int row, const wchar_t* name) const {
  return HotPage(MainRect(), page).RowView(row, page.item_layout, name);
}

void PdfPageJourney::ClickAt(const gui::Rect& view) {
  const xtest::XRect main = MainRect();
  const int x = xtest::CentreX(main, view);
  const int y = xtest::CentreY(main, view);
  const int edge_x = main.x + view.x + 3;
  const std::uint32_t before = Pixel(edge_x, y);
  xtest::Motion(dpy(), x, y);
  // A view with a hover look shows it once the program has seen the pointer; a plain view
  // never changes, and the click goes after a short bound.
  PumpUntil([&] { return Pixel(edge_x, y) != before; }, std::chrono::milliseconds(500));
  xtest::Press(dpy());
}

void PdfPageJourney::TypeInto(const gui::Rect& edit, const std::string& text) {
  ClickAt(edit);
  xtest::Key(dpy(), XK_End);
  for (int i = 0; i < 24; ++i) xtest::Key(dpy(), XK_BackSpace);
  TypeText(text);
}

std::unique_ptr<xtest::Screenshot> PdfPageJourney::Shot() {
  const xtest::XRect main = MainRect();
  return std::make_unique<xtest::Screenshot>(dpy(), main.x, main.y, main.w, main.h);
}

bool PdfPageJourney::WaitChanged(const xtest::Screenshot& before, const std::string& what,
                                 const gui::Rect& view, int pixels) {
  const xtest::XRect main = MainRect();
  const gui::Rect area = Empty(view) ? gui::Rect{0, 0, main.w, main.h} : view;
  return WaitFor(
      [&] {
        const xtest::Screenshot now(dpy(), main.x + area.x, main.y + area.y, area.width,
                                    area.height);
        int changed = 0;
        for (int y = main.y + area.y; y < main.y + area.y + area.height; y += 2) {
          for (int x = main.x + area.x; x < main.x + area.x + area.width; x += 2) {
            if (now.At(x, y) != before.At(x, y) && ++changed >= pixels) return true;
          }
        }
        return false;
      },
      what);
}

bool PdfPageJourney::Drawn(const gui::Rect& view) const {
  const xtest::XRect main = MainRect();
  const xtest::Screenshot shot(dpy(), main.x + view.x, main.y + view.y, view.width, view.height);
  const std::uint32_t first = shot.At(main.x + view.x, main.y + view.y);
  for (int y = 0; y < view.height; ++y) {
    for (int x = 0; x < view.width; ++x) {
      if (shot.At(main.x + view.x + x, main.y + view.y + y) != first) return true;
    }
  }
  return false;
}

bool PdfPageJourney::WaitDrawn(const gui::Rect& view, const std::string& what) {
  return WaitFor([&] { return Drawn(view); }, what);
}

bool PdfPageJourney::WaitRow(const PdfPage& page, int row) {
  const gui::Rect icon = RowView(page, row, L"icon");
  return WaitFor([&] { return Drawn(icon); }, "row " + std::to_string(row) + " shown");
}

bool PdfPageJourney::WaitNoRow(const PdfPage& page, int row) {
  const gui::Rect icon = RowView(page, row, L"icon");
  return WaitFor([&] { return !Drawn(icon); }, "row " + std::to_string(row) + " gone");
}

void PdfPageJourney::AddFile(const PdfPage& page, const fs::path& file) {
  const pid_t pid = main_program()->pid();
  const xtest::XRect main = MainRect();
  // The dialog is the new window of the main window that the click brings. A box still open
  // from earlier is not it (the account module's network box has no owner when the member was
  // restored from the cache, and may lie under the main window), nor is one that a late
  // network answer opens meanwhile.
  const std::vector<::Window> before = ShowingWindowsOf(dpy(), pid);
  ClickAt(PageView(page, L"open"));
  ::Window chooser = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (::Window w : ShowingWindowsOf(dpy(), pid)) {
          const xtest::XRect r = xtest::Geometry(dpy(), w);
          if (std::find(before.begin(), before.end(), w) == before.end() &&
              TransientFor(dpy(), w) == main_xwindow() && (r.w != main.w || r.h != main.h)) {
            chooser = w;
          }
        }
        return chooser != 0;
      },
      "the open-file dialog"));
  ASSERT_TRUE(ChooseInFileDialog(file, chooser));
}

// --- popups -------------------------------------------------------------------------------

std::vector<::Window> PdfPageJourney::ShowingWindows() {
  return ShowingWindowsOf(dpy(), main_program()->pid());
}

std::vector<::Window> PdfPageJourney::Popups() {
  const xtest::XRect main = MainRect();
  std::vector<::Window> popups;
  for (::Window w : ShowingWindowsOf(dpy(), main_program()->pid())) {
    if (w == main_xwindow()) continue;
    const xtest::XRect r = xtest::Geometry(dpy(), w);
    if (r.x == main.x && r.y == main.y && r.w == main.w && r.h == main.h) popups.push_back(w);
  }
  return popups;
}

bool PdfPageJourney::WaitPopups(size_t count, const std::string& what) {
  return WaitFor([&] { return Popups().size() == count; }, what);
}

gui::Rect PdfPageJourney::PopupView(const std::string& layout, const wchar_t* name) const {
  return ViewRect(layout, name);
}

void PdfPageJourney::ClickPopup(const std::string& layout, const wchar_t* name) {
  ClickAt(PopupView(layout, name));
}

void PdfPageJourney::TypeInPopup(const std::string& layout, const wchar_t* name,
                                 const std::string& text) {
  TypeInto(PopupView(layout, name), text);
}

void PdfPageJourney::AnswerAlert(const std::string& layout, const wchar_t* button) {
  const size_t before = Popups().size();
  ASSERT_GT(before, 0u) << "no alert";
  ClickPopup(layout, button);
  ASSERT_TRUE(WaitPopups(before - 1, "the alert answered"));
}

// --- outputs ------------------------------------------------------------------------------

fs::path PdfPageJourney::OutputFolder(const PdfPage& page) {
  return DataFolder() / "Doc Cache" / page.output_folder;
}

std::string PdfPageJourney::Capture(const std::string& command) {
  return testenv::CommandOutput(command);
}

namespace {
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
}  // namespace

int PdfPageJourney::PageCount(const fs::path& pdf, const std::string& password) {
  const std::string out = Capture("qpdf --password=" + Quoted(password) + " --show-npages " +
                                  Quoted(pdf.string()) + " 2>/dev/null");
  return out.empty() ? -1 : std::atoi(out.c_str());
}

std::string PdfPageJourney::PdfText(const fs::path& pdf, const std::string& password) {
  const std::string pw = password.empty() ? "" : "-upw " + Quoted(password) + " ";
  return Capture("pdftotext " + pw + Quoted(pdf.string()) + " - 2>/dev/null");
}

std::string PdfPageJourney::Encryption(const fs::path& pdf, const std::string& password) {
  return Capture("qpdf --password=" + Quoted(password) + " --show-encryption " +
                 Quoted(pdf.string()) + " 2>&1");
}

bool PdfPageJourney::WaitPdf(const fs::path& pdf, const std::string& password) {
  return WaitFor([&] { return fs::exists(pdf) && PageCount(pdf, password) > 0; },
                 "a whole " + pdf.filename().string());
}

}  // namespace e2e
