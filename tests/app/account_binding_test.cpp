// The account binding with the real libAccount.so against the fake member service: where the
// module is taken from, the enciphered user cache, the listeners, the member-information
// retries, the balance and the pay addresses.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/user/account_api_wrapper.h"
#include "app/user/user_info_controller.h"
#include "core/app_config.h"
#include "core/cipher.h"
#include "core/http_client.h"
#include "core/xml_document.h"
#include "engine/convert_session.h"
#include "fakes/fake_member_service.h"
#include "fakes/test_ca.h"
#include "gui/gui_app.h"
#include "platform/headless/headless.h"
#include "platform/text_codec.h"
#include "platform/tick.h"
#include "support/headless_pump.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

constexpr char kParamKey[] = "pay-parameter-key";
constexpr char kPayBase[] = "http://pay.example.test";
constexpr char kInfoPath[] = "/api/member/info";

// RFC 4648 base64url without padding.
std::string Base64Url(const std::string& bytes) {
  std::string text = Base64Encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  // For example, the bytes FB FF encode to "+/8=", which becomes "-_8" once the padding is gone
  // and the two characters are swapped.
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return text;
}

// What the pay pages check: the member id and the time, vouched for by the shared key.
std::string ExpectedParameter(const std::string& user_id, const std::string& seconds) {
  // The code signs the encoded id, not the plain one: for member 1001 the message is "MTAwMQ."
  // followed by the seconds. The signature's 32 bytes become 43 characters without padding.
  const std::string u = Base64Url(user_id);
  const std::string message = u + "." + seconds;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The length leaves out the array's closing null, so the key matches the text that SetUp writes
  // to the configuration.
  HMAC(EVP_sha256(), kParamKey, static_cast<int>(sizeof(kParamKey) - 1),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length);
  return "u=" + u + "&t=" + seconds +
         "&s=" + Base64Url(std::string(reinterpret_cast<const char*>(mac), length));
}

std::wstring Folder(const fs::path& path) { return os::Utf8ToWide(path.string()) + L"/"; }

// The picture, the fourth field, is left empty; the test that needs one builds its record itself.
LoginInfo Login(const wchar_t* user_id, const wchar_t* nickname, const wchar_t* email,
                int type = 0) {
  return LoginInfo{type, user_id, nickname, L"", email};
}

// Each test runs a wrapper with either the real module or an empty folder in its place. The fake
// service counts and scripts the requests, and a tick set by hand drives the retries, so no test
// waits for a real retry period.
class AccountBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.AddAccount("ann@example.com", {"pw", "1001", "Ann"});
    HttpClient::SetCaBundle(fakes::TestCa::Get().ca_file().string());
    // The same shared key goes to the module through this file and to ExpectedParameter through
    // the constant, which is what lets the pay test recompute the signature.
    testenv::WriteFile(testenv::Root() / "config" / "kelmoria.ini",
                       "[member]\nbase_url=" + service_.BaseUrl() +
                           "\nsession_poll_seconds=0\nparam_key=" + kParamKey +
                           "\n[pay]\nbase_url=" + kPayBase + "\n");
    utils::AppConfig::Reload();
    app_ = std::make_unique<GuiApp>(nullptr, L"Kelmoria");
    // Set before CachePath is first used, since that path is built from the application's data
    // folder. The cache is then removed so that no earlier test's sign-in is restored; a missing
    // file is no error.
    app_->SetDataFolderName(L"Kelmoria");
    fs::remove(CachePath());
  }

  void TearDown() override {
    // The order matters: the wrapper goes first, then the messages still queued are run while the
    // application object exists, and only then is that object released.
    wrapper_.reset();
    os::headless::PumpMessages();
    app_.reset();
  }

  // A fresh wrapper taking the module from `folder` (the build's bin/ by default).
  CAccountApiWrapper& MakeWrapper(std::optional<fs::path> folder = std::nullopt) {
    // The old wrapper is destroyed before the new one is made, as in a restart of the program. A
    // reference from an earlier call must not be used after this.
    wrapper_.reset();
    wrapper_.emplace(Folder(folder.value_or(testenv::BinDir())));
    return *wrapper_;
  }

  fs::path CachePath() const {
    return fs::path(os::WideToUtf8(app_->GetDataFolder())) / "35B90FEE8C21.dat";
  }

  // Counts over the service's whole life, which is one test, and is never set back; the tests
  // therefore compare running totals.
  size_t InfoRequests() {
    size_t n = 0;
    for (const auto& r : service_.http().Requests()) n += r.path == kInfoPath ? 1 : 0;
    return n;
  }

  // Moving the tick starts nothing by itself; running the queue afterwards lets whatever has
  // become due take its turn.
  void AdvanceTick(DWORD ms) {
    tick_ += ms;
    PumpUiQueue();
  }

  fakes::FakeMemberService service_;
  std::atomic<DWORD> tick_{500000};
  // Declared after tick_, which it reads, and before the application and the wrapper. Members are
  // destroyed in reverse order, so both of those are gone before the tick source is taken away.
  os::ScopedTickSource tick_source_{[this] { return tick_.load(); }};
  std::unique_ptr<GuiApp> app_;
  std::optional<CAccountApiWrapper> wrapper_;
};

