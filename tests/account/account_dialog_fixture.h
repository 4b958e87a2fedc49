// The fixture of the account dialogs' tests: the module over the headless window model with
// its sign-in dialog shown, against the fake member service.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/account_api.h"
#include "account/account_api_impl.h"
#include "account/frame_wnd.h"
#include "components/windowkit/controls.h"
#include "core/app_config.h"
#include "core/http_client.h"
#include "fakes/fake_member_service.h"
#include "fakes/test_ca.h"
#include "gui/gui_app.h"
#include "platform/window.h"
#include "support/test_env.h"
#include "support/ui_pump.h"
#include "tests/account/account_test_util.h"

namespace account::testing {

// Keeps a record of what the account module reports and starts each test with the sign-in dialog
// already open. SetUp points the HTTP client and the configuration at the fake service, creates an
// owner window, then initialises the module with a callback object that appends sign-in and
// window-hidden notices to vectors. A test fills the boxes, pumps the loop until its condition
// holds, and reads those vectors.
struct Host : IAccountAPICallback, IAccountWindowCallback {
  void OnLogin(const LoginInfo* info) override {
    signed_in.push_back(info->userId);
    login_types.push_back(info->loginType);
    // A null email is stored as an empty text, because a wstring cannot be built from a null
    // pointer. Each sign-in so adds one entry to all three vectors, and an index means the same
    // sign-in in each.
    emails.push_back(info->email != nullptr ? info->email : L"");
  }
  void OnLogout() override {}
  void OnUserInfo(int, const UserInfo*) override {}
  void OnWindowHidden(int value) override { hidden.push_back(value); }

  std::vector<std::wstring> signed_in;
  std::vector<int> login_types;
  std::vector<std::wstring> emails;
  std::vector<int> hidden;
};

inline LRESULT OwnerProc(os::HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return os::DefWindowProc(hwnd, msg, wp, lp);
}

inline bool Pump(const std::function<bool()>& done, int max_ms = 20000) {
  return uitest::PumpUntil(done, max_ms);
}

// Serves the loop a few rounds: enough for posted notices and clicks to arrive.
inline void Settle() {
  // Handling a message may queue UI work, and that work may post messages again, so the two queues
  // are served in turn over several rounds.
  for (int i = 0; i < 5; ++i) {
    os::MSG msg;
    while (os::PeekMessage(&msg, 0, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&msg);
    PumpUiQueue();
  }
}

class AccountDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<GuiApp>(nullptr, L"login-test");
    HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
    HttpClient::SetTimeouts(10, 30);
    // Blanks inside and around the password belong to it.
    service_.AddAccount("ann@example.com", {" pw of ann ", "1001", "Ann"});
    testenv::WriteFile(testenv::Root() / "config" / "kelmoria.ini",
                       "[member]\nbase_url=" + service_.BaseUrl() + "\ntoken_public_key=" +
                           service_.PublicKeyHex() + "\nsession_poll_seconds=0\n");
    // The address and key come from the running service, so the file is written before this
    // reload, and the reload comes before the module is created.
    utils::AppConfig::Reload();
    os::WNDCLASS wc;
    wc.lpfnWndProc = &OwnerProc;
    wc.lpszClassName = L"LoginTestOwner";
    os::RegisterClass(&wc);
    owner_ = os::CreateWindowEx(0, L"LoginTestOwner", L"owner", os::WS_POPUP | os::WS_VISIBLE, 100,
                                100, 600, 400, 0, nullptr);
    NewAccountAPI(&api_);
    ASSERT_NE(api_, nullptr);
    ASSERT_NE(api_->Init(testing::SkinFolder().c_str(), &host_), 0u);
    frame_hwnd_ = static_cast<CAccountAPI*>(api_)->frame()->GetHWND();
    api_->ShowLoginWnd(owner_, &host_);
    login_ = static_cast<CAccountAPI*>(api_)->frame()->login_window();
    ASSERT_NE(login_, nullptr);
    Settle();
  }

  void TearDown() override {
    // The module goes first, while the owner window, the app and host_, which it was given, still
    // exist.
    api_->Close();
    DeleteAccountAPI(api_);
    os::DestroyWindow(owner_);
    app_.reset();
  }

  CFrameWnd* frame() const { return static_cast<CAccountAPI*>(api_)->frame(); }
  static windowkit::CEditUI* Box(const windowkit::WindowImplBase* window, const wchar_t* name) {
    // Null when the name is not found or belongs to another kind of control; Fill dereferences the
    // result directly, so its two boxes must exist.
    return dynamic_cast<windowkit::CEditUI*>(window->FindControl(name));
  }
  windowkit::CEditUI* Box(const wchar_t* name) const { return Box(login_, name); }
  static bool Shown(const windowkit::WindowImplBase* window) {
    return os::IsWindowVisible(window->GetHWND()) != FALSE;
  }
  bool Shown() const { return Shown(login_); }
  // Takes the frame's queued private message `msg` out before the frame sees it.
  bool TakeFramePost(UINT msg) {
    os::MSG posted;
    // The filter starts and ends at `msg`, so other messages stay queued. One message is removed
    // per call and not dispatched; false means none was waiting.
    return os::PeekMessage(&posted, frame_hwnd_, msg, msg, os::PM_REMOVE) != FALSE;
  }
  void Fill(const wchar_t* mail, const wchar_t* pw) {
    Box(L"mail")->SetText(mail);
    Box(L"pw")->SetText(pw);
  }

  fakes::FakeMemberService service_;
  std::unique_ptr<GuiApp> app_;
  Host host_;
  IAccountAPI* api_ = nullptr;
  os::HWND owner_ = 0;
  os::HWND frame_hwnd_ = 0;
  CLoginWnd* login_ = nullptr;
};

}  // namespace account::testing
