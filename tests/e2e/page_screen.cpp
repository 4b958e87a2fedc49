/*
 * Works out where views lie by laying out the program's own skin files in windows of this process,
 * then adds the real window's screen origin to click there or read pixels there. PageScreen keeps
 * one such window with a page assembled in it, and its rectangles feed ClickRect, OpenPage, InkIn
 * and Pixels. AlertShows goes further: it draws the expected message here and compares it with a
 * screenshot. Rectangles are in window coordinates until an X call needs screen ones.
 */
#include "e2e/page_screen.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/pages/tf_controller.h"
#include "e2e/skin_file.h"
#include "e2e/wait_for.h"
#include "gui/label.h"
#include "gui/list_body.h"
#include "gui/xml_load.h"
#include "platform/headless/headless.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "support/layout_view.h"
#include "support/test_env.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace e2e {

namespace fs = std::filesystem;

namespace {

// A layout that fails to load is recorded as a test failure but still returned as null, so callers
// have to check before using it.
gui::ViewPtr LoadView(const char* name) {
  gui::CXMLLoad loader;
  gui::ViewPtr view = loader.LoadView(SkinFile(name));
  EXPECT_NE(view, nullptr) << name;
  return view;
}

gui::CView* BodyOf(gui::CView* frame) {
  auto* list = frame ? dynamic_cast<gui::CList*>(frame->FindViewByName(L"list")) : nullptr;
  return list != nullptr ? list->GetBodyContainer() : nullptr;
}

// Every list's rows are this high.
constexpr int kRowHeight = 48;

// Dark means all three channels are below 0xC0: 0x404040 counts, while 0x2B6DF8 does not because
// its blue is 0xF8.
bool Ink(std::uint32_t c) {
  return ((c >> 16) & 0xFF) < 0xC0 && ((c >> 8) & 0xFF) < 0xC0 && (c & 0xFF) < 0xC0;
}

// Lays out a tree as the window does when it is shown: each view places its children, then
// they place theirs.
void LayoutTree(gui::CView* view) {
  // Parents go first, since a child's own children are placed within the size it has just been
  // given.
  view->LayoutChildren();
  for (int i = 0, n = view->GetChildCount(); i < n; ++i) LayoutTree(view->GetChildAt(i).get());
}

}  // namespace

void ClickRect(Display* dpy, const xtest::XRect& window, const gui::Rect& view) {
  const int x = xtest::CentreX(window, view);
  const int y = xtest::CentreY(window, view);
  // The watched pixel is 3 in from the left edge at mid-height, and its colour is taken before the
  // pointer moves so that a hover look shows as a change. A view with no hover look, or one
  // already under the pointer, costs the full 1500 ms and is then pressed all the same.
  const int edge_x = window.x + view.x + 3;
  const std::uint32_t before = xtest::Pixel(dpy, edge_x, y);
  xtest::Motion(dpy, x, y);
  PumpUntil([&] { return xtest::Pixel(dpy, edge_x, y) != before; },
            std::chrono::milliseconds(1500));
  xtest::Press(dpy);
}

bool OpenPage(Display* dpy, const xtest::XRect& main, const PageScreen& page, const wchar_t* cell,
              const wchar_t* nav) {
  // The list beside the page marks the open one with a blue bar at its left edge.
  const gui::Rect item = page.NavItem(nav);
  // The bar counts as blue when blue is above 0xC0 and red below 0x80. 0x2B6DF8 passes; white
  // fails on its red of 0xFF.
  auto open = [&] {
    const std::uint32_t c = xtest::Pixel(dpy, main.x + item.x + 1, xtest::CentreY(main, item));
    return (c & 0xFF) > 0xC0 && ((c >> 16) & 0xFF) < 0x80;
  };
  // Up to four clicks, each given five seconds to show the bar, so a page that does not open takes
  // over twenty seconds to fail.
  for (int attempt = 0; attempt < 4; ++attempt) {
    ClickRect(dpy, main, page.Cell(cell));
    if (PumpUntil(open, std::chrono::milliseconds(5000))) return true;
  }
  ADD_FAILURE() << "the page of cell " << os::WideToUtf8(cell) << " did not open";
  return false;
}

int InkIn(Display* dpy, const xtest::XRect& window, const gui::Rect& view) {
  int ink = 0;
  for (const std::uint32_t c : Pixels(dpy, window, view)) {
    // Blue is left out of this test, unlike in Ink, so saturated blue text or pictures count too:
    // 0x2B6DF8 has red 0x2B and green 0x6D, both below 0xA0.
    if (((c >> 16) & 0xFF) < 0xA0 && ((c >> 8) & 0xFF) < 0xA0) ++ink;
  }
  return ink;
}

