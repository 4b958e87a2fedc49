/*
 * Talks to the member service over HTTPS and passes the results to a window as messages. A public
 * call builds a JSON body for Send; MakeAnswer digests the reply, and the call's handler judges it
 * and posts through results_ or as plain values. mutex_ guards the window name, the signed-in
 * member, the tickets and the stop flag; it must be free when Send or a post runs, because
 * handlers and Window() take it. A background thread polls the session, while ClassifyUrl picks
 * results out of the addresses the browser visits.
 */
#include "components/member/member_sdk.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <string_view>
#include <utility>

#include "components/member/member_seal.h"
#include "core/app_config.h"
#include "core/http_client.h"
#include "core/json.h"
#include "core/text_util.h"

namespace member {

namespace {

constexpr std::wstring_view kFieldSeparator = L"<?>";
constexpr wchar_t kUserError[] = L"user_error";

std::string TrimmedBaseUrl() {
  // Trailing slashes go because every request path starts with one; "/" plus "/api" would give a
  // double slash.
  std::string url = utils::GetConfigString("member", "base_url", "https://member.kelmoria.invalid");
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// Fills the answer in stages, so a failure leaves the later fields at their defaults: a transport
// error sets only `transport`, a status outside 200 to 299 only `status`. A 2xx reply that is not
// JSON or has no integer "code" also keeps just its status.
Answer MakeAnswer(const HttpResult& result, const std::string& body) {
  Answer answer;
  if (!result.answered()) {
    answer.transport = result.curl_code;
    return answer;
  }
  answer.status = static_cast<int>(result.http_status);
  if (answer.status < 200 || answer.status > 299) return answer;
  auto json = std::make_shared<utils::JsonDecoder>();
  int code = 0;
  if (!json->Parse(std::string_view(body)) || !json->GetInt("code", code)) return answer;
  answer.json = std::move(json);
  answer.code = code;
  answer.body = body;
  return answer;
}

// Tolerates an answer without JSON, so handlers may call it before they test usable().
std::string Text(const Answer& answer, const char* name) {
  std::string value;
  if (answer.json) answer.json->GetString(name, value);
  return value;
}

std::string Body(std::initializer_list<std::pair<const char*, std::wstring>> fields) {
  utils::JsonEncoder encoder;
  for (const auto& [name, value] : fields) encoder.AddString(name, WideToUtf8(value));
  return encoder.ToString();
}

// The raw value of a query parameter; empty when absent.
std::string QueryValue(std::string_view query, std::string_view name) {
  // Walks the pairs between '&' signs and returns the first match. For "a=1&token=x=y" and
  // "token", the second pair starts at 4 and yields "x=y". "tokens=1" fails because the character
  // after the name must be '='.
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view pair = query.substr(start, end - start);
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
        pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
    start = end + 1;
  }
  return std::string();
}

// Form decoding: "a+b%21" becomes "a b!". One broken escape, such as the one in "50%", empties the
// whole result rather than passing on half-decoded text.
std::string PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size()) {
      auto byte = HexDecode(text.substr(i + 1, 2));
      if (!byte) return std::string();
      out += *byte;
      i += 2;
    } else if (text[i] == '%') {
      return std::string();
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Copies `text` with its zero into a buffer of `capacity` characters; the empty text when
// it does not fit.
void CopyOrEmpty(const std::wstring& text, wchar_t* buffer, size_t capacity) {
  // The terminating zero needs a place too: a capacity of 4 takes at most 3 characters.
  if (text.size() + 1 > capacity) {
    buffer[0] = L'\0';
    return;
  }
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
}

// A signed token's payload when it is of `kind` and not expired; null otherwise.
std::shared_ptr<utils::JsonDecoder> OpenToken(const std::string& token, const std::string& key,
                                              const char* kind) {
  // The signature is checked first, so no field of an unverified payload is read.
  auto payload = VerifySignedToken(token, key);
  if (!payload) return nullptr;
  auto json = std::make_shared<utils::JsonDecoder>();
  std::string token_kind;
  std::string expiry;
  // The kind is compared so that a token signed for binding cannot serve as a sign-in, or the
  // reverse.
  if (!json->Parse(std::string_view(*payload)) || !json->GetString("kind", token_kind) ||
      token_kind != kind || !json->GetString("exp", expiry)) {
    return nullptr;
  }
  char* end = nullptr;
  const long long expires = std::strtoll(expiry.c_str(), &end, 10);
  // "exp" is a string that must be a number to its last character. A token expiring at 1000 opens
  // at 999 but no longer at 1000.
  if (end == expiry.c_str() || *end != '\0' || expires <= Now()) return nullptr;
  return json;
}

}  // namespace

// Puts two kinds of failure into one number: a curl code such as 7 stays 7, and a 500 reply gives
// kAnswerCodeBase + 500. A reply with status 200 whose content a handler rejects gives
// kAnswerCodeBase + 200.
int Answer::ErrorCode() const { return transport != 0 ? transport : kAnswerCodeBase + status; }

MemberSdk::MemberSdk(std::wstring window)
    : base_url_(TrimmedBaseUrl()),
      token_key_(utils::GetConfigString("member", "token_public_key", "")),
      param_key_(utils::GetConfigString("member", "param_key", "")),
      crypto_key_(utils::GetConfigString("member", "crypto_key", "")),
      poll_seconds_(utils::GetConfigInt("member", "session_poll_seconds", 60)),
      window_(std::move(window)),
      client_(std::make_unique<HttpClient>()) {
  HttpGlobalInit();
  // Started last, because the loop uses the members set up above. An interval of zero or less
  // means no polling at all.
  if (poll_seconds_ > 0) session_thread_ = std::thread([this] { SessionLoop(); });
}

// The order matters. The session thread is joined first because it sends through client_; then the
// client goes while mutex_, tickets_ and results_ still exist, since its handlers capture `this`
// and use them. The store is emptied last.
MemberSdk::~MemberSdk() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that SessionLoop cannot miss it between testing the flag and starting
    // to wait.
    stopping_ = true;
  }
  wake_.notify_all();
  if (session_thread_.joinable()) session_thread_.join();
  client_.reset();
  results_.Clear();
}