// A library of the module's name in the working folder or on the library path (see the
// test's environment) would mark itself loaded.
TEST_F(AccountBindingTest, TheModuleIsOpenedByItsFullPathOnly) {
  const char* marker = std::getenv("KELM_DECOY_MARKER");
  const char* decoy_dir = std::getenv("KELM_DECOY_DIR");
  ASSERT_NE(marker, nullptr);
  ASSERT_NE(decoy_dir, nullptr);
  ASSERT_TRUE(fs::exists(fs::path(decoy_dir) / "libAccount.so"));
  // A marker left by an earlier run would fail the last check for no reason.
  fs::remove(marker);
  const fs::path previous = fs::current_path();
  // Puts the decoy in the working folder, where a lookup by bare file name could find it.
  fs::current_path(decoy_dir);

  const fs::path empty = testenv::MakeDir("no-module");
  CAccountApiWrapper& without = MakeWrapper(empty);
  without.LoadAccountModule();
  // The two queries differ: the first says that loading has been gone through, the second that
  // there is a module to call. With an empty folder the first is true and the second false.
  EXPECT_TRUE(without.IsModuleLoaded());
  EXPECT_FALSE(without.HasAccountModule());

  CAccountApiWrapper& with = MakeWrapper();
  with.LoadAccountModule();
  EXPECT_TRUE(with.HasAccountModule());
  // The working folder belongs to the whole process, so it is put back for the tests that follow.
  fs::current_path(previous);
  EXPECT_FALSE(fs::exists(marker)) << "a decoy module was loaded";
}

