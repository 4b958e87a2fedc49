// The member SDK against the fake member service, headless: each function's codes and
// faults as posted messages, the tickets of the password reset, signed result addresses,
// the buffers' limits, the session kick and the freeing of results nobody took.
#include "components/member/netsdk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/member/member_sdk.h"
#include "core/app_config.h"
#include "core/http_client.h"
#include "fakes/fake_member_service.h"
#include "fakes/loopback.h"
#include "fakes/test_ca.h"
#include "platform/headless/headless.h"
#include "platform/window.h"
#include "support/test_env.h"

namespace {

using fakes::FakeHttpServer;
using fakes::FakeMemberService;
using fakes::FakeReply;

// Calls the NetSDK_ functions as a client program would and checks what comes back to a window. A
// call leads to a request to the fake service, and its result is posted to the window with this
// title; ReceiverProc copies it into a Got, queues that in g_got and frees the original, and Next
// pumps messages until it can take the oldest one. Calls and Next must therefore stay paired, or a
// later check reads an earlier call's result. The fixture sets up the window, the certificate
// bundle and the account before it starts the SDK.
constexpr wchar_t kWindowName[] = L"KmAccountWnd";
constexpr char kPassword[] = "Secret-Pa55word!";
// 64 hex digits, so 32 bytes of key; NetSDK_GetCrypto is tested with it.
constexpr char kCryptoKey[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// One result as the receiving window read it, before freeing it.
struct Got {
  UINT msg = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  // Filled for record messages only and 0 for the rest, so a 0 here means success only once msg is
  // known to be a record.
  int int0 = 0;
  std::vector<std::wstring> texts;  // handle texts 0..3, or the posted text
};

// Guards the two globals below. They are globals because a window procedure is a plain function
// and can't reach the fixture.
std::mutex g_mutex;
std::vector<Got> g_got;
// When false, ReceiverProc leaves the results unfreed, so a test can look at them while they are
// still pending.
bool g_free_results = true;

// Widens byte by byte, which is right for ASCII only; a UTF-8 sequence would become several wrong
// characters.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Tells the messages whose wparam is a handle for NetSDK_GetInt and NetSDK_GetParamsW from those
// that carry plain text or a number. A new message of the handle kind must be added here, or its
// int0 and texts stay unread.
bool IsRecord(UINT msg) {
  using namespace member;
  return msg == kMsgRegister || msg == kMsgLogin || msg == kMsgAuthCode ||
         msg == kMsgResetPassword || msg == kMsgBinding || msg == kMsgCheckEmail;
}

LRESULT ReceiverProc(os::HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Takes the SDK's messages as one unbroken range from kMsgError to kMsgVerify; a message
  // numbered outside it would go to the default procedure and Next would time out.
  if (msg < member::kMsgError || msg > member::kMsgVerify) {
    return os::DefWindowProc(hwnd, msg, wp, lp);
  }
  Got got{msg, wp, lp, 0, {}};
  void* value = reinterpret_cast<void*>(wp);
  if (IsRecord(msg)) {
    got.int0 = NetSDK_GetInt(value, 0);
    // Each text is an allocation of its own and is freed apart from its record. An index without a
    // text is kept as "<null>", so that it can't be mistaken for an empty text.
    for (int i = 0; i < 4; ++i) {
      wchar_t* text = NetSDK_GetParamsW(value, i);
      got.texts.emplace_back(text ? text : L"<null>");
      NetSDK_Free(text);
    }
  } else if (msg == member::kMsgThirdLogin || msg == member::kMsgVerify) {
    // These two post a bare wide string, with no handle around it.
    got.texts.emplace_back(static_cast<const wchar_t*>(value));
  } else if (msg == member::kMsgUserInfo) {
    // User info arrives as narrow bytes, not wide text; reading it through the wchar_t cast above
    // would garble it.
    const std::string utf8 = static_cast<const char*>(value);
    got.texts.emplace_back(utf8.begin(), utf8.end());
  }
  bool free_it = false;
  {
    // The copy is complete before it is queued, and the flag is read under the same lock, so a
    // test that changes it never races with this read.
    std::lock_guard lock(g_mutex);
    g_got.push_back(got);
    free_it = g_free_results;
  }
  // For an error or a sign-out wparam is a number such as 1200 or 1, not a pointer, so there is
  // nothing to free.
  if (free_it && msg != member::kMsgError && msg != member::kMsgSignout) NetSDK_Free(value);
  return 0;
}

// Googletest builds a new fixture for each test, so accounts, scripted faults and recorded
// requests start afresh. The globals and HttpClient's static settings outlive a test, which is why
// SetUp puts them back.
class MemberSdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard lock(g_mutex);
      g_got.clear();
      g_free_results = true;
    }
    os::WNDCLASS wc;
    wc.lpfnWndProc = &ReceiverProc;
    wc.lpszClassName = L"MemberSdkReceiver";
    os::RegisterClass(&wc);
    // The title is all that NetSDK_Init gets to find its receiver by, so it must be the same
    // kWindowName in both places.
    window_ = os::CreateWindowEx(0, L"MemberSdkReceiver", kWindowName, os::WS_POPUP, 0, 0, 0, 0, 0,
                                 nullptr);
    ASSERT_NE(window_, 0u);
    // The fake service speaks https with a certificate from the test CA; without this bundle the
    // client would refuse the connection.
    HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
    // Restores the usual limits, since some tests cut them to 1 and leave them so.
    HttpClient::SetTimeouts(10, 30);
    service_.AddAccount("ann@example.com", {kPassword, "1001", "Ann"});
    Start(service_.BaseUrl());
  }

  void TearDown() override {
    // The SDK stops before its window goes. The window may be gone already, as one test destroys
    // it itself.
    NetSDK_Cleanup();
    if (os::IsWindow(window_)) os::DestroyWindow(window_);
  }

  // (Re)starts the SDK with these settings.
  void Start(const std::string& base_url, int poll_seconds = 0) {
    // The order counts: the running SDK is closed, the settings are written and reloaded, and only
    // then is it started, so it begins with the new values. The first Start of a test calls
    // Cleanup with nothing running.
    NetSDK_Cleanup();
    testenv::WriteFile(testenv::Root() / "config" / "kelmoria.ini",
                       "[member]\nbase_url=" + base_url +
                           "\ntoken_public_key=" + service_.PublicKeyHex() +
                           "\nparam_key=pay-pages-key\ncrypto_key=" + kCryptoKey +
                           "\nsession_poll_seconds=" + std::to_string(poll_seconds) + "\n");
    utils::AppConfig::Reload();
    NetSDK_Init(kWindowName);
  }

  // Waits for the next result and takes it.
  Got Next() {
    Got got;
    // Takes from the front, so results come out in the order they were posted. The predicate both
    // tests and removes under one lock.
    const bool arrived = os::headless::PumpUntil(
        [&] {
          std::lock_guard lock(g_mutex);
          if (g_got.empty()) return false;
          got = g_got.front();
          g_got.erase(g_got.begin());
          return true;
        },
        20000);
    // A timeout doesn't stop the test: the caller gets an empty Got with msg 0, and its own checks
    // then fail too.
    EXPECT_TRUE(arrived) << "no result arrived";
    return got;
  }

  // Each case's answer to a sign-in posts 1800 with its code.
  template <typename Cases>
  void ExpectLoginErrors(const Cases& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // The fault replaces the service's own answer, so it doesn't matter that "pw" is not ann's
      // password. Setting it again for the next case overwrites it.
      service_.SetFault("/api/member/login", c.reply);
      NetSDK_Login(L"ann@example.com", L"pw");
      const Got got = Next();
      EXPECT_EQ(got.msg, member::kMsgError);
      EXPECT_EQ(static_cast<int>(got.wparam), c.expected);
    }
  }

  // Asks for a code and verifies it, so the SDK holds a reset ticket for ann.
  void EarnTicket() {
    // Takes both results it causes, so the caller's next Next belongs to the caller's own call. A
    // failed ASSERT here leaves only this helper, not the test.
    NetSDK_GetAuth(L"ann@example.com");
    ASSERT_EQ(Next().int0, 0);
    const std::string code = service_.MailedCode("ann@example.com");
    NetSDK_Verfity(L"ann@example.com", std::wstring(code.begin(), code.end()).c_str());
    ASSERT_EQ(Next().texts.at(0), L"0");
  }

  FakeMemberService service_;
  os::HWND window_ = 0;
};

