// The account module's interface and frame window over the headless window model, against
// the fake member service: the exports and slots, each result's box or callback, the posts to
// the owner, web sign-in and VIP texts, and a user handed over by another process.
#include "account/frame_wnd.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/account_api.h"
#include "account/account_api_impl.h"
#include "components/member/member_sdk.h"
#include "components/member/netsdk.h"
#include "core/app_config.h"
#include "core/http_client.h"
#include "fakes/fake_member_service.h"
#include "fakes/test_ca.h"
#include "gui/button.h"
#include "gui/gui_app.h"
#include "gui/label.h"
#include "gui/progress.h"
#include "platform/clipboard.h"
#include "platform/headless/headless.h"
#include "platform/window.h"
#include "support/test_env.h"
#include "tests/account/account_dialog_fixture.h"
#include "tests/account/account_test_util.h"

// Every test gets its own fake service, owner window, API object with its frame, and Recorder. A
// test acts through NetSDK calls, messages to the frame or a spawned sender process, then pumps
// the UI queue until the effect shows and compares the frame's record, the Recorder, the boxes
// seen and the posts logged by the owner window. Most effects arrive through the queue, so
// checking right after the action would be too early. A BoxWatcher must exist before a box opens,
// since the box holds its own modal loop. The frame knows no owner until ShowLoginWnd or
// ShowRegisterWnd names one.
extern char** environ;  // NOLINT(readability-redundant-declaration): posix_spawn's

namespace account {
namespace {

using testing::BoxWatcher;
using testing::Pump;
using testing::SeenBox;

// Message and wParam of each logged post; lParam is dropped. It stands outside the fixture because
// a window procedure is a plain function with no fixture to reach, so SetUp has to clear it or
// posts of an earlier test would be counted.
std::vector<std::pair<UINT, WPARAM>> g_owner_posts;

// Logs just the two messages the module posts to its owner and still passes everything on to
// DefWindowProc, so the window behaves as an ordinary one.
LRESULT OwnerProc(os::HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == member::kMsgSignout || msg == member::kMsgBinding) g_owner_posts.emplace_back(msg, wp);
  return os::DefWindowProc(hwnd, msg, wp, lp);
}

// One object takes both callback interfaces: Init and SetCallback get it, and ShowLoginWnd gets it
// too. It lists every call rather than the last, so tests can check how often the host was called
// as well as with what.
struct Recorder : IAccountAPICallback, IAccountWindowCallback {
  struct Login {
    int type;
    std::wstring user_id, nickname, head;
    // Keeps a null email apart from an empty one: both leave `email` empty, but a web sign-in
    // passes null and so gives false here.
    bool has_email;
    std::wstring email;
  };
  // Copies the texts out of `info` during the call, so nothing here depends on how long the caller
  // keeps them. Only the email is checked for null before it is read.
  void OnLogin(const LoginInfo* info) override {
    logins.push_back({info->loginType, info->userId, info->nickname, info->headImage,
                      info->email != nullptr, info->email ? info->email : L""});
  }
  void OnLogout() override { ++logouts; }
  // A null info is stored as a value-initialised UserInfo, so a failed request still adds an entry
  // and the size of `infos` equals the number of calls.
  void OnUserInfo(int ok, const UserInfo* info) override {
    infos.emplace_back(ok, info ? *info : UserInfo{});
  }
  void OnWindowHidden(int value) override { hidden.push_back(value); }

  std::vector<Login> logins;
  int logouts = 0;
  std::vector<std::pair<int, UserInfo>> infos;
  std::vector<int> hidden;
};

class AccountFrameTest : public ::testing::Test {
 protected:
  // The order matters: the configuration is written and reloaded before Init, because the
  // service's address and public key are known only once the fake service exists. An ASSERT that
  // fails here skips the test body, but TearDown still runs.
  void SetUp() override {
    g_owner_posts.clear();
    app_ = std::make_unique<GuiApp>(nullptr, L"account-test");
    HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
    HttpClient::SetTimeouts(10, 30);
    // The account's fields are password, user id and nickname; tests compare against "1001" and
    // "Ann" later.
    service_.AddAccount("ann@example.com", {"pw-of-ann", "1001", "Ann"});
    testenv::WriteFile(testenv::Root() / "config" / "kelmoria.ini",
                       "[member]\nbase_url=" + service_.BaseUrl() + "\ntoken_public_key=" +
                           service_.PublicKeyHex() + "\nsession_poll_seconds=0\n");
    utils::AppConfig::Reload();
    os::WNDCLASS wc;
    wc.lpfnWndProc = &OwnerProc;
    wc.lpszClassName = L"AccountTestOwner";
    os::RegisterClass(&wc);
    owner_ = os::CreateWindowEx(0, L"AccountTestOwner", L"owner", os::WS_POPUP | os::WS_VISIBLE,
                                100, 100, 600, 400, 0, nullptr);
    NewAccountAPI(&api_);
    ASSERT_NE(api_, nullptr);
    // Init returns the frame's window handle, with 0 for failure. The frame starts hidden, and its
    // handle is the target for all messages the tests post or send.
    frame_hwnd_ = api_->Init(testing::SkinFolder().c_str(), &recorder_);
    ASSERT_NE(frame_hwnd_, 0u);
  }

  // `api_` can be null here, either because SetUp failed early or because a test has already let
  // go of the module. The module is closed before its owner window is destroyed, and the GUI
  // context goes last because the windows live in it.
  void TearDown() override {
    if (api_ != nullptr) {
      api_->Close();
      DeleteAccountAPI(api_);
    }
    os::DestroyWindow(owner_);
    app_.reset();
  }

