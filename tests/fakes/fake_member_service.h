// A fake member service over HTTPS: accounts, e-mail codes and the tickets that a verified
// code earns, web sign-in pages, member data and sessions, with its own Ed25519 key for the
// signed result addresses. Each endpoint can be told to answer a given code or a raw fault.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fakes/fake_http_server.h"
#include "fakes/test_ca.h"

namespace fakes {

class FakeMemberService {
 public:
  struct Account {
    std::string password;
    std::string user_id;
    std::string nickname;
  };

  FakeMemberService();

  std::string BaseUrl() const { return server_.BaseUrl(); }
  FakeHttpServer& http() { return server_; }
  // The key the client checks result addresses with: 32 bytes in hex.
  std::string PublicKeyHex() const;

  void AddAccount(const std::string& email, const Account& account);
  std::optional<Account> FindAccount(const std::string& email) const;

  // The endpoint (a path such as "/api/member/login") answers {"code": code} from now on.
  void SetCode(const std::string& path, int code);
  // The endpoint answers exactly this from now on (500, non-JSON, cut, stalled).
  void SetFault(const std::string& path, FakeReply reply);
  // The endpoint follows the service's own rules again.
  void ClearScript(const std::string& path);

  // The code last mailed to that address; empty when none.
  std::string MailedCode(const std::string& email) const;
  // From now on the session check says this member signed in elsewhere.
  void Kick(const std::string& user_id);

  // "<base>/web/signin?token=..." for a sign-in by `way` (1 QQ, 2 WeChat), valid for
  // `lifetime` seconds (negative: already expired), of token kind `kind`.
  std::string SignInUrl(int way, const std::string& user_id, const std::string& nickname,
                        const std::string& head, long lifetime = 600,
                        const std::string& kind = "signin") const;
  // The same address signed with a key the client does not know.
  std::string ForgedSignInUrl(int way, const std::string& user_id) const;
  // "<base>/web/bind?token=..." carrying a binding result code.
  std::string BindUrl(int code, long lifetime = 600) const;
  // A token over any payload (a JSON text), signed with the service's key.
  std::string SignToken(const std::string& payload) const;

 private:
  struct Script {
    std::optional<int> code;
    std::optional<FakeReply> fault;
  };

  void Route(const std::string& path, FakeReply (FakeMemberService::*answer)(const std::string&));
  FakeReply Login(const std::string& body);
  FakeReply Register(const std::string& body);
  FakeReply CheckEmail(const std::string& body);
  FakeReply MailCode(const std::string& body);
  FakeReply Verify(const std::string& body);
  FakeReply Reset(const std::string& body);
  FakeReply WebStart(const std::string& body);
  FakeReply Info(const std::string& body);
  FakeReply Signout(const std::string& body);
  FakeReply Session(const std::string& body);
  FakeReply Pay(const std::string& body);
  std::string Sign(const std::string& payload, EVP_PKEY* key) const;

  FakeHttpServer server_;
  PKeyPtr key_;
  PKeyPtr stranger_key_;
  mutable std::mutex mutex_;
  std::map<std::string, Account> accounts_;
  std::map<std::string, Script> scripts_;
  std::map<std::string, std::string> mailed_codes_;
  std::map<std::string, std::string> tickets_;  // ticket -> e-mail
  std::set<std::string> kicked_;
  int next_ticket_ = 1;
};

}  // namespace fakes
