// Starting a conversion on a real page over an X server (run under Xvfb), with real clicks
// through XTest against the fake conversion server and pay service: start, the cost question,
// a row's bar while the download is held, the completed alert and its open action, then the
// output on top of the completed tab, opened and shown in its folder from
// the right-button menu. Screens are kept in tests/screens.
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/common/popup_controller.h"
#include "app/pages/convert_controller.h"
#include "app/pages/tf_controller.h"
#include "app/pages/tf_item_ui.h"
#include "app/user/account_api_wrapper.h"
#include "core/http_client.h"
#include "engine/convert_task_manager.h"
#include "engine/engine_settings.h"
#include "fakes/fake_conversion_server.h"
#include "fakes/fake_pay_service.h"
#include "fakes/test_ca.h"
#include "gui/gui_app.h"
#include "gui/label.h"
#include "gui/list_body.h"
#include "gui/menu.h"
#include "gui/progress.h"
#include "gui/ui_event_queue.h"
#include "gui/window.h"
#include "gui/xml_attributes.h"
#include "gui/xml_load.h"
#include "localconvert/pdf_samples.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "support/test_env.h"
#include "support/ui_pump.h"
#include "tests/app/fake_peer_settings.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace {

namespace fs = std::filesystem;

// XGetImage reads this whole rectangle from the root window, so the display has to be at least
// this large. A smaller one makes the request fail with an X error instead of giving a cropped
// picture.
constexpr int kScreenW = 1280;
constexpr int kScreenH = 1024;
// Written as left, top, left + width, top + height: a window of 1045 by 620 whose far corner is at
// (1145, 720), inside the captured area.
constexpr os::RECT kOwner{100, 100, 100 + 1045, 100 + 620};

using uitest::PumpUntil;

// The owner's area of the screen, kept as a PNG in tests/screens.
std::string SaveScreen(Display* dpy, const std::string& name) {
  // The root window is read rather than the owner's own, so alerts and menus lying over the owner
  // appear in the picture too.
  XImage* image =
      XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, kScreenW, kScreenH, AllPlanes, ZPixmap);
  // An empty name reports the failure; Keep ignores the result, so a missing picture alone does
  // not fail a test.
  if (image == nullptr) return {};
  const fs::path png = testenv::BinDir().parent_path() / "tests/screens" / name;
  fs::create_directories(png.parent_path());
  const int w = kOwner.right - kOwner.left;
  const int h = kOwner.bottom - kOwner.top;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    // Rows are reached through the stride, counted in bytes, because cairo may pad them. Each
    // RGB24 pixel takes 32 bits, so 1045 pixels need at least 4180 bytes.
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    // The image starts at the screen's origin, so the owner's corner is added to each position.
    // The mask clears the top byte, which RGB24 does not use.
    for (int x = 0; x < w; ++x)
      row[x] =
          static_cast<std::uint32_t>(XGetPixel(image, kOwner.left + x, kOwner.top + y) & 0xFFFFFF);
  }
  // The pixels were written behind cairo's back, and it has to be told before it reads the surface
  // again for the PNG.
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, png.c_str());
  cairo_surface_destroy(s);
  XDestroyImage(image);
  return png.string();
}

// The served result, made before any window exists (making one resets cairo's caches).
class ServedPdf : public ::testing::Environment {
 public:
  static const std::string& Bytes() { return bytes_; }
  // Google Test runs this before the first test, so Bytes() is filled by the time a fixture hands
  // it to the fake server. A fatal failure here keeps the tests from running at all.
  void SetUp() override {
    const fs::path path = testenv::MakeDir("served") / "result.pdf";
    ASSERT_TRUE(pdfsamples::MakeTextPdf(path.string(), 1));
    bytes_ = testenv::ReadFile(path);
  }

 private:
  static inline std::string bytes_;
};
::testing::Environment* const kServedPdf = ::testing::AddGlobalTestEnvironment(new ServedPdf);

