#include "app/user/account_api_wrapper.h"

#include <dlfcn.h>

#include <array>
#include <utility>
#include <vector>

#include "core/app_config.h"
#include "core/cipher.h"
#include "core/file_stream.h"
#include "core/file_util.h"
#include "core/xml_document.h"
#include "engine/convert_task_manager.h"
#include "gui/gui_app.h"
#include "platform/text_codec.h"

namespace {

constexpr const wchar_t* kCacheRoot = L"root";

std::wstring Text(const wchar_t* text) { return text != nullptr ? std::wstring(text) : L""; }

}  // namespace

// The loaded library and its two entry points. The library stays mapped to the end of the
// process: its window classes and control factories stay registered in the host's tables.
struct CAccountApiWrapper::Module {
  void* handle = nullptr;
  DeleteAccountAPIFunc destroy = nullptr;
};

CAccountApiWrapper::CAccountApiWrapper(std::wstring module_folder)
    : module_folder_(std::move(module_folder)) {
  if (module_folder_.empty()) module_folder_ = GetExeFolder();
  if (!module_folder_.empty() && module_folder_.back() != L'/') module_folder_ += L'/';
}

CAccountApiWrapper::~CAccountApiWrapper() {
  if (api_ != nullptr) UnloadAccountModule();
}

void CAccountApiWrapper::LoadAccountModule() {
  if (loaded_) return;
  // By full path only: a library of that name in the working folder or on the search path
  // is never the one taken.
  const std::string path = os::WideToUtf8(module_folder_) + kModuleFileName;
  if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    module_ = std::make_unique<Module>();
    module_->handle = handle;
    module_->destroy = reinterpret_cast<DeleteAccountAPIFunc>(dlsym(handle, "DeleteAccountAPI"));
    if (auto create = reinterpret_cast<NewAccountAPIFunc>(dlsym(handle, "NewAccountAPI"))) {
      create(&api_);
    }
  }
  if (api_ != nullptr) {
    const std::wstring skin = module_folder_ + kSkinFolderName;
    api_->Init(skin.c_str(), this);
  }
  // There is no second attempt in the same run.
  loaded_ = true;

  if (!LoadUserCache()) return;
  restored_ = true;
  if (api_ != nullptr) api_->SetUserID(user_id_.c_str());
  RefreshUserInfo();
  NotifyListeners(login_listeners_);
}

void CAccountApiWrapper::UnloadAccountModule() {
  loaded_ = false;
  if (api_ == nullptr) return;
  IAccountAPI* api = std::exchange(api_, nullptr);
  api->Close();
  if (module_ && module_->destroy != nullptr) module_->destroy(api);
}

bool CAccountApiWrapper::ShowAccountWindow(os::HWND owner, IAccountWindowCallback* callback) {
  if (api_ == nullptr) return false;
  api_->ShowLoginWnd(owner, callback);
  return true;
}

void CAccountApiWrapper::RefreshUserInfo() {
  if (IsLoggedIn() && api_ != nullptr) api_->GetUserInfo(user_id_.c_str());
}

void CAccountApiWrapper::ApplyCommandLogin(const LoginInfo& info) {
  TakeLogin(info);
  if (api_ != nullptr) api_->SetUserID(user_id_.c_str());
  SaveUserCache();
  NotifyListeners(login_listeners_);
}

void CAccountApiWrapper::Logout() { OnLogout(); }

bool CAccountApiWrapper::HasBalance() const {
  return user_info_.principalAmount + user_info_.donationAmount > 0.0 ||
         static_cast<int64_t>(user_info_.viptimes) + user_info_.donationtimes > 0;
}

utils::Subscription CAccountApiWrapper::AddLoginListener(const void* owner, const Listener& fn) {
  return AddListener(login_listeners_, owner, fn);
}

utils::Subscription CAccountApiWrapper::AddLogoutListener(const void* owner, const Listener& fn) {
  return AddListener(logout_listeners_, owner, fn);
}

utils::Subscription CAccountApiWrapper::AddListener(Listeners& listeners, const void* owner,
                                                    const Listener& fn) {
  const uint64_t id = ++last_registration_;
  listeners.Set(owner, Registered{id, fn});
  return utils::Subscription(life_.Bind([&listeners, owner, id] {
    if (listeners.Get(owner).id == id) listeners.Erase(owner);
  }));
}

utils::Subscription CAccountApiWrapper::SetUserInfoCallback(Listener fn) {
  const uint64_t id = ++last_registration_;
  user_info_callback_ = Registered{id, std::move(fn)};
  return utils::Subscription(life_.Bind([this, id] {
    if (user_info_callback_.id == id) user_info_callback_ = {};
  }));
}

std::wstring CAccountApiWrapper::GetVipUrl() const { return PayUrl(L"/qvuser_gotoVip?userInfo="); }

std::wstring CAccountApiWrapper::GetPayOrdersUrl() const {
  return PayUrl(L"/qvuser_gotoPayOrders?userInfo=");
}

std::wstring CAccountApiWrapper::GetPayRecordsUrl() const {
  return PayUrl(L"/qvuser_gotoRecords?userInfo=");
}

std::wstring CAccountApiWrapper::GetVipPayPopupUrl() const {
  return PayUrl(L"/qvuser_popupVipPay?userInfo=");
}

