// A conversion page in the real main window on an X server (run under Xvfb), driven with
// XTest: a user signed in as the command channel does opens Word to PDF from the hot grid,
// picks two documents in the file chooser by typing their paths, drops more from another
// program's window, answers the empty-file alert by a click, sees the big-file tab with "open"
// moved; a right click on a finished output shows the menu at the pointer and its "删除"
// removes the entry.
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/pages/tf_controller.h"
#include "app/pages/tf_item_ui.h"
#include "app/pages/tf_table_controller.h"
#include "app/shell/main_controller.h"
#include "app/user/account_api_wrapper.h"
#include "core/cipher.h"
#include "engine/convert_task_manager.h"
#include "gui/gui_app.h"
#include "gui/label.h"
#include "gui/menu.h"
#include "gui/ui_event_queue.h"
#include "gui/window.h"
#include "gui/xml_attributes.h"
#include "gui/xml_load.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "support/test_env.h"
#include "support/ui_pump.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace {

namespace fs = std::filesystem;

constexpr int kScreenW = 1280;
constexpr int kScreenH = 1024;
constexpr os::RECT kMain{100, 100, 100 + 1045, 100 + 620};

using uitest::PumpUntil;

void Settle() {
  PumpUntil([] { return false; }, 150);
}

// The right button, which the shared helpers do not press yet.
void RightButton(Display* dpy, bool down) {
  XTestFakeButtonEvent(dpy, 3, down ? True : False, CurrentTime);
  XFlush(dpy);
}

void KeyEvent(Display* dpy, KeySym sym, bool down) {
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down ? True : False, CurrentTime);
}

// Answers the open-file chooser as a user does: Ctrl+L, the path, Enter. It runs from a GLib
// timeout, since the chooser's own loop holds the test's thread while it is open, and takes
// one step a turn once the chooser shows the effect of the last.
struct ChooserTyping {
  Display* dpy = nullptr;
  std::string path;
  std::string title;   // what the chooser showed
  std::string filter;  // its selected filter's name
  int step = 0;
  int waited = 0;
};

gboolean TypeIntoChooser(gpointer data) {
  auto* typing = static_cast<ChooserTyping*>(data);
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t != nullptr; t = t->next) {
    if (!GTK_IS_FILE_CHOOSER_DIALOG(t->data) || !gtk_widget_get_mapped(GTK_WIDGET(t->data))) {
      continue;
    }
    auto* dialog = GTK_WINDOW(t->data);
    if (!gtk_window_is_active(dialog)) {
      // What a window manager does with a new dialog: Xvfb runs none.
      gtk_window_present(dialog);
      continue;
    }
    GtkWidget* focus = gtk_window_get_focus(dialog);
    const char* text =
        focus != nullptr && GTK_IS_ENTRY(focus) ? gtk_entry_get_text(GTK_ENTRY(focus)) : nullptr;
    if (typing->step == 0) {
      typing->title = gtk_window_get_title(dialog);
      GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog));
      typing->filter = filter != nullptr ? gtk_file_filter_get_name(filter) : "";
      KeyEvent(typing->dpy, XK_Control_L, true);
      xtest::TypeAscii(typing->dpy, "l");
      KeyEvent(typing->dpy, XK_Control_L, false);
      XFlush(typing->dpy);
      typing->step = 1;
    } else if (typing->step == 1 && text != nullptr) {
      xtest::TypeAscii(typing->dpy, typing->path);  // into the location field, which has the keys
      typing->step = 2;
    } else if (typing->step == 2 && text != nullptr && typing->path == text) {
      xtest::Key(typing->dpy, XK_Return);
      typing->step = 3;
    } else if (typing->step == 3 && ++typing->waited % 10 == 0) {
      xtest::Key(typing->dpy, XK_Return);  // a completion list took the first Enter
    }
  }
  g_list_free(tops);
  return G_SOURCE_CONTINUE;
}

// The files another program's window offers to drags (text/uri-list).
std::vector<std::string> g_uris;