// Walks through three program starts: the first signs in and writes the cache, the second restores
// from it and then signs out, and the third finds nothing to restore.
TEST_F(AccountBindingTest, SignInIsCachedEncipheredAndRestoredAtTheNextStart) {
  CAccountApiWrapper& first = MakeWrapper();
  first.LoadAccountModule();
  EXPECT_FALSE(first.IsLoggedIn());
  // The e-mail is null here; the getter and the cache must both turn it into an empty text.
  const LoginInfo info{2, L"1001", L"安妮Zq9", L"/pics/ann.png", nullptr};  // a web sign-in
  first.OnLogin(&info);
  EXPECT_TRUE(first.IsLoggedIn());
  EXPECT_EQ(first.GetEmail(), L"");
  EXPECT_FALSE(first.IsRestoredLogin());

  // Enciphered under the configured key, for the owner alone.
  struct stat st {};
  ASSERT_EQ(stat(CachePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string plain = ReadDecryptedFile(GetCacheKey(), CachePath().wstring());
  XmlDocument doc;
  XmlElement root;
  ASSERT_TRUE(doc.LoadXml(plain));
  ASSERT_TRUE(doc.GetRoot(root));
  EXPECT_EQ(root.GetTagName(), L"root");
  // The fallbacks "?" and -1 occur in no real record, so a missing attribute is told apart from an
  // empty one. The e-mail must be present and empty.
  EXPECT_EQ(root.GetAttributeStringOr(L"userid", L"?"), L"1001");
  EXPECT_EQ(root.GetAttributeStringOr(L"nickname", L"?"), L"安妮Zq9");
  EXPECT_EQ(root.GetAttributeStringOr(L"pic", L"?"), L"/pics/ann.png");
  EXPECT_EQ(root.GetAttributeStringOr(L"email", L"?"), L"");
  EXPECT_EQ(root.GetAttributeIntOr(L"logintype", -1), 2);

  // No plain copy of the record anywhere under the test's folders.
  for (const auto& entry : fs::recursive_directory_iterator(testenv::Root())) {
    if (!entry.is_regular_file()) continue;
    // Searches for the nickname's ASCII tail, which no other file here has a reason to contain.
    EXPECT_EQ(testenv::ReadFile(entry.path()).find("Zq9"), std::string::npos) << entry.path();
  }

  // The next start: signed in before any answer, restored, and asking for member data.
  first.UnloadAccountModule();
  CAccountApiWrapper& second = MakeWrapper();
  int logins = 0;
  // The listener has to be added before the module is loaded, because the restored sign-in is
  // announced inside LoadAccountModule: the count is already 1 when that call returns.
  const utils::Subscription listening = second.AddLoginListener(this, [&] {
    ++logins;
    EXPECT_EQ(InfoRequests(), 0u);
  });
  second.LoadAccountModule();
  EXPECT_EQ(logins, 1);
  EXPECT_TRUE(second.IsLoggedIn());
  EXPECT_TRUE(second.IsRestoredLogin());
  EXPECT_EQ(second.GetNickname(), L"安妮Zq9");
  EXPECT_EQ(second.GetLoginType(), 2);
  // The restored record has no member data. Id 77 comes from the service's answer, which arrives
  // only while the queue is pumped.
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return second.GetUserInfo().memberid == 77; }));
  EXPECT_EQ(InfoRequests(), 1u);

  // A local sign-out deletes the cache; the module and the service hear nothing.
  second.Logout();
  EXPECT_FALSE(second.IsLoggedIn());
  EXPECT_FALSE(second.IsRestoredLogin());
  EXPECT_FALSE(fs::exists(CachePath()));
  // Signing out clears the signed-in state and the cache but leaves the last member data and login
  // type readable.
  EXPECT_EQ(second.GetUserInfo().memberid, 77);  // kept
  EXPECT_EQ(second.GetLoginType(), 2);
  for (const auto& r : service_.http().Requests()) EXPECT_NE(r.path, "/api/member/signout");
  CAccountApiWrapper& third = MakeWrapper();
  third.LoadAccountModule();
  EXPECT_FALSE(third.IsLoggedIn());
}

TEST_F(AccountBindingTest, AFailedCacheWriteKeepsThePreviousSignIn) {
  CAccountApiWrapper& wrapper = MakeWrapper();
  const LoginInfo ann = Login(L"1001", L"Ann", L"ann@example.com");
  wrapper.ApplyCommandLogin(ann);
  // The file's raw bytes are kept, so that any rewriting shows, even one that would decipher to
  // the same record.
  const std::string before = testenv::ReadFile(CachePath());
  ASSERT_FALSE(before.empty());
  const LoginInfo bob = Login(L"2002", L"Bob", L"bob@example.com");

  struct Fault {
    const char* name;
    bool needs_permissions;  // root writes into read-only folders anyway
    std::function<void()> apply;
    std::function<void()> undo;
  };
  const fs::path folder = CachePath().parent_path();
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const Fault faults[] = {
      {"read-only folder", true,
       [&] { fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec); },
       [&] { fs::permissions(folder, fs::perms::owner_all); }},
      {"no room", false,
       [&] {
         // By default, writing past the file size limit ends the process with this signal; when it
         // is ignored, the write fails with an error that the code can handle.
         std::signal(SIGXFSZ, SIG_IGN);
         rlimit tiny = saved;
         // Only the soft limit is lowered, so the saved value can be set again without special
         // rights. Eight bytes are too few for the record, so the write breaks off partway.
         tiny.rlim_cur = 8;
         setrlimit(RLIMIT_FSIZE, &tiny);
       },
       [&] { setrlimit(RLIMIT_FSIZE, &saved); }},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    if (fault.needs_permissions && geteuid() == 0) continue;
    fault.apply();
    wrapper.OnLogin(&bob);
    // The fault is lifted before the checks, because the size limit holds for the whole process
    // and could also cut short the test's own output.
    fault.undo();
    // Ann's record must survive byte for byte. Code that emptied the file before writing Bob's
    // would fail here.
    EXPECT_EQ(testenv::ReadFile(CachePath()), before);
    EXPECT_EQ(wrapper.GetUserId(), L"2002");  // signed in all the same
  }
}

