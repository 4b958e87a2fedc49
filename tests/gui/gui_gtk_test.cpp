// The framework on a real X server (run under Xvfb): files dragged from another program's
// window (a GTK drag source) land on the view whose filter takes them, and a text field is
// typed into with real key events.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/drag_drop.h"
#include "gui/edit.h"
#include "gui/gui_app.h"
#include "gui/list_body.h"
#include "gui/ui_event_queue.h"
#include "gui/window.h"
#include "gui/xml_load.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/window.h"
#include "support/test_env.h"
#include "support/ui_pump.h"
#include "tests/gui/view_test_util.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace gui {
namespace {

using uitest::PumpFor;
using uitest::PumpUntil;

// Answers the drag source's request for its data. The %20 makes the receiver decode the URI into a
// path, and the null pointer ends the list.
void GiveUris(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  const gchar* uris[] = {"file:///tmp/a.pdf", "file:///tmp/b%20c.doc", nullptr};
  gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
}

// Puts a window at screen (400, 100), 300 x 200, with the "drop" view over its top 100 pixels and
// the text field below it. The tests send pointer and key input through XTest on a separate X
// connection, so it reaches GTK through the server like a user's input. Waiting is done by
// pumping, since the windows live on this same thread.
class GuiGtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testenv::DisplayTestsRun()) {
      // The skip leaves SetUp at once, but TearDown still runs, so it has to cope with members
      // that were not set.
      GTEST_SKIP() << "runs under Xvfb as gui_gtk_xvfb";
    }
    ASSERT_TRUE(os::gtk::Initialize());
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
    app_ = std::make_unique<GuiApp>(nullptr, L"test");
    app_->SetResourceFolder(L"/nonexistent/skin", L"KelmGtkWindow");
    window_ = std::make_shared<CWindow>();
    // A popup without a frame: the tests get screen points by adding view coordinates to this
    // origin.
    ASSERT_NE(window_->Create(0, 400, 100, 300, 200, L"drop", os::WS_POPUP | os::WS_VISIBLE), 0u);
    CXMLLoad loader;
    ASSERT_TRUE(loader.LoadWindowFromText(window_.get(), R"(<Window bkcolor="#FFFFFFFF">
      <View name="drop" width="300" height="100" bkcolor="#FF3366CC"/>
      <Edit name="field" margin-top="130" margin-left="10" width="200" height="30"
            font-size="14"/></Window>)"));
    // Of the two files dragged, a.pdf alone fits this filter.
    window_->GetRootView()->FindViewByName(L"drop")->SetDropFilter(L"*pdf");
    window_->GetRootView()->SetEventHandler(&handler_);
  }
  void TearDown() override {
    window_.reset();
    // Lets whatever the window's destruction queued be handled while the application context still
    // exists.
    PumpFor(20);
    app_.reset();
    if (dpy_) XCloseDisplay(dpy_);
  }
  void Motion(int x, int y) { xtest::Motion(dpy_, x, y); }
  void Button(bool down) { xtest::Button(dpy_, down); }
  void Key(KeySym sym) { xtest::Key(dpy_, sym); }

  Display* dpy_ = nullptr;
  std::unique_ptr<GuiApp> app_;
  std::shared_ptr<CWindow> window_;
  guitest::RecordingHandler handler_;
};

TEST_F(GuiGtkTest, FilesDroppedFromAnotherProgramReachTheFilteredView) {
  GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(source), FALSE);
  // Clear of the target window, which starts at x = 400. The press at (150, 450) hits the middle
  // of this 100 x 100 window.
  gtk_window_move(GTK_WINDOW(source), 100, 400);
  gtk_window_set_default_size(GTK_WINDOW(source), 100, 100);
  static GtkTargetEntry uri_list[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(source, GDK_BUTTON1_MASK, uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(source, "drag-data-get", G_CALLBACK(GiveUris), nullptr);
  gtk_widget_show_all(source);
  // Pointer events can hit the source only once it is on the screen, so mapping is awaited before
  // any input is sent.
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(source); }));
  PumpFor(100);

  Motion(150, 450);
  PumpFor(50);
  Button(true);
  // Moves in steps and pumps between them: GTK starts the drag from motion events, and source and
  // target then exchange messages that need a running loop.
  for (int step = 1; step <= 10; ++step) {
    Motion(150 + step * 35, 450 - step * 30);  // ends at (500, 150) over the "drop" view
    PumpFor(30);
  }
  // Gives the target time to answer for the last position before the button goes up; a release
  // before it has accepted would end the drag without a drop.
  PumpFor(100);
  Button(false);
  ASSERT_TRUE(PumpUntil([&] { return !handler_.dropped.empty(); }));
  EXPECT_EQ(handler_.dropped[0].first, window_->GetRootView()->FindViewByName(L"drop"));
  // One matching file is enough for the view to take the drop, and the whole list is delivered, b
  // c.doc included.
  EXPECT_EQ(handler_.dropped[0].second,
            (std::vector<std::wstring>{L"/tmp/a.pdf", L"/tmp/b c.doc"}));
  gtk_widget_destroy(source);
}