// Pixels come row by row, so the one at (x, y) of the view is at index y * width + x. The
// screenshot is addressed in screen coordinates, hence the window's origin in both calls.
std::vector<std::uint32_t> Pixels(Display* dpy, const xtest::XRect& window, const gui::Rect& view) {
  const xtest::Screenshot shot(dpy, window.x + view.x, window.y + view.y, view.width, view.height);
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<size_t>(view.width) * view.height);
  for (int y = 0; y < view.height; ++y) {
    for (int x = 0; x < view.width; ++x) {
      pixels.push_back(shot.At(window.x + view.x + x, window.y + view.y + y));
    }
  }
  return pixels;
}

// Builds the page in two passes. The grid is laid out and its cells recorded while it is still
// showing; then it gives way to frame2, where the page is put together and laid out again. If a
// layout does not load, the page pointers stay null and Row, CompletedRow and View return empty
// rectangles.
PageScreen::PageScreen(const std::string& category, int main_w, int main_h, PageLayouts layouts) {
  window_ = std::make_shared<gui::CWindow>();
  window_->Create(0, 0, 0, main_w, main_h, L"page", os::WS_POPUP);
  EXPECT_TRUE(gui::CXMLLoad().LoadWindow(window_.get(), SkinFile("main.xml")));
  gui::CView* frame = window_->GetRootView()->FindViewByName(os::Utf8ToWide(category));
  EXPECT_NE(frame, nullptr) << category;
  if (frame == nullptr) return;
  frame_ = frame;
  gui::CView* grid = frame->FindViewByName(L"frame1");
  Layout();
  for (int i = 0, n = grid->GetChildCount(); i < n; ++i) {
    gui::ViewPtr cell = grid->GetChildAt(i);
    // Stored now because the grid is hidden next, while Cell must still answer for it after the
    // page has taken its place.
    cells_[cell->GetName()] = cell->GetRectInWindow();
  }
  grid->SetVisible(false);
  frame->FindViewByName(L"frame2")->SetVisible(true);
  gui::CView* container = frame->FindViewByName(L"container");
  gui::ViewPtr page = LoadView("tf.xml");
  gui::ViewPtr list = LoadView(layouts.list);
  gui::ViewPtr bar = LoadView(layouts.output);
  gui::ViewPtr completed = LoadView("tf_completed.xml");
  if (!page || !list || !bar || !completed || container == nullptr) return;
  // The output bar goes inside the list's layout, so it has to be added before the tree is laid
  // out. The list is inserted ahead of the page's own children and the completed list after them.
  list->AddChild(bar);
  list->FindViewByName(L"list")->SetVisible(true);
  page->InsertChild(list, 0);
  page->AddChild(completed);
  container->AddChild(page);
  // These are plain pointers into the window's tree, usable only as long as window_ and its views
  // are.
  page_ = page.get();
  list_ = list->FindViewByName(L"list");
  list_body_ = BodyOf(list.get());
  completed_body_ = BodyOf(completed.get());
  Layout();
}

PageScreen::~PageScreen() {
  if (window_) os::DestroyWindow(window_->GetHWND());
}

void PageScreen::Layout() const { LayoutTree(window_->GetRootView()); }

// Uses the controller's own offsets, so the copy moves "open" and "tips" by the same constants.
// The closing layout is what makes later View calls return the new positions; rectangles fetched
// earlier are stale.
void PageScreen::ShowBigFileTab(bool show) {
  if (page_ == nullptr) return;
  page_->FindViewByName(L"nav2")->SetVisible(show);
  page_->FindViewByName(L"open")->GetLayout().min_left =
      show ? CBaseTFController::kOpenLeftWithBigTab : CBaseTFController::kOpenLeft;
  page_->FindViewByName(L"tips")->GetLayout().min_left =
      show ? CBaseTFController::kTipsLeftWithBigTab : CBaseTFController::kTipsLeft;
  page_->RequestLayout();
  Layout();
}

gui::Rect PageScreen::View(const wchar_t* name) const {
  gui::CView* view = page_ != nullptr ? page_->FindViewByName(name) : nullptr;
  EXPECT_NE(view, nullptr) << os::WideToUtf8(name);
  return view != nullptr ? view->GetRectInWindow() : gui::Rect{};
}