void MemberSdk::SetWindow(std::wstring window) {
  std::lock_guard lock(mutex_);
  window_ = std::move(window);
}

// Returns a copy taken under the lock. Handlers ask for the name when they post, so an answer that
// arrives after SetWindow goes to the new window.
std::wstring MemberSdk::Window() const {
  std::lock_guard lock(mutex_);
  return window_;
}

// The code travels as a plain value in wParam; the receiver must not treat it as a result handle.
void MemberSdk::PostError(int code) { ResultStore::PostValues(Window(), kMsgError, code, 0); }

void MemberSdk::PostRecord(UINT msg, ResultRecord record, LPARAM lparam) {
  results_.PostRecord(Window(), msg, std::move(record), lparam);
}

// `path` starts with a slash. On a refusal the handler runs on the calling thread before Send
// returns, so callers must not hold mutex_ here.
void MemberSdk::Send(const char* path, const std::string& body, AnswerHandler on_answer) {
  // Passwords and sessions never travel in clear.
  if (base_url_.rfind("https://", 0) != 0) {
    Answer refused;
    refused.transport = CURLE_UNSUPPORTED_PROTOCOL;
    on_answer(refused);
    return;
  }
  client_->PostJson(
      base_url_ + path, body,
      [on_answer = std::move(on_answer)](const HttpResult& result, const std::string& answer) {
        on_answer(MakeAnswer(result, answer));
      });
}

void MemberSdk::Login(const std::wstring& email, const std::wstring& password) {
  Send(
      "/api/member/login", Body({{"email", email}, {"password", password}}),
      [this](const Answer& a) {
        // Success without a user id counts as an error, since there would be no member to remember
        // as signed in.
        if (!a.usable() || a.code < 0 || a.code > 7 || (a.code == 0 && Text(a, "userId").empty())) {
          PostError(a.ErrorCode());
          return;
        }
        ResultRecord record;
        record.ints = {a.code};
        // Four texts are sent whatever the code, so indexes 0 to 3 can be read after a refused
        // login as well. Text 0 repeats the code.
        record.texts = {std::to_wstring(a.code), L"", L"", L""};
        if (a.code == 0) {
          record.texts = {L"0", Utf8ToWide(Text(a, "userId")), Utf8ToWide(Text(a, "nickname")),
                          Utf8ToWide(Text(a, "email"))};
          // The lock ends with this block; PostRecord below takes mutex_ again through Window().
          std::lock_guard lock(mutex_);
          session_user_ = Text(a, "userId");
        }
        PostRecord(kMsgLogin, std::move(record));
      });
}