// Waits, without running the queue, until `done` holds (a generous bound).
template <typename Pred>
bool WaitWithoutPumping(Pred done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Only sleeps: pumping here would deliver the posted messages, and the callers need them still
    // in the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// One scripted service code and the message it must turn into. Which part of the result holds the
// expected number depends on msg.
struct CodeCase {
  const char* path;
  int code;
  UINT msg;      // the message expected
  int expected;  // its int 0, or its 1800 code
};

// Each function passes on just the codes it documents and turns others into error 1200. The sets
// differ: -1 is passed on for an email code or a password reset, but refused for a registration.
TEST_F(MemberSdkTest, EachFunctionPostsItsCodesAndRefusesUndocumentedOnes) {
  using namespace member;
  const CodeCase cases[] = {
      {"/api/member/register", 0, kMsgRegister, 0},
      {"/api/member/register", 5, kMsgRegister, 5},
      {"/api/member/register", 6, kMsgError, 1200},
      {"/api/member/register", -1, kMsgError, 1200},
      {"/api/member/login", 7, kMsgLogin, 7},
      {"/api/member/login", 0, kMsgError, 1200},  // signed in, but no user id
      {"/api/member/login", 8, kMsgError, 1200},
      {"/api/member/email/code", -1, kMsgAuthCode, -1},
      {"/api/member/email/code", 2, kMsgAuthCode, 2},
      {"/api/member/email/code", 3, kMsgError, 1200},
      {"/api/member/password/reset", 4, kMsgResetPassword, 4},
      {"/api/member/password/reset", -1, kMsgResetPassword, -1},
      {"/api/member/password/reset", 5, kMsgError, 1200},
      {"/api/member/email/check", 9, kMsgError, 1200},
      {"/api/member/email/verify", 9, kMsgError, 1200},
      {"/api/member/info", 9, kMsgError, 1200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " code " + std::to_string(c.code));
    service_.SetCode(c.path, c.code);
    const std::string path = c.path;
    if (path == "/api/member/register")
      NetSDK_Register(L"bo@example.com", L"pw", L"bo@example.com");
    if (path == "/api/member/login") NetSDK_Login(L"ann@example.com", L"pw");
    if (path == "/api/member/email/code") NetSDK_GetAuth(L"ann@example.com");
    if (path == "/api/member/email/check") NetSDK_CheckEmail(L"ann@example.com");
    if (path == "/api/member/email/verify") NetSDK_Verfity(L"ann@example.com", L"1");
    if (path == "/api/member/info") NetSDK_GetUserInfo(L"1001");
    if (path == "/api/member/password/reset") {
      // Uses the code and verify paths, so the code scripted for the reset path is still waiting
      // when the reset is sent.
      EarnTicket();  // a reset goes out only with one
      NetSDK_ResetPWD(L"ann@example.com", L"new-password");
    }
    const Got got = Next();
    EXPECT_EQ(got.msg, c.msg);
    // An error carries its number in wparam itself; a record holds it as int 0.
    EXPECT_EQ(c.msg == kMsgError ? static_cast<int>(got.wparam) : got.int0, c.expected);
    // Without this a script would outlive its case: the code 3 set for /api/member/email/code
    // would also answer EarnTicket in the reset cases further down.
    service_.ClearScript(c.path);
  }
}

// No faults are scripted here: the answers come from the fake service's own rules and its one
// account, and later steps build on the state left by earlier ones.
TEST_F(MemberSdkTest, ServiceRulesReachTheWindowWithTheirTexts) {
  using namespace member;
  NetSDK_Login(L"ann@example.com", L"wrong");
  EXPECT_EQ(Next().int0, 5);

  NetSDK_Login(L"ann@example.com", L"Secret-Pa55word!");
  Got login = Next();
  ASSERT_EQ(login.msg, kMsgLogin);
  EXPECT_EQ(login.int0, 0);
  // Text 0 repeats the code as text, followed by user id, nickname and email.
  EXPECT_EQ(login.texts, (std::vector<std::wstring>{L"0", L"1001", L"Ann", L"ann@example.com"}));

  NetSDK_CheckEmail(L"ann@example.com");
  // "1" means the address is taken, "0" that it is free.
  EXPECT_EQ(Next().texts.at(0), L"1");
  NetSDK_CheckEmail(L"new@example.com");
  EXPECT_EQ(Next().texts.at(0), L"0");

  NetSDK_Register(L"new@example.com", L"pw", L"new@example.com");
  EXPECT_EQ(Next().int0, 0);
  // The first call created the account, so the same call now gets 2.
  NetSDK_Register(L"new@example.com", L"pw", L"new@example.com");
  EXPECT_EQ(Next().int0, 2);

  NetSDK_GetUserInfo(L"1001");
  Got info = Next();
  ASSERT_EQ(info.msg, kMsgUserInfo);
  EXPECT_EQ(info.lparam, 0);
  EXPECT_NE(info.texts.at(0).find(L"\"memberid\":77"), std::wstring::npos);
  NetSDK_GetUserInfo(L"nobody");
  info = Next();
  EXPECT_EQ(info.msg, kMsgUserInfo);
  // lparam tells the outcome: 0 with the JSON text for a known id, 1 with an empty text for an
  // unknown one.
  EXPECT_EQ(info.lparam, 1);
  EXPECT_EQ(info.texts.at(0), L"");

  NetSDK_Third_Login(THIRD_LOGIN_WECHAT);
  Got page = Next();
  ASSERT_EQ(page.msg, kMsgThirdLogin);
  EXPECT_EQ(page.lparam, 1);
  // WeChat is way=1 in this address, whereas SignInUrl(1, ...) stands for a QQ sign-in in the
  // result tests; the two numberings are not the same.
  EXPECT_EQ(page.texts.at(0), Wide(service_.BaseUrl()) + L"/web/page?way=1");

  NetSDK_Signout(L"1001");
  Got signout = Next();
  EXPECT_EQ(signout.msg, kMsgSignout);
  // wparam 0 marks a sign-out the program asked for; one forced by a sign-in elsewhere comes with
  // 1.
  EXPECT_EQ(signout.wparam, 0u);
  EXPECT_EQ(signout.lparam, 0);
}

// An answer the SDK can't use is reported as 1000 plus its HTTP status: 404 gives 1404, and a 200
// with an unusable body gives 1200.
struct FaultCase {
  const char* name;
  FakeReply reply;
  int expected;  // 1800 code
};

TEST_F(MemberSdkTest, BrokenAnswersPostAnErrorThatIsNeverEmpty) {
  FakeReply cut;
  cut.content_type = "application/json";
  // In full this is a valid sign-in, so the cut is the only reason for it to fail.
  cut.body = R"({"code":0,"userId":"1001","nickname":"Ann","email":"ann@example.com"})";
  cut.cut_after = 10;
  FakeReply array;
  array.body = "[1,2]";
  FakeReply text_code;
  // The code must be a JSON number; "0" in quotes is not read as success.
  text_code.body = R"({"code":"0"})";
  const FaultCase cases[] = {
      {"server error", FakeReply{500, "text/plain", "oops"}, 1500},
      {"not found", FakeReply{404, "text/plain", ""}, 1404},
      {"not JSON", FakeReply{200, "text/html", "<html>hello</html>"}, 1200},
      {"an array", array, 1200},
      {"a code that is text", text_code, 1200},
      {"cut", cut, 1200},
  };
  ExpectLoginErrors(cases);
  // A broken answer to the web sign-in start and to a sign-out has its own message.
  service_.SetFault("/api/member/web/start", FakeReply{500, "text/plain", ""});
  NetSDK_Third_Login(THIRD_LOGIN_QQ);
  Got third = Next();
  EXPECT_EQ(third.msg, member::kMsgError);
  // The status is not passed on here: a 500 gives kThirdLoginFailed, not 1500.
  EXPECT_EQ(third.wparam, static_cast<WPARAM>(member::kThirdLoginFailed));
  service_.SetFault("/api/member/signout", FakeReply{200, "text/plain", "ok"});
  NetSDK_Signout(L"1001");
  Got signout = Next();
  EXPECT_EQ(signout.msg, member::kMsgSignout);
  // A failed sign-out still arrives as kMsgSignout, with lparam 2 in place of 0, so a window
  // waiting for that message is not left waiting.
  EXPECT_EQ(signout.lparam, 2);
}

TEST_F(MemberSdkTest, WebSignInStartOffersOnlyTheServicesOwnPages) {
  for (const char* url : {"https://evil.example/page", "javascript:alert(1)", ""}) {
    SCOPED_TRACE(url);
    FakeReply reply;
    // Code 0 claims success each time, so the refusal can only come from the address: another
    // origin, a scheme that is no web page, or nothing at all.
    reply.body = std::string(R"({"code":0,"url":")") + url + "\"}";
    service_.SetFault("/api/member/web/start", reply);
    NetSDK_Third_Login(THIRD_LOGIN_QQ);
    const Got got = Next();
    EXPECT_EQ(got.msg, member::kMsgError);
    EXPECT_EQ(got.wparam, static_cast<WPARAM>(member::kThirdLoginFailed));
  }
}

// When no HTTP status arrives, the error is libcurl's own small number, which can't be confused
// with the 1000 plus status codes.
TEST_F(MemberSdkTest, TransportFailuresPostLibcurlsCode) {
  // The .invalid ending is reserved and never resolves in public DNS.
  Start("https://member.kelmoria.invalid");
  NetSDK_Login(L"ann@example.com", L"pw");
  Got got = Next();
  EXPECT_EQ(got.msg, member::kMsgError);
  EXPECT_EQ(got.wparam, static_cast<WPARAM>(kHttpHostNotResolved));

  Start("https://127.0.0.1:" + std::to_string(fakes::ClosedLoopbackPort()));
  NetSDK_GetAuth(L"ann@example.com");
  got = Next();
  // libcurl's 7 is a failed connection: nothing listens on the closed port.
  EXPECT_EQ(got.wparam, 7u);

  // A peer that takes the connection and never answers.
  fakes::LoopbackListener silent;
  // Shortened first, or the silent peer would hold the test for the limits set in SetUp.
  HttpClient::SetTimeouts(1, 1);
  Start("https://127.0.0.1:" + std::to_string(silent.port()));
  NetSDK_CheckEmail(L"ann@example.com");
  got = Next();
  EXPECT_EQ(got.wparam, static_cast<WPARAM>(kHttpTimedOut));

  // Plain http is refused before anything is sent.
  Start("http://127.0.0.1:" + std::to_string(silent.port()));
  NetSDK_Login(L"ann@example.com", L"pw");
  got = Next();
  EXPECT_EQ(got.msg, member::kMsgError);
  // libcurl's 1 is an unsupported protocol, so the http address fails by its scheme and not by the
  // silent peer's timeout.
  EXPECT_EQ(got.wparam, 1u);
}

TEST_F(MemberSdkTest, AStalledAnswerEndsAfterTheStallTime) {
  HttpClient::SetTimeouts(1, 1);
  FakeReply stalled;
  stalled.body = R"({"code":0,"taken":1})";
  // Stalls before the first byte of the body, while the headers still go out.
  stalled.stall_after = 0;
  service_.SetFault("/api/member/email/check", stalled);
  NetSDK_CheckEmail(L"ann@example.com");
  const Got got = Next();
  // Released only after the result was taken; earlier, the body could arrive and turn the stall
  // into a normal answer.
  service_.http().ReleaseStalled();
  EXPECT_EQ(got.msg, member::kMsgError);
  EXPECT_EQ(got.wparam, 1200u);  // the status came, the body never did
}

// The ticket is earned by a correct code, belongs to one address and is spent by one successful
// reset. Each refused reset posts -1 as its int 0.
TEST_F(MemberSdkTest, PasswordResetNeedsTheTicketOfAVerifiedCode) {
  NetSDK_ResetPWD(L"ann@example.com", L"new-password");
  Got got = Next();
  EXPECT_EQ(got.msg, member::kMsgResetPassword);
  EXPECT_EQ(got.int0, -1);
  // The refusal is made inside the SDK: no request reached the service.
  EXPECT_EQ(service_.http().RequestCount(), 0u);

  NetSDK_GetAuth(L"ann@example.com");
  EXPECT_EQ(Next().int0, 0);
  NetSDK_Verfity(L"ann@example.com", L"000000");
  EXPECT_EQ(Next().texts.at(0), L"1");
  NetSDK_ResetPWD(L"ann@example.com", L"new-password");
  EXPECT_EQ(Next().int0, -1);  // a wrong code earns no ticket

  // The wrong guess above did not use up the mailed code, which still verifies here.
  const std::string code = service_.MailedCode("ann@example.com");
  NetSDK_Verfity(L"ann@example.com", std::wstring(code.begin(), code.end()).c_str());
  EXPECT_EQ(Next().texts.at(0), L"0");
  NetSDK_ResetPWD(L"other@example.com", L"new-password");
  EXPECT_EQ(Next().int0, -1);  // the ticket is that address's only
  // The try with another address left the ticket in place, so this one succeeds.
  NetSDK_ResetPWD(L"ann@example.com", L"new-password");
  EXPECT_EQ(Next().int0, 0);
  EXPECT_EQ(service_.FindAccount("ann@example.com")->password, "new-password");
  NetSDK_ResetPWD(L"ann@example.com", L"again");
  EXPECT_EQ(Next().int0, -1);  // used up
}

// NetSDK_GetUrl sorts an address into a result and writes its text. A sign-in page of the service
// with a bad token still returns the QQ result, but with "user_error" as text; an address of
// another origin returns MSG_BROWSER_NONE and an empty text.
TEST_F(MemberSdkTest, ResultAddressesAreBelievedOnlyWhenSignedByTheService) {
  wchar_t buffer[NETSDK_URL_BUFFER];
  auto wide = Wide;

  EXPECT_EQ(
      NetSDK_GetUrl(wide(service_.SignInUrl(1, "77", "Bo", "https://x/h.png")).c_str(), buffer),
      MSG_BROWSER_QQ_LOGIN);
  // Each of the three fields is followed by "<?>", even an empty one, so a reader can count on
  // three separators.
  EXPECT_STREQ(buffer, L"77<?>Bo<?>https://x/h.png<?>");
  EXPECT_EQ(NetSDK_GetUrl(wide(service_.SignInUrl(2, "78", "Cy", "")).c_str(), buffer),
            MSG_BROWSER_WECHAT_LOGIN);
  EXPECT_STREQ(buffer, L"78<?>Cy<?><?>");

  const std::string base = service_.BaseUrl();
  const std::string good = service_.SignInUrl(1, "77", "Bo", "");
  // The 6 skips "token=" itself.
  const std::string token = good.substr(good.find("token=") + 6);
  struct Refused {
    const char* name;
    std::string url;
  };
  // Each entry spoils one thing in an otherwise good address. The -5 makes a token that has
  // already expired; "7<?>7" would be read as two fields; and 600 letters make a text of 611
  // characters, while 511 is the most that fits.
  const Refused refused[] = {
      {"forged", service_.ForgedSignInUrl(1, "77")},
      {"expired", service_.SignInUrl(1, "77", "Bo", "", -5)},
      {"wrong kind", service_.SignInUrl(1, "77", "Bo", "", 600, "bind")},
      {"changed token", base + "/web/signin?token=x" + token},
      {"no token", base + "/web/signin"},
      {"a field holding the separator", service_.SignInUrl(1, "7<?>7", "Bo", "")},
      {"too long for the buffer", service_.SignInUrl(1, "77", std::string(600, 'n'), "")},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(NetSDK_GetUrl(wide(r.url).c_str(), buffer), MSG_BROWSER_QQ_LOGIN);
    EXPECT_STREQ(buffer, L"user_error");
  }

  // Another origin is not the service, whatever its path says.
  const std::string foreign[] = {
      "https://evil.example/web/signin?token=" + token,
      base + ".evil.example/web/signin?token=" + token,
      base + "@evil.example/web/signin?token=" + token,
      "http" + base.substr(5) + "/web/done",
  };
  // Two of these begin with the complete base, so comparing prefixes would accept them: one
  // extends the host name, the other puts the base in front of an @, where it is only user
  // information. The last differs in its scheme alone, as substr(5) drops "https".
  for (const auto& url : foreign) {
    SCOPED_TRACE(url);
    // A leftover mark, to prove that a refusal empties the buffer and doesn't merely leave it
    // alone.
    buffer[0] = L'x';
    EXPECT_EQ(NetSDK_GetUrl(wide(url).c_str(), buffer), MSG_BROWSER_NONE);
    EXPECT_STREQ(buffer, L"");
  }

  EXPECT_EQ(NetSDK_GetUrl(wide(base + "/web/done").c_str(), buffer), MSG_BROWSER_DONE);
  EXPECT_EQ(
      NetSDK_GetUrl(
          wide(base + "/web/vip?text=1%3C%3F%3Egold%3C%3F%3E2030%3C%3F%3E77%3C%3F%3E").c_str(),
          buffer),
      MSG_BROWSER_VIP_TEXT);
  // The text is percent-decoded: %3C%3F%3E comes out as the separator.
  EXPECT_STREQ(buffer, L"1<?>gold<?>2030<?>77<?>");
  // VIP text of 511 characters fits; of 512 it does not.
  EXPECT_EQ(NetSDK_GetUrl(wide(base + "/web/vip?text=" + std::string(511, 'v')).c_str(), buffer),
            MSG_BROWSER_VIP_TEXT);
  // 511 characters and the closing zero fill the 512 places of the buffer.
  EXPECT_EQ(std::wstring(buffer).size(), 511u);
  EXPECT_EQ(NetSDK_GetUrl(wide(base + "/web/vip?text=" + std::string(512, 'v')).c_str(), buffer),
            MSG_BROWSER_NONE);
  EXPECT_STREQ(buffer, L"");
  EXPECT_EQ(NetSDK_GetUrl(nullptr, buffer), MSG_BROWSER_NONE);
  EXPECT_EQ(NetSDK_GetUrl(wide(base + "/web/done").c_str(), nullptr), MSG_BROWSER_NONE);
}

TEST_F(MemberSdkTest, OnlyASignedBindingResultPostsIt) {
  wchar_t buffer[NETSDK_URL_BUFFER];
  auto wide = Wide;
  // A binding returns MSG_BROWSER_NONE whether it is accepted or not; only the posted message
  // tells the two apart.
  EXPECT_EQ(NetSDK_GetUrl(wide(service_.BindUrl(2, -5)).c_str(), buffer), MSG_BROWSER_NONE);
  EXPECT_EQ(NetSDK_GetUrl(wide(service_.SignInUrl(1, "77", "Bo", "")).c_str(), buffer),
            MSG_BROWSER_QQ_LOGIN);  // a sign-in token is not a binding
  EXPECT_EQ(NetSDK_GetUrl(wide(service_.BindUrl(2)).c_str(), buffer), MSG_BROWSER_NONE);
  const Got got = Next();
  EXPECT_EQ(got.msg, member::kMsgBinding);
  EXPECT_EQ(got.int0, 2);
  EXPECT_TRUE(os::headless::PumpUntil([] { return true; }));
  // The expired address also named way 2, so the result above could have been its own. An empty
  // queue shows that just one of the two posted.
  std::lock_guard lock(g_mutex);
  EXPECT_TRUE(g_got.empty()) << "the expired binding must not post";
}

TEST_F(MemberSdkTest, ParameterAndSealedTextKeepTheirLimits) {
  wchar_t buffer[NETSDK_CRYPTO_BUFFER];
  NetSDK_MakeParameter(buffer, 260);
  EXPECT_STREQ(buffer, L"");  // nobody signed in

  NetSDK_SetUserID(L"1001");
  NetSDK_MakeParameter(buffer, 260);
  const std::wstring parameter = buffer;
  EXPECT_EQ(parameter.rfind(L"u=MTAwMQ&t=", 0), 0u) << "the id, base64url";
  EXPECT_NE(parameter.find(L"&s="), std::wstring::npos);
  EXPECT_EQ(parameter.find(L"pay-pages-key"), std::wstring::npos);
  for (wchar_t c : parameter)
    EXPECT_TRUE(std::iswalnum(c) || std::wcschr(L"-_=&", c)) << static_cast<int>(c);
  buffer[0] = L'x';
  // The size counts the closing zero, so a text of n characters needs n + 1. Too small a size
  // gives an empty text, not a shortened one.
  NetSDK_MakeParameter(buffer, static_cast<int>(parameter.size()));  // one short of its zero
  EXPECT_STREQ(buffer, L"");
  NetSDK_MakeParameter(buffer, static_cast<int>(parameter.size() + 1));
  // Made anew, it may carry the next second: the whole of it fits, as long as the first.
  EXPECT_EQ(std::wstring(buffer).size(), parameter.size());
  EXPECT_EQ(std::wstring(buffer).rfind(L"u=MTAwMQ&t=", 0), 0u);
  // An id whose parameter would pass 259 characters gives the empty text.
  NetSDK_SetUserID(std::wstring(200, L'9').c_str());
  NetSDK_MakeParameter(buffer, NETSDK_CRYPTO_BUFFER);
  EXPECT_STREQ(buffer, L"");

  NetSDK_GetCrypto(buffer, L"1001");
  const std::wstring sealed = buffer;
  EXPECT_FALSE(sealed.empty());
  EXPECT_EQ(sealed.find(L"1001"), std::wstring::npos);
  for (wchar_t c : sealed)
    EXPECT_TRUE(std::iswalnum(c) || c == L'-' || c == L'_') << static_cast<int>(c);
  // 28 bytes of nonce and tag: 739 plain bytes seal to 1023 characters, 740 to 1024.
  NetSDK_GetCrypto(buffer, std::wstring(739, L'a').c_str());
  EXPECT_EQ(std::wstring(buffer).size(), 1023u);
  NetSDK_GetCrypto(buffer, std::wstring(740, L'a').c_str());
  EXPECT_STREQ(buffer, L"");
}

TEST_F(MemberSdkTest, TheSessionCheckTellsOfASignInElsewhereOnce) {
  Start(service_.BaseUrl(), 1);
  NetSDK_Login(L"ann@example.com", L"Secret-Pa55word!");
  ASSERT_EQ(Next().int0, 0);
  // The sign-in is the first request and a session check the second, so the session has been
  // checked once as valid before it is ended.
  ASSERT_TRUE(service_.http().WaitForRequests(2, std::chrono::seconds(20)));  // a check passed
  service_.Kick("1001");
  const Got kicked = Next();
  EXPECT_EQ(kicked.msg, member::kMsgSignout);
  EXPECT_EQ(kicked.wparam, 1u);
  EXPECT_EQ(kicked.lparam, 1);
  // The member is no longer asked about: the next result is the next request's.
  NetSDK_CheckEmail(L"x@example.com");
  // Were the member still polled, another kMsgSignout could come in ahead of this answer.
  EXPECT_EQ(Next().msg, member::kMsgCheckEmail);
}

TEST_F(MemberSdkTest, AResultForAWindowThatIsGoneIsFreed) {
  {
    std::lock_guard lock(g_mutex);
    g_free_results = false;
  }
  NetSDK_Login(L"ann@example.com", L"Secret-Pa55word!");
  Got kept = Next();  // read but not freed
  // Reading a result doesn't release it; it counts as pending until it is freed.
  EXPECT_EQ(NetSDK_PendingResults(), 1);
  EXPECT_EQ(NetSDK_GetInt(reinterpret_cast<void*>(kept.wparam), 0), 0);
  // A number that is no handle reads as nothing.
  EXPECT_EQ(NetSDK_GetInt(reinterpret_cast<void*>(kept.wparam + 8), 0), 0);
  EXPECT_EQ(NetSDK_GetParamsW(reinterpret_cast<void*>(0x1234), 1), nullptr);
  NetSDK_Free(reinterpret_cast<void*>(0x1234));

  // Posted, then the window goes before it runs its queue: both are freed with it.
  NetSDK_GetUserInfo(L"1001");
  // The two are the sign-in result kept above and the user info still in the queue, one read and
  // one not.
  ASSERT_TRUE(WaitWithoutPumping([] { return NetSDK_PendingResults() == 2; }));
  os::DestroyWindow(window_);
  EXPECT_EQ(NetSDK_PendingResults(), 0);
}

TEST_F(MemberSdkTest, ThePasswordTravelsOnlyInPostBodies) {
  NetSDK_Login(L"ann@example.com", L"Secret-Pa55word!");
  Next();
  NetSDK_Register(L"new@example.com", L"Secret-Pa55word!", L"new@example.com");
  Next();
  NetSDK_Cleanup();
  size_t bodies = 0;
  for (const auto& request : service_.http().Requests()) {
    EXPECT_EQ(request.method, "POST");
    // The request target can end up in logs, so the password may not appear in it, nor in a header
    // below.
    EXPECT_EQ(request.target.find(kPassword), std::string::npos) << request.target;
    for (const auto& [name, value] : request.headers) {
      EXPECT_EQ(value.find(kPassword), std::string::npos) << name;
    }
    bodies += request.body.find(kPassword) != std::string::npos ? 1 : 0;
  }
  // One sign-in and one registration. This also proves that the search finds the password where it
  // is sent, so the empty searches above mean something.
  EXPECT_EQ(bodies, 2u);
  // Covers what the run wrote under the test root, the settings file included.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(testenv::Root())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(content.find(kPassword), std::string::npos) << entry.path();
  }
}