// SetUp points the engine at the two fakes, logs a member in and loads the page into a bare owner
// window. The test then acts through Click and Press, which send input through the X server, and
// looks for the effects by polling with PumpUntil. Engine settings, member info, image folder and
// handler program are shared by the process, so TearDown has to put them back or clear them.
class ConversionStartGtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping leaves SetUp before dpy_ is opened. Google Test still calls TearDown, which sees
    // the null pointer and returns.
    if (!testenv::DisplayTestsRun()) {
      GTEST_SKIP() << "runs under Xvfb as app_conversion_start_xvfb";
    }
    ASSERT_TRUE(os::gtk::Initialize());
    // This connection belongs to the test and is used for sending input and reading the screen.
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
    HttpClient::GlobalInit();
    HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
    // Taken before the settings are replaced, because TearDown restores this copy.
    saved_ = GetEngineSettings();
    SetEngineSettings(apptest::FakePeerSettings(server_, pay_, 20));
    server_.SetResult(ServedPdf::Bytes());
    // The id, name and mail match those of the login below, so the task manager and the account
    // describe the same member.
    GetConvertTaskManager()->SetMemberInfo(L"1001", L"小明", L"2", L"ming@example.com");

    const std::wstring skin = os::Utf8ToWide((testenv::BinDir() / "skin").string());
    app_ = std::make_unique<GuiApp>(nullptr, L"Kelmoria");
    app_->SetDataFolderName(L"Kelmoria");
    // AlertButton looks windows up by this same class name; change both together.
    app_->SetResourceFolder(skin + L"/", L"KelmoriaWindow");
    gui::SetImageFolder(skin);
    account_ = std::make_unique<CAccountApiWrapper>();
    account_->ApplyCommandLogin(LoginInfo{0, L"1001", L"小明", L"", L"ming@example.com"});
    owner_ = std::make_shared<gui::CWindow>();
    // A popup window has no frame, so its client area covers kOwner exactly. Centre relies on this
    // when it adds view positions to the window's corner.
    ASSERT_NE(
        owner_->Create(0, kOwner.left, kOwner.top, kOwner.right - kOwner.left,
                       kOwner.bottom - kOwner.top, L"Quenvar2018", os::WS_POPUP | os::WS_VISIBLE),
        0u);
    ASSERT_TRUE(
        gui::CXMLLoad().LoadWindowFromText(owner_.get(), R"(<Window bkcolor="#FFF4F6FA"/>)"));
    os::SetActiveWindow(owner_->GetHWND());
    page_ = std::make_shared<CTFController>();
    page_->BindShell({nullptr, account_.get()});
    page_->SetTypes(1, 3);
    page_->LoadInto(owner_->GetRootView());
    owner_->GetRootView()->SetSize(kOwner.right - kOwner.left, kOwner.bottom - kOwner.top);
    os::InvalidateRect(owner_->GetHWND(), nullptr, FALSE);
    files_ = testenv::MakeDir("files");
    const fs::path log = files_ / "opened.txt";
    log_ = log;
    const fs::path handler = files_ / "handler.sh";
    // The script appends its first argument as one line to the log, so each open adds a line. The
    // temporary stream closes at the end of the statement, before the file is made executable.
    std::ofstream(handler) << "#!/bin/sh\necho \"$1\" >> '" << log.string() << "'\n";
    fs::permissions(handler, fs::perms::owner_all);
    // Opening a file now runs the script instead of a desktop program, and the test can read what
    // was asked for.
    os::SetDefaultHandlerProgram(handler.string());
  }

  void TearDown() override {
    if (dpy_ == nullptr) return;
    os::SetDefaultHandlerProgram("");
    // The page goes before the window that holds its views.
    page_.reset();
    // This list belongs to the process-wide manager and outlives the page, so its tasks would
    // otherwise still be there for a later test.
    GetConvertTaskManager()->GetTaskList(kConvertWordToPdf, ListKind::kNormal)->Clear();
    // A condition that is never true turns PumpUntil into a plain wait that keeps handling events.
    // Work already queued gets its chance while the owner window still exists.
    PumpUntil([] { return false; }, 100);
    owner_.reset();
    PumpUntil([] { return false; }, 50);
    gui::UiEventQueue::Drain();
    gui::SetImageFolder(L"");
    app_.reset();
    account_.reset();
    GetConvertTaskManager()->SetMemberInfo(L"", L"", L"", L"");
    SetEngineSettings(saved_);
    XCloseDisplay(dpy_);
  }

  CConvertController& List() const { return *page_->GetNormalList(); }

  // The screen point at the middle of a view.
  static os::POINT Centre(gui::CView* view) {
    os::RECT rc;
    os::GetWindowRect(view->GetWindow()->GetHWND(), &rc);
    // A view at (20, 30) of size 80 by 24, in a window at (100, 100), gives (100 + 20 + 40, 100 +
    // 30 + 12) = (160, 142).
    const gui::Point at = view->LocalToWindow(0, 0);
    return {rc.left + at.x + view->GetFrame().width / 2,
            rc.top + at.y + view->GetFrame().height / 2};
  }
  // Button 1 is the left and 3 the right. The pointer moves first and the loop runs briefly, so
  // the page has seen it arrive before the button goes down. The click itself is not yet handled
  // on return; callers poll for its effect.
  void Press(int button, const os::POINT& p) {
    xtest::Motion(dpy_, p.x, p.y);
    PumpUntil([] { return false; }, 40);
    XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
    XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
    // Xlib buffers requests, and without the flush the click could stay in this process while the
    // test waits for its result.
    XFlush(dpy_);
  }
  void Click(gui::CView* view) { Press(1, Centre(view)); }

  // The button of the showing alert whose message is `text`.
  gui::CView* AlertButton(const std::wstring& text, const wchar_t* button) const {
    // Several windows can share the class, so the walk goes through them and keeps visible ones
    // owned by this test's window.
    for (os::HWND h = os::FindWindow(L"KelmoriaWindow", nullptr); h != 0;
         h = os::GetWindow(h, os::GW_HWNDNEXT)) {
      if (os::GetWindow(h, os::GW_OWNER) != owner_->GetHWND() || !os::IsWindowVisible(h)) continue;
      auto* w = reinterpret_cast<gui::CWindow*>(os::GetWindowLongPtr(h, os::GWLP_USERDATA));
      if (w == nullptr) continue;
      // A window without such a label gives null through the cast and is passed over.
      auto* label = dynamic_cast<gui::CLabel*>(w->GetRootView()->FindViewByName(L"message"));
      if (label != nullptr && label->GetText() == text)
        return w->GetRootView()->FindViewByName(button);
    }
    // Null also means the alert is not up yet, which lets callers use this as a polling condition.
    return nullptr;
  }
  CTFItemUI* FirstRow() const {
    // Gives null for an empty list or a row of another type, so it can be polled while rows are
    // still being made.
    const auto& items = List().GetList()->GetListBody()->GetVisibleItems();
    return items.empty() ? nullptr : dynamic_cast<CTFItemUI*>(items.front());
  }
  std::string Log() const { return testenv::ReadFile(log_); }
  // Paints the owner afresh and waits a moment, then keeps the screen.
  void Keep(const std::string& name) {
    os::InvalidateRect(owner_->GetHWND(), nullptr, FALSE);
    // Invalidating only asks for a repaint. The drawing happens while events are pumped, and a
    // capture taken at once would show the old picture.
    PumpUntil([] { return false; }, 300);
    SaveScreen(dpy_, name);
  }

  fakes::FakeConversionServer server_;
  fakes::FakePayService pay_;
  // Null also tells TearDown that SetUp was skipped.
  Display* dpy_ = nullptr;
  std::unique_ptr<GuiApp> app_;
  std::unique_ptr<CAccountApiWrapper> account_;
  std::shared_ptr<gui::CWindow> owner_;
  std::shared_ptr<CTFController> page_;
  fs::path files_;
  fs::path log_;
  EngineSettings saved_;
};

