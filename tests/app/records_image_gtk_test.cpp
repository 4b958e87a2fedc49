// The conversion records screen and an image page on a real X server (run under xvfb-run),
// driven with XTest against the fake peers: pictures dropped from another program's window,
// reordered by a real drag, the conversion started and its cost confirmed by clicks, the
// progress popup while the result is held; the records menu by real right clicks.
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/convert_record_controller.h"
#include "app/image2other_root_controller.h"
#include "app/image_list.h"
#include "app/progress_controller.h"
#include "app/record_item_ui.h"
#include "core/http_client.h"
#include "core/path_util.h"
#include "engine/convert_session.h"
#include "engine/engine_settings.h"
#include "fakes/fake_conversion_server.h"
#include "fakes/fake_pay_service.h"
#include "fakes/test_ca.h"
#include "gui/gui_app.h"
#include "gui/label.h"
#include "gui/menu.h"
#include "gui/progress.h"
#include "gui/ui_event_queue.h"
#include "gui/window.h"
#include "gui/xml_attributes.h"
#include "gui/xml_load.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "support/test_env.h"
#include "tests/app/fake_peer_settings.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace {

namespace fs = std::filesystem;
using fakes::FakeConversionServer;

// SaveScreen asks the X server for exactly this rectangle, and XGetImage fails if it reaches past
// the root window, so the X screen has to be at least this large.
constexpr int kScreenW = 1280;
constexpr int kScreenH = 1024;
// Has to lie wholly inside kScreenW by kScreenH, because SaveScreen reads pixels at these offsets
// from the full-screen image. It ends at x 1100 and y 680, which leaves the lower right corner
// free for the drag source window.
constexpr os::RECT kOwner{100, 60, 100 + 1000, 60 + 620};

// Runs the message loop by hand: it empties the window messages, then the UI queue, then asks
// `done`, and sleeps at most 10 ms per round. `done` is called many times, so it should only look
// at state. After the deadline it is asked once more, so a condition met during the last wait
// still counts.
bool PumpUntil(const std::function<bool()>& done, int max_ms = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
  while (std::chrono::steady_clock::now() < end) {
    os::MSG msg;
    while (os::PeekMessage(&msg, 0, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&msg);
    PumpUiQueue();
    if (done()) return true;
    os::WaitMessage(10);
  }
  return done();
}

// The condition is never met, so this pumps for the whole time; use it to let drawing and events
// settle where there is no state to wait for.
void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

// Saves the owner's area of the screen in tests/screens.
std::string SaveScreen(Display* dpy, const std::string& name) {
  // Taken from the root window and not from the owner, so menus and popups lying over the owner
  // are in the picture too.
  XImage* image =
      XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, kScreenW, kScreenH, AllPlanes, ZPixmap);
  const fs::path png = testenv::BinDir().parent_path() / "tests/screens" / name;
  fs::create_directories(png.parent_path());
  const int w = kOwner.right - kOwner.left;
  const int h = kOwner.bottom - kOwner.top;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    // The stride is in bytes, so the row is found on the byte pointer before the cast to 32-bit
    // pixels.
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) {
      // The X pixel value is copied unchanged, which gives the right colours only on a TrueColor
      // screen laid out as 0xRRGGBB, as cairo's RGB24 is.
      row[x] = static_cast<std::uint32_t>(XGetPixel(image, kOwner.left + x, kOwner.top + y));
    }
  }
  // Cairo has to be told that the pixels were written behind its back before it reads the surface
  // again.
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, png.c_str());
  cairo_surface_destroy(s);
  XDestroyImage(image);
  return png.string();
}

// What the drag source offers. GiveUris reads it only when the drop target asks for the data, so
// it has to be filled before the drag and left alone until the drop has arrived.
std::vector<std::string> g_uris;
void GiveUris(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  std::vector<gchar*> uris;
  for (std::string& uri : g_uris) uris.push_back(uri.data());
  // GTK expects a null-terminated array. It copies the strings, so pointers into g_uris are enough
  // for the length of the call.
  uris.push_back(nullptr);
  gtk_selection_data_set_uris(data, uris.data());
}

class RecordsImageGtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves dpy_ null. TearDown still runs after a skip and takes that null as the sign
    // that there is nothing to undo.
    if (!std::getenv("KELM_RUN_GTK") || !std::getenv("DISPLAY")) {
      GTEST_SKIP() << "runs under xvfb-run as app_records_image_xvfb";
    }
    ASSERT_TRUE(os::gtk::Initialize());
    // A connection of the test's own, apart from GTK's, used to send the XTest input and to read
    // the screen.
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
    HttpClient::GlobalInit();
    HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
    // The engine settings are shared by the whole process; TearDown puts these back so that later
    // tests don't talk to this fixture's fake servers.
    saved_ = GetEngineSettings();
    SetEngineSettings(apptest::FakePeerSettings(server_, pay_, 20));
    GetConvertSession().SetMemberInfo("1001", "小明", "2", "ming@example.com");
    const std::wstring skin = os::Utf8ToWide((testenv::BinDir() / "skin").string());
    app_ = std::make_unique<GuiApp>(nullptr, L"Kelmoria");
    app_->SetResourceFolder(skin + L"/", L"KelmoriaWindow");
    gui::SetImageFolder(skin);
    owner_ = std::make_shared<gui::CWindow>();
    ASSERT_NE(
        owner_->Create(0, kOwner.left, kOwner.top, kOwner.right - kOwner.left,
                       kOwner.bottom - kOwner.top, L"Quenvar2018", os::WS_POPUP | os::WS_VISIBLE),
        0u);
    ASSERT_TRUE(gui::CXMLLoad().LoadWindowFromText(
        owner_.get(),
        R"(<Window bkcolor="#FFF4F6FA"><Frame name="host" align="stretch"/></Window>)"));
    os::SetActiveWindow(owner_->GetHWND());
    host_ = owner_->GetRootView()->FindViewByName(L"host");
    ASSERT_NE(host_, nullptr);
  }

  void TearDown() override {
    if (dpy_ == nullptr) return;
    // Comes first so that a test which failed while a reply was held doesn't leave the download
    // waiting while the page is taken down. The page and the records go before the owner, whose
    // view tree holds their host.
    server_.http().ReleaseStalled();
    page_.reset();
    records_.reset();
    owner_.reset();
    PumpFor(50);
    gui::UiEventQueue::Drain();
    gui::SetImageFolder(L"");
    app_.reset();
    SetEngineSettings(saved_);
    os::SetDefaultHandlerProgram("");
    XCloseDisplay(dpy_);
  }

  // The screen point at the middle of a view of `window`.
  static os::POINT Centre(os::HWND window, const gui::CView* view) {
    // Window origin on the screen, plus the view's offset in the window, plus half its size. With
    // the owner at (100, 60), a 40 by 20 view at (10, 30) gives (130, 100).
    os::RECT rc;
    os::GetWindowRect(window, &rc);
    const gui::Point at = view->LocalToWindow(0, 0);
    return {rc.left + at.x + view->GetFrame().width / 2,
            rc.top + at.y + view->GetFrame().height / 2};
  }
  // Only sends the input: the press and release take effect when the caller next pumps. The pause
  // after the motion lets the window see the pointer arrive before the button goes down. Button 3
  // is the right one.
  void Click(os::POINT p, unsigned int button = 1) {
    xtest::Motion(dpy_, p.x, p.y);
    PumpFor(40);
    XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
    XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
    XFlush(dpy_);
  }

  // The visible popup owned by the owner that shows a "message"; null when none.
  gui::CWindow* Alert() {
    for (os::HWND h = os::FindWindow(L"KelmoriaWindow", nullptr); h != 0;
         h = os::GetWindow(h, os::GW_HWNDNEXT)) {
      // The owner test comes before the user data is read as a CWindow, so windows that don't
      // belong to this owner are passed over without touching theirs.
      if (os::GetWindow(h, os::GW_OWNER) != owner_->GetHWND() || !os::IsWindowVisible(h)) continue;
      auto* window = reinterpret_cast<gui::CWindow*>(os::GetWindowLongPtr(h, os::GWLP_USERDATA));
      if (window != nullptr && window->GetRootView()->FindViewByName(L"message") != nullptr) {
        return window;
      }
    }
    return nullptr;
  }
  // Empty both when no alert is up and when its "message" is not a label, so a wait for a given
  // text simply goes on in either case.
  std::wstring AlertText() {
    gui::CWindow* alert = Alert();
    auto* label =
        alert == nullptr
            ? nullptr
            : dynamic_cast<gui::CLabel*>(alert->GetRootView()->FindViewByName(L"message"));
    return label != nullptr ? label->GetText() : L"";
  }
  // Clicks `button` of the alert showing `text`.
  bool AnswerAlert(const std::wstring& text, const wchar_t* button) {
    if (!PumpUntil([&] { return AlertText() == text; })) return false;
    PumpFor(200);
    gui::CWindow* alert = Alert();
    gui::CView* view = alert->GetRootView()->FindViewByName(button);
    if (view == nullptr) return false;
    Click(Centre(alert->GetHWND(), view));
    return PumpUntil([&] { return Alert() == nullptr || AlertText() != text; });
  }

  // Right-clicks the record row and clicks the menu entry `entry`; the menu's first label.
  std::wstring UseMenu(const wchar_t* entry) {
    const auto& rows =
        dynamic_cast<gui::CList*>(records_->FindView(L"list"))->GetListBody()->GetVisibleItems();
    // The bracketed texts match no real label, so a comparison in the test fails with the reason
    // in its message.
    if (rows.empty()) return L"<no row>";
    Click(Centre(owner_->GetHWND(), rows[0]), 3);
    // Both conditions are needed, since the click below goes to a screen position and would miss a
    // menu not yet shown.
    if (!PumpUntil([&] {
          auto menu = records_->GetMenu();
          return menu && menu->IsOpen() && os::IsWindowVisible(menu->GetHWND());
        })) {
      return L"<no menu>";
    }
    PumpFor(150);
    // This reference keeps the menu alive while the click closes it, so IsOpen can still be asked
    // afterwards.
    std::shared_ptr<gui::CMenuWnd> menu = records_->GetMenu();
    // Read before the click, and from the first entry whichever `entry` is clicked, so it tells
    // the state of the record before the action.
    auto* label =
        dynamic_cast<gui::CLabel*>(menu->GetRootView()->FindViewByName(L"menu-open-label"));
    const std::wstring text = label != nullptr ? label->GetText() : L"<none>";
    if (entry == std::wstring(L"menu-open")) SaveScreen(dpy_, "records_menu.png");
    Click(Centre(menu->GetHWND(), menu->GetRootView()->FindViewByName(entry)));
    PumpUntil([&] { return !menu->IsOpen(); });
    return text;
  }

  FakeConversionServer server_;
  fakes::FakePayService pay_;
  EngineSettings saved_;
  // Null until SetUp has opened the display.
  Display* dpy_ = nullptr;
  std::unique_ptr<GuiApp> app_;
  std::shared_ptr<gui::CWindow> owner_;
  // Belongs to owner_'s view tree and is good only as long as owner_ lives.
  gui::CView* host_ = nullptr;
  std::unique_ptr<CConvertRecordController> records_;
  std::shared_ptr<CImage2OtherRootController> page_;
};

