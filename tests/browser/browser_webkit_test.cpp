// The browser layer on real WebKitGTK under Xvfb: pages from a fake web site carry exactly one
// Accept-Language, load errors show the program's page, and the client's keyboard, wheel,
// popup, download and overlay rules hold with real X input; pages read no files but those
// beside a page of the program, untrusted certificates and climbing download names go nowhere.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "browser/browser_client.h"
#include "browser/browser_controller.h"
#include "browser/cef_runtime.h"
#include "browser/cef_view.h"
#include "components/webengine/web_engine.h"
#include "fakes/fake_web_site.h"
#include "gui/gui_app.h"
#include "gui/window.h"
#include "platform/folders.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "support/test_env.h"
#include "support/ui_pump.h"
// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>  // NOLINT(llvm-include-order)
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "support/x_windows.h"    // NOLINT(llvm-include-order)
#include "support/xtest_input.h"  // NOLINT(llvm-include-order)

namespace {

constexpr char kAcceptLanguage[] = "zh-CN,zh;q=0.9;q=0.8,en-US;q=0.6,en;q=0.4";
constexpr int kHostX = 100;
constexpr int kHostY = 100;
// The first page of this process also waits for the engine's libraries to start and for its
// first helper processes: on a loaded machine that takes several times as long as any later page.
constexpr int kFirstPageBoundMs = 4 * uitest::kBoundMs;

using uitest::PumpFor;
using uitest::PumpUntil;

WebKitWebView* FindWebView(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  WebKitWebView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c && !found; c = c->next) found = FindWebView(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// The web view shown in the top-level GTK window whose title is `title`.
WebKitWebView* WebViewOfWindowTitled(const std::string& title) {
  WebKitWebView* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t && !found; t = t->next) {
    const gchar* tt = gtk_window_get_title(GTK_WINDOW(t->data));
    if (tt && title == tt) found = FindWebView(GTK_WIDGET(t->data));
  }
  g_list_free(tops);
  return found;
}

int VisibleToplevels() {
  int n = 0;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t; t = t->next) n += gtk_widget_get_visible(GTK_WIDGET(t->data)) ? 1 : 0;
  g_list_free(tops);
  return n;
}

// A pixel of the screen as 0xRRGGBB.
std::uint32_t ScreenPixel(int x, int y) {
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  if (!pb) return 0;
  const guchar* p = gdk_pixbuf_get_pixels(pb);
  const std::uint32_t rgb = (p[0] << 16) | (p[1] << 8) | p[2];
  g_object_unref(pb);
  return rgb;
}

using xtest::Near;

// Accepts every save chooser once it shows, with the name and folder it proposes (the chooser
// runs its own loop, so a GLib source answers it); remove the source when done.
guint AcceptSaveChoosers() {
  return g_timeout_add(
      50,
      +[](gpointer) -> gboolean {
        GList* tops = gtk_window_list_toplevels();
        for (GList* t = tops; t; t = t->next) {
          if (GTK_IS_FILE_CHOOSER_DIALOG(t->data) && gtk_widget_get_mapped(GTK_WIDGET(t->data))) {
            gtk_dialog_response(GTK_DIALOG(t->data), GTK_RESPONSE_ACCEPT);
          }
        }
        g_list_free(tops);
        return G_SOURCE_CONTINUE;
      },
      nullptr);
}

// A view of its own in a child window of `parent`, as the program's screens make them.
class OwnView : public CCefViewDelegate {
 public:
  explicit OwnView(os::HWND parent) : host_(std::make_shared<gui::CWindow>()) {
    host_->Create(parent, 0, 0, 800, 600, L"");
    view_ = std::make_unique<CCefView>(this);
  }
  ~OwnView() override { view_.reset(); }
  os::HWND GetWindowHandle(CCefView*) override { return host_->GetHWND(); }
  void GetViewRect(CCefView*, os::RECT* rect) override { *rect = {0, 0, 800, 600}; }
  void OnAddressChange(CCefView*, const std::wstring&) override {}

  CCefView& view() { return *view_; }
  // The page's title, which the client shows as the host's window text.
  std::wstring Title() const { return os::GetWindowText(host_->GetHWND()); }

 private:
  std::shared_ptr<gui::CWindow> host_;
  std::unique_ptr<CCefView> view_;
};