std::wstring CAccountApiWrapper::PayUrl(const wchar_t* path_and_query) const {
  if (!IsLoggedIn()) return std::wstring();
  std::array<wchar_t, kParameterChars> parameter{};
  if (api_ != nullptr) {
    api_->MakeParameter(parameter.data(), kParameterChars);
    parameter.back() = L'\0';  // whatever the module wrote, the text ends inside the buffer
  }
  // The module writes URL-safe text, so it goes into the address as it stands.
  return os::Utf8ToWide(utils::GetConfigString("pay", "base_url", "")) + path_and_query +
         parameter.data();
}

std::wstring CAccountApiWrapper::GetUserCachePath() const {
  GuiApp* app = GuiApp::Get();
  if (app == nullptr || app->GetDataFolder().empty()) return std::wstring();
  return app->GetDataFolder() + kUserCacheFileName;
}

void CAccountApiWrapper::OnLogin(const LoginInfo* info) {
  if (info == nullptr) return;
  TakeLogin(*info);
  SaveUserCache();
  NotifyListeners(login_listeners_);
}

void CAccountApiWrapper::TakeLogin(const LoginInfo& info) {
  // The record's texts live only for the call; a web sign-in brings no e-mail (null).
  login_type_ = info.loginType;
  user_id_ = Text(info.userId);
  nickname_ = Text(info.nickname);
  head_picture_ = Text(info.headImage);
  email_ = Text(info.email);
}

void CAccountApiWrapper::OnLogout() {
  user_id_.clear();
  nickname_.clear();
  email_.clear();
  head_picture_.clear();
  restored_ = false;
  // A retry still waiting belongs to the member who left.
  retry_pending_ = false;
  ++retry_generation_;
  const std::wstring cache = GetUserCachePath();
  if (!cache.empty()) DeleteFilePath(cache);
  NotifyListeners(logout_listeners_);
}

void CAccountApiWrapper::OnUserInfo(int ok, const UserInfo* info) {
  if (ok == 0 || info == nullptr) {
    ++user_info_failures_;
    ScheduleUserInfoRetry();
    return;
  }
  retry_pending_ = false;
  ++retry_generation_;
  user_info_ = *info;
  GetConvertTaskManager()->SetMemberGrade(std::to_wstring(user_info_.memberid));
  if (user_info_callback_.fn) {
    const Listener callback = user_info_callback_.fn;  // it may replace itself
    callback();
  }
}

void CAccountApiWrapper::ScheduleUserInfoRetry() {
  // Every outstanding request may fail; their failures share the one waiting retry.
  if (retry_pending_) return;
  retry_pending_ = true;
  const uint64_t generation = retry_generation_;
  PostToUiThreadDelayed(life_.Bind([this, generation] {
    if (generation != retry_generation_) return;
    retry_pending_ = false;
    RefreshUserInfo();
  }),
                        kUserInfoRetryMs);
}

void CAccountApiWrapper::NotifyListeners(const Listeners& listeners) const {
  // The owners are taken first and each function looked up when its turn comes, so a
  // listener may add or remove listeners (its own screen going away) while others are told.
  std::vector<const void*> owners;
  listeners.ForEach([&owners](const void* const& owner, const Registered&) {
    owners.push_back(owner);
    return true;
  });
  for (const void* owner : owners) {
    if (!listeners.Contains(owner)) continue;
    if (const Listener fn = listeners.Get(owner).fn) fn();
  }
}

void CAccountApiWrapper::SaveUserCache() const {
  const std::wstring path = GetUserCachePath();
  if (path.empty()) return;
  XmlDocument doc;
  XmlElement root;
  if (!doc.Create(kCacheRoot) || !doc.GetRoot(root)) return;
  root.SetAttribute(L"userid", user_id_);
  root.SetAttribute(L"nickname", nickname_);
  root.SetAttribute(L"pic", head_picture_);
  root.SetAttribute(L"email", email_);
  root.SetAttributeInt(L"logintype", login_type_);
  // Built and enciphered in memory and swapped in whole: no plain copy ever reaches a file,
  // and a failed write leaves the previous sign-in in place.
  const std::string enciphered = DesEncrypt(GetCacheKey(), doc.ToText());
  if (enciphered.empty()) return;
  utils::WriteFileAtomically(path, enciphered, utils::FileStream::Privacy::kSecret);
}

bool CAccountApiWrapper::LoadUserCache() {
  const std::wstring path = GetUserCachePath();
  if (path.empty()) return false;
  const std::string plain = ReadDecryptedFile(GetCacheKey(), path);
  if (plain.empty()) return false;
  XmlDocument doc;
  XmlElement root;
  if (!doc.LoadXml(plain) || !doc.GetRoot(root) || root.GetTagName() != kCacheRoot) return false;
  const std::wstring user_id = root.GetAttributeStringOr(L"userid", L"");
  if (user_id.empty()) return false;
  user_id_ = user_id;
  nickname_ = root.GetAttributeStringOr(L"nickname", L"");
  head_picture_ = root.GetAttributeStringOr(L"pic", L"");
  email_ = root.GetAttributeStringOr(L"email", L"");
  login_type_ = root.GetAttributeIntOr(L"logintype", 0);
  return true;
}