  // The downcast holds because NewAccountAPI makes a CAccountAPI. It must not be called once a
  // test has set `api_` to null.
  CFrameWnd* frame() { return static_cast<CAccountAPI*>(api_)->frame(); }

  // Waits for the user info, by which time OnLogin has been recorded too. It works only for the
  // first sign-in of a test: with `infos` already filled the wait would end at once. A failed
  // ASSERT returns from this helper only, so the calling test goes on.
  void SignInAnn() {
    // Clicks "btnok" on a box that opens meanwhile; left open, its modal loop would hold up the
    // sign-in.
    BoxWatcher boxes;
    NetSDK_Login(L"ann@example.com", L"pw-of-ann");
    ASSERT_TRUE(Pump([&] { return !recorder_.infos.empty(); }));
  }

  fakes::FakeMemberService service_;
  std::unique_ptr<GuiApp> app_;
  Recorder recorder_;
  IAccountAPI* api_ = nullptr;
  os::HWND frame_hwnd_ = 0;
  os::HWND owner_ = 0;
};

TEST_F(AccountFrameTest, TheInterfaceKeepsOneObjectAndItsSlots) {
  NewAccountAPI(nullptr);  // nothing happens
  // A non-null start value, never dereferenced: the null found afterwards must have been written
  // by NewAccountAPI itself, not left over from the declaration.
  IAccountAPI* second = reinterpret_cast<IAccountAPI*>(0x1);
  NewAccountAPI(&second);
  EXPECT_EQ(second, nullptr) << "a second object would share the frame";
  DeleteAccountAPI(nullptr);

  EXPECT_EQ(os::GetClassName(frame_hwnd_), L"KmAccount");
  EXPECT_EQ(os::GetWindowText(frame_hwnd_), L"KmAccountWnd");
  EXPECT_FALSE(os::IsWindowVisible(frame_hwnd_));
  EXPECT_EQ(api_->Reserved5(12345), 0);
  EXPECT_EQ(api_->Reserved6(-1), 0);
  // A repeated Init makes no second frame but hands back the handle of the first.
  EXPECT_EQ(api_->Init(testing::SkinFolder().c_str(), &recorder_), frame_hwnd_);

  api_->SetUserID(L"1001");
  // Left uninitialised on purpose of the check below: an empty string can be read from it only if
  // MakeParameter writes the terminator even when it has nothing to give.
  wchar_t parameter[260];
  api_->MakeParameter(parameter, 260);
  EXPECT_STREQ(parameter, L"") << "no pay key configured";

  // With the slot empty the sign-out reaches nobody and is not kept for later: after the callback
  // is set again, the next Logout brings the count to 1, not 2.
  api_->SetCallback(nullptr);
  api_->Logout();  // only the id goes
  EXPECT_EQ(recorder_.logouts, 0);
  api_->SetCallback(&recorder_);
  api_->Logout();
  EXPECT_EQ(recorder_.logouts, 1);

  EXPECT_EQ(api_->ShowLoginWnd(owner_, &recorder_), 0);
  EXPECT_EQ(frame()->GetOwner(), owner_);
  // The web sign-in window is made with the first sign-in window, hidden, and only once.
  ASSERT_NE(frame()->third_login_window(), nullptr);
  const os::HWND web = frame()->third_login_window()->GetHWND();
  EXPECT_FALSE(os::IsWindowVisible(web));
  EXPECT_EQ(os::GetWindow(web, os::GW_OWNER), owner_);
  EXPECT_EQ(api_->ShowLoginWnd(owner_, &recorder_), 0);
  EXPECT_EQ(frame()->third_login_window()->GetHWND(), web);
  os::PostMessage(frame_hwnd_, kMsgWindowHidden, 0, 0);
  ASSERT_TRUE(Pump([&] { return !recorder_.hidden.empty(); }));
  EXPECT_EQ(recorder_.hidden, std::vector<int>{0});

  // The frame is the one window the module names that way: another instance is not found
  // as the main window's class.
  EXPECT_EQ(os::FindWindowOfThisProcess(L"KelmoriaWindow", L"KmAccountWnd"), 0u);
  EXPECT_NE(os::FindWindowOfThisProcess(L"CShowUserInfoTips", L"ShowUserinfo"), 0u);
}

TEST_F(AccountFrameTest, EmailSignInFillsTheRecordAndReachesTheHost) {
  SignInAnn();
  ASSERT_EQ(recorder_.logins.size(), 1u);
  const auto& login = recorder_.logins[0];
  EXPECT_EQ(login.type, 0);
  EXPECT_EQ(login.user_id, L"1001");
  EXPECT_EQ(login.nickname, L"Ann");
  EXPECT_EQ(login.head, L"");
  EXPECT_TRUE(login.has_email);
  EXPECT_EQ(login.email, L"ann@example.com");
  // AddAccount sets only password, id and name, so the member figures below are the ones the fake
  // service answers with by itself.
  ASSERT_EQ(recorder_.infos.size(), 1u);
  EXPECT_EQ(recorder_.infos[0].first, 1);
  EXPECT_EQ(recorder_.infos[0].second.memberid, 77);
  EXPECT_EQ(recorder_.infos[0].second.vipflag, 1);
  EXPECT_EQ(recorder_.infos[0].second.expiredate, 1767225600);
  EXPECT_DOUBLE_EQ(recorder_.infos[0].second.principalAmount, 12.5);
  EXPECT_EQ(recorder_.infos[0].second.viptimes, 3);
  EXPECT_EQ(frame()->record().userId, L"1001");

  // An unknown id is still answered, with ok 0, so a host that waits for the callback is not left
  // hanging. The entry from the sign-in is the first, this one the second.
  api_->GetUserInfo(L"nobody");
  ASSERT_TRUE(Pump([&] { return recorder_.infos.size() == 2; }));
  EXPECT_EQ(recorder_.infos[1].first, 0);
}

// One scripted answer and the box it must lead to: `path` and `code` tell the fake service what to
// answer, `call` starts the request, and the two texts are what the box must show.
struct ResultCase {
  const char* path;
  int code;
  std::function<void()> call;
  const wchar_t* title;
  const wchar_t* text;
};

TEST_F(AccountFrameTest, EachResultShowsItsBoxOverTheOwner) {
  // Called for the owner alone, so the window callback may be null. Without it the boxes would
  // have no owner to be compared with below.
  api_->ShowLoginWnd(owner_, nullptr);
  const ResultCase cases[] = {
      {"/api/member/login", 5, [] { NetSDK_Login(L"a@b.c", L"x"); }, L"", L"账号或密码错误"},
      {"/api/member/login", 7, [] { NetSDK_Login(L"a@b.c", L"x"); }, L"",
       L"已重新发送验证码，请前往邮箱激活"},
      {"/api/member/login", 8, [] { NetSDK_Login(L"a@b.c", L"x"); }, L"",
       L"服务器连接失败，请稍检查网络,错误：1200 ！"},
      {"/api/member/register", 2, [] { NetSDK_Register(L"a@b.c", L"x", L"a@b.c"); }, L"",
       L"注册失败，邮箱已存在!"},
      {"/api/member/register", 0, [] { NetSDK_Register(L"a@b.c", L"x", L"a@b.c"); }, L"",
       L"注册成功，请前往邮箱激活账户!"},
      {"/api/member/email/code", 0, [] { NetSDK_GetAuth(L"a@b.c"); }, L"",
       L"验证码已发送到您的邮箱，请查收！"},
      {"/api/member/email/code", -1, [] { NetSDK_GetAuth(L"a@b.c"); }, L"",
       L"获取验证码失败，请稍候重试！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.code));
    service_.SetCode(c.path, c.code);
    // Made anew for each case and before the request starts, so the first entry of boxes() belongs
    // to this case. Its default action closes the box with "btnok".
    BoxWatcher watcher;
    c.call();
    ASSERT_TRUE(Pump([&] { return !watcher.boxes().empty(); }));
    const SeenBox& box = watcher.boxes()[0];
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(box.text1, c.text);
    EXPECT_EQ(box.text2, L"");
    EXPECT_FALSE(box.auto_close);
    EXPECT_EQ(box.owner, owner_);
    // Takes the scripted code away again, so it cannot reach into the next case that uses the same
    // path.
    service_.ClearScript(c.path);
  }
}

// Offline every request fails alike: while one network box shows, further failures add no
// second box, and the box closes by its button, its "×" and Escape, also with another box
// on top of it.
TEST_F(AccountFrameTest, OneNetworkBoxAtATimeAndEachClosesEveryWay) {
  api_->ShowLoginWnd(owner_, nullptr);
  const auto escape = [](os::HWND box) { os::PostMessage(box, os::WM_KEYDOWN, os::VK_ESCAPE, 0); };
  // Returns a closer that looks the box up by its handle when it runs. It is called from a delayed
  // task, when the box may be gone already; FromWindow then gives null and nothing is clicked.
  const auto click = [](const wchar_t* name) {
    return [name](os::HWND box) {
      if (CMsgBoxWnd* wnd = CMsgBoxWnd::FromWindow(box)) wnd->FindControl(name)->PostClick();
    };
  };
  struct Way {
    const char* name;
    std::function<void(os::HWND)> close;
  };
  const Way ways[] = {{"确定", click(L"btnok")}, {"×", click(L"close")}, {"Escape", escape}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    std::vector<os::HWND> seen;
    // Gives the watcher an empty name so that it clicks nothing; the delayed tasks below do the
    // closing. The watcher remembers only the last handle it dealt with, so the count of two
    // further down holds only if it does not come upon the first box again after the second.
    BoxWatcher watcher([&](const SeenBox& shown) {
      const os::HWND box = shown.hwnd;
      seen.push_back(box);
      // The first box seen is the network box and the second the sign-out notice. The two further
      // failures must not show up here as boxes of their own.
      if (seen.size() == 1) {
        // Failures while the network box shows, then a box of another kind on top of it.
        os::PostMessage(frame_hwnd_, member::kMsgError, kHttpHostNotResolved, 0);
        os::PostMessage(frame_hwnd_, member::kMsgError, kHttpTimedOut, 0);
        os::PostMessage(frame_hwnd_, member::kMsgSignout, 1, 1);  // signed in elsewhere
        // 400 ms leave time for the three posted messages to be handled while this box still
        // shows. `box` is captured by value because it is a local of this callback, which has
        // returned long before the task runs; `way` belongs to the surrounding loop and still
        // exists.
        PostToUiThreadDelayed([&, box] { way.close(box); }, 400);
      } else {
        PostToUiThreadDelayed([&, box] { way.close(box); }, 100);
      }
      return std::wstring();
    });
    // Two failures at once: the second is handled when the first already has its box, and must be
    // dropped.
    os::PostMessage(frame_hwnd_, member::kMsgError, kHttpHostNotResolved, 0);
    os::PostMessage(frame_hwnd_, member::kMsgError, kHttpHostNotResolved, 0);
    // The check of `seen` is needed because no box exists before the first message is handled;
    // without it the wait would end at once.
    ASSERT_TRUE(Pump([&] {
      return !seen.empty() && os::FindWindowOfThisProcess(L"CMsgBoxClass", L"CMsgBox") == 0;
    }));
    Pump([] { return false; }, 300);  // late failures would open a box now
    EXPECT_EQ(os::FindWindowOfThisProcess(L"CMsgBoxClass", L"CMsgBox"), 0u);
    ASSERT_EQ(watcher.boxes().size(), 2u);
    EXPECT_EQ(watcher.boxes()[0].text1, L"网络连接失败，请稍检查网络！");
    EXPECT_EQ(watcher.boxes()[1].text1, L"当前账号已在另一地点登录，您已下线！");
    // A modal box disables its owner. With two boxes over the same owner, it has to be enabled
    // again once both are gone, in whatever order they ended.
    EXPECT_TRUE(os::IsWindowEnabled(owner_));
  }
}

// The host may close and let go of the module while a network box still shows (the program
// ends from the box's modal loop): the box's end touches nothing of the frame that is gone.
TEST_F(AccountFrameTest, TheModuleLetGoWhileANetworkBoxShowsEndsCleanly) {
  bool released = false;
  BoxWatcher watcher([&](const SeenBox& shown) {
    const os::HWND box = shown.hwnd;
    // The delayed task runs inside the box's modal loop, so the frame's handler that opened the
    // box has not returned yet when the module is closed and deleted.
    PostToUiThreadDelayed(
        [&, box] {
          api_->Close();
          DeleteAccountAPI(api_);
          // Keeps TearDown from closing and deleting the module a second time.
          api_ = nullptr;
          released = true;
          // Posted after the deletion, so the modal loop ends, and the code behind it runs, when
          // the frame no longer exists.
          os::PostMessage(box, os::WM_KEYDOWN, os::VK_ESCAPE, 0);
        },
        100);
    return std::wstring();
  });
  os::PostMessage(frame_hwnd_, member::kMsgError, kHttpHostNotResolved, 0);
  // `released` is part of the condition because before the box opens there is no such window
  // either, and the wait would be over too early.
  ASSERT_TRUE(Pump(
      [&] { return released && os::FindWindowOfThisProcess(L"CMsgBoxClass", L"CMsgBox") == 0; }));
  EXPECT_EQ(watcher.boxes().size(), 1u);
}

TEST_F(AccountFrameTest, AWrongPasswordEmptiesTheIdAndName) {
  // Signs in first so that id and name hold something: on a fresh record the checks for empty
  // texts would pass whatever the failed sign-in did.
  SignInAnn();
  service_.SetCode("/api/member/login", 5);
  BoxWatcher watcher;
  NetSDK_Login(L"ann@example.com", L"bad");
  ASSERT_TRUE(Pump([&] { return !watcher.boxes().empty(); }));
  EXPECT_EQ(frame()->record().userId, L"");
  EXPECT_EQ(frame()->record().nickname, L"");
  EXPECT_EQ(frame()->record().email, L"ann@example.com");
}

TEST_F(AccountFrameTest, SignOutShowsItsBoxesAndTellsTheOwnerOnceOneIsSet) {
  // Before the host named a window nothing is posted anywhere.
  os::PostMessage(frame_hwnd_, member::kMsgSignout, 5, 0);
  // The balance text turns to "0" when the sign-out is handled. Waiting for it proves that the
  // message has gone through, so the empty list below is not just a check made too soon.
  ASSERT_TRUE(Pump([&] { return frame()->record().balanceText == L"0"; }));
  EXPECT_TRUE(g_owner_posts.empty());

  api_->ShowLoginWnd(owner_, nullptr);
  SignInAnn();
  {
    // Signed in elsewhere, after a sign-out request: the notice, then the self-closing box.
    BoxWatcher watcher([](const SeenBox& box) {
      // The self-closing box is left alone, so the wait below is over only if it really closes by
      // itself; the notice needs its button.
      return box.auto_close ? std::wstring() : std::wstring(L"btnok");
    });
    // lParam 1 brings the notice about the other sign-in and wParam 0 the box that confirms the
    // sign-out, so this message opens both in turn. With wParam 1, as in the network box test,
    // only the notice appears.
    os::PostMessage(frame_hwnd_, member::kMsgSignout, 0, 1);
    ASSERT_TRUE(Pump([&] { return !g_owner_posts.empty(); }));
    ASSERT_EQ(watcher.boxes().size(), 2u);
    EXPECT_EQ(watcher.boxes()[0].title, L"提示");
    EXPECT_EQ(watcher.boxes()[0].text1, L"当前账号已在另一地点登录，您已下线！");
    EXPECT_EQ(watcher.boxes()[1].text1, L"注销成功!");
    EXPECT_TRUE(watcher.boxes()[1].auto_close);
  }
  EXPECT_EQ(g_owner_posts.size(), 1u);
  // The owner is told of the sign-out with the wParam the frame received, here 0.
  EXPECT_EQ(g_owner_posts[0].second, 0u);
  EXPECT_EQ(frame()->record().userId, L"");
  EXPECT_EQ(frame()->record().balanceText, L"0");
  EXPECT_EQ(recorder_.logouts, 0) << "a service sign-out does not reach the host";
}

TEST_F(AccountFrameTest, TheCardsSignOutButtonAsksOnceUntilShownAgain) {
  api_->ShowLoginWnd(owner_, nullptr);
  SignInAnn();
  CShowUserInfoWnd* card = frame()->member_page().user_card();
  ASSERT_NE(card, nullptr);
  gui::CView* button = card->FindControl(L"lgnout");
  ASSERT_NE(button, nullptr);
  BoxWatcher watcher(
      [](const SeenBox& box) { return box.auto_close ? std::wstring() : std::wstring(L"btnok"); });
  // Both clicks are queued before the queue is served. The first disables the button, so the
  // second finds it disabled and sends no further request.
  button->PostClick();
  button->PostClick();
  ASSERT_TRUE(Pump([&] { return !g_owner_posts.empty(); }));
  size_t signouts = 0;
  for (const auto& request : service_.http().Requests()) {
    signouts += request.path == "/api/member/signout" ? 1 : 0;
  }
  EXPECT_EQ(signouts, 1u);
  // The button stays disabled after the sign-out has finished; only EnableSignout brings it back.
  EXPECT_FALSE(button->IsEnabled());
  card->EnableSignout();
  EXPECT_TRUE(button->IsEnabled());
}

TEST_F(AccountFrameTest, BindingResultsGoToTheOwner) {
  wchar_t buffer[NETSDK_URL_BUFFER];
  // Widens byte by byte, which is right for ASCII alone; that is enough for the service's URLs.
  auto wide = [](const std::string& s) { return std::wstring(s.begin(), s.end()); };
  {
    BoxWatcher watcher;
    // Binding code 2 has a box of its own and shows it even though no owner is set; just the post
    // to the owner falls away.
    NetSDK_GetUrl(wide(service_.BindUrl(2)).c_str(), buffer);
    ASSERT_TRUE(Pump([&] { return !watcher.boxes().empty(); }));
    EXPECT_EQ(watcher.boxes()[0].text1, L"VIP用户绑定次数超出，请退出登录！");
  }
  EXPECT_TRUE(g_owner_posts.empty()) << "no owner yet";
  // Called because it names the owner: from here on a binding result has a window to go to.
  api_->ShowRegisterWnd(owner_);
  NetSDK_GetUrl(wide(service_.BindUrl(0)).c_str(), buffer);
  ASSERT_TRUE(Pump([&] { return !g_owner_posts.empty(); }));
  // The message constant is cast so that both pairs have the type stored in `g_owner_posts`.
  EXPECT_EQ(g_owner_posts[0], std::make_pair(static_cast<UINT>(member::kMsgBinding), WPARAM{0}));
}

TEST_F(AccountFrameTest, WebSignInResultsAndVipTexts) {
  // A message carries only numbers, so the text is left with the frame by DepositText, and the
  // value it returns travels as wParam. The three fields become id, nickname and head picture, and
  // the login reaches the host with type 1 and a null email.
  os::PostMessage(frame_hwnd_, kMsgWebSignInResult, frame()->DepositText(L"userA<?>nameA<?>pic<?>"),
                  1);
  ASSERT_TRUE(Pump([&] { return !recorder_.logins.empty(); }));
  EXPECT_EQ(recorder_.logins[0].type, 1);
  EXPECT_EQ(recorder_.logins[0].user_id, L"userA");
  EXPECT_EQ(recorder_.logins[0].nickname, L"nameA");
  EXPECT_EQ(recorder_.logins[0].head, L"pic");
  EXPECT_FALSE(recorder_.logins[0].has_email);

  // The last of these texts does not end with a separator, so it splits into two fields, "a" and
  // "b", instead of three.
  for (const wchar_t* refused : {L"user_error", L"", L"a<?>b<?>c"}) {
    BoxWatcher watcher;
    os::PostMessage(frame_hwnd_, kMsgWebSignInResult, frame()->DepositText(refused), 0);
    ASSERT_TRUE(Pump([&] { return !watcher.boxes().empty(); })) << refused;
    EXPECT_EQ(watcher.boxes()[0].text1, L"登录异常，请稍后重试！");
  }
  // A wParam that DepositText never returned.
  os::PostMessage(frame_hwnd_, kMsgWebSignInResult, 0xDEAD, 0);  // no such text: nothing

  // The fourth field names the member the text is meant for. "x" is not the signed-in "userA", so
  // the record stays as it is, yet the answer is 1 in both cases: it does not tell whether the
  // text was applied. SendMessage returns after the frame has handled it, so no pumping is needed
  // before the checks.
  EXPECT_EQ(
      os::SendMessage(frame_hwnd_, kMsgVipText, frame()->DepositText(L"1<?>gold<?>2030<?>x<?>"), 0),
      1);
  EXPECT_FALSE(frame()->record().vipFlag) << "another member's text";
  EXPECT_EQ(os::SendMessage(frame_hwnd_, kMsgVipText,
                            frame()->DepositText(L"1<?>gold<?>2030<?>userA<?>"), 0),
            1);
  EXPECT_TRUE(frame()->record().vipFlag);
  EXPECT_EQ(frame()->record().vipInfoText, L"gold");
  EXPECT_EQ(frame()->record().vipDateText, L"2030");
  // Still the one login from the start: neither the refused texts nor the VIP texts called the
  // host.
  EXPECT_EQ(recorder_.logins.size(), 1u);
}

TEST_F(AccountFrameTest, FieldsEndAtTheirSeparator) {
  using Fields = std::vector<std::wstring>;
  // The separator ends a field instead of standing between two. So "a<?>b<?>c" gives two fields
  // and drops the unfinished "c", "<?><?>" gives two empty fields, and an empty text gives none.
  EXPECT_EQ(CFrameWnd::SplitFields(L"a<?>b<?>c<?>"), (Fields{L"a", L"b", L"c"}));
  EXPECT_EQ(CFrameWnd::SplitFields(L"a<?>b<?>c"), (Fields{L"a", L"b"}));
  EXPECT_EQ(CFrameWnd::SplitFields(L"<?><?>"), (Fields{L"", L""}));
  EXPECT_EQ(CFrameWnd::SplitFields(L""), Fields{});
}

// Runs the sender and serves this thread's windows until it exits; with `then`, the sender
// sends that message once the user is handed over.
int HandOver(const std::string& tag, const std::string& text, const std::string& then = "") {
  const std::string program =
      (testenv::BinDir().parent_path() / "tests" / "account_copydata_sender").string();
  // posix_spawn wants pointers to non-const char, hence the casts. The pointers lead into
  // `program`, `tag`, `text` and `then`, which all outlive the call.
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(tag.c_str()),
                             const_cast<char*>(text.c_str())};
  if (!then.empty()) argv.push_back(const_cast<char*>(then.c_str()));
  // The argument list has to end with a null pointer, so it is added after the optional message
  // number.
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  // If the wait runs out, this value is kept. WIFEXITED is false for -1, so the function returns
  // -1, which no exit code of the sender can be taken for.
  int status = -1;
  // The sender is stuck in SendMessage until this thread serves the frame, so a blocking waitpid
  // would leave each waiting for the other. WNOHANG lets the queue run between the looks.
  Pump([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(AccountFrameTest, AnotherProgramHandsAUserOver) {
  // Each field is "key=value" and ends with "**". `vp` says whether the user is a VIP and `ov=1`
  // cancels it, so vp=1 with ov=0 sets the flag, while vp=1 with ov=1 in the next hand-over clears
  // it.
  ASSERT_EQ(HandOver("3027", "id=7**nm=A**img=**vp=1**ov=0**dt=2020**"), 0);
  EXPECT_EQ(frame()->record().userId, L"7");
  EXPECT_EQ(frame()->record().nickname, L"A");
  EXPECT_EQ(frame()->record().headImage, L"");
  EXPECT_TRUE(frame()->record().vipFlag);
  EXPECT_EQ(frame()->record().vipDateText, L"2020");
  EXPECT_TRUE(recorder_.logins.empty()) << "the host is not called back";

  ASSERT_EQ(HandOver("3027", "id=8**nm=B**img=p.png**vp=1**ov=1**dt=2021**"), 0);
  EXPECT_EQ(frame()->record().userId, L"8");
  EXPECT_FALSE(frame()->record().vipFlag);
  // The exit code is 0 although the frame ignores this tag: it says only that the message was sent
  // and the frame still exists. That the tag had no effect shows in the unchanged user id.
  ASSERT_EQ(HandOver("3028", "id=9**"), 0);
  EXPECT_EQ(frame()->record().userId, L"8") << "another tag is ignored";
}

// Of the frame's private messages, another program reaches only the member-page requests (with
// whatever it puts in lParam); the frame's own messages are refused and the frame lives on.
TEST_F(AccountFrameTest, OtherProgramsReachOnlyTheMemberPageRequests) {
  const struct {
    UINT msg;
    int exit_code;  // 10 + the frame's answer, or 5: refused
    const wchar_t* user_after;
  } cases[] = {
      {kMsgShowMemberHome, 11, L"7"},  // a member is kept: answered 1
      {kMsgShowUserHome, 10, L"7"},   {kMsgForgetMember, 10, L""},    {kMsgSignoutRequest, 5, L"7"},
      {kMsgVipText, 5, L"7"},         {kMsgWebSignInResult, 5, L"7"}, {kMsgOpenBinding, 5, L"7"},
      {kMsgShowLogin, 5, L"7"},
  };
  // Every round hands user 7 over again before its message, so a round that empties the record, as
  // kMsgForgetMember does, cannot affect the next. For that message the frame answers 0, which the
  // sender reports as 10, and the user is then empty.
  for (const auto& c : cases) {
    EXPECT_EQ(HandOver("3027", "id=7**nm=A**img=**vp=1**ov=0**dt=2020**", std::to_string(c.msg)),
              c.exit_code)
        << c.msg;
    EXPECT_EQ(frame()->record().userId, c.user_after) << c.msg;
  }
}

TEST_F(AccountFrameTest, ResetResultsAreMappedForTheResetWindow) {
  EXPECT_EQ(frame()->reset_result(), ResetResult::kPending);
  NetSDK_ResetPWD(L"ann@example.com", L"x");  // no ticket: -1 without a request
  // Even without a request the result arrives through the queue, so the state is still kPending
  // until the frame has been served.
  ASSERT_TRUE(Pump([&] { return frame()->reset_result() == ResetResult::kRefusedUnverified; }));
}

// The member page: what another program's requests and hand-overs show, the window commands
// and the user card over the head picture.
class MemberPageTest : public AccountFrameTest {
 protected:
  // A control that does not exist counts as hidden, so a check for "not visible" also passes with
  // a misspelt name.
  bool Visible(const wchar_t* name) {
    gui::CView* view = frame()->FindControl(name);
    return view != nullptr && view->IsVisible();
  }
  // The names come in the fixed order of this list. Comparing the whole result shows that the
  // wanted page is visible and that the other two are not.
  std::vector<std::wstring> ShownPages() {
    std::vector<std::wstring> shown;
    for (const wchar_t* page : {L"homepagelayout", L"mydoclayout", L"userhome"}) {
      if (Visible(page)) shown.emplace_back(page);
    }
    return shown;
  }
  // Sent, not posted: the frame has finished with the request when this returns, and the result is
  // its answer.
  LRESULT Request(UINT msg) { return os::SendMessage(frame_hwnd_, msg, 0, 0); }
  // The centre of a page element on the screen.
  os::POINT ScreenCentre(const wchar_t* name) {
    const gui::Rect rect = frame()->FindControl(name)->GetRectInWindow();
    os::POINT point{rect.x + rect.width / 2, rect.y + rect.height / 2};
    os::ClientToScreen(frame_hwnd_, &point);
    return point;
  }
  bool CardShown() {
    return os::IsWindowVisible(frame()->member_page().user_card()->GetHWND()) != FALSE;
  }
  // Waits until the hover timer ran twice more.
  bool TwoHoverRounds() {
    // That a card stays open is no change one could wait for. Counting timer rounds gives the
    // timer its chance to hide the card before the test looks.
    const int start = frame()->member_page().hover_rounds();
    return Pump([&] { return frame()->member_page().hover_rounds() >= start + 2; });
  }
};

TEST_F(MemberPageTest, AHandOverShowsTheMemberAndAForgetShowsTheSignInButton) {
  EXPECT_FALSE(Visible(L"lgnsucc"));
  EXPECT_TRUE(Visible(L"btnlgn"));
  ASSERT_EQ(HandOver("3027", "id=7**nm=Ann**img=**vp=1**ov=0**dt=2020**"), 0);
  EXPECT_TRUE(Visible(L"lgnsucc"));
  EXPECT_FALSE(Visible(L"btnlgn"));
  EXPECT_TRUE(Visible(L"buff"));
  auto* name = dynamic_cast<gui::CLabel*>(frame()->FindControl(L"usernm"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetText(), L"Ann");

  EXPECT_EQ(Request(kMsgForgetMember), 0);
  EXPECT_FALSE(Visible(L"lgnsucc"));
  EXPECT_FALSE(Visible(L"buff"));
  EXPECT_TRUE(Visible(L"btnlgn"));
  EXPECT_TRUE(frame()->record().userId.empty());
  EXPECT_TRUE(frame()->record().nickname.empty());
}

TEST_F(MemberPageTest, PageRequestsSwitchThePagesOnlyForAKeptMember) {
  EXPECT_EQ(Request(kMsgShowUserHome), 0);
  EXPECT_EQ(ShownPages(), std::vector<std::wstring>{L"userhome"});
  // The user page opens for anybody, but the member page needs a kept user id: without one the
  // answer is 0 and the current page stays.
  EXPECT_EQ(Request(kMsgShowMemberHome), 0) << "no member kept";
  EXPECT_EQ(ShownPages(), std::vector<std::wstring>{L"userhome"}) << "nothing changed";

  ASSERT_EQ(HandOver("3027", "id=7**nm=Ann**img=**vp=0**ov=0**dt=**"), 0);
  // Minimised first, so that the check after the request shows it also brings the frame back.
  os::ShowWindow(frame_hwnd_, os::SW_MINIMIZE);
  EXPECT_EQ(Request(kMsgShowMemberHome), 1);
  EXPECT_FALSE(os::IsIconic(frame_hwnd_));
  EXPECT_EQ(ShownPages(), std::vector<std::wstring>{L"homepagelayout"});

  auto* home = dynamic_cast<gui::CCheckBox*>(frame()->FindControl(L"home"));
  ASSERT_NE(home, nullptr);
  // Deselects the button and leaves the member page, so that kMsgBindingDone has both to put
  // right; otherwise the checks below would pass without it doing anything.
  home->SetSelected(false);
  Request(kMsgShowUserHome);
  Request(kMsgBindingDone);
  EXPECT_EQ(ShownPages(), std::vector<std::wstring>{L"homepagelayout"});
  EXPECT_TRUE(home->IsSelected());
}

TEST_F(MemberPageTest, WindowCommandsSwapTheButtonsAndTellThePage) {
  EXPECT_EQ(Request(kMsgShowMemberPage), 0);
  EXPECT_TRUE(os::IsZoomed(frame_hwnd_));
  EXPECT_FALSE(Visible(L"maxbtn"));
  EXPECT_TRUE(Visible(L"restorebtn"));

  // The caption's double-click form restores after a short wait, not at once.
  os::SendMessage(frame_hwnd_, os::WM_SYSCOMMAND, kScRestoreByCaption, 0);
  EXPECT_TRUE(os::IsZoomed(frame_hwnd_));
  ASSERT_TRUE(Pump([&] { return !os::IsZoomed(frame_hwnd_); }));
  EXPECT_TRUE(Visible(L"maxbtn"));
  EXPECT_FALSE(Visible(L"restorebtn"));
  // The list is in call order and complete: one call for maximising, one for restoring, and none
  // for the restore command while it was still waiting.
  EXPECT_EQ(frame()->member_page().page_calls(),
            (std::vector<std::wstring>{L"clientShowMax", L"clientShowRestore"}));

  frame()->FindControl(L"minbtn")->PostClick();
  ASSERT_TRUE(Pump([&] { return os::IsIconic(frame_hwnd_) != FALSE; }));
  // Its close button puts the page away; the frame goes on serving the module.
  os::ShowWindow(frame_hwnd_, os::SW_RESTORE);
  frame()->FindControl(L"closebtn")->PostClick();
  ASSERT_TRUE(Pump([&] { return !os::IsWindowVisible(frame_hwnd_); }));
  EXPECT_TRUE(os::IsWindow(frame_hwnd_));
}

// The hidden frame follows no pointer (it would wake the idle program three times a second):
// the hover timer runs while the frame shows, and hiding the frame takes the card with it.
TEST_F(MemberPageTest, ThePointerIsFollowedOnlyWhileTheFrameShows) {
  // Reads the frame's running timers directly, so a stopped timer is seen at once instead of being
  // inferred from a card that fails to appear.
  const auto hover_timer = [&] {
    return frame()->GetTimerIds().contains(CMemberPage::kHoverTimer);
  };
  ASSERT_FALSE(os::IsWindowVisible(frame_hwnd_));
  EXPECT_FALSE(hover_timer());

  ASSERT_EQ(HandOver("3027", "id=7**nm=Ann**img=**vp=1**ov=0**dt=**"), 0);
  Request(kMsgShowMemberPage);
  EXPECT_TRUE(hover_timer());
  // Moving the pointer opens nothing by itself; the card appears on a later round of the hover
  // timer, hence the wait.
  os::headless::MoveTo(ScreenCentre(L"headpic").x, ScreenCentre(L"headpic").y);
  ASSERT_TRUE(Pump([&] { return CardShown(); }));

  // Both effects are checked without pumping: stopping the timer and hiding the card have to
  // happen within the call that hides the frame. With the timer stopped, no later round could
  // close the card.
  os::ShowWindow(frame_hwnd_, os::SW_HIDE);
  EXPECT_FALSE(hover_timer());
  EXPECT_FALSE(CardShown());
}

TEST_F(MemberPageTest, TheCardOpensOverTheHeadStaysOverItselfAndHidesAfter) {
  ASSERT_EQ(HandOver("3027", "id=7**nm=Ann**img=**vp=1**ov=0**dt=**"), 0);
  Request(kMsgShowMemberPage);
  os::headless::MoveTo(ScreenCentre(L"headpic").x, ScreenCentre(L"headpic").y);
  ASSERT_TRUE(Pump([&] { return CardShown(); }));
  os::RECT frame_rect;
  os::RECT card;
  os::GetWindowRect(frame_hwnd_, &frame_rect);
  os::GetWindowRect(frame()->member_page().user_card()->GetHWND(), &card);
  // The card's place is measured from the frame's outer corner, not from the head picture that
  // opens it.
  EXPECT_EQ(card.left - frame_rect.left, CMemberPage::kCardLeft);
  EXPECT_EQ(card.top - frame_rect.top, CMemberPage::kCardTop);
  EXPECT_EQ(card.right - card.left, CMemberPage::kCardWidth);
  EXPECT_EQ(card.bottom - card.top, CMemberPage::kCardHeight);
  auto* name =
      dynamic_cast<gui::CLabel*>(frame()->member_page().user_card()->FindControl(L"uifname"));
  EXPECT_EQ(name->GetText(), L"Ann");
  auto* balance =
      dynamic_cast<gui::CLabel*>(frame()->member_page().user_card()->FindControl(L"ustxt"));
  ASSERT_NE(balance, nullptr);
  EXPECT_EQ(balance->GetText(), L"") << "no balance is known: no figure is claimed";

  // A point inside the card: 20 pixels from its left edge and 10 above its bottom. The pointer has
  // left the place that opened the card, so only being over the card itself keeps it open.
  os::headless::MoveTo(card.left + 20, card.bottom - 10);
  ASSERT_TRUE(TwoHoverRounds());
  EXPECT_TRUE(CardShown()) << "over the card it stays";

  const os::POINT body = ScreenCentre(L"homepagelayout");
  os::headless::MoveTo(body.x, body.y);
  ASSERT_TRUE(Pump([&] { return !CardShown(); }));
}

TEST_F(MemberPageTest, TheContactButtonCopiesOnlyASevenDigitNumber) {
  struct Case {
    const char* setting;
    std::wstring copied;
  };
  // Six digits, eight digits, a letter among the seven places and an empty setting all leave the
  // clipboard as it was.
  const std::vector<Case> cases = {{"4008123", L"4008123"},
                                   {"400812", L"before"},
                                   {"40081234", L"before"},
                                   {"400812x", L"before"},
                                   {"", L"before"}};
  for (const Case& c : cases) {
    // Replaces the whole file that SetUp wrote. The public key is left out, as no sign-in happens
    // in this test.
    testenv::WriteFile(testenv::Root() / "config" / "kelmoria.ini",
                       "[member]\nbase_url=" + service_.BaseUrl() +
                           "\nsession_poll_seconds=0\n[account]\nsupport_number=" + c.setting +
                           "\n");
    utils::AppConfig::Reload();
    // Set again in each round; otherwise the number copied in the first round would still be there
    // and be mistaken for a new copy.
    os::SetClipboardText(L"before");
    frame()->FindControl(L"myqq")->PostClick();
    PumpUiQueue();  // delivers the click
    EXPECT_EQ(os::GetClipboardText(), c.copied) << c.setting;
  }
}

// The storage figures a page reports show as used of total, in M below 1024 M and in whole G
// from there, with the bar at the used share.
TEST_F(MemberPageTest, TheStorageFiguresShowAsTextAndBar) {
  auto* text = dynamic_cast<gui::CLabel*>(frame()->FindControl(L"capacity"));
  auto* bar = dynamic_cast<gui::CProgress*>(frame()->FindControl(L"diskrl"));
  ASSERT_NE(text, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(text->GetText(), L"0M / 0M");
  EXPECT_EQ(bar->GetValue(), 0);
  struct Case {
    std::int64_t used;
    std::int32_t total;
    const wchar_t* text;
    int percent;
  };
  // The share is cut to a whole percent: 1023 of 1024 is 99.9 and gives 99. With a total of 0 the
  // bar stays at 0, so nothing is divided by it, and negative figures count as 0.
  const Case cases[] = {{300, 1000, L"300M / 1000M", 30}, {512, 10240, L"512M / 10G", 5},
                        {3072, 10240, L"3G / 10G", 30},   {1023, 1024, L"1023M / 1G", 99},
                        {5000, 4096, L"4G / 4G", 100},  // over the total: a full bar
                        {10, 0, L"10M / 0M", 0},          {-5, -3, L"0M / 0M", 0}};
  for (const Case& c : cases) {
    // Called directly, without a page, so figures a page might never report can be tried as well.
    // The same two controls are reused, so each case must overwrite the text and bar of the one
    // before.
    frame()->member_page().SetCloudFigures(c.used, c.total);
    EXPECT_EQ(text->GetText(), c.text) << c.used << "/" << c.total;
    EXPECT_EQ(bar->GetValue(), c.percent) << c.used << "/" << c.total;
  }
}

}  // namespace
}  // namespace account