TEST_F(AccountBindingTest, UnusableCachesRestoreNobodyAndStay) {
  auto enciphered = [](const std::string& plain, const std::string& key = GetCacheKey()) {
    return DesEncrypt(key, plain);
  };
  const std::string good = R"(<root userid="1001" nickname="Ann" pic="" email="" logintype="0"/>)";
  // If this were the configured key, the "wrong key" case would hold a perfectly good cache and
  // prove nothing.
  ASSERT_NE(GetCacheKey(), "Wrong!!!");
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The last three cases are enciphered under the right key, so they get past deciphering and must
  // be turned down for their content.
  const Case cases[] = {
      {"empty", ""},
      {"damaged", enciphered(good).substr(0, 13)},
      {"wrong key", enciphered(good, "Wrong!!!")},
      {"not XML", enciphered("userid=1001")},
      {"other root", enciphered(R"(<user userid="1001"/>)")},
      {"no user id", enciphered(R"(<root nickname="Ann"/>)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testenv::WriteFile(CachePath(), c.bytes);
    CAccountApiWrapper& wrapper = MakeWrapper();
    int logins = 0;
    const utils::Subscription listening = wrapper.AddLoginListener(this, [&] { ++logins; });
    wrapper.LoadAccountModule();
    EXPECT_FALSE(wrapper.IsLoggedIn());
    EXPECT_FALSE(wrapper.IsRestoredLogin());
    EXPECT_EQ(logins, 0);
    // An unusable cache is neither deleted nor rewritten; it is just passed over.
    EXPECT_EQ(testenv::ReadFile(CachePath()), c.bytes);
  }
  // The same file enciphered properly does restore: the cases above fail for their fault.
  testenv::WriteFile(CachePath(), enciphered(good));
  CAccountApiWrapper& wrapper = MakeWrapper();
  wrapper.LoadAccountModule();
  EXPECT_EQ(wrapper.GetUserId(), L"1001");
}

// Listeners are keyed by their owner's address. Elements of one array have rising addresses, so
// the order a, b, c is certain although c is registered first.
TEST_F(AccountBindingTest, ListenersRunInKeyOrderAndReRegisteringReplaces) {
  CAccountApiWrapper& wrapper = MakeWrapper(testenv::MakeDir("no-module-listeners"));
  int owners[3] = {};
  std::vector<std::string> calls;
  utils::Subscription c = wrapper.AddLoginListener(&owners[2], [&] { calls.push_back("c"); });
  utils::Subscription a_old =
      wrapper.AddLoginListener(&owners[0], [&] { calls.push_back("a-old"); });
  const utils::Subscription b = wrapper.AddLoginListener(&owners[1], [&] {
    calls.push_back("b");
    // c is still registered when the round begins, so the wrapper must notice during its walk that
    // c has gone; the expected list ends with "b".
    c.Reset();  // a screen going away while others are told
  });
  const utils::Subscription a = wrapper.AddLoginListener(&owners[0], [&] { calls.push_back("a"); });
  a_old.Reset();  // replaced already: it must not take its successor along
  utils::Subscription out = wrapper.AddLogoutListener(&owners[1], [&] { calls.push_back("out"); });
  const LoginInfo ann = Login(L"1001", L"Ann", L"ann@example.com");
  wrapper.ApplyCommandLogin(ann);
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
  calls.clear();
  wrapper.Logout();
  EXPECT_EQ(calls, (std::vector<std::string>{"out"}));

  // A subscription that outlives its wrapper undoes nothing (ASan sees a touch of the freed
  // wrapper), and one dropped stops its listener.
  utils::Subscription outliving;
  {
    // Lives only in this block, so that the subscription is reset after its wrapper has been
    // destroyed.
    CAccountApiWrapper gone(Folder(testenv::MakeDir("no-module-gone")));
    outliving = gone.AddLogoutListener(&owners[2], [&] { calls.push_back("gone"); });
  }
  outliving.Reset();
  calls.clear();
  { const utils::Subscription dropped = std::move(out); }
  wrapper.ApplyCommandLogin(ann);
  wrapper.Logout();
  // c was dropped in the first round and the sign-out listener just now, so the second round
  // brings only a and b, and Logout adds nothing.
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
}

TEST_F(AccountBindingTest, UnusableMemberInformationIsAskedAgainOnOneChain) {
  CAccountApiWrapper& wrapper = MakeWrapper();
  wrapper.LoadAccountModule();
  int answers = 0;
  const utils::Subscription answering = wrapper.SetUserInfoCallback([&] { ++answers; });
  service_.SetCode(kInfoPath, 1);  // an answer, but no member data
  const LoginInfo ann = Login(L"1001", L"Ann", L"ann@example.com");
  wrapper.ApplyCommandLogin(ann);
  // The three calls overlap on purpose, so that three failures come in close together. The exact
  // totals below count these calls alone; the command sign-in adds no request of its own.
  for (int i = 0; i < 3; ++i) wrapper.RefreshUserInfo();
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return wrapper.user_info_failures() == 3; }));
  EXPECT_EQ(InfoRequests(), 3u);

  // Three failures, one retry per period.
  for (int period = 1; period <= 2; ++period) {
    SCOPED_TRACE(period);
    AdvanceTick(CAccountApiWrapper::kUserInfoRetryMs - 1);
    AdvanceTick(1);
    ASSERT_TRUE(
        uitest::PumpHeadlessUntil([&] { return wrapper.user_info_failures() == 3 + period; }));
    // One shared chain gives 4 requests after the first period and 5 after the second; a retry for
    // each failure would give 6 and then 9.
    EXPECT_EQ(InfoRequests(), 3u + period);
  }

  // From here the service answers with member data again, so the next retry, the sixth request (3
  // + 2 + 1), is the first to reach the callback.
  service_.ClearScript(kInfoPath);
  AdvanceTick(CAccountApiWrapper::kUserInfoRetryMs);
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return answers == 1; }));
  EXPECT_EQ(InfoRequests(), 6u);
  // The answer's member id also reaches the conversion session, as text.
  EXPECT_EQ(GetConvertSession().Get().memberGrade, "77");

  // Nothing waits any more: the next request is the one asked for. Requests go out in order,
  // so a stray retry would have come first.
  AdvanceTick(CAccountApiWrapper::kUserInfoRetryMs * 3);
  wrapper.RefreshUserInfo();
  ASSERT_TRUE(uitest::PumpHeadlessUntil([&] { return answers == 2; }));
  EXPECT_EQ(InfoRequests(), 7u);
}

