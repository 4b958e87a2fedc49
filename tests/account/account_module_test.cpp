// libAccount.so loaded by full path into a host with its own GUI context, as the main program
// loads it: only the two entry points are visible, the frame window lives in the host's
// window table and is served by the host's loop, and the slots reach the host's callbacks.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/account_api.h"
#include "account/account_messages.h"
#include "core/app_config.h"
#include "core/http_client.h"
#include "fakes/fake_member_service.h"
#include "fakes/test_ca.h"
#include "gui/gui_app.h"
#include "platform/window.h"
#include "support/test_env.h"
#include "support/ui_pump.h"

namespace {

struct Host : IAccountAPICallback, IAccountWindowCallback {
  void OnLogin(const LoginInfo*) override { ++logins; }
  void OnLogout() override { ++logouts; }
  void OnUserInfo(int ok, const UserInfo* info) override {
    infos.push_back(ok);
    if (info != nullptr) memberid = info->memberid;
  }
  void OnWindowHidden(int value) override { hidden.push_back(value); }
  int logins = 0;
  int logouts = 0;
  std::vector<int> infos;
  int memberid = 0;
  std::vector<int> hidden;
};

// The host's loop: the window layer's queue and the UI queue.
using uitest::PumpUntil;

TEST(AccountModuleTest, TheLibraryServesItsHostThroughTwoEntryPoints) {
  fakes::FakeMemberService service;
  service.AddAccount("ann@example.com", {"pw", "1001", "Ann"});
  HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
  testenv::WriteFile(testenv::Root() / "config" / "kelmoria.ini",
                     "[member]\nbase_url=" + service.BaseUrl() + "\nsession_poll_seconds=0\n");
  utils::AppConfig::Reload();
  GuiApp app(nullptr, L"account-host");

  const std::string path = (testenv::BinDir() / "libAccount.so").string();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto create = reinterpret_cast<NewAccountAPIFunc>(dlsym(module, "NewAccountAPI"));
  auto destroy = reinterpret_cast<DeleteAccountAPIFunc>(dlsym(module, "DeleteAccountAPI"));
  ASSERT_NE(create, nullptr);
  ASSERT_NE(destroy, nullptr);
  for (const char* hidden : {"NetSDK_Init", "NetSDK_Login", "_ZN7account9CFrameWndC1Ev"}) {
    EXPECT_EQ(dlsym(module, hidden), nullptr) << hidden << " must stay inside the module";
  }

  create(nullptr);
  IAccountAPI* api = nullptr;
  create(&api);
  ASSERT_NE(api, nullptr);
  IAccountAPI* second = nullptr;
  create(&second);
  EXPECT_EQ(second, nullptr);

  Host host;
  const std::wstring skin = (testenv::BinDir() / "AccountSkin").wstring();  // no separator
  const os::HWND frame = api->Init(skin.c_str(), &host);
  ASSERT_NE(frame, 0u);
  // One window table: the host finds the module's frame among its own windows.
  EXPECT_EQ(os::FindWindowOfThisProcess(L"KmAccount", L"KmAccountWnd"), frame);
  EXPECT_FALSE(os::IsWindowVisible(frame));
  EXPECT_EQ(api->Reserved5(7), 0);
  EXPECT_EQ(api->Reserved6(7), 0);

  api->GetUserInfo(L"1001");
  ASSERT_TRUE(PumpUntil([&] { return !host.infos.empty(); }));
  EXPECT_EQ(host.infos[0], 1);
  EXPECT_EQ(host.memberid, 77);

  EXPECT_EQ(api->ShowLoginWnd(0, &host), 0);
  os::PostMessage(frame, account::kMsgWindowHidden, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !host.hidden.empty(); }));

  api->Logout();
  EXPECT_EQ(host.logouts, 1);
  api->SetCallback(nullptr);
  api->Logout();
  EXPECT_EQ(host.logouts, 1);

  api->Close();
  EXPECT_FALSE(os::IsWindow(frame));
  destroy(api);
  destroy(nullptr);
  // The module is the host's to free; it stays loaded to the end, as in the program.
}

}  // namespace