TEST_F(GuiGtkTest, TextFieldTakesRealKeys) {
  auto* edit = dynamic_cast<CEdit*>(window_->GetRootView()->FindViewByName(L"field"));
  ASSERT_NE(edit, nullptr);
  PumpFor(200);
  // Window origin plus (50, 145). The field covers x 10 to 210 and y 130 to 160 in the window, so
  // this is halfway down it.
  Motion(400 + 50, 100 + 145);
  PumpFor(50);
  Button(true);
  Button(false);
  // The click opens a separate edit window for the field. Keys sent before it is open could be
  // lost.
  ASSERT_TRUE(PumpUntil([&] { return edit->GetEditWnd() && edit->GetEditWnd()->IsOpen(); }));
  PumpFor(100);
  Key(XK_a);
  Key(XK_b);
  Key(XK_7);
  // The view already reports the typed text while the edit window is open; Return then closes that
  // window and must leave the text as it is.
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == L"ab7"; }));
  Key(XK_Return);
  ASSERT_TRUE(PumpUntil([&] { return !edit->GetEditWnd()->IsOpen(); }));
  EXPECT_EQ(edit->GetText(), L"ab7");
}

// A row the pointer can see.
class FilledRow : public CItem {
 public:
  FilledRow() {
    GetLayout().align_h = LayoutParams::kAlignStretch;
    SetBackgroundColor(0xFF88AA55u);
  }
};

// Rows that report moves.
class Rows : public IListBodyDataSource, public IListBodyDelegate {
 public:
  int GetItemCount(CListBody*) override { return 6; }
  // The rows show nothing that depends on the index, so a reused row needs no refilling.
  CItem* GetItemView(CListBody* body, int) override { return body->TakeRow<FilledRow>(); }
  void OnItemsMoved(std::vector<int> sources, int target) override {
    moves.emplace_back(sources, target);
  }
  std::vector<std::pair<std::vector<int>, int>> moves;
};

TEST_F(GuiGtkTest, ListRowDraggedOntoAnotherWithRealPointerEvents) {
  auto list_window = std::make_shared<CWindow>();
  // 180 pixels hold exactly the six rows of 30, so row i has its middle at screen y = 400 + i * 30
  // + 15.
  ASSERT_NE(list_window->Create(0, 100, 400, 200, 180, L"list", os::WS_POPUP | os::WS_VISIBLE), 0u);
  CXMLLoad loader;
  ASSERT_TRUE(loader.LoadWindowFromText(
      list_window.get(), R"(<Window><List name="l" align="stretch" item-height="30"/></Window>)"));
  auto* list = dynamic_cast<CList*>(list_window->GetRootView()->FindViewByName(L"l"));
  ASSERT_NE(list, nullptr);
  Rows rows;
  list->GetListBody()->SetDataSource(&rows);
  list->GetListBody()->SetDelegate(&rows);
  list->GetListBody()->SetDragEnabled(true);
  list->ReloadData();
  PumpFor(300);
  // Middle of row 4: y = 535.
  Motion(150, 400 + 4 * 30 + 15);
  PumpFor(50);
  Button(true);
  PumpFor(50);
  // The first move starts the drag loop, which runs until the release: everything the pointer
  // does is sent before the loop runs, as a user's hand would do it meanwhile.
  for (int step = 1; step <= 6; ++step) Motion(150, 400 + 4 * 30 + 15 - step * 15);  // to row 1
  Button(false);
  ASSERT_TRUE(PumpUntil([&] { return !rows.moves.empty(); }));
  EXPECT_EQ(rows.moves[0].first, std::vector<int>{4});
  // Six steps of 15 took the pointer from y = 535 up to 445, the middle of row 1, which covers 430
  // to 460.
  EXPECT_EQ(rows.moves[0].second, 1);
  EXPECT_EQ(os::FindWindow(dragdrop::kDragImageClassName, nullptr), 0u);
  // Closed while `rows` still exists: the list body points to it, and as the later local it would
  // be destroyed before the window.
  list_window.reset();
}

}  // namespace
}  // namespace gui