void MemberSdk::Register(const std::wstring& email, const std::wstring& password,
                         const std::wstring& email2) {
  Send("/api/member/register",
       Body({{"email", email}, {"password", password}, {"confirmEmail", email2}}),
       [this](const Answer& a) {
         if (!a.usable() || a.code < 0 || a.code > 5) return PostError(a.ErrorCode());
         PostRecord(kMsgRegister, ResultRecord{{a.code}, {}});
       });
}

void MemberSdk::CheckEmail(const std::wstring& email) {
  Send("/api/member/email/check", Body({{"email", email}}), [this](const Answer& a) {
    // Stays at -1, and so fails the range test, unless the reply supplies a value.
    int taken = -1;
    if (!a.usable() || a.code != 0 || !a.json->GetInt("taken", taken) || taken < 0 || taken > 1) {
      return PostError(a.ErrorCode());
    }
    // The result is text 0 and the record holds no integers, so GetInt would give 0 for either
    // outcome.
    PostRecord(kMsgCheckEmail, ResultRecord{{}, {taken == 1 ? L"1" : L"0"}});
  });
}

void MemberSdk::GetAuth(const std::wstring& email) {
  Send("/api/member/email/code", Body({{"email", email}}), [this](const Answer& a) {
    if (!a.usable() || a.code < -1 || a.code > 2) return PostError(a.ErrorCode());
    PostRecord(kMsgAuthCode, ResultRecord{{a.code}, {}});
  });
}

void MemberSdk::Verify(const std::wstring& email, const std::wstring& code) {
  const std::string address = WideToUtf8(email);
  Send("/api/member/email/verify", Body({{"email", email}, {"code", code}}),
       [this, address](const Answer& a) {
         // Three outcomes: code 0 with a ticket posts "0", code 1 posts "1", and the rest is an
         // error. Code 0 without a ticket is among the errors because ResetPassword could not go
         // on from it.
         const bool right = a.usable() && a.code == 0 && !Text(a, "ticket").empty();
         if (!right && !(a.usable() && a.code == 1)) return PostError(a.ErrorCode());
         if (right) {
           std::lock_guard lock(mutex_);
           // Stored under the address exactly as given, so ResetPassword needs the same spelling,
           // upper and lower case included. A later verification replaces the earlier ticket.
           tickets_[address] = Text(a, "ticket");
         }
         results_.PostWideText(Window(), kMsgVerify, right ? L"0" : L"1", 0);
       });
}

// Needs a ticket from an earlier successful Verify. Without one it posts -1 and sends no request.
// The ticket is taken out before the request goes, so after a failed reset the address must be
// verified again.
void MemberSdk::ResetPassword(const std::wstring& email, const std::wstring& password) {
  std::string ticket;
  {
    std::lock_guard lock(mutex_);
    auto it = tickets_.find(WideToUtf8(email));
    if (it != tickets_.end()) {
      ticket = std::move(it->second);
      tickets_.erase(it);  // a ticket resets once
    }
  }
  if (ticket.empty()) {
    PostRecord(kMsgResetPassword, ResultRecord{{-1}, {}});
    return;
  }
  Send("/api/member/password/reset",
       Body({{"email", email}, {"password", password}, {"ticket", Utf8ToWide(ticket)}}),
       [this](const Answer& a) {
         if (!a.usable() || a.code < -1 || a.code > 4) return PostError(a.ErrorCode());
         PostRecord(kMsgResetPassword, ResultRecord{{a.code}, {}});
       });
}

void MemberSdk::ThirdLogin(int way) {
  if (way != THIRD_LOGIN_QQ && way != THIRD_LOGIN_WECHAT) {
    PostError(kThirdLoginFailed);
    return;
  }
  utils::JsonEncoder body;
  // Sent as a JSON number, which Body cannot do because it writes strings only.
  body.AddInt("way", way);
  Send("/api/member/web/start", body.ToString(), [this, way](const Answer& a) {
    const std::string url = Text(a, "url");
    // The page opens in the sign-in window's browser: only the service's own pages.
    if (!a.usable() || a.code != 0 || !IsServiceOrigin(url)) return PostError(kThirdLoginFailed);
    results_.PostWideText(Window(), kMsgThirdLogin, Utf8ToWide(url), way);
  });
}

