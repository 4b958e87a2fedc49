/*
 * Ties the module together around one frame window, which owns the dialogs, the member's record
 * and the page object. Network answers arrive as messages: HandleCustomMessage offers each one to
 * the page first, then gives the checked SDK value to a handler, which reads and frees it and may
 * update the record or tell a dialog, the host callback or the owner window. Longer texts are
 * deposited under a key and fetched once. The frame must outlive its dialogs, which hold its
 * handle, and page_ is already null during part of the destruction.
 */
#include "account/frame_wnd.h"

#include <cJSON.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "account/msg_box.h"
#include "components/member/member_sdk.h"
#include "components/member/netsdk.h"
#include "core/http_client.h"
#include "core/text_util.h"
#include "platform/text_codec.h"

namespace account {

namespace {

constexpr wchar_t kFrameName[] = L"KmAccountWnd";
constexpr std::wstring_view kSeparator = L"<?>";

struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};

// A number member (any letter case) truncated to the type's range; 0 when missing or no number.
template <typename T>
T NumberMember(const cJSON* object, const char* name) {
  const cJSON* item = cJSON_GetObjectItem(object, name);
  // A number too large for a double is parsed as infinity; it reads as 0 here, not as the type's
  // limit.
  if (!cJSON_IsNumber(item) || !std::isfinite(item->valuedouble)) return 0;
  const double value = std::trunc(item->valuedouble);
  if (value <= static_cast<double>(std::numeric_limits<T>::min())) {
    return std::numeric_limits<T>::min();
  }
  // The cast below is undefined outside the type's range, hence the limits: 3000000000 read as 32
  // bits gives 2147483647. For 64 bits the maximum turns into 2^63 as a double, one more than
  // fits, so equality must be caught too.
  if (value >= static_cast<double>(std::numeric_limits<T>::max())) {
    return std::numeric_limits<T>::max();
  }
  return static_cast<T>(value);
}

double DoubleMember(const cJSON* object, const char* name) {
  const cJSON* item = cJSON_GetObjectItem(object, name);
  return cJSON_IsNumber(item) ? item->valuedouble : 0.0;
}

// A posted SDK value when the SDK handed it out, else null.
void* SdkValue(WPARAM wParam) {
  void* value = reinterpret_cast<void*>(wParam);
  return NetSDK_IsResult(value) ? value : nullptr;
}

// The value between the key's first occurrence and the next "**"; empty when either is
// missing.
std::wstring CopyDataValue(const std::wstring& text, std::wstring_view key) {
  // With key "id=" the text "id=42**nm=Ann**" gives "42". The key is sought anywhere, so a match
  // inside an earlier value would count first.
  const size_t at = text.find(key);
  if (at == std::wstring::npos) return std::wstring();
  const size_t start = at + key.size();
  const size_t end = text.find(L"**", start);
  if (end == std::wstring::npos) return std::wstring();
  return text.substr(start, end - start);
}

}  // namespace

CFrameWnd::CFrameWnd() : page_(std::make_unique<CMemberPage>(*this)) {}

// Order matters: the page and the dialogs refer to this object or its window, so they go first.
// The window is destroyed here, while this class's handlers can still run, and the SDK is shut
// down last.
CFrameWnd::~CFrameWnd() {
  page_.reset();
  third_login_wnd_.reset();
  reset_input_wnd_.reset();
  reset_wnd_.reset();
  register_wnd_.reset();
  login_wnd_.reset();
  if (IsWindowAlive()) os::DestroyWindow(GetHWND());
  NetSDK_Cleanup();
}

os::HWND CFrameWnd::CreateFrame() {
  // Outside programs drive the member page with these; each reads neither argument.
  os::AcceptFromOtherProcesses(GetWindowClassName(), {kMsgShowMemberPage, kMsgForgetMember,
                                                      kMsgShowMemberHome, kMsgShowUserHome});
  return Create(0, kFrameName, os::WS_POPUP, 0, 0, 0, 0, 0);
}

void CFrameWnd::GetUserInfo(const std::wstring& user_id) { NetSDK_GetUserInfo(user_id.c_str()); }