// The web engine's processes below this test program (a sandbox may stand between) whose
// names start with `prefix` (the kernel keeps 15 characters of a name).
std::set<pid_t> WebEngineProcesses(const std::string& prefix = "WebKit") {
  std::map<pid_t, std::vector<pid_t>> children;
  std::map<pid_t, std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const pid_t pid = std::atoi(entry.path().filename().c_str());
    if (pid <= 0) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > text.size())
      continue;
    names[pid] = text.substr(open + 1, close - open - 1);
    children[std::atoi(text.c_str() + close + 4)].push_back(pid);
  }
  std::set<pid_t> found;
  std::vector<pid_t> below{getpid()};
  for (size_t i = 0; i < below.size(); ++i) {
    for (pid_t child : children[below[i]]) {
      below.push_back(child);
      if (names[child].starts_with(prefix)) found.insert(child);
    }
  }
  return found;
}

// A finished file under `root` whose bytes are `body`. The engine writes a download under a
// temporary name it renames once done, so files come and go while this looks: one gone meanwhile
// is passed over, and a temporary one is not the download yet.
std::filesystem::path FileHolding(const std::filesystem::path& root, const std::string& body) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    std::error_code gone;
    if (path.extension() == ".wkdownload" || !it->is_regular_file(gone) ||
        fs::file_size(path, gone) != body.size()) {
      continue;
    }
    std::ifstream in(path);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes == body) return path;
  }
  return {};
}

class BrowserWebKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testenv::DisplayTestsRun()) {
      GTEST_SKIP() << "runs under Xvfb as browser_webkit_xvfb";
    }
    ASSERT_TRUE(os::gtk::Initialize());
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
    app_ = std::make_unique<GuiApp>(nullptr, L"test");
    app_->SetResourceFolder(L"/nonexistent/skin", L"KelmBrowserTest");
    webengine::SetEngine(
        webengine::CreateWebKitEngine(std::string(std::getenv("KELM_BIN_DIR")) + "/webext"));
    const char* argv[] = {"Kelmoria"};
    ASSERT_EQ(runtime_.Initialize(1, argv), 1);

    top_ = std::make_shared<gui::CWindow>();
    ASSERT_NE(top_->Create(0, kHostX, kHostY, 800, 600, L"host", os::WS_POPUP | os::WS_VISIBLE),
              0u);
    host_ = std::make_shared<gui::CWindow>();
    controller_.SetWindow(host_);
    ASSERT_NE(host_->Create(top_->GetHWND(), 0, 0, 800, 600, L""), 0u);
    os::SetForegroundWindow(top_->GetHWND());
    CBrowserClient::SetExternalOpener([this](const std::string& url) { opened_.push_back(url); });
  }

  void TearDown() override {
    CBrowserClient::SetExternalOpener(nullptr);
    if (!dpy_) return;
    runtime_.Shutdown();
    webengine::SetEngine(nullptr);
    host_.reset();
    top_.reset();
    PumpFor(50);
    app_.reset();
    XCloseDisplay(dpy_);
  }

  // Loads `url` in the controller's page and waits until the host's title is `title`.
  bool Open(const std::string& url, const std::wstring& title) {
    controller_.Navigate(os::Utf8ToWide(url));
    const bool ok = PumpUntil([&] { return os::GetWindowText(host_->GetHWND()) == title; },
                              page_shown_ ? uitest::kBoundMs : kFirstPageBoundMs);
    page_shown_ = page_shown_ || ok;
    if (!ok) {
      ADD_FAILURE() << "title " << os::WideToUtf8(os::GetWindowText(host_->GetHWND()))
                    << " page window " << controller_.GetView().GetHwnd();
    }
    return ok;
  }

  WebKitWebView* Page() {
    return WebViewOfWindowTitled(os::WideToUtf8(os::GetWindowText(top_->GetHWND())));
  }

  // Runs `expression` in the page and waits for its text, carried back through the title
  // (the client shows a main page's title as its host's window text). A load replaces the
  // document a script runs in, and the title with it: the script is given to the page once its
  // load has ended, and given again when another load starts before the answer.
  std::string Evaluate(const std::string& expression) {
    auto browser = controller_.GetView().GetBrowser();
    if (!browser) return "<no page>";
    const std::string marker = "=" + std::to_string(++evaluations_) + "=";
    const std::wstring wide_marker = os::Utf8ToWide(marker);
    const std::string script = "document.title = '" + marker + "' + String(" + expression + ");";
    std::wstring text;
    WebKitWebView* view = nullptr;
    PumpUntil([&] { return (view = Page()) != nullptr; });
    if (view) g_object_ref(view);  // a page closed meanwhile is let go here, not under us
    int loads = 0;
    const gulong counter =
        view ? g_signal_connect(
                   view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_STARTED) ++*static_cast<int*>(data);
                   }),
                   &loads)
             : 0;
    auto loading = [&] { return view != nullptr && webkit_web_view_is_loading(view); };
    for (int tries = 0; tries < 5 && !text.starts_with(wide_marker); ++tries) {
      PumpUntil([&] { return !loading(); });
      const int seen = loads;
      browser->ExecuteJavaScript(script);
      PumpUntil([&] {
        text = os::GetWindowText(host_->GetHWND());
        return text.starts_with(wide_marker) || loads != seen;
      });
    }
    if (view) {
      g_signal_handler_disconnect(view, counter);
      g_object_unref(view);
    }
    const std::string utf8 = os::WideToUtf8(text);
    return utf8.starts_with(marker) ? utf8.substr(marker.size()) : "<timed out: " + utf8 + ">";
  }

  Display* dpy_ = nullptr;
  std::unique_ptr<GuiApp> app_;
  CCefRuntime runtime_;
  std::shared_ptr<gui::CWindow> top_;
  std::shared_ptr<gui::CWindow> host_;
  CUserBrowserController controller_;
  std::vector<std::string> opened_;
  int evaluations_ = 0;
  // Whether a page of this process has shown yet: the engine's first start is behind us.
  static inline bool page_shown_ = false;
};