TEST_F(RecordsImageGtkTest, TheRecordsMenuDownloadsOpensShowsTheFolderAndDeletes) {
  server_.SetNamedResult("合同.docx", "the result");
  FakeConversionServer::Record record;
  record.id = "41";
  record.fileName = "合同.pdf";
  record.convertPath = "合同.docx";
  record.convertType = 1;
  record.fileSize = 2048;
  record.targetFileUrl = server_.BaseUrl() + "/files/%E5%90%88%E5%90%8C.docx";
  server_.SetRecords({record});
  // The same result under the percent-encoded name that targetFileUrl carries, so the fake finds
  // it in either spelling.
  server_.SetNamedResult("%E5%90%88%E5%90%8C.docx", "the result");
  // Removed before the controller is made, so that nothing kept there by an earlier run takes
  // part.
  fs::remove(os::WideToUtf8(CConvertRecordController::GetRecordsFile()));
  records_ = std::make_unique<CConvertRecordController>([] { return std::wstring(L"1001"); });
  records_->BindView(host_);
  records_->Refresh();
  ASSERT_TRUE(PumpUntil([&] { return records_->GetRecords().size() == 1; }));
  PumpFor(300);
  SaveScreen(dpy_, "records_screen.png");

  // The same entry does two things: it downloads a record that has no local file yet and opens one
  // that has. The download has to be waited for before the second use, which expects the other
  // label.
  EXPECT_EQ(UseMenu(L"menu-open"), L"下载");
  ASSERT_TRUE(PumpUntil([&] { return records_->IsDownloaded(*records_->GetRecords()[0]); }));
  EXPECT_EQ(testenv::ReadFile(os::WideToUtf8(records_->GetDownloadedPath("41"))), "the result");

  // Opening and showing the folder go to the desktop's handler.
  const fs::path dir = testenv::MakeDir("handler");
  const fs::path out = dir / "opened.txt";
  // The script adds its first argument as one line to opened.txt, so the test can read what the
  // desktop was asked to open.
  testenv::WriteFile(dir / "handler.sh",
                     "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + out.string() + "\"\n");
  chmod((dir / "handler.sh").c_str(), 0700);
  os::SetDefaultHandlerProgram((dir / "handler.sh").string());
  // No bus answers at this address, so a request to show the folder can't reach a file manager
  // over the session bus and has to come to the handler.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelmoria-bus", 1);
  EXPECT_EQ(UseMenu(L"menu-open"), L"打开");
  ASSERT_TRUE(PumpUntil([&] { return testenv::ReadFile(out).find("docx") != std::string::npos; }));
  UseMenu(L"menu-explorer");
  ASSERT_TRUE(PumpUntil([&] {
    // The newline matters: it matches only a line that ends with the folder itself, not the path
    // of a file inside it.
    return testenv::ReadFile(out).find("/Download\n") != std::string::npos;
  })) << testenv::ReadFile(out);

  UseMenu(L"menu-delete");
  ASSERT_TRUE(PumpUntil([&] { return records_->GetRecords().empty(); }));
  EXPECT_EQ(server_.DeletedIds(), std::vector<std::string>{"41"});
}

