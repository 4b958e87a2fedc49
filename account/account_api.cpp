/*
 * Exports the module's C entry points and implements the API object behind them. A host creates
 * the object, calls Init to get the frame window, and from then on its calls are forwarded to the
 * frame or to the member SDK. The sign-in window is opened directly, while registration and
 * password reset are posted as messages and so do nothing until Init has made the frame.
 */
#include "account/account_api.h"

#include <atomic>
#include <string>

#include "account/account_api_impl.h"
#include "account/head_ui.h"
#include "components/member/netsdk.h"
#include "components/windowkit/controls.h"
#include "components/windowkit/window_impl_base.h"

namespace account {

namespace {

// A null text from the host becomes an empty string, since building a std::wstring from a null
// pointer is undefined.
std::wstring Text(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

// One API object at a time: it owns the frame that every window of the module hangs on.
std::atomic<bool> g_api_alive{false};

}  // namespace

CAccountAPI::CAccountAPI() : frame_(std::make_unique<CFrameWnd>()) {}

CAccountAPI::~CAccountAPI() = default;

os::HWND CAccountAPI::Init(const wchar_t* skin_folder, IAccountAPICallback* callback) {
  windowkit::SetResourcePath(Text(skin_folder));
  CHeadUI::Register();
  windowkit::RegisterControls();
  frame_->SetApiCallback(callback);
  // A repeated Init keeps the existing frame window, though the skin folder and the callback above
  // have already been replaced.
  if (frame_->GetHWND() != 0) return frame_->GetHWND();
  return frame_->CreateFrame();
}

void CAccountAPI::Close() {
  if (frame_->GetHWND() != 0) os::SendMessage(frame_->GetHWND(), os::WM_CLOSE, 0, 0);
}

void CAccountAPI::SetUserID(const wchar_t* user_id) { NetSDK_SetUserID(Text(user_id).c_str()); }

void CAccountAPI::MakeParameter(wchar_t* buffer, int length) {
  NetSDK_MakeParameter(buffer, length);
}

int CAccountAPI::ShowLoginWnd(os::HWND owner, IAccountWindowCallback* callback) {
  // The owner is set first because a dialog takes its owner at the moment it is created.
  frame_->SetOwner(owner);
  frame_->SetWindowCallback(callback);
  frame_->ShowLoginWindow();
  // Made now, hidden, so its browser is ready when the user picks QQ or WeChat.
  frame_->CreateThirdLoginWindow();
  return 0;
}

int CAccountAPI::ShowRegisterWnd(os::HWND owner) {
  frame_->SetOwner(owner);
  if (frame_->GetHWND() != 0) os::PostMessage(frame_->GetHWND(), kMsgShowRegister, 0, 0);
  return 0;
}

int CAccountAPI::ShowResetPasswordWnd(os::HWND owner) {
  frame_->SetOwner(owner);
  if (frame_->GetHWND() != 0) os::PostMessage(frame_->GetHWND(), kMsgShowReset, 0, 0);
  return 0;
}

void CAccountAPI::Logout() {
  frame_->ForgetUserId();
  if (IAccountAPICallback* callback = frame_->GetApiCallback()) callback->OnLogout();
}

void CAccountAPI::GetUserInfo(const wchar_t* user_id) { frame_->GetUserInfo(Text(user_id)); }

void CAccountAPI::SetCallback(IAccountAPICallback* callback) { frame_->SetApiCallback(callback); }

}  // namespace account

extern "C" {

__attribute__((visibility("default"))) void NewAccountAPI(IAccountAPI** out) {
  if (out == nullptr) return;
  bool expected = false;
  // The exchange tests and sets the flag in one step, so two simultaneous callers cannot both get
  // an object.
  if (!account::g_api_alive.compare_exchange_strong(expected, true)) {
    *out = nullptr;
    return;
  }
  *out = new account::CAccountAPI();  // NOLINT(cppcoreguidelines-owning-memory): the C interface
}

__attribute__((visibility("default"))) void DeleteAccountAPI(IAccountAPI* api) {
  if (api == nullptr) return;
  // The interface's destructor is protected, hence the cast to the class that can be deleted.
  delete static_cast<account::CAccountAPI*>(api);  // NOLINT(cppcoreguidelines-owning-memory)
  // Cleared last, so that no new object can start while the old frame and its SDK cleanup are
  // still running.
  account::g_api_alive = false;
}

}  // extern "C"