// A program that shows no page starts no web engine process: they come with the first view.
TEST_F(BrowserWebKitTest, TheEngineStartsItsProcessesWithTheFirstViewOnly) {
  runtime_.Shutdown();
  webengine::SetEngine(
      webengine::CreateWebKitEngine(std::string(std::getenv("KELM_BIN_DIR")) + "/webext"));
  const std::set<pid_t> before = WebEngineProcesses();  // an earlier test's, ending
  const char* argv[] = {"Kelmoria"};
  ASSERT_EQ(runtime_.Initialize(1, argv), 1);
  PumpFor(1000);
  for (pid_t pid : WebEngineProcesses()) EXPECT_EQ(before.count(pid), 1u) << "started: " << pid;

  fakes::FakeWebSite site;
  ASSERT_TRUE(Open(site.Url("/"), L"main"));
  bool started = false;
  for (pid_t pid : WebEngineProcesses()) started = started || before.count(pid) == 0;
  EXPECT_TRUE(started);
}

// Every request of the page and its parts, of a popup opened by a real click and of a
// download carries exactly one Accept-Language, the client's.
TEST_F(BrowserWebKitTest, EveryRequestCarriesExactlyOneAcceptLanguage) {
  fakes::FakeWebSite site;
  ASSERT_TRUE(Open(site.Url("/"), L"main"));
  ASSERT_TRUE(PumpUntil([&] {
    for (const char* path : fakes::FakeWebSite::kPagePaths) {
      bool seen = false;
      for (const auto& r : site.server().Requests()) seen = seen || r.path == path;
      if (!seen) return false;
    }
    return true;
  }));

  // A target=_blank link, clicked with the real pointer, opens a top-level window.
  PumpFor(300);  // the first paint
  xtest::Motion(dpy_, kHostX + 150, kHostY + 250);
  xtest::Press(dpy_);
  ASSERT_TRUE(PumpUntil([&] { return os::FindWindow(nullptr, L"popup") != 0; }))
      << "no popup window";
  const os::HWND popup = os::FindWindow(nullptr, L"popup");
  EXPECT_EQ(os::GetWindowLongPtr(popup, os::GWL_STYLE) & os::WS_CHILD, 0);
  EXPECT_EQ(os::GetFocus(), popup);

  // A download: the save chooser proposes Documents/<name>; it is accepted once it shows.
  auto browser = controller_.GetView().GetBrowser();
  ASSERT_TRUE(browser);
  const guint answer = AcceptSaveChoosers();
  browser->LoadUrl(site.Url("/download"));
  const std::filesystem::path saved =
      std::filesystem::path(std::getenv("HOME")) / "Documents" / fakes::FakeWebSite::kDownloadName;
  const bool downloaded = PumpUntil([&] {
    std::error_code ec;
    return std::filesystem::file_size(saved, ec) == sizeof(fakes::FakeWebSite::kDownloadBody) - 1;
  });
  g_source_remove(answer);
  ASSERT_TRUE(downloaded) << saved;

  std::vector<std::string> paths;
  for (const auto& r : site.server().Requests()) {
    paths.push_back(r.path);
    int count = 0;
    for (const auto& [name, value] : r.headers) {
      if (strcasecmp(name.c_str(), "Accept-Language") == 0) {
        ++count;
        EXPECT_EQ(value, kAcceptLanguage) << r.path;
      }
    }
    EXPECT_EQ(count, 1) << r.path;
  }
  for (const char* path : {"/popup", "/download"}) {
    EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << path;
  }
}