// Hostile answers of the member service through the real client: members of the wrong type,
// numbers far out of range, an answer past the cap, and redirects. A redirect never carries
// the sign-in body (the password) to another origin or to a local file.
TEST_F(MemberSdkTest, HostileAnswersNeverPassAsASignIn) {
  FakeHttpServer elsewhere(FakeHttpServer::Scheme::kHttps);
  // Would pass as a sign-in for user 666, so following a redirect to this server would show up as
  // a success.
  elsewhere.SetReply(
      "*", FakeReply{200, "application/json", R"({"code":0,"userId":"666","nickname":"Eve"})"});
  auto redirect = [](int status, const std::string& location) {
    FakeReply reply{status, "text/plain", ""};
    reply.headers.emplace_back("Location", location);
    return reply;
  };
  auto json = [](const std::string& body) { return FakeReply{200, "application/json", body}; };
  FakeReply huge = json("");
  // One byte over the cap of 65536 set below.
  huge.generated_size = 64 * 1024 + 1;
  // The same server and port under another name: to the client that is a different origin.
  const std::string other_host =
      "https://localhost:" + std::to_string(service_.http().port()) + "/api/member/login";
  // A redirect is not followed but reported by its own status, so 307 gives 1307. A number like
  // 1e300 fits no int and must be refused before it is converted.
  const FaultCase cases[] = {
      {"a code far out of range", json(R"({"code":1e300})"), 1200},
      {"a negative code", json(R"({"code":-1e300})"), 1200},
      {"a user id that is an object", json(R"({"code":0,"userId":{"a":1}})"), 1200},
      {"a user id that is null", json(R"({"code":0,"userId":null})"), 1200},
      {"an answer past the cap", huge, 1200},
      {"a redirect of the body to another server", redirect(307, elsewhere.Url("/login")), 1307},
      {"a redirect of the body to another host name", redirect(308, other_host), 1308},
      {"a redirect to a local file", redirect(302, "file:///etc/passwd"), 1302},
      {"a redirect down to plain http",
       redirect(302, "http://127.0.0.1:" + std::to_string(elsewhere.port()) + "/login"), 1302},
  };
  HttpClient::SetMaxAnswerBytes(64 * 1024);
  ExpectLoginErrors(cases);
  // Put back by hand, because the cap is static and SetUp doesn't reset it.
  HttpClient::SetMaxAnswerBytes(int64_t{16} * 1024 * 1024);
  EXPECT_EQ(elsewhere.RequestCount(), 0u);
  size_t logins = 0;
  for (const auto& request : service_.http().Requests())
    logins += request.path == "/api/member/login";
  // One request for each case: a followed 308 would have come back to this same server and been
  // counted twice.
  EXPECT_EQ(logins, std::size(cases));
}

}  // namespace