void GiveUris(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  std::vector<gchar*> uris;
  for (std::string& uri : g_uris) uris.push_back(uri.data());
  uris.push_back(nullptr);
  gtk_selection_data_set_uris(data, uris.data());
}

// The screen's pixels in `area`, kept as a PNG in tests/screens for a look.
std::string SaveScreen(Display* dpy, const os::RECT& area, const std::string& name) {
  XImage* image =
      XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, kScreenW, kScreenH, AllPlanes, ZPixmap);
  const fs::path png = testenv::BinDir().parent_path() / "tests/screens" / name;
  fs::create_directories(png.parent_path());
  const int w = area.right - area.left;
  const int h = area.bottom - area.top;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x)
      row[x] = static_cast<std::uint32_t>(XGetPixel(image, area.left + x, area.top + y) & 0xFFFFFF);
  }
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, png.c_str());
  cairo_surface_destroy(s);
  XDestroyImage(image);
  return png.string();
}

class ConversionPagesGtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testenv::DisplayTestsRun()) {
      GTEST_SKIP() << "runs under Xvfb as app_conversion_pages_xvfb";
    }
    ASSERT_TRUE(os::gtk::Initialize());
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
    const std::wstring skin = os::Utf8ToWide((testenv::BinDir() / "skin").string());
    app_ = std::make_unique<GuiApp>(nullptr, L"Kelmoria");
    app_->SetDataFolderName(L"Kelmoria");
    app_->SetResourceFolder(skin + L"/", L"KelmoriaWindow");
    gui::SetImageFolder(skin);
    window_ = std::make_shared<gui::CWindow>();
    ASSERT_NE(
        window_->Create(0, kMain.left, kMain.top, kMain.right - kMain.left,
                        kMain.bottom - kMain.top, L"Quenvar2018", os::WS_POPUP | os::WS_VISIBLE),
        0u);
    ASSERT_TRUE(gui::CXMLLoad().LoadWindow(window_.get(), skin + L"/xml/main.xml"));
    main_ = std::make_unique<CMainController>(account_, [] {});
    main_->SetWindow(window_);
    os::SetActiveWindow(window_->GetHWND());
    files_ = testenv::MakeDir("journey");
  }
  void TearDown() override {
    if (main_) {
      if (CTFController* page = Hot()->GetPage(6)) {
        page->GetNormalList()->ClearTasks(false);
        page->GetBigFileList()->ClearTasks(false);
      }
      os::SendMessage(window_->GetHWND(), os::WM_CLOSE, 0, 0);
    }
    main_.reset();
    window_.reset();
    PumpUntil([] { return false; }, 50);
    gui::UiEventQueue::Drain();
    gui::SetImageFolder(L"");
    app_.reset();
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
  }

  CBaseTFTableController* Hot() const { return main_->GetCategory(0); }

  // The screen point at the middle of a view of the main window.
  os::POINT Centre(const gui::CView* view) const {
    const gui::Point at = view->LocalToWindow(0, 0);
    return {kMain.left + at.x + view->GetFrame().width / 2,
            kMain.top + at.y + view->GetFrame().height / 2};
  }
  void MoveTo(os::POINT p) {
    xtest::Motion(dpy_, p.x, p.y);
    Settle();
  }
  void ClickAt(os::POINT p) {
    MoveTo(p);
    xtest::Button(dpy_, true);
    xtest::Button(dpy_, false);
    Settle();
  }
  std::wstring MakeFile(const std::string& name, uintmax_t size) {
    const fs::path path = files_ / name;
    { std::ofstream(path, std::ios::binary); }
    fs::resize_file(path, size);
    return os::Utf8ToWide(path.string());
  }
  // The visible alert over the main window with its "message" view, if any.
  gui::CWindow* Alert() const {
    for (os::HWND h = os::FindWindow(L"KelmoriaWindow", nullptr); h != 0;
         h = os::GetWindow(h, os::GW_HWNDNEXT)) {
      if (os::GetWindow(h, os::GW_OWNER) != window_->GetHWND() || !os::IsWindowVisible(h)) continue;
      auto* w = reinterpret_cast<gui::CWindow*>(os::GetWindowLongPtr(h, os::GWLP_USERDATA));
      if (w != nullptr && !w->IsShadowWindow() && w->GetRootView()->FindViewByName(L"message"))
        return w;
    }
    return nullptr;
  }

  Display* dpy_ = nullptr;
  CAccountApiWrapper account_;
  std::unique_ptr<GuiApp> app_;
  std::shared_ptr<gui::CWindow> window_;
  std::unique_ptr<CMainController> main_;
  fs::path files_;
};

