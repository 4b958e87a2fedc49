// A headless page for the tests of starting conversions: a view controller over an owner
// window with the skin's real layouts, both fake peers on loopback with the engine pointed at
// them, and helpers that find the alerts the page shows.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/common/my_base_controllers.h"
#include "app/common/popup_controller.h"
#include "core/http_client.h"
#include "engine/engine_settings.h"
#include "fakes/fake_conversion_server.h"
#include "fakes/fake_pay_service.h"
#include "fakes/test_ca.h"
#include "gui/label.h"
#include "tests/app/fake_peer_settings.h"
#include "tests/app/popup_test_host.h"

namespace starttest {

class TestPage : public CMyBaseViewController {};

class StartHostTest : public popuptest::PopupHostTest {
 protected:
  static constexpr DWORD kRepollMs = 20;

  static void SetUpTestSuite() {
    HttpClient::GlobalInit();
    HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
  }

  void SetUp() override {
    PopupHostTest::SetUp();
    saved_ = GetEngineSettings();
    SetEngineSettings(apptest::FakePeerSettings(server_, pay_, kRepollMs));
    page_ = std::make_unique<TestPage>();
    page_->SetView(owner_->GetRootView());
  }

  void TearDown() override {
    page_.reset();
    for (CPopupController* popup : Popups()) popup->OnCancel();
    PopupHostTest::TearDown();
    SetEngineSettings(saved_);
  }

  // Pumps until `done` holds; false after a generous bound.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Pump();
      std::this_thread::yield();
    }
    return true;
  }

  // The visible popups over the owner, oldest first.
  std::vector<CPopupController*> Popups() const {
    std::vector<CPopupController*> popups;
    for (os::HWND h = os::FindWindow(L"KelmoriaWindow", nullptr); h != 0;
         h = os::GetWindow(h, os::GW_HWNDNEXT)) {
      if (os::GetWindow(h, os::GW_OWNER) != Owner() || !os::IsWindowVisible(h)) continue;
      auto* w = reinterpret_cast<gui::CWindow*>(os::GetWindowLongPtr(h, os::GWLP_USERDATA));
      if (w == nullptr || w->IsShadowWindow()) continue;
      if (auto* popup = dynamic_cast<CPopupController*>(w->GetController()))
        if (!popup->IsClosed()) popups.push_back(popup);
    }
    return popups;
  }

  static std::wstring MessageOf(const CPopupController& popup) {
    auto* label = dynamic_cast<gui::CLabel*>(popup.FindView(L"message"));
    return label != nullptr ? label->GetText() : std::wstring();
  }

  // The open popup showing `text`; null when none does.
  CPopupController* AlertWith(const std::wstring& text) const {
    for (CPopupController* popup : Popups())
      if (MessageOf(*popup) == text) return popup;
    return nullptr;
  }

  std::vector<std::wstring> AlertTexts() const {
    std::vector<std::wstring> texts;
    for (CPopupController* popup : Popups()) texts.push_back(MessageOf(*popup));
    return texts;
  }

  // Waits for the alert showing `text` and clicks one of its buttons.
  bool Answer(const std::wstring& text, const wchar_t* button) {
    if (!PumpUntil([&] { return AlertWith(text) != nullptr; })) return false;
    CPopupController* alert = AlertWith(text);
    alert->OnClick(alert->FindView(button));
    Pump();
    return true;
  }

  fakes::FakeConversionServer server_;
  fakes::FakePayService pay_;
  std::unique_ptr<TestPage> page_;

 private:
  EngineSettings saved_;
};

}  // namespace starttest