TEST_F(AccountBindingTest, MemberGradeFollowsTheMemberId) {
  CAccountApiWrapper& wrapper = MakeWrapper(testenv::MakeDir("no-module-grade"));
  // Zero and the largest int pass through as plain decimal text, with no special case and no
  // limit.
  for (int id : {0, 5, 2147483647}) {
    UserInfo info{};
    info.memberid = id;
    wrapper.OnUserInfo(1, &info);
    EXPECT_EQ(GetConvertSession().Get().memberGrade, std::to_string(id));
  }
}

TEST_F(AccountBindingTest, BalanceAndTheCardsLabels) {
  struct Case {
    double principal;
    double donation;
    int viptimes;
    int donationtimes;
    int vipflag;
    bool balance;
    bool two_labels;
    std::wstring label, money, number;
  };
  // In the first row 10.0 + 2.5 gives 12.50 and 2 + 1 gives 3; with both money and counts the card
  // needs two labels and leaves the single one empty. With one kind the single label shows it.
  // With neither, the VIP flag decides between a zero balance and the upgrade offer, and
  // HasBalance stays false either way.
  const Case cases[] = {
      {10.0, 2.5, 2, 1, 0, true, true, L"", L"余额：12.50元", L"次数：3份"},
      {5.0, 0.0, 0, 0, 0, true, false, L"余额：5.00元", L"", L""},
      {0.0, 0.0, 0, 2, 0, true, false, L"次数：2份", L"", L""},
      {0.0, 0.0, 0, 0, 1, false, false, L"余额：0.00元", L"", L""},
      {0.0, 0.0, 0, 0, 0, false, false, L"升级VIP，享受特权", L"", L""},
      // Counts that would wrap when added in 32 bits still count as counts.
      {0.0, 0.0, 2147483647, 1, 0, true, false, L"次数：2147483648份", L"", L""},
  };
  CAccountApiWrapper& wrapper = MakeWrapper(testenv::MakeDir("no-module-balance"));
  for (const Case& c : cases) {
    SCOPED_TRACE(os::WideToUtf8(c.label + c.money));
    // The second and third fields are the same in every case, so they cannot account for any
    // difference in the results.
    const UserInfo info{c.vipflag, 1, 0, c.principal, c.donation, c.viptimes, c.donationtimes};
    wrapper.OnUserInfo(1, &info);
    EXPECT_EQ(wrapper.HasBalance(), c.balance);
    const auto texts = CUserInfoController::MakeCardTexts(info);
    EXPECT_EQ(texts.two_labels, c.two_labels);
    EXPECT_EQ(texts.label, c.label);
    EXPECT_EQ(texts.money, c.money);
    EXPECT_EQ(texts.number, c.number);
  }
}

