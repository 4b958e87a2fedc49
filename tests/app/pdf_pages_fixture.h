// A conversion page of the PDF pages, made by the category page's factory over a headless
// owner with the skin's real layouts, the real local library and the real PDF helper; sample
// PDFs are made by the test. Alerts are read from the owner's popups. A member is signed in
// and the engine talks to the fake conversion server and pay service, which the local pages
// must never reach: every test ends by checking that they got no upload and no pay query.
#pragma once

#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/pages/convert_controller.h"
#include "app/pages/tf_controller.h"
#include "app/pdf/pdf_pages.h"
#include "app/user/account_api_wrapper.h"
#include "core/http_client.h"
#include "engine/convert_task.h"
#include "engine/convert_task_manager.h"
#include "engine/engine_settings.h"
#include "engine/local_convert.h"
#include "fakes/fake_conversion_server.h"
#include "fakes/fake_pay_service.h"
#include "fakes/test_ca.h"
#include "gui/label.h"
#include "localconvert/pdf_samples.h"
#include "support/test_env.h"
#include "tests/app/fake_peer_settings.h"
#include "tests/app/popup_test_host.h"

namespace pdfpages {

namespace fs = std::filesystem;

inline std::wstring W(const fs::path& path) { return os::Utf8ToWide(path.string()); }

// What a command prints, for reading Word outputs back.
inline std::string Capture(const std::string& command) { return testenv::CommandOutput(command); }

// The text PDFs the tests copy: name, pages, tag (page widths tell the tags apart).
struct SampleFile {
  const char* name;
  int pages;
  int tag;
};
inline constexpr SampleFile kSamples[] = {
    {"p1.pdf", 1, 0}, {"p3.pdf", 3, 0},   {"p4.pdf", 4, 0},
    {"p5.pdf", 5, 0}, {"p12.pdf", 12, 0}, {"a12.pdf", 12, 1},
    {"b5.pdf", 5, 2}, {"a2.pdf", 2, 1},   {"p100.pdf", 100, 3},
};

// Pages of finished tests: a task's last report may still be on its way from a library thread
// to its page, as in the program, where pages live until the end. They go after the library.
inline std::vector<std::shared_ptr<CTFController>>& PageGraveyard() {
  static auto* pages = new std::vector<std::shared_ptr<CTFController>>();
  return *pages;
}
// The account binding the pages are bound to, counting the refreshes of the member's data
// that a finished conversion asks for (no account module is loaded: they go nowhere).
class CountingAccount final : public CAccountApiWrapper {
 public:
  void RefreshUserInfo() override {
    ++refreshes;
    CAccountApiWrapper::RefreshUserInfo();
  }
  int refreshes = 0;
};

// The accounts those pages were bound to: they go after the pages.
inline std::vector<std::unique_ptr<CAccountApiWrapper>>& AccountGraveyard() {
  static auto* accounts = new std::vector<std::unique_ptr<CAccountApiWrapper>>();
  return *accounts;
}

// The local library stays up for the whole binary, as in the program, and is cleaned up at its
// end, which waits for the requests under way and hands back the tasks it still holds.
class LocalLibraryEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    CleanUpLocalConvert();
    PageGraveyard().clear();
    AccountGraveyard().clear();
  }
};
inline ::testing::Environment* const kLocalLibrary =
    ::testing::AddGlobalTestEnvironment(new LocalLibraryEnvironment);

class PdfPagesTest : public popuptest::PopupHostTest {
 protected:
  static void SetUpTestSuite() {
    InitLocalConvert();
    SetPdfHelper(W(testenv::BinDir() / "Kelmpdftools"), 60000);
    RegisterPdfPageControllers();
    HttpClient::GlobalInit();
    HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
    // Text PDFs are drawn by cairo, which resets its caches after each document: they are
    // made once, before any window of the binary draws, and copied by the tests.
    if (samples_ != nullptr) return;
    samples_ = new fs::path(testenv::MakeDir("samples"));
    for (const SampleFile& sample : kSamples)
      ASSERT_TRUE(
          pdfsamples::MakeTextPdf((*samples_ / sample.name).string(), sample.pages, sample.tag));
  }

  void SetUp() override {
    PopupHostTest::SetUp();
    saved_settings_ = GetEngineSettings();
    SetEngineSettings(apptest::FakePeerSettings(server_, pay_));
    account_ = std::make_unique<CountingAccount>();
    account_->ApplyCommandLogin(LoginInfo{0, L"1001", L"小明", L"", L"ming@example.com"});
    GetConvertTaskManager()->SetMemberInfo(L"1001", L"小明", L"2", L"ming@example.com");
    in_ = testenv::MakeDir("in");
    out_ = testenv::MakeDir("out");
  }

  void TearDown() override {
    CloseAlerts();
    // Popups a test left open are cancelled, as the user would close them.
    for (gui::CWindow* window : OwnedPopups()) {
      if (window == nullptr) continue;
      if (gui::CView* close = window->GetRootView()->FindViewByName(L"close")) {
        if (auto* handler = close->GetEventHandler()) handler->OnClick(close);
      }
    }
    Pump();
    for (const auto& page : pages_) {
      if (page->GetNormalList()) page->GetNormalList()->ClearTasks(false);
      if (page->GetBigFileList()) page->GetBigFileList()->ClearTasks(false);
      if (gui::CView* view = page->GetView()) owner_->GetRootView()->RemoveChild(view);
      PageGraveyard().push_back(page);
    }
    pages_.clear();
    PopupHostTest::TearDown();
    AccountGraveyard().push_back(std::move(account_));
    SetEngineSettings(saved_settings_);
    // Local tools never go online: no upload, no pay order, no pay query.
    EXPECT_TRUE(server_.Uploads().empty());
    EXPECT_TRUE(server_.ConvertBodies().empty());
    EXPECT_TRUE(pay_.Orders().empty());
    EXPECT_TRUE(pay_.PayFlagQueries().empty());
  }