// A dialog is made once and kept; owner_ is read only at that moment. The pointer is stored after
// the window has been created, so a failure leaves it empty and the next request tries again.
template <typename Dialog, typename... Args>
bool CFrameWnd::MakeDialog(std::unique_ptr<Dialog>& dialog, const wchar_t* name, DWORD ex_style,
                           Args... args) {
  if (dialog) return true;
  auto window = std::make_unique<Dialog>(GetHWND(), args...);
  if (window->CreateDialog(owner_, name, ex_style, Dialog::kWidth, Dialog::kHeight) == 0) {
    return false;
  }
  dialog = std::move(window);
  return true;
}

void CFrameWnd::ShowLoginWindow() {
  if (MakeDialog(login_wnd_, L"lgn", os::WS_EX_TOOLWINDOW)) login_wnd_->ShowCentred();
}

void CFrameWnd::ShowRegisterWindow() {
  if (MakeDialog(register_wnd_, L"CRegisterWnd", 0)) register_wnd_->ShowFresh();
}

void CFrameWnd::ShowResetWindow() {
  if (MakeDialog(reset_wnd_, L"CRegisterWnd", 0, this)) reset_wnd_->ShowFresh();
}

void CFrameWnd::ShowResetInputWindow() {
  if (MakeDialog(reset_input_wnd_, L"ResetPasswordInputWnd", 0, this)) {
    reset_input_wnd_->ShowFresh();
  }
}

void CFrameWnd::CreateThirdLoginWindow() {
  MakeDialog(third_login_wnd_, L"KelmThirdLogin", 0, this);
}

void CFrameWnd::ShowThirdLoginWindow(CThirdLoginWnd::Kind kind) {
  if (MakeDialog(third_login_wnd_, L"KelmThirdLogin", 0, this)) third_login_wnd_->ShowFor(kind);
}

void CFrameWnd::OnThirdLoginPage(void* address, LPARAM way) {
  if (address == nullptr) return;
  // The address is copied before it is freed, and it is freed even when no window takes it or the
  // way is neither of the two known ones.
  const std::wstring page(static_cast<const wchar_t*>(address));
  NetSDK_Free(address);
  if (third_login_wnd_ && (way == THIRD_LOGIN_QQ || way == THIRD_LOGIN_WECHAT)) {
    third_login_wnd_->SetPageAddress(
        way == THIRD_LOGIN_WECHAT ? CThirdLoginWnd::Kind::kWeChat : CThirdLoginWnd::Kind::kQq,
        page);
  }
}

// A posted message carries only numbers, so the text waits in the map and its key is posted. The
// counter moves on with each deposit, which keeps a later text from landing under a key still in
// use.
WPARAM CFrameWnd::DepositText(std::wstring text) {
  const WPARAM key = next_deposit_++;
  deposits_[key] = std::move(text);
  return key;
}

// Fetching removes the entry, so a key works once; a second message with it gets false and text is
// left alone.
bool CFrameWnd::TakeText(WPARAM key, std::wstring& text) {
  auto it = deposits_.find(key);
  if (it == deposits_.end()) return false;
  text = std::move(it->second);
  deposits_.erase(it);
  return true;
}

// Only pieces ended by a separator count: "a<?>b<?>c" gives two fields, "a<?>b<?>c<?>" gives
// three. A sender must therefore close the last field too; empty fields are kept.
std::vector<std::wstring> CFrameWnd::SplitFields(std::wstring_view text) {
  std::vector<std::wstring> fields;
  size_t start = 0;
  for (size_t at = text.find(kSeparator); at != std::wstring_view::npos;
       at = text.find(kSeparator, start)) {
    fields.emplace_back(text.substr(start, at - start));
    start = at + kSeparator.size();
  }
  return fields;
}

void CFrameWnd::InitWindow() {
  NetSDK_Init(kFrameName);
  page_->Init();
}

void CFrameWnd::OnFinalMessage(os::HWND) {
  KillTimer(CMemberPage::kHoverTimer);
  KillTimer(CMemberPage::kRestoreTimer);
}

LRESULT CFrameWnd::OnTimer(UINT, WPARAM wParam, LPARAM, bool& handled) {
  handled = page_ != nullptr && page_->OnTimer(wParam);
  return 0;
}

LRESULT CFrameWnd::OnSysCommand(UINT, WPARAM wParam, LPARAM, bool& handled) {
  // A command can still arrive while the window is being destroyed, after page_ was released.
  if (page_ == nullptr) {
    handled = false;
    return 0;
  }
  return page_->OnSysCommand(wParam, handled);
}