TEST_F(ConversionPagesGtkTest, WordToPdfTakesFilesAndTheCompletedMenuDeletes) {
  // Signed in as another program does it, over the command channel.
  const std::string login = DesEncrypt(
      GetCommandKey(), R"({"type":"login","loginType":0,"userID":")" + Base64Encode("1001") +
                           R"(","username":")" + Base64Encode("小明") + R"(","email":")" +
                           Base64Encode("ming@example.com") + R"(","headPic":""})");
  main_->HandleCommand(login.data(), login.size());
  ASSERT_TRUE(PumpUntil([this] { return account_.IsLoggedIn(); }));

  // The Word-to-PDF cell of the hot grid.
  Settle();
  gui::CView* cell = Hot()->GetGrid()->FindViewByName(L"6");
  ASSERT_NE(cell, nullptr);
  ClickAt(Centre(cell));
  ASSERT_TRUE(PumpUntil([&] { return Hot()->GetPage(6) != nullptr; }))
      << SaveScreen(dpy_, kMain, "pages_grid.png");
  CTFController* page = Hot()->GetPage(6);
  EXPECT_EQ(page->GetCode(), kConvertWordToPdf);
  SaveScreen(dpy_, kMain, "pages_word_to_pdf_empty.png");

  // Two documents picked in the file chooser, each by typing its path.
  const fs::path picked = testenv::MakeDir("picked");
  for (const char* name : {"a.docx", "b.docx"}) {
    std::ofstream(picked / name) << "document " << name;
    ChooserTyping typing{dpy_, (picked / name).string()};
    const guint timer = g_timeout_add(100, TypeIntoChooser, &typing);
    ClickAt(Centre(page->GetView()->FindViewByName(L"open")));
    const bool added = PumpUntil([&] {
      return page->GetNormalList()->GetTaskList()->FindTaskByPath(
                 os::Utf8ToWide((picked / name).string())) != nullptr;
    });
    g_source_remove(timer);
    ASSERT_TRUE(added) << SaveScreen(dpy_, {0, 0, kScreenW, kScreenH}, "pages_chooser.png");
    EXPECT_EQ(typing.title, "WORD");
    EXPECT_EQ(typing.filter, "WORD文件(*.docx;*.doc;)");
  }
  ASSERT_EQ(page->GetNormalList()->GetTaskList()->GetCount(), 2u);

  // Documents of every sort dropped from another program's window; the empty one is
  // answered by a click on its alert.
  g_uris.clear();
  for (const std::wstring& file : {MakeFile("说明.txt", 10), MakeFile("合同.doc", 2048),
                                   MakeFile("空.docx", 0), MakeFile("大文件.docx", 25u << 20)}) {
    gchar* uri = g_filename_to_uri(os::WideToUtf8(file).c_str(), nullptr, nullptr);
    g_uris.emplace_back(uri);
    g_free(uri);
  }
  GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(source), FALSE);
  gtk_window_move(GTK_WINDOW(source), 1150, 850);
  gtk_window_set_default_size(GTK_WINDOW(source), 100, 100);
  static GtkTargetEntry uri_list[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(source, GDK_BUTTON1_MASK, uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(source, "drag-data-get", G_CALLBACK(GiveUris), nullptr);
  gtk_widget_show_all(source);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(source); }));
  Settle();
  const os::POINT drop = Centre(page->GetView());
  MoveTo({1200, 900});
  xtest::Button(dpy_, true);
  for (int step = 1; step <= 10; ++step) {
    xtest::Motion(dpy_, 1200 + (drop.x - 1200) * step / 10, 900 + (drop.y - 900) * step / 10);
    PumpUntil([] { return false; }, 30);
  }
  Settle();
  xtest::Button(dpy_, false);
  ASSERT_TRUE(PumpUntil([&] { return Alert() != nullptr; }))
      << SaveScreen(dpy_, {0, 0, kScreenW, kScreenH}, "pages_drop.png");
  gtk_widget_destroy(source);
  gui::CWindow* alert = Alert();
  auto* message = dynamic_cast<gui::CLabel*>(alert->GetRootView()->FindViewByName(L"message"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->GetText(), L"空.docx 文件大小为0,无法转换");
  Settle();
  SaveScreen(dpy_, kMain, "pages_empty_file_alert.png");
  gui::CView* ok = alert->GetRootView()->FindViewByName(L"ok");
  os::RECT alert_rect;
  os::GetWindowRect(alert->GetHWND(), &alert_rect);
  const gui::Point at = ok->LocalToWindow(0, 0);
  ClickAt({alert_rect.left + at.x + ok->GetFrame().width / 2,
           alert_rect.top + at.y + ok->GetFrame().height / 2});
  ASSERT_TRUE(PumpUntil([&] { return Alert() == nullptr; }));
  ASSERT_TRUE(PumpUntil([&] {
    return page->GetNormalList()->GetTaskList()->GetCount() == 3 &&
           page->GetBigFileList()->GetTaskList()->GetCount() == 1;
  }));
  gui::CView* nav2 = page->GetTabBar()->FindViewByName(L"nav2");
  ASSERT_TRUE(PumpUntil([&] { return nav2->IsVisible(); }));
  EXPECT_EQ(page->GetView()->FindViewByName(L"open")->GetLayout().min_left, 332);
  Settle();
  SaveScreen(dpy_, kMain, "pages_word_to_pdf_list.png");

  // A finished output in the completed tab; a right click there shows the menu at the pointer.
  const std::wstring output = MakeFile("合同.pdf", 4096);
  page->OnCompletedItemsAdded(
      page->GetNormalList().get(),
      std::make_shared<CompletedItem>(CompletedItem{output, L"4.00 KB", L"2026-12-17 10:00"}));
  ClickAt(Centre(page->GetTabBar()->FindViewByName(L"nav1")));
  ASSERT_TRUE(PumpUntil([&] {
    return !page->GetCompletedList()->GetListBody()->GetVisibleItems().empty();
  })) << SaveScreen(dpy_, kMain, "pages_completed_missing.png");
  Settle();
  gui::CItem* row = page->GetCompletedList()->GetListBody()->GetVisibleItems()[0];
  const os::POINT on_row = Centre(row);
  MoveTo(on_row);
  RightButton(dpy_, true);
  RightButton(dpy_, false);
  ASSERT_TRUE(PumpUntil([&] { return page->GetMenu() && page->GetMenu()->IsOpen(); }));
  Settle();
  os::RECT menu_rect;
  os::GetWindowRect(page->GetMenu()->GetHWND(), &menu_rect);
  EXPECT_EQ(menu_rect.left, on_row.x);
  EXPECT_EQ(menu_rect.top, on_row.y);
  EXPECT_EQ(menu_rect.right - menu_rect.left, CBaseTFController::kMenuWidth);
  SaveScreen(dpy_, {kMain.left, kMain.top, kMain.right, kMain.bottom + 120},
             "pages_completed_menu.png");
  gui::CView* remove = page->GetMenu()->GetRootView()->FindViewByName(L"menu-delete");
  ASSERT_NE(remove, nullptr);
  const gui::Point r = remove->LocalToWindow(0, 0);
  ClickAt({menu_rect.left + r.x + remove->GetFrame().width / 2,
           menu_rect.top + r.y + remove->GetFrame().height / 2});
  ASSERT_TRUE(PumpUntil([&] { return page->GetCompletedStore()->GetCount() == 0; }));
  EXPECT_TRUE(fs::exists(os::WideToUtf8(output)));
}

}  // namespace