// What a page may read of this computer: a page of the web, and a page saved anywhere but in
// the program's own folder, read no file; a page of the program's own folder reads the file
// beside it. Each view keeps its own rights, whatever views opened before it.
TEST_F(BrowserWebKitTest, PagesReadNoFilesButThoseBesideAPageOfTheProgram) {
  namespace fs = std::filesystem;
  fakes::FakeWebSite site;
  const fs::path tmp = std::getenv("TMPDIR");
  std::ofstream(tmp / "secret.txt") << "secret";
  std::ofstream(tmp / "saved.html") << "<html><head><title>saved</title></head></html>";
  const fs::path own =
      fs::path(os::WideToUtf8(os::ProgramDir())) / ("browser-probe-" + std::to_string(getpid()));
  fs::create_directories(own);
  std::ofstream(own / "page.html") << "<html><head><title>own</title></head></html>";
  std::ofstream(own / "beside.txt") << "beside";
  const struct {
    std::string page;
    std::wstring title;
    std::string file;
    std::string expected;
  } cases[] = {
      {"file://" + (own / "page.html").string(), L"own", "file://" + (own / "beside.txt").string(),
       "read:beside"},
      {site.Url("/long"), L"long", "file://" + (tmp / "secret.txt").string(), "refused"},
      {"file://" + (tmp / "saved.html").string(), L"saved",
       "file://" + (tmp / "secret.txt").string(), "refused"},
      {"file://" + (own / "page.html").string(), L"own", "file://" + (tmp / "secret.txt").string(),
       "read:secret"},
  };
  // Every view opens first, then loads its page again: a view opened later must not change
  // what an earlier one may do.
  std::vector<std::unique_ptr<OwnView>> views;
  for (const auto& c : cases) {
    views.push_back(std::make_unique<OwnView>(host_->GetHWND()));
    OwnView& v = *views.back();
    v.view().LoadUrl(os::Utf8ToWide(c.page));
    ASSERT_TRUE(PumpUntil([&] { return v.Title() == c.title; })) << c.page;
  }
  for (std::size_t i = 0; i < views.size(); ++i) {
    const auto& c = cases[i];
    OwnView& v = *views[i];
    os::SetWindowText(os::GetParent(v.view().GetHwnd()), L"");
    v.view().LoadUrl(os::Utf8ToWide(c.page + "?again"));
    ASSERT_TRUE(PumpUntil([&] { return v.Title() == c.title; })) << c.page << " again";
    v.view().GetBrowser()->ExecuteJavaScript(
        "var x = new XMLHttpRequest();"
        "x.onload = function() { document.title = 'read:' + x.responseText; };"
        "x.onerror = function() { document.title = 'refused'; };"
        "try { x.open('GET', '" +
        c.file + "'); x.send(); } catch (e) { document.title = 'refused'; }");
    EXPECT_TRUE(PumpUntil([&] { return v.Title() != c.title; })) << c.page;
    EXPECT_EQ(os::WideToUtf8(v.Title()), c.expected) << c.page << " reading " << c.file;
  }
  views.clear();
  PumpFor(100);
  fs::remove_all(own);
}