void MemberSdk::GetUserInfo(const std::wstring& user_id) {
  Send("/api/member/info", Body({{"userId", user_id}}), [this](const Answer& a) {
    if (a.usable() && a.code == 1) {
      // Even the empty text is a stored block with its own address, so the receiver frees it like
      // a full one. lParam tells the cases apart: 1 here, 0 with data.
      results_.PostUtf8Text(Window(), kMsgUserInfo, std::string(), 1);
      return;
    }
    if (!a.usable() || a.code != 0) return PostError(a.ErrorCode());
    // The answer object itself carries the member data.
    results_.PostUtf8Text(Window(), kMsgUserInfo, a.body, 0);
  });
}

// Decides whom SessionLoop polls for, whom Pay names and whom MakeParameter signs for. An empty id
// stops the polling.
void MemberSdk::SetUserId(const std::wstring& user_id) {
  std::lock_guard lock(mutex_);
  session_user_ = WideToUtf8(user_id);
}

void MemberSdk::Signout(const std::wstring& user_id) {
  {
    std::lock_guard lock(mutex_);
    // Cleared before the service replies, and only for the member named here; a different member's
    // session stays.
    if (session_user_ == WideToUtf8(user_id)) session_user_.clear();
  }
  Send("/api/member/signout", Body({{"userId", user_id}}), [this](const Answer& a) {
    // Without the service's word the member may still be signed in there.
    const LPARAM confirmed = a.usable() && a.code == 0 ? 0 : 2;
    ResultStore::PostValues(Window(), kMsgSignout, 0, confirmed);
  });
}

void MemberSdk::Pay() {
  std::wstring user;
  {
    std::lock_guard lock(mutex_);
    user = Utf8ToWide(session_user_);
  }
  // The reply is dropped, so the window hears of neither success nor failure.
  Send("/api/member/pay", Body({{"userId", user}}), [](const Answer&) {});
}