  // The page of the pair, laid into the owner, its output folder the test's.
  CConvertController& OpenPage(uint32_t source, uint32_t target) {
    auto page = std::make_shared<CTFController>();
    page->BindShell({nullptr, account_.get()});
    page->SetTypes(source, target);
    page->LoadInto(owner_->GetRootView());
    pages_.push_back(page);
    // As the window manager would after the page came in: the owner lays its views out.
    os::SendMessage(
        Owner(), os::WM_SIZE, 0,
        os::MAKELPARAM(kOwnerRect.right - kOwnerRect.left, kOwnerRect.bottom - kOwnerRect.top));
    Pump();
    CConvertController& list = *page->GetNormalList();
    if (list.GetOutputField() != nullptr) list.GetOutputField()->SetText(W(out_));
    return list;
  }

  std::string In(const std::string& name) const { return (in_ / name).string(); }
  // A copy of a sample (see kSamples) under `name` in the test's input folder.
  std::string Sample(const std::string& sample, const std::string& name) const {
    fs::copy_file(*samples_ / sample, in_ / name, fs::copy_options::overwrite_existing);
    return In(name);
  }
  fs::path Out(const std::string& name) const { return out_ / name; }

  // Pumps until `done` holds; false after a generous bound. The injected tick moves on, so
  // work the engine schedules for later (a split's next piece) comes due.
  bool WaitFor(const std::function<bool()>& done, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      tick_ += 10;
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Pump();
    return true;
  }

  // Adds the files and waits until the list ticked them all.
  void AddAndWait(CConvertController& list, const std::vector<std::string>& paths) {
    std::vector<std::wstring> wide;
    for (const auto& path : paths) wide.push_back(os::Utf8ToWide(path));
    const size_t before = list.GetCheckedCount();
    list.AddFiles(wide);
    ASSERT_TRUE(WaitFor([&] { return list.GetCheckedCount() == before + paths.size(); }));
  }

  static ConvertTaskPtr TaskOf(CConvertController& list, const std::string& path) {
    return list.GetTaskList()->FindTaskByPath(os::Utf8ToWide(path));
  }

  // The row bound to the task, once the list has laid it out.
  gui::CView* RowOf(const ConvertTaskPtr& task) {
    Pump();
    // The owner lays the page out when it paints; the list then builds its visible rows.
    os::InvalidateRect(Owner(), nullptr, FALSE);
    os::UpdateWindow(Owner());
    Pump();
    auto* row = static_cast<gui::CView*>(task->GetItemUI());
    return row != nullptr && row->GetUserData() == task.get() ? row : nullptr;
  }

  // With KELM_SHOTS set, the window's picture as <KELM_SHOTS>/<name>.png, for a look by eye.
  static void Shot(os::HWND hwnd, const std::string& name) {
    const char* dir = std::getenv("KELM_SHOTS");
    if (dir == nullptr || hwnd == 0) return;
    os::InvalidateRect(hwnd, nullptr, FALSE);
    os::UpdateWindow(hwnd);
    if (cairo_surface_t* surface = os::GetWindowSurface(hwnd))
      cairo_surface_write_to_png(surface, (std::string(dir) + "/" + name + ".png").c_str());
  }

  // The visible popups the owner holds, newest last.
  std::vector<gui::CWindow*> OwnedPopups() const {
    std::vector<gui::CWindow*> popups;
    for (os::HWND h = os::FindWindow(L"KelmoriaWindow", nullptr); h != 0;
         h = os::GetWindow(h, os::GW_HWNDNEXT)) {
      if (os::GetWindow(h, os::GW_OWNER) == Owner() && os::IsWindowVisible(h)) {
        popups.push_back(
            reinterpret_cast<gui::CWindow*>(os::GetWindowLongPtr(h, os::GWLP_USERDATA)));
      }
    }
    return popups;
  }

  // The texts of the alerts that are showing.
  std::vector<std::wstring> AlertTexts() const {
    std::vector<std::wstring> texts;
    for (gui::CWindow* window : OwnedPopups()) {
      if (window == nullptr) continue;
      if (auto* label =
              dynamic_cast<gui::CLabel*>(window->GetRootView()->FindViewByName(L"message")))
        texts.emplace_back(label->GetText());
    }
    return texts;
  }

  // Answers every alert with OK.
  void CloseAlerts() {
    for (int round = 0; round < 5; ++round) {
      bool any = false;
      for (gui::CWindow* window : OwnedPopups()) {
        if (window == nullptr || window->GetRootView()->FindViewByName(L"message") == nullptr)
          continue;
        if (gui::CView* ok = window->GetRootView()->FindViewByName(L"ok")) {
          if (auto* handler = ok->GetEventHandler()) handler->OnClick(ok);
          any = true;
        }
      }
      Pump();
      if (!any) return;
    }
  }

  static inline fs::path* samples_ = nullptr;  // for the whole binary
  fakes::FakeConversionServer server_;
  fakes::FakePayService pay_;
  EngineSettings saved_settings_;
  std::unique_ptr<CountingAccount> account_;
  fs::path in_;
  fs::path out_;
  std::vector<std::shared_ptr<CTFController>> pages_;
};

}  // namespace pdfpages