// Window buttons and signing in or out are settled here; the page is asked next, and the base
// class gets what the page does not take.
void CFrameWnd::OnClickNamed(const std::wstring& name, gui::CView* sender) {
  const os::HWND hwnd = GetHWND();
  if (name == L"closebtn") {
    os::SendMessage(hwnd, os::WM_SYSCOMMAND, os::SC_CLOSE, 0);
  } else if (name == L"minbtn") {
    os::SendMessage(hwnd, os::WM_SYSCOMMAND, os::SC_MINIMIZE, 0);
  } else if (name == L"maxbtn" || name == L"maxbtn1") {
    os::SendMessage(hwnd, os::WM_SYSCOMMAND, os::SC_MAXIMIZE, 0);
  } else if (name == L"restorebtn" || name == L"restorebtn1" || name == L"restorebtn2" ||
             name == L"restorebtn3") {
    os::SendMessage(hwnd, os::WM_SYSCOMMAND, os::SC_RESTORE, 0);
  } else if (name == L"btnlgn") {
    ShowLoginWindow();
  } else if (name == L"lgnout") {
    if (!record_.userId.empty()) NetSDK_Signout(record_.userId.c_str());
  } else if (page_ == nullptr || !page_->OnClickNamed(name)) {
    WindowImplBase::OnClickNamed(name, sender);
  }
}

void CFrameWnd::Box(const std::wstring& title, const std::wstring& text, bool auto_close) {
  ShowMsgBox(BoxOwner(), auto_close, text, L"", title);
}

os::HWND CFrameWnd::BoxOwner() const {
  if (owner_ != 0) return owner_;
  // The host has not named its window yet (a member signed in by command or from the cache
  // opened no sign-in window): the box goes over the window the user is working in, this
  // process's active one, rather than at the screen's centre.
  const os::HWND active = os::GetActiveWindow();
  // The frame itself does not serve as owner here, and a hidden or missing active window gives 0,
  // a box without an owner.
  return active != GetHWND() && os::IsWindowVisible(active) != FALSE ? active : 0;
}

void CFrameWnd::NetworkBox(const std::wstring& title, const std::wstring& text) {
  // Offline, every request fails the same way: one box says so, and the failures reported
  // while it shows (its modal loop serves them) add nothing.
  if (network_box_open_) return;
  network_box_open_ = true;
  // The host may let go of the module while the box's loop runs: then the frame is gone.
  const std::weak_ptr<void> alive = GetNoticeToken();
  Box(title, text);
  // The token is a local, so it can be read even after the frame is destroyed; the member may be
  // written only while the frame lives.
  if (!alive.expired()) network_box_open_ = false;
}

void CFrameWnd::PostToOwner(UINT msg, WPARAM wParam) {
  // Nothing is told before the host named its window.
  if (owner_ != 0) os::PostMessage(owner_, msg, wParam, 0);
}

// A message the page takes goes no further. SdkValue turns a wParam the SDK did not hand out into
// null, and the handlers accept that: OnUserInfo reports it to the host as a failure, the others
// return without effect.
LRESULT CFrameWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  using namespace member;
  if (LRESULT result = 0; page_ != nullptr && page_->HandlePageRequest(msg, wParam, result)) {
    return result;
  }
  switch (msg) {
    case kMsgError:
      OnNetworkError(wParam);
      return 0;
    case kMsgRegister:
      OnRegisterResult(SdkValue(wParam));
      return 0;
    case kMsgLogin:
      OnLoginResult(SdkValue(wParam));
      return 0;
    case kMsgSignout:
      OnSignedOut(wParam, lParam);
      return 0;
    case kMsgAuthCode:
      OnAuthCodeResult(SdkValue(wParam));
      return 0;
    case kMsgResetPassword:
      OnResetResult(SdkValue(wParam));
      return 0;
    case kMsgUserInfo:
      OnUserInfo(SdkValue(wParam), lParam);
      return 0;
    case kMsgBinding:
      OnBindingResult(SdkValue(wParam));
      return 0;
    case kMsgThirdLogin:
      OnThirdLoginPage(SdkValue(wParam), lParam);
      return 0;
    case kMsgQqSignIn:
      ShowThirdLoginWindow(CThirdLoginWnd::Kind::kQq);
      return 0;
    case kMsgWeChatSignIn:
      ShowThirdLoginWindow(CThirdLoginWnd::Kind::kWeChat);
      return 0;
    case kMsgCheckEmail:
      OnEmailChecked(SdkValue(wParam));
      return 0;
    case kMsgVerify:
      OnCodeChecked(SdkValue(wParam));
      return 0;
    case kMsgShowResetInput:
      ShowResetInputWindow();
      return 0;
    case kMsgShowReset:
      ShowResetWindow();
      return 0;
    case kMsgShowRegister:
      ShowRegisterWindow();
      return 0;
    case kMsgWebSignInResult:
      OnWebSignInResult(wParam, lParam);
      return 0;
    case kMsgVipText:
      return OnVipText(wParam);
    case kMsgShowLogin:
      ShowLoginWindow();
      return 0;
    case kMsgWindowHidden:
      if (window_callback_ != nullptr) window_callback_->OnWindowHidden(static_cast<int>(lParam));
      return 0;
    case kMsgSignoutRequest:
      if (!record_.userId.empty()) NetSDK_Signout(record_.userId.c_str());
      return 0;
    default:
      handled = false;
      return 0;
  }
}