TEST_F(ConversionStartGtkTest, StartConfirmWatchTheRowAndFindTheOutputOnTopOfTheCompletedTab) {
  // The download stops half way until the screen has been looked at.
  const std::string& bytes = ServedPdf::Bytes();
  fakes::FakeReply stalled;
  stalled.content_type = "application/pdf";
  stalled.body = bytes;
  // For a file of 1000 bytes the fake would send 500 and then hold the rest until ReleaseStalled.
  stalled.stall_after = static_cast<int64_t>(bytes.size() / 2);
  // Queued before the start is clicked, so the reply is in place when the download is requested.
  server_.QueueReply(fakes::FakeConversionServer::ResultPath(), stalled);

  const fs::path doc = files_ / "季度报告.docx";
  // Plain text is enough here, because the fake server returns the prepared PDF.
  std::ofstream(doc) << "quarterly report";
  List().AddFiles({os::Utf8ToWide(doc.string())});  // as a drop would
  // The new row comes checked by itself, as no click does it. Both conditions are awaited before
  // the start button is pressed.
  ASSERT_TRUE(PumpUntil([&] { return FirstRow() != nullptr && List().GetCheckedCount() == 1; }));

  gui::CView* start = page_->GetView()->FindViewByName(L"start");
  ASSERT_NE(start, nullptr);
  Click(start);
  const std::wstring cost = L"本次转换将消费￥2.00,转换次数3次";
  ASSERT_TRUE(PumpUntil([&] { return AlertButton(cost, L"ok") != nullptr; }));
  // The alert can be found before it is ready for a click, so it gets a moment to settle.
  PumpUntil([] { return false; }, 200);
  Click(AlertButton(cost, L"ok"));

  // The row's bar while the fake holds the download.
  ASSERT_TRUE(PumpUntil([&] {
    // The row is looked up again on each pass. The bound is a minimum, so a poll cannot step over
    // an exact value.
    CTFItemUI* row = FirstRow();
    return row != nullptr && row->GetProgressView()->GetValue() >= 70;
  }));
  Keep("conversion_row_progress.png");
  // Must follow the picture: released earlier, the bar could move on before the capture, and never
  // released, the completed alert would not come.
  server_.http().ReleaseStalled();

  // The completed alert; its open action shows the completed tab.
  ASSERT_TRUE(PumpUntil([&] { return AlertButton(L"转换成功", L"ok") != nullptr; }));
  Keep("conversion_completed_alert.png");
  Click(AlertButton(L"转换成功", L"ok"));
  ASSERT_TRUE(PumpUntil([&] { return page_->GetTabBar()->FindViewByName(L"nav1")->IsSelected(); }));
  const fs::path output = fs::path(os::WideToUtf8(List().GetOutputPath())) / "季度报告.pdf";
  // Comparing all bytes shows that the half held back was written as well.
  EXPECT_EQ(testenv::ReadFile(output), bytes);
  // The tab can be selected before its rows are shown, and the row's position is needed for the
  // clicks below.
  ASSERT_TRUE(PumpUntil([&] {
    const auto& rows = page_->GetCompletedList()->GetListBody()->GetVisibleItems();
    return !rows.empty() && rows.front()->IsVisible();
  }));
  Keep("conversion_completed_tab.png");
  ASSERT_EQ(page_->GetCompletedStore()->GetAt(0)->file, os::Utf8ToWide(output.string()));

  // The right-button menu opens the output, and shows it in its folder.
  gui::CItem* first = page_->GetCompletedList()->GetListBody()->GetVisibleItems().front();
  // The point is worked out once and used for both right clicks.
  const os::POINT at = Centre(first);
  // The order matters to the log, where the output is expected before its folder.
  for (const wchar_t* entry : {L"menu-open", L"menu-explorer"}) {
    Press(3, at);
    ASSERT_TRUE(
        PumpUntil([&] { return page_->GetMenu() != nullptr && page_->GetMenu()->IsOpen(); }));
    gui::CView* item = page_->GetMenu()->GetRootView()->FindViewByName(entry);
    ASSERT_NE(item, nullptr);
    PumpUntil([] { return false; }, 200);
    Click(item);
    // The wait keeps the next round from taking the old menu, still open, for the new one.
    ASSERT_TRUE(
        PumpUntil([&] { return page_->GetMenu() == nullptr || !page_->GetMenu()->IsOpen(); }));
  }
  // The handler runs as its own process, so its log is polled. The last check wants two lines: in
  // "a\nb\n" the first and last newline differ, while with one line they are the same.
  ASSERT_TRUE(PumpUntil([&] {
    const std::string log = Log();
    // The handler gets addresses: the output, then its folder.
    return log.find("Doc%20Cache/PDF/") != std::string::npos &&
           log.find(".pdf\n") != std::string::npos && log.find('\n') != log.rfind('\n');
  })) << Log();
}

}  // namespace