TEST_F(AccountBindingTest, PayAddressesCarryTheModulesParameterExactly) {
  // The order must match that of the getters in `addresses`, because the loops pair the two by
  // index.
  const wchar_t* const paths[] = {L"/qvuser_gotoVip?userInfo=", L"/qvuser_gotoPayOrders?userInfo=",
                                  L"/qvuser_gotoRecords?userInfo=",
                                  L"/qvuser_popupVipPay?userInfo="};
  auto addresses = [](CAccountApiWrapper& w) {
    return std::vector<std::wstring>{w.GetVipUrl(), w.GetPayOrdersUrl(), w.GetPayRecordsUrl(),
                                     w.GetVipPayPopupUrl()};
  };
  const LoginInfo ann = Login(L"1001", L"Ann", L"ann@example.com");
  const std::wstring base = os::Utf8ToWide(kPayBase);

  // Without the module: nothing after "=".
  CAccountApiWrapper& bare = MakeWrapper(testenv::MakeDir("no-module-pay"));
  bare.LoadAccountModule();
  // Signed out, the whole address is empty, not just its parameter. Signed in without a module,
  // the address is complete up to the "=".
  for (const auto& address : addresses(bare)) EXPECT_EQ(address, L"");
  bare.ApplyCommandLogin(ann);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(addresses(bare)[i], base + paths[i]);
  bare.Logout();

  CAccountApiWrapper& wrapper = MakeWrapper();
  wrapper.LoadAccountModule();
  for (const auto& address : addresses(wrapper)) EXPECT_EQ(address, L"");
  wrapper.ApplyCommandLogin(ann);
  // Taken once and then examined, because the parameter carries a time and a later call could give
  // a different text.
  const std::vector<std::wstring> signed_in = addresses(wrapper);
  for (size_t i = 0; i < 4; ++i) {
    const std::wstring prefix = base + paths[i];
    // Stops the test here if the prefix is wrong, since the substr below relies on the address
    // being at least that long.
    ASSERT_EQ(signed_in[i].rfind(prefix, 0), 0u) << os::WideToUtf8(signed_in[i]);
    const std::string parameter = os::WideToUtf8(signed_in[i].substr(prefix.size()));
    // "u=...&t=<seconds>&s=...": the module's own text, unescaped.
    const size_t t = parameter.find("&t=");
    const size_t s = parameter.find("&s=");
    ASSERT_NE(t, std::string::npos);
    ASSERT_NE(s, std::string::npos);
    // The time is read out of the address itself, so no clock has to be matched. In
    // "u=MTAwMQ&t=1700000000&s=..." t is 8 and s is 21, so the ten digits starting at 11 are taken
    // and the whole text is rebuilt from them.
    EXPECT_EQ(parameter, ExpectedParameter("1001", parameter.substr(t + 3, s - t - 3)));
  }
  wrapper.Logout();
  for (const auto& address : addresses(wrapper)) EXPECT_EQ(address, L"");
}

}  // namespace