bool MemberSdk::IsServiceOrigin(const std::string& url) const {
  // The origin is scheme, host and port: the base address up to its path.
  const size_t host = base_url_.find("://");
  if (host == std::string::npos) return false;
  const size_t path = base_url_.find('/', host + 3);
  const std::string origin = base_url_.substr(0, path);
  // A URL shorter than the origin also compares unequal, which keeps the index below in range.
  if (url.compare(0, origin.size(), origin) != 0) return false;
  if (url.size() == origin.size()) return true;
  // A matching prefix is not enough: after a host ending in "example", the URL could go on with
  // ".other" or "@other" and lead to another host. Only a path, query or fragment may follow.
  const char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

// `buffer` must hold NETSDK_URL_BUFFER characters. Success writes user id, nickname and head
// image, each followed by the separator, as in "42<?>Ann<?><?>" without an image, and returns
// `way`. Failures write kUserError and return MSG_BROWSER_QQ_LOGIN, so the receiver must look at
// the text before trusting the code.
_MSG_BROWSER MemberSdk::SignInResult(const std::string& token, wchar_t* buffer) const {
  auto json = OpenToken(token, token_key_, "signin");
  int way = 0;
  std::string user_id;
  std::string nickname;
  std::string head;
  if (json && json->GetInt("way", way) && (way == 1 || way == 2) &&
      json->GetString("userId", user_id) && !user_id.empty()) {
    json->GetString("nickname", nickname);
    json->GetString("headImage", head);
    std::wstring fields;
    for (const std::string* field : {&user_id, &nickname, &head}) {
      const std::wstring text = Utf8ToWide(*field);
      // A field containing the separator would shift the ones after it when the receiver splits
      // the text.
      if (text.find(kFieldSeparator) != std::wstring::npos) return SignInResult("", buffer);
      fields += text;
      fields += kFieldSeparator;
    }
    // Strictly less, which leaves room for the terminating zero.
    if (fields.size() < NETSDK_URL_BUFFER) {
      CopyOrEmpty(fields, buffer, NETSDK_URL_BUFFER);
      return static_cast<_MSG_BROWSER>(way);
    }
  }
  CopyOrEmpty(kUserError, buffer, NETSDK_URL_BUFFER);
  return MSG_BROWSER_QQ_LOGIN;
}

// A token that does not open, or has no code, is dropped without a message.
void MemberSdk::BindingResult(const std::string& token) {
  auto json = OpenToken(token, token_key_, "bind");
  int code = 0;
  if (json && json->GetInt("code", code)) PostRecord(kMsgBinding, ResultRecord{{code}, {}});
}

// Sorts a visited address by its path and may fill `buffer`, which needs NETSDK_URL_BUFFER
// characters and starts out empty. A binding page returns MSG_BROWSER_NONE like an unrelated one;
// its result arrives as a posted message instead, once for each call.
_MSG_BROWSER MemberSdk::ClassifyUrl(const std::wstring& wide_url, wchar_t* buffer) {
  if (!buffer) return MSG_BROWSER_NONE;
  buffer[0] = L'\0';
  const std::string url = WideToUtf8(wide_url);
  if (!IsServiceOrigin(url)) return MSG_BROWSER_NONE;
  const size_t host = base_url_.find("://");
  // `host` is valid here, because IsServiceOrigin has already refused a base address without
  // "://".
  const size_t path_start = url.find('/', host + 3);
  if (path_start == std::string::npos) return MSG_BROWSER_NONE;
  std::string_view rest(url);
  rest = rest.substr(path_start);
  // The fragment is cut off before the query is split, so it cannot end up in the last parameter's
  // value.
  rest = rest.substr(0, rest.find('#'));
  const size_t question = rest.find('?');
  const std::string_view path = rest.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
  if (path == "/web/signin") return SignInResult(QueryValue(query, "token"), buffer);
  if (path == "/web/bind") {
    BindingResult(QueryValue(query, "token"));
    return MSG_BROWSER_NONE;
  }
  if (path == "/web/done") return MSG_BROWSER_DONE;
  if (path == "/web/vip") {
    const std::wstring text = Utf8ToWide(PercentDecode(QueryValue(query, "text")));
    if (text.empty() || text.size() + 1 > NETSDK_URL_BUFFER) return MSG_BROWSER_NONE;
    CopyOrEmpty(text, buffer, NETSDK_URL_BUFFER);
    return MSG_BROWSER_VIP_TEXT;
  }
  return MSG_BROWSER_NONE;
}

// Writes a signed parameter for the current member, or the empty text when nobody is signed in or
// the result exceeds NETSDK_PARAMETER_MAX or `length`, which counts the terminating zero.
void MemberSdk::MakeParameter(wchar_t* buffer, int length) const {
  if (!buffer || length <= 0) return;
  std::string user;
  {
    // Only the copy is made under the lock; signing runs without it.
    std::lock_guard lock(mutex_);
    user = session_user_;
  }
  const std::wstring parameter =
      user.empty() ? std::wstring() : Utf8ToWide(MakeSignedParameter(user, param_key_, Now()));
  if (parameter.size() > NETSDK_PARAMETER_MAX) {
    buffer[0] = L'\0';
    return;
  }
  CopyOrEmpty(parameter, buffer, static_cast<size_t>(length));
}

// No length is passed, so the caller's buffer must have NETSDK_CRYPTO_BUFFER characters. Sealed
// text that does not fit leaves it empty.
void MemberSdk::Seal(wchar_t* buffer, const std::wstring& text) const {
  if (!buffer) return;
  CopyOrEmpty(Utf8ToWide(SealText(WideToUtf8(text), crypto_key_)), buffer, NETSDK_CRYPTO_BUFFER);
}

void MemberSdk::SessionLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Waits first, so the first check comes an interval after the start. An early wake-up does no
    // harm: the flag and the member are read again under the lock.
    wake_.wait_for(lock, std::chrono::seconds(poll_seconds_));
    if (stopping_) break;
    if (session_user_.empty()) continue;
    // CheckSession locks mutex_ itself, and its handler may run on this very thread when Send
    // refuses.
    lock.unlock();
    CheckSession();
    lock.lock();
  }
}

void MemberSdk::CheckSession() {
  std::string user;
  {
    std::lock_guard lock(mutex_);
    user = session_user_;
  }
  Send("/api/member/session", Body({{"userId", Utf8ToWide(user)}}), [this, user](const Answer& a) {
    // Starts as active, so a reply without the field leaves the member signed in.
    int active = 1;
    if (!a.usable() || a.code != 0 || !a.json->GetInt("active", active) || active != 0) {
      return;  // only the service's clear word ends a session
    }
    {
      std::lock_guard lock(mutex_);
      // Another member may have signed in while the request was under way; the old member's answer
      // must not end the new session.
      if (session_user_ != user) return;
      session_user_.clear();
    }
    // The 1 in wParam marks a session ended by the service; Signout posts the same message with 0
    // there.
    ResultStore::PostValues(Window(), kMsgSignout, 1, 1);
  });
}

}  // namespace member