// Searched from the category frame, not the page, because the list beside the page lies outside
// it.
gui::Rect PageScreen::NavItem(const wchar_t* name) const {
  gui::CView* item = frame_ != nullptr ? frame_->FindViewByName(name) : nullptr;
  EXPECT_NE(item, nullptr) << os::WideToUtf8(name);
  return item != nullptr ? item->GetRectInWindow() : gui::Rect{};
}

// Computed from the body's top alone, as this copy of the list holds no rows: row 2 starts 2 * 48
// = 96 pixels below it.
gui::Rect PageScreen::Row(int index) const {
  if (list_body_ == nullptr) return {};
  gui::Rect body = list_body_->GetRectInWindow();
  return {body.x, body.y + index * kRowHeight, body.width, kRowHeight};
}

gui::Rect PageScreen::CompletedRow(int index) const {
  if (completed_body_ == nullptr) return {};
  gui::Rect body = completed_body_->GetRectInWindow();
  return {body.x, body.y + index * kRowHeight, body.width, kRowHeight};
}

// Lays out a single row in a temporary window as wide as the list and one row high, then shifts
// the result to the row's place in the main window. It needs the header already laid out, since
// the column positions come from there.
gui::Rect PageScreen::RowView(int index, const char* item_layout, const wchar_t* name) const {
  gui::CView* header = list_ != nullptr ? list_->FindViewByName(L"header") : nullptr;
  if (header == nullptr) {
    ADD_FAILURE() << "no list header beside " << item_layout;
    return {};
  }
  const gui::Rect list = list_->GetRectInWindow();
  auto window = std::make_shared<gui::CWindow>();
  window->Create(0, 0, 0, list.width, kRowHeight, L"row", os::WS_POPUP);
  gui::ViewPtr row = LoadView(item_layout);
  if (!gui::CXMLLoad().LoadWindowFromText(window.get(), "<Window/>") || !row) return {};
  // Cells and header columns are paired by position; cells beyond the shorter of the two keep the
  // layout from their file.
  const int n = std::min(row->GetChildCount(), header->GetChildCount());
  for (int i = 0; i < n; ++i) {
    const gui::ViewPtr cell = row->GetChildAt(i);
    const gui::ViewPtr head = header->GetChildAt(i);
    cell->GetLayout().width = head->GetFrame().width;
    cell->GetLayout().margin_left = head->GetFrame().x;
    cell->SetVisible(head->IsVisible());
  }
  window->GetRootView()->AddChild(row);
  // The size message triggers the layout, so the row must already be in the tree with its columns
  // set.
  os::SendMessage(window->GetHWND(), os::WM_SIZE, 0, os::MAKELPARAM(list.width, kRowHeight));
  gui::CView* view = row->FindViewByName(name);
  EXPECT_NE(view, nullptr) << "no view " << os::WideToUtf8(name) << " in a row";
  gui::Rect r = view != nullptr ? view->GetRectInWindow() : gui::Rect{};
  os::DestroyWindow(window->GetHWND());
  // A link sizes itself to its text when drawn: its start is where it lies.
  if (r.width <= 0) r.width = 24;
  // The row's window starts at (0, 0), so the list's left edge and the header's bottom are added.
  // With the header at y 150 and 40 high, index 2 and a view at y 10 in its row, the result is 150
  // + 40 + 96 + 10 = 296.
  const gui::Rect head = header->GetRectInWindow();
  return {list.x + r.x, head.y + head.height + index * kRowHeight + r.y, r.width, r.height};
}

gui::Rect LaidOutRect(const char* layout, const wchar_t* name, int w, int h) {
  auto window = std::make_shared<gui::CWindow>();
  window->Create(0, 0, 0, w, h, L"layout", os::WS_POPUP);
  EXPECT_TRUE(gui::CXMLLoad().LoadWindow(window.get(), SkinFile(layout))) << layout;
  // Applied after loading, so the requested size replaces any size the layout set.
  os::SetWindowPos(window->GetHWND(), 0, 0, 0, w, h, os::SWP_NOZORDER);
  LayoutTree(window->GetRootView());
  gui::CView* view = window->GetRootView()->FindViewByName(name);
  EXPECT_NE(view, nullptr) << os::WideToUtf8(name);
  const gui::Rect rect = view != nullptr ? view->GetRectInWindow() : gui::Rect{};
  os::DestroyWindow(window->GetHWND());
  return rect;
}

