// The member SDK's engine behind the NetSDK_ functions: one HTTPS client whose worker sends
// the requests in order, the answers turned into the posted result messages, the tickets of
// verified e-mail codes, and the session check.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "components/member/member_results.h"
#include "components/member/netsdk.h"

class HttpClient;

namespace utils {
class JsonDecoder;
}

namespace member {

// The result messages (WM_APP + n).
enum ResultMessage : UINT {
  kMsgError = 0x8000 + 1800,
  kMsgRegister = 0x8000 + 1801,
  kMsgLogin = 0x8000 + 1802,
  kMsgSignout = 0x8000 + 1803,
  kMsgThirdLogin = 0x8000 + 1804,
  kMsgAuthCode = 0x8000 + 1805,
  kMsgResetPassword = 0x8000 + 1806,
  kMsgUserInfo = 0x8000 + 1807,
  kMsgBinding = 0x8000 + 1808,
  kMsgCheckEmail = 0x8000 + 1809,
  kMsgVerify = 0x8000 + 1813,
};

// The 1800 code of a failed web sign-in start.
inline constexpr int kThirdLoginFailed = 20;
// 1000 + HTTP status: an answer that came but cannot be used.
inline constexpr int kAnswerCodeBase = 1000;

// How one request ended.
struct Answer {
  int transport = 0;                         // libcurl's code when no answer came, else 0
  int status = 0;                            // the HTTP status when one came
  std::shared_ptr<utils::JsonDecoder> json;  // a JSON object with an integer "code", or null
  int code = 0;
  std::string body;  // the usable answer as received

  bool usable() const { return json != nullptr; }
  // The 1800 code for this answer when it is not used: the transport code, else
  // 1000 + status.
  int ErrorCode() const;
};

class MemberSdk {
 public:
  // Reads the [member] settings; results go to the window of this process named `window`.
  explicit MemberSdk(std::wstring window);
  // Stops the session check and the worker: no request runs after this.
  ~MemberSdk();
  MemberSdk(const MemberSdk&) = delete;
  MemberSdk& operator=(const MemberSdk&) = delete;

  void SetWindow(std::wstring window);
  ResultStore& results() { return results_; }

  void Login(const std::wstring& email, const std::wstring& password);
  void Register(const std::wstring& email, const std::wstring& password,
                const std::wstring& email2);
  void CheckEmail(const std::wstring& email);
  void GetAuth(const std::wstring& email);
  void Verify(const std::wstring& email, const std::wstring& code);
  void ResetPassword(const std::wstring& email, const std::wstring& password);
  void ThirdLogin(int way);
  void GetUserInfo(const std::wstring& user_id);
  void SetUserId(const std::wstring& user_id);
  void Signout(const std::wstring& user_id);
  void Pay();

  _MSG_BROWSER ClassifyUrl(const std::wstring& url, wchar_t* buffer);
  void MakeParameter(wchar_t* buffer, int length) const;
  void Seal(wchar_t* buffer, const std::wstring& text) const;

 private:
  using AnswerHandler = std::function<void(const Answer&)>;

  // POSTs the JSON `body` to the service's `path`; `on_answer` runs on the worker. Refused
  // (a transport failure of "unsupported protocol") when the service is not https.
  void Send(const char* path, const std::string& body, AnswerHandler on_answer);
  std::wstring Window() const;
  // Posts 1800 with `code`.
  void PostError(int code);
  void PostRecord(UINT msg, ResultRecord record, LPARAM lparam = 0);
  // True when `url` has the member service's scheme, host and port.
  bool IsServiceOrigin(const std::string& url) const;
  _MSG_BROWSER SignInResult(const std::string& token, wchar_t* buffer) const;
  void BindingResult(const std::string& token);
  void SessionLoop();
  void CheckSession();

  const std::string base_url_;
  const std::string token_key_;   // the service's Ed25519 public key, hex
  const std::string param_key_;   // shared with the pay pages
  const std::string crypto_key_;  // AES-256 key of the sealed texts, hex
  const int64_t poll_seconds_;

  mutable std::mutex mutex_;
  std::wstring window_;
  std::string session_user_;                    // the member the session check asks about
  std::map<std::string, std::string> tickets_;  // e-mail -> ticket of its verified code
  bool stopping_ = false;
  std::condition_variable wake_;

  ResultStore results_;
  std::unique_ptr<HttpClient> client_;
  std::thread session_thread_;
};

}  // namespace member