// A page over HTTPS whose certificate no authority the system trusts signed is not shown: the
// error page takes its place.
TEST_F(BrowserWebKitTest, AnUntrustedCertificateShowsTheErrorPage) {
  fakes::FakeHttpServer site(fakes::FakeHttpServer::Scheme::kHttps);
  fakes::FakeReply page;
  page.content_type = "text/html";
  page.body = "<html><head><title>untrusted</title></head><body>secret page</body></html>";
  site.SetReply("/", page);
  controller_.Navigate(os::Utf8ToWide(site.Url("/")));
  ASSERT_TRUE(PumpUntil([&] { return controller_.GetView().GetBrowser() != nullptr; }));
  ASSERT_TRUE(PumpUntil([&] {
    return Evaluate("document.body ? document.body.innerText : ''").starts_with("Failed to load");
  }));
  const std::string text = Evaluate("document.body.innerText");
  EXPECT_NE(text.find(site.Url("/")), std::string::npos) << text;
  EXPECT_EQ(text.find("secret page"), std::string::npos) << text;
  EXPECT_NE(os::GetWindowText(host_->GetHWND()), L"untrusted");
}

// A download's name comes from the server: one that climbs out of the folder or names a full
// path is saved in the chosen folder under its plain name, and nothing lands elsewhere.
TEST_F(BrowserWebKitTest, DownloadNamesStayInTheChosenFolder) {
  namespace fs = std::filesystem;
  fakes::FakeWebSite site;
  const fs::path home = std::getenv("HOME");
  const fs::path documents = home / "Documents";
  const fs::path absolute = fs::path(std::getenv("TMPDIR")) / "absolute.txt";
  const struct {
    std::string path;
    std::string name;  // as the server sends it
    std::vector<fs::path> never;
  } cases[] = {
      {"/climb", "../../climbed.txt", {home / "climbed.txt", home.parent_path() / "climbed.txt"}},
      {"/absolute", absolute.string(), {absolute}},
      {"/encoded",
       "..%2F..%2Fencoded.txt",
       {home / "encoded.txt", home.parent_path() / "encoded.txt"}},
  };
  ASSERT_TRUE(Open(site.Url("/long"), L"long"));
  auto browser = controller_.GetView().GetBrowser();
  ASSERT_TRUE(browser);
  const guint answer = AcceptSaveChoosers();
  for (const auto& c : cases) {
    fakes::FakeReply reply;
    reply.content_type = "application/octet-stream";
    reply.body = "payload of " + c.path;
    reply.headers = {{"Content-Disposition", "attachment; filename=\"" + c.name + "\""}};
    site.server().SetReply(c.path, reply);
    browser->LoadUrl(site.Url(c.path));
    // The file whose bytes are this download's, wherever under the home folder it landed.
    fs::path saved;
    const bool done = PumpUntil([&] {
      saved = FileHolding(home, reply.body);
      return !saved.empty();
    });
    EXPECT_TRUE(done) << c.name << " was not saved";
    EXPECT_EQ(saved.parent_path(), documents) << c.name << " saved as " << saved;
    for (const fs::path& p : c.never) EXPECT_FALSE(fs::exists(p)) << c.name << " reached " << p;
  }
  g_source_remove(answer);
}