namespace {

// The pixels of `r` in a PNG file of a window, as 0xAARRGGBB; empty when it cannot be read.
std::vector<std::uint32_t> PixelsOfPng(const fs::path& png, const gui::Rect& r) {
  std::vector<std::uint32_t> pixels;
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  // The whole rectangle must fit in the image, or the row reads below would run past its data.
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_width(image) >= r.x + r.width &&
      cairo_image_surface_get_height(image) >= r.y + r.height) {
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = r.y; y < r.y + r.height; ++y) {
      // The stride is in bytes and may include padding, so the row is found by bytes before being
      // read as 32-bit pixels.
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
      pixels.insert(pixels.end(), row + r.x, row + r.x + r.width);
    }
  }
  cairo_surface_destroy(image);
  return pixels;
}

// The message box of an alert with `text`, drawn here headless at the main window's size.
std::vector<std::uint32_t> DrawAlertMessage(const xtest::XRect& main, const std::wstring& text,
                                            const gui::Rect& r) {
  auto window = std::make_shared<gui::CWindow>();
  window->Create(0, 0, 0, main.w, main.h, L"alert", os::WS_POPUP | os::WS_VISIBLE);
  std::vector<std::uint32_t> pixels;
  if (gui::CXMLLoad().LoadWindow(window.get(), SkinFile("alert_ok.xml"))) {
    os::SetWindowPos(window->GetHWND(), 0, 0, 0, main.w, main.h, os::SWP_NOZORDER);
    LayoutTree(window->GetRootView());
    if (auto* message =
            dynamic_cast<gui::CLabel*>(window->GetRootView()->FindViewByName(L"message"))) {
      message->SetText(text);
      const fs::path png = testenv::MakeDir("alert") / "expected.png";
      // The window paints on its own turn: read once the box shows, opaque.
      PumpUntil([&] {
        // Each try forces a repaint and saves the file anew; an unreadable file or a first pixel
        // that is not fully opaque means another turn.
        os::InvalidateRect(window->GetHWND(), nullptr, FALSE);
        os::UpdateWindow(window->GetHWND());
        if (!os::headless::SaveWindowPng(window->GetHWND(), png.string())) return false;
        pixels = PixelsOfPng(png, r);
        return !pixels.empty() && (pixels.front() >> 24) == 0xFF;
      });
    }
  }
  os::DestroyWindow(window->GetHWND());
  return pixels;
}

}  // namespace

// The box's position is worked out on the first call and reused, so later calls rely on the main
// window keeping its size. Expected drawings are cached by text, and one of the wrong size is
// drawn again on the next call.
bool AlertShows(Display* dpy, const xtest::XRect& main, const std::wstring& text,
                std::string* detail) {
  static const gui::Rect r = LaidOutRect("alert_ok.xml", L"message", main.w, main.h);
  static std::map<std::wstring, std::vector<std::uint32_t>> drawn;
  std::vector<std::uint32_t>& expected = drawn[text];
  if (expected.size() != static_cast<size_t>(r.width) * r.height) {
    expected = DrawAlertMessage(main, text, r);
    if (expected.size() != static_cast<size_t>(r.width) * r.height) {
      if (detail != nullptr) *detail = "the expected alert could not be drawn";
      return false;
    }
  }
  const xtest::Screenshot shot(dpy, main.x + r.x, main.y + r.y, r.width, r.height);
  int ink = 0;
  int differ = 0;
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      // The mask drops the alpha byte so that only colour is compared.
      const std::uint32_t want = expected[static_cast<size_t>(y) * r.width + x] & 0xFFFFFF;
      const std::uint32_t seen = shot.At(main.x + r.x + x, main.y + r.y + y);
      // Pixels that are background in both pictures are skipped; otherwise the large plain area
      // would hide a wrong text. A pixel dark in either one counts, so missing and extra strokes
      // both show up.
      if (!Ink(want) && !Ink(seen)) continue;
      ++ink;
      if (!xtest::Near(want, seen, 48)) ++differ;
    }
  }
  // Filled in on success as well. The match needs more than 20 text pixels, so a blank box fails,
  // and under a tenth of them differing: of 400, 39 pass and 40 do not.
  if (detail != nullptr) {
    *detail = std::to_string(differ) + " of " + std::to_string(ink) + " text pixels differ";
  }
  // Another text differs in most of its pixels; the same text in none or a few edge pixels.
  return ink > 20 && differ * 10 < ink;
}

}  // namespace e2e