void CFrameWnd::OnNetworkError(WPARAM code) {
  // The error code does not say which request failed, so the reset dialog's code button is
  // released on every failure.
  if (reset_wnd_) reset_wnd_->FreeCodeButton();
  switch (code) {
    case kHttpTimedOut:
      NetworkBox(L"网络异常", L"网络超时，请稍检查网络！");
      break;
    case kHttpHostNotResolved:
      NetworkBox(L"网络异常", L"网络连接失败，请稍检查网络！");
      break;
    case member::kThirdLoginFailed:
      // This failure goes to the web sign-in window instead of into a box.
      if (third_login_wnd_) os::SendMessage(third_login_wnd_->GetHWND(), kMsgWebSignInFailed, 0, 0);
      break;
    default:
      NetworkBox(L"", L"服务器连接失败，请稍检查网络,错误：" +
                          std::to_wstring(static_cast<int>(code)) + L" ！");
      break;
  }
}

void CFrameWnd::OnRegisterResult(void* handle) {
  if (handle == nullptr) return;
  // The code is read before the handle is freed. The texts stand in code order: 0 is success, and
  // 2, for instance, says that the e-mail address already exists.
  const int code = NetSDK_GetInt(handle, 0);
  NetSDK_Free(handle);
  static const wchar_t* const kTexts[] = {
      L"注册成功，请前往邮箱激活账户!", L"注册失败，客户端非法!", L"注册失败，邮箱已存在!",
      L"注册失败，通信出错!",           L"注册失败，网络异常!",   L"注册失败，服务器异常!"};
  Box(L"", code >= 0 && code <= 5 ? kTexts[code] : L"");
}

void CFrameWnd::OnLoginResult(void* handle) {
  if (handle == nullptr) return;
  const int code = NetSDK_GetInt(handle, 0);
  if (code == 0) {
    // Each text is a copy of its own that has to be freed apart from the handle; a null one reads
    // as empty.
    auto text = [&](int index) {
      std::wstring value;
      if (wchar_t* copy = NetSDK_GetParamsW(handle, index)) {
        value = copy;
        NetSDK_Free(copy);
      }
      return value;
    };
    record_.userId = text(1);
    record_.nickname = text(2);
    record_.email = text(3);
    // E-mail sign-in brings no picture, so that of an earlier web sign-in is dropped.
    record_.headImage.clear();
    NetSDK_Free(handle);
    // This only starts the request: the answer arrives as a later message, so the host hears
    // OnLogin first.
    GetUserInfo(record_.userId);
    if (api_callback_ != nullptr) {
      const LoginInfo info{0, record_.userId.c_str(), record_.nickname.c_str(),
                           record_.headImage.c_str(), record_.email.c_str()};
      api_callback_->OnLogin(&info);
    }
    return;
  }
  NetSDK_Free(handle);
  static const wchar_t* const kTexts[] = {L"客户端非法",
                                          L"网络异常",
                                          L"服务端异常",
                                          L"邮箱错误",
                                          L"账号或密码错误",
                                          L"服务器错误",
                                          L"已重新发送验证码，请前往邮箱激活"};
  // Failure codes start at 1 but the table at 0: code 5 picks kTexts[4], the wrong account or
  // password.
  if (code >= 1 && code <= 7) {
    record_.userId.clear();
    record_.nickname.clear();
    Box(L"", kTexts[code - 1]);
  } else {
    Box(L"", L"");
  }
}