TEST_F(RecordsImageGtkTest, PicturesDroppedReorderedAndConvertedWithTheProgressShown) {
  // The list is reached by page code and not through the page, so it can hold pictures from
  // before. The pair has to match SetTypes below, or the count of 3 would not start from an empty
  // list.
  GetImageList(MakePageCode(4, 3)).Clear();
  const fs::path pictures = testenv::MakeDir("pictures");
  struct Shape {
    const char* name;
    int width, height;
    double r, g, b;
  };
  const Shape shapes[] = {{"a.png", 800, 400, 0.9, 0.1, 0.1},
                          {"b.png", 300, 600, 0.1, 0.7, 0.2},
                          {"c.png", 500, 500, 0.1, 0.2, 0.9}};
  g_uris.clear();
  for (const Shape& shape : shapes) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, shape.width, shape.height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, shape.r, shape.g, shape.b);
    cairo_paint(cr);
    cairo_destroy(cr);
    const fs::path path = pictures / shape.name;
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    // The text/uri-list target carries file URIs, not plain paths.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    g_uris.emplace_back(uri);
    g_free(uri);
  }
  const fs::path output = testenv::MakeDir("output");
  page_ = std::make_shared<CImage2OtherRootController>();
  page_->SetTypes(4, 3);
  page_->LoadInto(host_);
  host_->LayoutChildren();
  page_->GetOutputController()->SetOutputFolder(os::Utf8ToWide(output.string()));
  PumpFor(300);

  // Dropped from another program's window onto the page.
  GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(source), FALSE);
  // Beyond the owner's right and bottom edges, so it covers none of the page and stays out of the
  // screenshots; (1200, 850) is its middle. Though it plays another program, it lives in this
  // process, so pumping serves both ends of the drag.
  gtk_window_move(GTK_WINDOW(source), 1150, 800);
  gtk_window_set_default_size(GTK_WINDOW(source), 100, 100);
  static GtkTargetEntry uri_list[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(source, GDK_BUTTON1_MASK, uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(source, "drag-data-get", G_CALLBACK(GiveUris), nullptr);
  gtk_widget_show_all(source);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(source); }));
  PumpFor(100);
  xtest::Motion(dpy_, 1200, 850);
  PumpFor(50);
  xtest::Button(dpy_, true);
  // Moves in steps with pumping between them, so that GTK sees a drag begin and the page sees it
  // pass over. Step 4, at (920, 650), is the first inside the owner.
  for (int step = 1; step <= 10; ++step) {
    xtest::Motion(dpy_, 1200 - step * 70, 850 - step * 50);  // ends at (500, 350)
    PumpFor(30);
  }
  PumpFor(100);
  xtest::Button(dpy_, false);
  // The data is fetched after the button is released, so the source window has to live until all
  // three pictures are in.
  const bool dropped =
      PumpUntil([&] { return page_->GetImageController()->GetImages().GetCount() == 3; });
  ASSERT_TRUE(dropped);
  gtk_widget_destroy(source);
  PumpFor(300);
  SaveScreen(dpy_, "image_page_gtk.png");

  // The third picture dragged onto the first.
  const auto& cells = page_->GetImageController()->GetList()->GetListBody()->GetVisibleItems();
  ASSERT_EQ(cells.size(), 3u);
  // Both points are taken before the press, while the cells are still in their places.
  const os::POINT from = Centre(owner_->GetHWND(), cells[2]);
  const os::POINT to = Centre(owner_->GetHWND(), cells[0]);
  xtest::Motion(dpy_, from.x, from.y);
  PumpFor(50);
  xtest::Button(dpy_, true);
  PumpFor(50);
  for (int step = 1; step <= 8; ++step) {
    xtest::Motion(dpy_, from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8);
  }
  xtest::Button(dpy_, false);
  ASSERT_TRUE(PumpUntil(
      [&] { return GetFileName(page_->GetImageController()->GetImages().GetAt(0)) == L"c.png"; }));
  // The dragged picture is inserted and the others move down: a, b, c becomes c, a, b. A swap
  // would have left b.png here.
  EXPECT_EQ(GetFileName(page_->GetImageController()->GetImages().GetAt(1)), L"a.png");

  // Start and the cost question by clicks; the result is held at the fake.
  fakes::FakeReply held;
  held.content_type = "application/octet-stream";
  held.body = std::string(4096, 'd');
  // Half of the 4096 bytes are sent and the rest waits for ReleaseStalled, so the task can't
  // finish while the popup is looked at. The reply has to be queued before the start click.
  held.stall_after = 2048;
  server_.QueueReply(FakeConversionServer::ResultPath(), held);
  server_.SetConvertStatus(3);
  PumpFor(200);
  Click(Centre(owner_->GetHWND(), page_->GetView()->FindViewByName(L"start")));
  ASSERT_TRUE(AnswerAlert(L"本次转换将消费￥2.00,转换次数3次", L"ok"));
  ASSERT_TRUE(server_.http().WaitForStall(std::chrono::seconds(30)));
  // This pointer and `bar` are used only while the reply is held; once it is released the task
  // ends and the popup may go.
  CProgressController* popup = page_->GetProgressPopup();
  ASSERT_NE(popup, nullptr);
  gui::CProgress* bar = popup->GetProgressBar();
  ASSERT_NE(bar, nullptr);
  // Half way: uploaded, paid and converted, the download held.
  EXPECT_TRUE(PumpUntil([&] { return bar->GetValue() >= 40; })) << bar->GetValue();
  PumpFor(300);
  SaveScreen(dpy_, "image_progress_gtk.png");
  server_.http().ReleaseStalled();
  const bool ended = PumpUntil([&] { return page_->GetRunningTask() == nullptr; });
  ASSERT_TRUE(ended);
  // The output is named after the first picture, as is the uploaded c.zip, so both names also show
  // that the new order reached the conversion.
  EXPECT_TRUE(fs::exists(output / "c.pdf"));
  const auto uploads = server_.Uploads();
  ASSERT_FALSE(uploads.empty());
  EXPECT_EQ(uploads.back().file_name, "c.zip");
}

}  // namespace