TEST_F(BrowserWebKitTest, LoadErrorsShowTheEscapedPageAndCancelsShowNothing) {
  fakes::FakeWebSite site;
  const int port = fakes::RefusingPort();
  ASSERT_NE(port, 0);
  const std::string failed = "http://127.0.0.1:" + std::to_string(port) + "/a?q=<b>x</b>";
  controller_.Navigate(os::Utf8ToWide(failed));
  ASSERT_TRUE(PumpUntil([&] { return controller_.GetView().GetBrowser() != nullptr; }));
  ASSERT_TRUE(PumpUntil([&] {
    return Evaluate("document.body ? document.body.innerText : ''").starts_with("Failed to load");
  }));
  const std::string text = Evaluate("document.body.innerText");
  EXPECT_NE(text.find("(-102)."), std::string::npos) << text;
  EXPECT_NE(text.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << text;
  EXPECT_EQ(Evaluate("document.getElementsByTagName('b').length"), "0");
  EXPECT_EQ(Evaluate("location.href").rfind("http://127.0.0.1:", 0), 0u);

  // "spotify:" goes to the opener and shows nothing; "foo:" shows the unknown-scheme page.
  ASSERT_TRUE(Open(site.Url("/long"), L"long"));
  auto browser = controller_.GetView().GetBrowser();
  browser->LoadUrl("spotify:track:1");
  ASSERT_TRUE(PumpUntil([&] { return !opened_.empty(); }));
  EXPECT_EQ(opened_, (std::vector<std::string>{"spotify:track:1"}));
  PumpFor(300);
  EXPECT_EQ(Evaluate("document.title.length > 0 && !document.body.innerText.includes('Failed')"),
            "true");
  browser->LoadUrl("foo:bar");
  ASSERT_TRUE(PumpUntil(
      [&] { return Evaluate("document.body.innerText").find("(-302).") != std::string::npos; }));
  EXPECT_EQ(opened_.size(), 1u);

  // Stop during a load that never finishes: no page.
  ASSERT_TRUE(Open(site.Url("/long"), L"long"));
  browser->LoadUrl(site.Url("/stall"));
  ASSERT_TRUE(PumpUntil([&] { return site.server().WaitForStall(std::chrono::milliseconds(0)); }));
  browser->StopLoad();
  PumpFor(500);
  site.server().ReleaseStalled();
  EXPECT_EQ(Evaluate("document.body.innerText.includes('Failed')"), "false");
}

// A page whose web process is killed shows the load-error page under its address instead of
// staying blank, and loading the address again shows the page.
TEST_F(BrowserWebKitTest, APageWhoseProcessDiesShowsTheErrorPageAndLoadsAgain) {
  fakes::FakeWebSite site;
  ASSERT_TRUE(Open(site.Url("/long"), L"long"));
  WebKitWebView* view = Page();
  ASSERT_NE(view, nullptr);
  const std::string address = webkit_web_view_get_uri(view);
  struct Seen {
    int terminated = 0;
    int finished = 0;
  } seen;
  const gulong on_terminated =
      g_signal_connect(view, "web-process-terminated",
                       G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                      gpointer data) { ++static_cast<Seen*>(data)->terminated; }),
                       &seen);
  const gulong on_load = g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* s = static_cast<Seen*>(data);
        if (event == WEBKIT_LOAD_FINISHED && s->terminated > 0) ++s->finished;
      }),
      &seen);
  const std::set<pid_t> web = WebEngineProcesses("WebKitWebProc");
  ASSERT_FALSE(web.empty());
  for (pid_t pid : web) kill(pid, SIGKILL);
  const bool ended = PumpUntil([&] { return seen.terminated > 0; });
  const bool shown = ended && PumpUntil([&] { return seen.finished > 0; });
  g_signal_handler_disconnect(view, on_terminated);
  g_signal_handler_disconnect(view, on_load);
  ASSERT_TRUE(ended) << "the web process never ended";
  ASSERT_TRUE(shown) << "the page stayed blank";
  const std::string text = Evaluate("document.body ? document.body.innerText : ''");
  EXPECT_TRUE(text.starts_with("Failed to load URL " + address)) << text;
  EXPECT_NE(text.find("(-2)."), std::string::npos) << text;

  ASSERT_TRUE(Open(address, L"long"));
  EXPECT_EQ(Evaluate("document.body.innerText.includes('Failed')"), "false");
}

TEST_F(BrowserWebKitTest, AuthenticationFailsWithoutADialogAndNoContextMenuShows) {
  fakes::FakeWebSite site;
  const int before = VisibleToplevels();
  controller_.Navigate(os::Utf8ToWide(site.Url("/auth")));
  ASSERT_TRUE(PumpUntil([&] { return site.server().RequestCount() >= 1; }));
  PumpFor(800);
  EXPECT_EQ(VisibleToplevels(), before);

  ASSERT_TRUE(Open(site.Url("/long"), L"long"));
  PumpFor(300);
  xtest::RightClick(dpy_, kHostX + 400, kHostY + 300);
  PumpFor(800);
  EXPECT_EQ(VisibleToplevels(), before);
}