void CFrameWnd::OnSignedOut(WPARAM wParam, LPARAM lParam) {
  // lParam gives the reason for a forced sign-out: 1 means the account signed in elsewhere, 2 a
  // network failure. A wParam of 0 adds the confirmation further down, which closes by itself.
  if (lParam == 1) Box(L"提示", L"当前账号已在另一地点登录，您已下线！");
  if (lParam == 2) Box(L"提示", L"网络异常，请检查网络！");
  ForgetMember();
  record_.balanceText = L"0";
  page_->ShowSignedOut();
  if (wParam == 0) Box(L"", L"注销成功!", true);
  PostToOwner(member::kMsgSignout, 0);
}

void CFrameWnd::OnAuthCodeResult(void* handle) {
  if (handle == nullptr) return;
  // Code 0 means the code was mailed, 1 an unregistered address, 2 or -1 a failed request. Any
  // other code ends without a box and without a message to the dialog.
  const int code = NetSDK_GetInt(handle, 0);
  NetSDK_Free(handle);
  if (code == 0) {
    Box(L"", L"验证码已发送到您的邮箱，请查收！");
    return;
  }
  if (code == 1) {
    Box(L"", L"邮箱没有注册！");
  } else if (code == 2 || code == -1) {
    Box(L"", L"获取验证码失败，请稍候重试！");
  } else {
    return;
  }
  if (reset_wnd_) os::PostMessage(reset_wnd_->GetHWND(), kMsgAuthCodeFailed, 0, 0);
}

void CFrameWnd::OnEmailChecked(void* handle) {
  if (handle == nullptr) return;
  std::wstring taken;
  if (wchar_t* text = NetSDK_GetParamsW(handle, 0)) {
    taken = text;
    NetSDK_Free(text);
  }
  NetSDK_Free(handle);
  // Answers other than "0" and "1" are dropped, and so is one that finds no register dialog.
  if (!register_wnd_ || (taken != L"0" && taken != L"1")) return;
  os::PostMessage(register_wnd_->GetHWND(), kMsgEmailChecked, taken == L"1" ? 1 : 0, 0);
}

void CFrameWnd::OnCodeChecked(void* text) {
  if (text == nullptr) return;
  // Here the SDK value is the text itself, not a handle to read fields from, and "0" means the
  // code was right.
  const bool right = std::wstring(static_cast<const wchar_t*>(text)) == L"0";
  NetSDK_Free(text);
  if (reset_wnd_)
    os::PostMessage(reset_wnd_->GetHWND(), right ? kMsgCodeRight : kMsgCodeWrong, 0, 0);
}

void CFrameWnd::OnResetResult(void* handle) {
  if (handle == nullptr) return;
  const int rc = NetSDK_GetInt(handle, 0);
  NetSDK_Free(handle);
  // The enum runs one ahead of the SDK's codes: rc 2 becomes the value 3. -1 has a result of its
  // own, and any other code leaves reset_result_ unchanged.
  if (rc >= 0 && rc <= 4) reset_result_ = static_cast<ResetResult>(rc + 1);
  if (rc == -1) reset_result_ = ResetResult::kRefusedUnverified;
}

void CFrameWnd::OnUserInfo(void* text, LPARAM lParam) {
  std::unique_ptr<cJSON, JsonDeleter> json;
  if (text != nullptr && lParam == 0) json.reset(cJSON_Parse(static_cast<const char*>(text)));
  // The parsed tree does not refer to the text, so it can go at once. It is freed even when lParam
  // reports an error or no callback is set.
  if (text != nullptr) NetSDK_Free(text);
  if (api_callback_ == nullptr) return;
  if (!json || !cJSON_IsObject(json.get())) {
    api_callback_->OnUserInfo(0, nullptr);
    return;
  }
  const cJSON* object = json.get();
  const UserInfo info{NumberMember<std::int32_t>(object, "vipflag"),
                      NumberMember<std::int32_t>(object, "memberid"),
                      NumberMember<std::int64_t>(object, "expiredate"),
                      DoubleMember(object, "principalAmount"),
                      DoubleMember(object, "donationAmount"),
                      NumberMember<std::int32_t>(object, "viptimes"),
                      NumberMember<std::int32_t>(object, "donationtimes")};
  api_callback_->OnUserInfo(1, &info);
}

