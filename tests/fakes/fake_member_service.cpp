/*
 * Answers member requests from accounts, mailed codes and tickets held in memory. Route wraps each
 * endpoint: a scripted fault or code comes first, then the POST check, then the endpoint's own
 * method. A password reset is a chain in which MailCode stores a code, Verify trades it for a
 * ticket and Reset spends the ticket. Requests run on the server's threads, so mutex_ guards the
 * maps; it is not recursive, so code that holds it must not call FindAccount or AddAccount. Signed
 * sign-in and bind addresses are built directly by the caller, with no request involved.
 */
#include "fakes/fake_member_service.h"

#include <cJSON.h>
#include <openssl/evp.h>

#include <ctime>
#include <memory>

#include "fakes/fake_json.h"

namespace fakes {

namespace {

// Only reads the tree; the caller still owns and frees it.
FakeReply JsonReply(const cJSON* json) {
  FakeReply reply;
  reply.content_type = "application/json";
  reply.body = PrintJson(json);
  return reply;
}

// The outcome travels in the JSON "code", with 0 for success, while the HTTP status stays at the
// FakeReply default.
FakeReply CodeReply(int code) {
  JsonPtr json(cJSON_CreateObject());
  cJSON_AddNumberToObject(json.get(), "code", code);
  return JsonReply(json.get());
}

// Broken JSON, a missing field and a non-string value all give an empty string, so handlers cannot
// tell them apart. The result is a copy because the parsed tree is freed on return.
std::string Field(const std::string& body, const char* name) {
  JsonPtr json(cJSON_Parse(body.c_str()));
  const cJSON* item = json ? cJSON_GetObjectItemCaseSensitive(json.get(), name) : nullptr;
  return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
}

// Produces base64 in the URL alphabet without padding, so a token needs no escaping in a query.
std::string Base64Url(const std::string& bytes) {
  // The extra byte is for the terminator EVP_EncodeBlock writes but does not count. Four input
  // bytes need 4 * 2 + 1 = 9; the returned length is 8, and dropping "==" leaves 6.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(length));
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

// Each call makes a fresh key, so a token from one fake does not verify against another's public
// key.
PKeyPtr NewKey() { return PKeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")); }

// exp is an absolute Unix time: at 1000000 a lifetime of 600 gives 1000600, and a negative
// lifetime gives a moment already past.
std::string TokenPayload(const std::string& kind, long lifetime) {
  JsonPtr json(cJSON_CreateObject());
  cJSON_AddStringToObject(json.get(), "kind", kind.c_str());
  cJSON_AddNumberToObject(json.get(), "exp", static_cast<double>(std::time(nullptr) + lifetime));
  return PrintJson(json.get());
}

std::string SignInPayload(int way, const std::string& user_id, const std::string& nickname,
                          const std::string& head, long lifetime, const std::string& kind) {
  // Starts from TokenPayload's text so that kind and exp are built in the same way as for bind
  // tokens.
  JsonPtr json(cJSON_Parse(TokenPayload(kind, lifetime).c_str()));
  cJSON_AddNumberToObject(json.get(), "way", way);
  cJSON_AddStringToObject(json.get(), "userId", user_id.c_str());
  cJSON_AddStringToObject(json.get(), "nickname", nickname.c_str());
  cJSON_AddStringToObject(json.get(), "headImage", head.c_str());
  return PrintJson(json.get());
}

}  // namespace

// Members are built in declaration order, so server_ already listens before the keys and maps
// exist. Routes are therefore added in the body, when the handlers can use every member.
FakeMemberService::FakeMemberService()
    : key_(NewKey()), stranger_key_(NewKey()), server_(FakeHttpServer::Scheme::kHttps) {
  Route("/api/member/login", &FakeMemberService::Login);
  Route("/api/member/register", &FakeMemberService::Register);
  Route("/api/member/email/check", &FakeMemberService::CheckEmail);
  Route("/api/member/email/code", &FakeMemberService::MailCode);
  Route("/api/member/email/verify", &FakeMemberService::Verify);
  Route("/api/member/password/reset", &FakeMemberService::Reset);
  Route("/api/member/web/start", &FakeMemberService::WebStart);
  Route("/api/member/info", &FakeMemberService::Info);
  Route("/api/member/signout", &FakeMemberService::Signout);
  Route("/api/member/session", &FakeMemberService::Session);
  Route("/api/member/pay", &FakeMemberService::Pay);
}

// The handler looks the script up on every request, so SetCode, SetFault and ClearScript work at
// once without registering the path again. It captures this, so the object must stay at its
// address.
void FakeMemberService::Route(const std::string& path,
                              FakeReply (FakeMemberService::*answer)(const std::string&)) {
  server_.SetHandler(path, [this, path, answer](const ReceivedRequest& request) {
    {
      // This block must close before the endpoint method runs, because most of those methods lock
      // mutex_ themselves. A script also answers requests other than POST, as the method check
      // comes later.
      std::lock_guard lock(mutex_);
      auto it = scripts_.find(path);
      if (it != scripts_.end() && it->second.fault) return *it->second.fault;
      if (it != scripts_.end() && it->second.code) return CodeReply(*it->second.code);
    }
    if (request.method != "POST") return FakeReply{405, "text/plain", "POST only"};
    return (this->*answer)(request.body);
  });
}

std::string FakeMemberService::PublicKeyHex() const {
  unsigned char raw[32];
  // Holds the buffer's capacity going in and the number of key bytes coming out.
  size_t length = sizeof raw;
  EVP_PKEY_get_raw_public_key(key_.get(), raw, &length);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < length; ++i) {
    // High half first: 0xa7 gives 10 and 7, written as "a7".
    hex.push_back(kDigits[raw[i] >> 4]);
    hex.push_back(kDigits[raw[i] & 15]);
  }
  return hex;
}

// Replaces an account already stored under that address.
void FakeMemberService::AddAccount(const std::string& email, const Account& account) {
  std::lock_guard lock(mutex_);
  accounts_[email] = account;
}

// Returns a copy, so the caller can read it after the lock is gone.
std::optional<FakeMemberService::Account> FakeMemberService::FindAccount(
    const std::string& email) const {
  std::lock_guard lock(mutex_);
  auto it = accounts_.find(email);
  if (it == accounts_.end()) return std::nullopt;
  return it->second;
}

void FakeMemberService::SetCode(const std::string& path, int code) {
  std::lock_guard lock(mutex_);
  // Replaces the whole script, so a path has either a code or a fault, and the later call wins.
  scripts_[path] = Script{code, std::nullopt};
}

void FakeMemberService::SetFault(const std::string& path, FakeReply reply) {
  std::lock_guard lock(mutex_);
  scripts_[path] = Script{std::nullopt, std::move(reply)};
}

void FakeMemberService::ClearScript(const std::string& path) {
  std::lock_guard lock(mutex_);
  scripts_.erase(path);
}

std::string FakeMemberService::MailedCode(const std::string& email) const {
  std::lock_guard lock(mutex_);
  auto it = mailed_codes_.find(email);
  return it == mailed_codes_.end() ? std::string() : it->second;
}

// Login does not look at this set: a kicked member can still log in, but Session keeps reporting
// the member inactive.
void FakeMemberService::Kick(const std::string& user_id) {
  std::lock_guard lock(mutex_);
  kicked_.insert(user_id);
}

// Builds "payload.signature", both parts in base64url. The signature covers the encoded payload
// text, not the raw JSON, so a verifier must check it before decoding. A 64-byte Ed25519 signature
// becomes 86 characters.
std::string FakeMemberService::Sign(const std::string& payload, EVP_PKEY* key) const {
  const std::string signed_part = Base64Url(payload);
  unsigned char signature[64];
  size_t length = sizeof signature;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 does its own hashing, so the digest must be null, and it signs only in one call, not
  // through updates.
  EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key);
  EVP_DigestSign(ctx.get(), signature, &length,
                 reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size());
  return signed_part + "." +
         Base64Url(std::string(reinterpret_cast<const char*>(signature), length));
}

std::string FakeMemberService::SignToken(const std::string& payload) const {
  return Sign(payload, key_.get());
}

std::string FakeMemberService::SignInUrl(int way, const std::string& user_id,
                                         const std::string& nickname, const std::string& head,
                                         long lifetime, const std::string& kind) const {
  return BaseUrl() + "/web/signin?token=" +
         SignToken(SignInPayload(way, user_id, nickname, head, lifetime, kind));
}

// The payload has the right kind and 600 seconds to live, so the signature is the only thing wrong
// with it.
std::string FakeMemberService::ForgedSignInUrl(int way, const std::string& user_id) const {
  return BaseUrl() + "/web/signin?token=" +
         Sign(SignInPayload(way, user_id, "forged", "", 600, "signin"), stranger_key_.get());
}

std::string FakeMemberService::BindUrl(int code, long lifetime) const {
  JsonPtr json(cJSON_Parse(TokenPayload("bind", lifetime).c_str()));
  cJSON_AddNumberToObject(json.get(), "code", code);
  return BaseUrl() + "/web/bind?token=" + SignToken(PrintJson(json.get()));
}

// Answers 4 for an unknown address and 5 for a wrong password. The e-mail is echoed from the
// request because an Account does not store it.
FakeReply FakeMemberService::Login(const std::string& body) {
  auto account = FindAccount(Field(body, "email"));
  if (!account) return CodeReply(4);
  if (account->password != Field(body, "password")) return CodeReply(5);
  JsonPtr json(cJSON_CreateObject());
  cJSON_AddNumberToObject(json.get(), "code", 0);
  cJSON_AddStringToObject(json.get(), "userId", account->user_id.c_str());
  cJSON_AddStringToObject(json.get(), "nickname", account->nickname.c_str());
  cJSON_AddStringToObject(json.get(), "email", Field(body, "email").c_str());
  return JsonReply(json.get());
}

// Answers 1 when the address is empty or differs from its confirmation, and 2 when it is taken.
// For the address "x" the new user id is "ux" and the nickname "x".
FakeReply FakeMemberService::Register(const std::string& body) {
  const std::string email = Field(body, "email");
  if (email.empty() || email != Field(body, "confirmEmail")) return CodeReply(1);
  if (FindAccount(email)) return CodeReply(2);
  AddAccount(email, Account{Field(body, "password"), "u" + email, email});
  return CodeReply(0);
}

FakeReply FakeMemberService::CheckEmail(const std::string& body) {
  JsonPtr json(cJSON_CreateObject());
  cJSON_AddNumberToObject(json.get(), "code", 0);
  cJSON_AddNumberToObject(json.get(), "taken", FindAccount(Field(body, "email")) ? 1 : 0);
  return JsonReply(json.get());
}

// The first code is "4" followed by 100001, so "4100001". Only Verify advances next_ticket_, so
// codes asked for before the next successful check are equal. FindAccount has to come before the
// lock.
FakeReply FakeMemberService::MailCode(const std::string& body) {
  const std::string email = Field(body, "email");
  if (!FindAccount(email)) return CodeReply(1);
  std::lock_guard lock(mutex_);
  mailed_codes_[email] = "4" + std::to_string(100000 + next_ticket_);
  return CodeReply(0);
}

// An address with no code and a wrong code both answer 1. The code stays stored after a match, so
// verifying twice gives two different tickets.
FakeReply FakeMemberService::Verify(const std::string& body) {
  const std::string email = Field(body, "email");
  std::lock_guard lock(mutex_);
  auto it = mailed_codes_.find(email);
  if (it == mailed_codes_.end() || it->second != Field(body, "code")) return CodeReply(1);
  const std::string ticket = "ticket-" + std::to_string(next_ticket_++);
  tickets_[ticket] = email;
  JsonPtr json(cJSON_CreateObject());
  cJSON_AddNumberToObject(json.get(), "code", 0);
  cJSON_AddStringToObject(json.get(), "ticket", ticket.c_str());
  return JsonReply(json.get());
}

// A ticket works only with the address it was issued for; a mismatch answers 1 and leaves it
// unspent. The account is looked up in the map directly because mutex_ is already held.
FakeReply FakeMemberService::Reset(const std::string& body) {
  const std::string email = Field(body, "email");
  std::lock_guard lock(mutex_);
  auto ticket = tickets_.find(Field(body, "ticket"));
  if (ticket == tickets_.end() || ticket->second != email) return CodeReply(1);
  // Spent before the account lookup, so the ticket is used up even when the answer is 2.
  tickets_.erase(ticket);
  auto account = accounts_.find(email);
  if (account == accounts_.end()) return CodeReply(2);
  account->second.password = Field(body, "password");
  return CodeReply(0);
}

// "way" must be a JSON number: 1 gives an address ending in "?way=1", while the string "1" answers
// code 1.
FakeReply FakeMemberService::WebStart(const std::string& body) {
  JsonPtr request(cJSON_Parse(body.c_str()));
  const cJSON* way = request ? cJSON_GetObjectItemCaseSensitive(request.get(), "way") : nullptr;
  if (!cJSON_IsNumber(way)) return CodeReply(1);
  JsonPtr json(cJSON_CreateObject());
  cJSON_AddNumberToObject(json.get(), "code", 0);
  cJSON_AddStringToObject(json.get(), "url",
                          (BaseUrl() + "/web/page?way=" + std::to_string(way->valueint)).c_str());
  return JsonReply(json.get());
}

// Accounts are keyed by e-mail, so finding a user id means scanning them all. Every known member
// gets the same fixed figures.
FakeReply FakeMemberService::Info(const std::string& body) {
  const std::string user_id = Field(body, "userId");
  bool known = false;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [email, account] : accounts_) known = known || account.user_id == user_id;
  }
  if (!known) return CodeReply(1);
  JsonPtr json(cJSON_CreateObject());
  cJSON_AddNumberToObject(json.get(), "code", 0);
  cJSON_AddNumberToObject(json.get(), "vipflag", 1);
  cJSON_AddNumberToObject(json.get(), "memberid", 77);
  cJSON_AddNumberToObject(json.get(), "expiredate", 1767225600);
  cJSON_AddNumberToObject(json.get(), "principalAmount", 12.5);
  cJSON_AddNumberToObject(json.get(), "donationAmount", 0);
  cJSON_AddNumberToObject(json.get(), "viptimes", 3);
  cJSON_AddNumberToObject(json.get(), "donationtimes", 0);
  return JsonReply(json.get());
}

FakeReply FakeMemberService::Signout(const std::string& /*body*/) { return CodeReply(0); }

// An id that was never registered also counts as active; only Kick makes the answer 0.
FakeReply FakeMemberService::Session(const std::string& body) {
  const std::string user_id = Field(body, "userId");
  JsonPtr json(cJSON_CreateObject());
  cJSON_AddNumberToObject(json.get(), "code", 0);
  std::lock_guard lock(mutex_);
  cJSON_AddNumberToObject(json.get(), "active", kicked_.count(user_id) != 0 ? 0 : 1);
  return JsonReply(json.get());
}

FakeReply FakeMemberService::Pay(const std::string& /*body*/) { return CodeReply(0); }

}  // namespace fakes