// Space outside a text field raises the page alert and does not scroll; in a field it types.
// The first wheel over the unfocused page focuses it; the next one scrolls.
TEST_F(BrowserWebKitTest, SpaceAlertsOutsideFieldsAndTheFirstWheelFocuses) {
  fakes::FakeWebSite site;
  ASSERT_TRUE(Open(site.Url("/long"), L"long"));
  WebKitWebView* view = Page();
  ASSERT_NE(view, nullptr);
  std::vector<std::string> alerts;
  g_signal_connect(view, "script-dialog",
                   G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
                     static_cast<std::vector<std::string>*>(data)->push_back(
                         webkit_script_dialog_get_message(dialog));
                     return TRUE;
                   }),
                   &alerts);
  PumpFor(300);

  // The first wheel gives the page the focus and scrolls nothing.
  xtest::Click(dpy_, kHostX + 400, kHostY + 300, xtest::kWheelDown);
  ASSERT_TRUE(PumpUntil([&] { return os::GetFocus() == controller_.GetView().GetHwnd(); }));
  PumpFor(300);
  EXPECT_EQ(Evaluate("window.scrollY"), "0");

  xtest::Key(dpy_, XK_space);
  ASSERT_TRUE(PumpUntil([&] { return !alerts.empty(); }));
  EXPECT_EQ(alerts, (std::vector<std::string>{"You pressed the space bar!"}));
  PumpFor(300);
  EXPECT_EQ(Evaluate("window.scrollY"), "0");

  // The next wheel scrolls.
  xtest::Press(dpy_, xtest::kWheelDown);
  ASSERT_TRUE(PumpUntil([&] { return Evaluate("window.scrollY") != "0"; }));

  // In the text field a space is typed.
  Evaluate("(window.scrollTo(0, 0), document.getElementById('field').focus(), 1)");
  PumpFor(300);
  xtest::Key(dpy_, XK_a);
  xtest::Key(dpy_, XK_space);
  xtest::Key(dpy_, XK_b);
  ASSERT_TRUE(
      PumpUntil([&] { return Evaluate("document.getElementById('field').value") == "a b"; }));
  EXPECT_EQ(alerts.size(), 1u);
}

// The overlay shows the page around its close button, follows the host and stays above it.
TEST_F(BrowserWebKitTest, OverlayShowsOverThePageAndFollowsTheHost) {
  fakes::FakeWebSite site;
  ASSERT_TRUE(Open(site.Url("/"), L"main"));
  const std::filesystem::path layout = std::filesystem::path(std::getenv("TMPDIR")) / "ov.xml";
  std::ofstream(layout) << R"(<?xml version="1.0" encoding="utf-8"?>
<Window layer="true" bkcolor="#00000000">
  <View name="close" width="40" height="40" align="right-top" bkcolor="#FFE5484D"/>
</Window>
)";
  controller_.CreateOverlay(layout.wstring());
  controller_.ShowOverlay(true);
  // The page is #3366cc; the close button #e5484d in the top-right corner.
  const auto shows = [&](int x, int y) {
    return PumpUntil([&] {
      return Near(ScreenPixel(x + 780, y + 20), 0xE5484D) &&
             Near(ScreenPixel(x + 700, y + 100), 0x3366CC);
    });
  };
  const bool first = shows(kHostX, kHostY);
  xtest::TakeScreenshot(dpy_, "overlay");
  EXPECT_TRUE(first) << "see " << (testenv::Root() / "overlay.png").string();

  // The top-level moves: the overlay follows. Activating the host keeps it above.
  os::SetWindowPos(top_->GetHWND(), 0, kHostX + 50, kHostY + 40, 0, 0,
                   os::SWP_NOSIZE | os::SWP_NOZORDER);
  os::SetActiveWindow(top_->GetHWND());
  EXPECT_TRUE(shows(kHostX + 50, kHostY + 40));

  // A real click on "close" runs the callback once.
  int closes = 0;
  controller_.SetCloseCallback([&] { ++closes; });
  xtest::Motion(dpy_, kHostX + 50 + 780, kHostY + 40 + 20);
  xtest::Press(dpy_);
  ASSERT_TRUE(PumpUntil([&] { return closes > 0; }));
  PumpFor(200);
  EXPECT_EQ(closes, 1);
}

