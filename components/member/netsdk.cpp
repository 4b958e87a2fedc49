// The C face of the member SDK: one engine per process, started by NetSDK_Init. Calls made
// before it, or after NetSDK_Cleanup, do nothing.
#include <memory>
#include <mutex>
#include <string>

#include "components/member/member_sdk.h"
#include "components/member/netsdk.h"

namespace {

// Guards `g_sdk`, and is held for the whole of a call made through WithSdk, so calls from several
// threads run one after another.
std::mutex g_mutex;
std::unique_ptr<member::MemberSdk>
    g_sdk;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// Null becomes the empty text, so the engine cannot tell the two apart.
std::wstring Text(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

// Runs `call` on the engine when there is one.
template <typename Call>
void WithSdk(Call call) {
  // The lock keeps NetSDK_Cleanup from taking the engine away while `call` uses it. The mutex is
  // not recursive: `call` must not reach a NetSDK_ function on the same thread. It runs before
  // WithSdk returns, which lets the callers' lambdas capture by reference.
  std::lock_guard lock(g_mutex);
  if (g_sdk) call(*g_sdk);
}

}  // namespace

extern "C" {

void NetSDK_Init(const wchar_t* window_name) {
  std::lock_guard lock(g_mutex);
  // A repeated call keeps the running engine instead of building a second one.
  if (g_sdk) {
    g_sdk->SetWindow(Text(window_name));
  } else {
    g_sdk = std::make_unique<member::MemberSdk>(Text(window_name));
  }
}

void NetSDK_Cleanup(void) {
  // Declared outside the locked block so that the engine is destroyed after the mutex is released.
  // Its destructor stops the threads, and waiting for them under the lock could block forever if
  // one of them needed it. Calls arriving meanwhile find no engine; a second cleanup moves a null
  // pointer and does nothing.
  std::unique_ptr<member::MemberSdk> sdk;
  {
    std::lock_guard lock(g_mutex);
    sdk = std::move(g_sdk);
  }
}

void NetSDK_Login(const wchar_t* email, const wchar_t* password) {
  WithSdk([&](member::MemberSdk& sdk) { sdk.Login(Text(email), Text(password)); });
}

void NetSDK_Register(const wchar_t* email, const wchar_t* password, const wchar_t* email2) {
  WithSdk([&](member::MemberSdk& sdk) { sdk.Register(Text(email), Text(password), Text(email2)); });
}

void NetSDK_CheckEmail(const wchar_t* email) {
  WithSdk([&](member::MemberSdk& sdk) { sdk.CheckEmail(Text(email)); });
}

void NetSDK_GetAuth(const wchar_t* email) {
  WithSdk([&](member::MemberSdk& sdk) { sdk.GetAuth(Text(email)); });
}

void NetSDK_Verfity(const wchar_t* email, const wchar_t* code) {
  WithSdk([&](member::MemberSdk& sdk) { sdk.Verify(Text(email), Text(code)); });
}

void NetSDK_ResetPWD(const wchar_t* email, const wchar_t* new_password) {
  WithSdk([&](member::MemberSdk& sdk) { sdk.ResetPassword(Text(email), Text(new_password)); });
}

void NetSDK_Third_Login(THIRD_LOGIN_WAY way) {
  WithSdk([&](member::MemberSdk& sdk) { sdk.ThirdLogin(static_cast<int>(way)); });
}

void NetSDK_GetUserInfo(const wchar_t* user_id) {
  WithSdk([&](member::MemberSdk& sdk) { sdk.GetUserInfo(Text(user_id)); });
}

void NetSDK_SetUserID(const wchar_t* user_id) {
  WithSdk([&](member::MemberSdk& sdk) { sdk.SetUserId(Text(user_id)); });
}

void NetSDK_Signout(const wchar_t* user_id) {
  WithSdk([&](member::MemberSdk& sdk) { sdk.Signout(Text(user_id)); });
}

// The text is ignored; the parameter just keeps the C signature.
void NetSDK_Pay(const wchar_t* /*text*/) {
  WithSdk([](member::MemberSdk& sdk) { sdk.Pay(); });
}

_MSG_BROWSER NetSDK_GetUrl(const wchar_t* url, wchar_t* buffer) {
  _MSG_BROWSER kind = MSG_BROWSER_NONE;
  // Cleared before the engine is asked, so without one the caller reads an empty text and not
  // leftover memory.
  if (buffer) buffer[0] = L'\0';
  WithSdk([&](member::MemberSdk& sdk) { kind = sdk.ClassifyUrl(Text(url), buffer); });
  return kind;
}

void NetSDK_MakeParameter(wchar_t* buffer, int length) {
  // `length` is checked too, since a buffer of zero characters has no room even for the
  // terminator.
  if (buffer && length > 0) buffer[0] = L'\0';
  WithSdk([&](member::MemberSdk& sdk) { sdk.MakeParameter(buffer, length); });
}

void NetSDK_GetCrypto(wchar_t* buffer, const wchar_t* text) {
  if (buffer) buffer[0] = L'\0';
  WithSdk([&](member::MemberSdk& sdk) { sdk.Seal(buffer, Text(text)); });
}

int NetSDK_GetInt(void* handle, int index) {
  int value = 0;
  WithSdk([&](member::MemberSdk& sdk) { value = sdk.results().GetInt(handle, index); });
  return value;
}

// Null also when no engine runs. Free the text before NetSDK_Cleanup, as NetSDK_Free needs the
// engine.
wchar_t* NetSDK_GetParamsW(void* handle, int index) {
  wchar_t* text = nullptr;
  WithSdk([&](member::MemberSdk& sdk) { text = sdk.results().GetText(handle, index); });
  return text;
}

void NetSDK_Free(void* value) {
  WithSdk([&](member::MemberSdk& sdk) { sdk.results().Free(value); });
}

// The answer holds for the moment of the call: the lock is gone on return, and another thread may
// free the value afterwards.
int NetSDK_IsResult(const void* value) {
  int known = 0;
  WithSdk([&](member::MemberSdk& sdk) { known = sdk.results().Contains(value) ? 1 : 0; });
  return known;
}

// Zero also when no engine runs.
int NetSDK_PendingResults(void) {
  int count = 0;
  WithSdk([&](member::MemberSdk& sdk) { count = sdk.results().Pending(); });
  return count;
}

}  // extern "C"
