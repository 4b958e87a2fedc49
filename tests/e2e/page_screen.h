// The conversion pages as the journeys over them see the screen: where a page's views and rows
// lie in the main window and the text an alert shows.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/journey_fixture.h"
#include "gui/view.h"
#include "gui/window.h"
#include "support/x_windows.h"

namespace e2e {

// The caption of the main window, which changes at sign-in.
inline constexpr gui::Rect kCaption{0, 0, 700, 72};
// The Word-to-PDF pair's code, which names its completed list.
inline constexpr char kCompletedFile[] = "ct/196609_CMP";

// The layouts of a page's list and of its output bar; the Word-to-PDF page's by default.
struct PageLayouts {
  const char* list = "tf_transfroming.xml";
  const char* output = "tf_output.xml";
};

// A conversion page laid out the way the program shows it in a category's page area: the
// page's tabs and add button, its list with the output bar, and its completed list. Window
// coordinates of the main window.
class PageScreen {
 public:
  // `category`: the category frame of main.xml ("hot-transform-frame").
  PageScreen(const std::string& category, int main_w, int main_h, PageLayouts layouts = {});
  ~PageScreen();
  PageScreen(const PageScreen&) = delete;
  PageScreen& operator=(const PageScreen&) = delete;

  // A cell of the category's grid, which the page replaces once open.
  gui::Rect Cell(const wchar_t* name) const { return cells_.at(name); }
  // An item of the category's list beside an open page ("nav6").
  gui::Rect NavItem(const wchar_t* name) const;
  // With the big-file tab shown, "open" and "tips" move right.
  void ShowBigFileTab(bool show);
  // A view of the page, its list or its output bar ("open", "nav1", "start", "allcheck").
  gui::Rect View(const wchar_t* name) const;
  // Row `index` of the list, and of the completed list.
  gui::Rect Row(int index) const;
  gui::Rect CompletedRow(int index) const;
  // The view `name` of row `index` of the list, its row made from `item_layout`: the row's
  // cells follow the list header's, as the list lays them out.
  gui::Rect RowView(int index, const char* item_layout, const wchar_t* name) const;

 private:
  void Layout() const;

  std::shared_ptr<gui::CWindow> window_;
  std::map<std::wstring, gui::Rect> cells_;
  gui::CView* frame_ = nullptr;
  gui::CView* page_ = nullptr;
  gui::CView* list_ = nullptr;
  gui::CView* list_body_ = nullptr;
  gui::CView* completed_body_ = nullptr;
};

// A view of a layout laid out fully at `w` x `h`, as a shown window lays it out.
gui::Rect LaidOutRect(const char* layout, const wchar_t* name, int w, int h);

// The text in the "message" of the alert over the main window at `main` is `text`: the
// screen's message box matches the same alert drawn here with that text. `detail` says how
// far they differ.
bool AlertShows(Display* dpy, const xtest::XRect& main, const std::wstring& text,
                std::string* detail);

// Clicks the centre of a view (window coordinates) of the window at `window` as the harness
// clicks a layout's view: once the program shows the pointer over it where it has a hover look.
void ClickRect(Display* dpy, const xtest::XRect& window, const gui::Rect& view);

// Opens the page of the grid's cell `name` (its item `nav` of the list beside the page): a
// click on the cell, again while the page does not show (a click that came too early).
bool OpenPage(Display* dpy, const xtest::XRect& main, const PageScreen& page, const wchar_t* cell,
              const wchar_t* nav);

// Dark pixels in a view (window coordinates) of the window at `window`: its text or picture
// is drawn.
int InkIn(Display* dpy, const xtest::XRect& window, const gui::Rect& view);

// The pixels of a view (window coordinates) of the window at `window`.
std::vector<std::uint32_t> Pixels(Display* dpy, const xtest::XRect& window, const gui::Rect& view);

}  // namespace e2e