// A page's handler that offers two host functions to one origin and records their calls.
class BridgeHandler : public webengine::BrowserHandler {
 public:
  explicit BridgeHandler(std::string trusted) : trusted_(std::move(trusted)) {}

  std::vector<std::string> GetScriptNames(webengine::Browser&, const std::string& origin) override {
    if (origin != trusted_) return {};
    return {"Echo", "Count"};
  }
  void OnScriptCall(webengine::Browser&, const std::string& name,
                    const std::vector<webengine::ScriptValue>& args,
                    webengine::ScriptValue* result) override {
    calls.push_back(name + "/" + std::to_string(args.size()));
    if (name == "Echo" && !args.empty() && args[0].type == webengine::ScriptValue::Type::kString) {
      *result = webengine::ScriptValue::String("echo:" + args[0].text);
    } else if (name == "Count") {
      *result = webengine::ScriptValue::Number(static_cast<double>(args.size()));
    }
  }
  void OnAfterCreated(const std::shared_ptr<webengine::Browser>& created) override {
    browser = created;
  }
  void OnBeforeClose(webengine::Browser&) override { browser.reset(); }
  void OnTitleChange(webengine::Browser&, const std::string& text) override { title = text; }
  bool OnPreKeyEvent(webengine::Browser&, const webengine::KeyEvent& event) override {
    if (event.windows_key_code == 0x74 && event.type == webengine::KeyEventType::kRawKeyDown) {
      ++f5_presses;
      return true;
    }
    return false;
  }

  std::string trusted_;
  std::shared_ptr<webengine::Browser> browser;
  std::string title;
  std::vector<std::string> calls;
  int f5_presses = 0;
};

// The page writes what it found into its title.
constexpr char kBridgePage[] = R"(<html><head><title>wait</title></head><body><script>
var out = [typeof window.external];
if (window.external && window.external.Echo) {
  out.push(window.external.Echo('hi'));
  out.push(window.external.Count(1, 'two', true, null));
  out.push(String(window.external.Echo()));
  out.push(typeof window.external.Other);
}
document.title = out.join('|');
</script></body></html>)";

// Pages of the trusted origin call the host's functions and get their answers at once; a page
// of any other origin has no "window.external"; F5 reaches the handler first.
TEST_F(BrowserWebKitTest, OnlyTheTrustedOriginReachesTheHostsScriptFunctions) {
  fakes::FakeHttpServer site;
  fakes::FakeReply page;
  page.content_type = "text/html";
  page.body = kBridgePage;
  site.SetReply("/member", page);
  // The same server under another name is another origin.
  const std::string other = "http://localhost:" + std::to_string(site.port()) + "/member";
  const struct {
    std::string url;
    std::string title;
    std::vector<std::string> calls;
  } cases[] = {{site.Url("/member"),
                "object|echo:hi|4|undefined|undefined",
                {"Echo/1", "Count/4", "Echo/0"}},
               {other, "undefined", {}}};
  for (const auto& c : cases) {
    auto handler = std::make_shared<BridgeHandler>(site.BaseUrl());
    webengine::WindowInfo info;
    info.style = os::WS_CHILD | os::WS_VISIBLE;
    info.parent = host_->GetHWND();
    info.width = 400;
    info.height = 300;
    ASSERT_TRUE(webengine::GetEngine().CreateBrowser(info, handler, c.url, {}));
    ASSERT_TRUE(PumpUntil([&] { return handler->title != "" && handler->title != "wait"; }))
        << c.url;
    EXPECT_EQ(handler->title, c.title) << c.url;
    EXPECT_EQ(handler->calls, c.calls) << c.url;
    ASSERT_TRUE(PumpUntil([&] { return handler->browser != nullptr; }));
    if (c.calls.empty()) {
      handler->browser->CloseBrowser();
      continue;
    }
    // F5 in the page goes to the handler, which keeps it from the page.
    os::SetFocus(handler->browser->GetWindowHandle());
    xtest::Motion(dpy_, kHostX + 200, kHostY + 150);
    xtest::Button(dpy_, true);
    xtest::Button(dpy_, false);
    xtest::Key(dpy_, XK_F5);
    EXPECT_TRUE(PumpUntil([&] { return handler->f5_presses > 0; }));
    handler->browser->CloseBrowser();
  }
}

}  // namespace
