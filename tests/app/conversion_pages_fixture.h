// A headless main-window stand-in for the conversion pages, with the skin's real layouts
// (bin/skin), a private data folder, a stand-in for the PDF library's probe, the signed-in
// state in the test's hands, the main window's roads counted (bind a page to Shell()) and helpers
// that read and answer the alerts the pages show.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/common/popup_controller.h"
#include "app/common/screen_shell.h"
#include "app/user/account_api_wrapper.h"
#include "engine/convert_task_manager.h"
#include "engine/pdf_probe.h"
#include "gui/gui_app.h"
#include "gui/label.h"
#include "gui/ui_event_queue.h"
#include "gui/view.h"
#include "gui/window.h"
#include "gui/xml_attributes.h"
#include "gui/xml_load.h"
#include "platform/headless/headless.h"
#include "platform/text_codec.h"
#include "platform/tick.h"
#include "platform/window.h"
#include "platform/window_backend.h"
#include "support/headless_pump.h"
#include "support/test_env.h"

namespace pagestest {

namespace fs = std::filesystem;

// The PDF "library": a file whose name holds "locked" needs the password "right".
inline PdfProbeExports LockedPdfExports() {
  auto open = [](const wchar_t* path, const wchar_t* password) {
    const std::wstring p = path != nullptr ? path : L"";
    const std::wstring pw = password != nullptr ? password : L"";
    if (p.find(L"locked") == std::wstring::npos || pw == L"right") return kPdfOpenOk;
    return kPdfOpenNeedsPassword;
  };
  return {open, [open](const wchar_t* path, const wchar_t* password) {
            return open(path, password) == kPdfOpenOk ? 3 : -1;
          }};
}

// The main window's account roads, counted.
struct CountedRoads final : INavigation {
  void ShowUserCenter() override { ++user_centre; }
  void ShowUserCenterOrLogin() override { ++sign_in; }
  int user_centre = 0;
  int sign_in = 0;
};

class PagesTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 1045;
  static constexpr int kHeight = 620;

  void SetUp() override {
    os::SetHeadlessScreen({0, 0, 1280, 1024}, {0, 0, 1280, 1000});
    app_ = std::make_unique<GuiApp>(nullptr, L"Kelmoria");
    app_->SetDataFolderName(L"Kelmoria");
    const std::wstring skin = os::Utf8ToWide((testenv::BinDir() / "skin").string());
    app_->SetResourceFolder(skin + L"/", L"KelmoriaWindow");
    gui::SetImageFolder(skin);
    owner_ = std::make_shared<gui::CWindow>();
    ASSERT_NE(owner_->Create(0, 100, 100, kWidth, kHeight, L"owner", os::WS_POPUP | os::WS_VISIBLE),
              0u);
    gui::CXMLLoad loader;
    ASSERT_TRUE(loader.LoadWindowFromText(owner_.get(), R"(<Window bkcolor="#FFF4F6FA"/>)"));
    os::SetActiveWindow(owner_->GetHWND());
    os::headless::MoveTo(-1000, -1000);
    account_ = std::make_unique<CAccountApiWrapper>();
    SignIn();
    SetPdfProbeExports(LockedPdfExports());
    files_ = testenv::MakeDir("files");
  }

  void TearDown() override {
    CloseAlerts();
    for (ConvertTypeCode code : used_codes_) {
      for (ListKind kind : {ListKind::kNormal, ListKind::kBigFiles}) {
        GetConvertTaskManager()->GetTaskList(code, kind)->Clear();
      }
    }
    Advance(CPopupController::kReleaseDelayMs + 1);
    SetPdfProbeExports({});
    owner_.reset();
    os::headless::PumpMessages();
    gui::UiEventQueue::Drain();
    gui::SetImageFolder(L"");
    app_.reset();
    account_.reset();
  }

  // As the command channel signs a user in; every list hears it.
  void SignIn() {
    const LoginInfo info{0, L"1001", L"小明", L"", L"ming@example.com"};
    account_->ApplyCommandLogin(info);
  }
  void SignOut() { account_->Logout(); }
  // What the main window hands the screens it binds.
  ScreenShell Shell() { return {&roads_, account_.get()}; }

  void Pump() { uitest::PumpHeadless(); }

  void Advance(DWORD ms) {
    tick_ += ms;
    Pump();
  }

  // Lays the owner's tree out at the window's size, so lists build their visible rows.
  void Layout() {
    gui::CView* root = owner_->GetRootView();
    root->SetSize(kWidth, kHeight);
    Pump();
  }

  // A file of exactly `size` bytes (sparse), under the test's folder.
  std::wstring MakeFile(const std::string& name, uintmax_t size) {
    const fs::path path = files_ / name;
    { std::ofstream(path, std::ios::binary); }
    fs::resize_file(path, size);
    return os::Utf8ToWide(path.string());
  }
  std::wstring PathOf(const std::string& name) const {
    return os::Utf8ToWide((files_ / name).string());
  }

  // The visible popups over the owner, oldest first.
  std::vector<gui::CWindow*> Popups() const {
    std::vector<gui::CWindow*> found;
    for (os::HWND h = os::FindWindow(L"KelmoriaWindow", nullptr); h != 0;
         h = os::GetWindow(h, os::GW_HWNDNEXT)) {
      if (os::GetWindow(h, os::GW_OWNER) != owner_->GetHWND() || !os::IsWindowVisible(h)) continue;
      if (auto* w = reinterpret_cast<gui::CWindow*>(os::GetWindowLongPtr(h, os::GWLP_USERDATA))) {
        found.push_back(w);
      }
    }
    return found;
  }

  // The text of the one alert showing ("message"); empty when none shows.
  std::wstring AlertText() const {
    for (gui::CWindow* w : Popups()) {
      if (auto* label = dynamic_cast<gui::CLabel*>(w->GetRootView()->FindViewByName(L"message")))
        return label->GetText();
    }
    return L"";
  }
  size_t AlertCount() const {
    size_t n = 0;
    for (gui::CWindow* w : Popups()) n += w->GetRootView()->FindViewByName(L"message") ? 1 : 0;
    return n;
  }

  // Clicks `button` of the first popup that has it.
  bool Answer(const wchar_t* button) {
    for (gui::CWindow* w : Popups()) {
      if (gui::CView* view = w->GetRootView()->FindViewByName(button)) {
        view->PostClick();
        Pump();
        return true;
      }
    }
    return false;
  }

  void CloseAlerts() {
    for (int i = 0; i < 20 && (Answer(L"ok") || Answer(L"cancel")); ++i) {
    }
  }

  void UseCode(ConvertTypeCode code) { used_codes_.push_back(code); }

  std::atomic<DWORD> tick_{100000};
  os::ScopedTickSource tick_source_{[this] { return tick_.load(); }};
  std::unique_ptr<GuiApp> app_;
  std::shared_ptr<gui::CWindow> owner_;
  fs::path files_;
  std::unique_ptr<CAccountApiWrapper> account_;
  CountedRoads roads_;
  std::vector<ConvertTypeCode> used_codes_;
};

}  // namespace pagestest