void CFrameWnd::OnBindingResult(void* handle) {
  if (handle == nullptr) return;
  const int code = NetSDK_GetInt(handle, 0);
  NetSDK_Free(handle);
  // The owner is told before the boxes, which would otherwise hold the message back until the user
  // closed them.
  PostToOwner(member::kMsgBinding, static_cast<WPARAM>(code));
  if (code == 1) Box(L"提示", L"绑定失败");
  if (code == 2) Box(L"提示", L"VIP用户绑定次数超出，请退出登录！");
}

void CFrameWnd::OnWebSignInResult(WPARAM key, LPARAM lParam) {
  std::wstring text;
  if (!TakeText(key, text)) return;
  const std::vector<std::wstring> fields = SplitFields(text);
  // Too few fields carry no member: refused like an error answer.
  if (text.empty() || text == L"user_error" || fields.size() < 3) {
    Box(L"提示", L"登录异常，请稍后重试！");
    return;
  }
  record_.userId = fields[0];
  record_.nickname = fields[1];
  record_.headImage = fields[2];
  GetUserInfo(record_.userId);
  if (api_callback_ != nullptr) {
    // lParam tells the providers apart: nonzero gives login type 1, QQ, and 0 gives 2, WeChat.
    const LoginInfo info{lParam != 0 ? 1 : 2, record_.userId.c_str(), record_.nickname.c_str(),
                         record_.headImage.c_str(), nullptr};
    api_callback_->OnLogin(&info);
  }
}

LRESULT CFrameWnd::OnVipText(WPARAM key) {
  std::wstring text;
  if (!TakeText(key, text)) return 1;
  const std::vector<std::wstring> fields = SplitFields(text);
  // The fourth field names the member the text is about, so a late answer for somebody no longer
  // on record is dropped. All four fields need their closing separator, as in "1<?>a<?>b<?>42<?>"
  // for user 42.
  if (fields.size() < 4 || fields[3] != record_.userId) return 1;
  record_.vipFlag = fields[0] == L"1";
  record_.vipInfoText = fields[1];
  record_.vipDateText = fields[2];
  page_->ShowVipBadge();
  return 1;
}

LRESULT CFrameWnd::OnCopyData(UINT, WPARAM, LPARAM lParam, bool& handled) {
  const auto* data = reinterpret_cast<const os::COPYDATASTRUCT*>(lParam);
  if (data == nullptr || data->dwData != kCopyDataUserTag || data->lpData == nullptr) {
    // A record with another tag or without data counts as handled but changes nothing; only a
    // missing structure is passed on.
    handled = data != nullptr;
    return 0;
  }
  // The text is UTF-16, two bytes a unit: an odd size such as 7 is cut to 6, so no half unit is
  // decoded.
  const std::string bytes(static_cast<const char*>(data->lpData), data->cbData / 2 * 2);
  ParseCopyDataUser(os::Utf16LEToWide(bytes));
  return 0;
}

void CFrameWnd::ParseCopyDataUser(const std::wstring& text) {
  // A missing key overwrites its field with an empty text, so the earlier member's value does not
  // linger there.
  record_.userId = CopyDataValue(text, L"id=");
  NetSDK_SetUserID(record_.userId.c_str());
  record_.nickname = CopyDataValue(text, L"nm=");
  record_.headImage = CopyDataValue(text, L"img=");
  // VIP needs both vp at 1 and ov at 0; a missing value is empty, matches neither and gives false.
  record_.vipFlag = CopyDataValue(text, L"vp=") == L"1" && CopyDataValue(text, L"ov=") == L"0";
  record_.vipDateText = CopyDataValue(text, L"dt=");
  NetSDK_Pay(L"");
  GetUserInfo(record_.userId);
  // Called last because the page draws from the record filled above.
  page_->ShowSignedIn();
}

void CFrameWnd::ForgetMember() {
  record_.userId.clear();
  record_.nickname.clear();
  record_.email.clear();
}

}  // namespace account
