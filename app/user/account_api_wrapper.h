// CAccountApiWrapper: the program's one binding to the account module libAccount.so. It loads
// the module, receives its sign-in and member-information callbacks, keeps the signed-in user,
// caches that user enciphered in the data folder so the next start is signed in again, tells
// the screens of sign-in and sign-out, and builds the addresses of the pay pages.
//
// Everything runs on the UI thread; a worker posts there first.
//
// The program makes one and the main window hands it to the screens it binds. Tests of other
// screens sign a user in without the module: a fresh wrapper has nothing loaded, ApplyCommandLogin
// signs the user in exactly as a "login" command does (listeners told, cache written when there is
// a data folder), and OnUserInfo(1, &info) stores the member's balance and counts as the module's
// answer would. Tests that need the real module construct the wrapper with the folder that holds
// libAccount.so and AccountSkin/ (the build's bin/), point [member] base_url at the fake
// member service and call LoadAccountModule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "account/account_api.h"
#include "app/common/screen_shell.h"
#include "core/lifetime.h"
#include "core/safe_map.h"
#include "platform/win_types.h"

class CAccountApiWrapper : public IAccountAPICallback, public IMemberAccount {
 public:
  // The module's file beside the program; never looked up by name.
  static constexpr const char* kModuleFileName = "libAccount.so";
  static constexpr const wchar_t* kSkinFolderName = L"AccountSkin/";
  // The enciphered user record in the data folder.
  static constexpr const wchar_t* kUserCacheFileName = L"35B90FEE8C21.dat";
  // The member parameter's buffer: at most 259 characters and the terminating zero.
  static constexpr int kParameterChars = 260;
  // A failed member-information answer is asked again after this long.
  static constexpr DWORD kUserInfoRetryMs = 3000;

  // `module_folder` (with a trailing separator) holds libAccount.so and AccountSkin/; empty
  // means the program's own folder.
  explicit CAccountApiWrapper(std::wstring module_folder = {});
  ~CAccountApiWrapper() override;
  CAccountApiWrapper(const CAccountApiWrapper&) = delete;
  CAccountApiWrapper& operator=(const CAccountApiWrapper&) = delete;

  // Once per run: loads and starts the module (a missing or foreign module leaves it out),
  // then restores the cached user and tells the login listeners.
  void LoadAccountModule();
  // At close: the module closes its windows and its object is deleted.
  void UnloadAccountModule();
  // LoadAccountModule ran (and UnloadAccountModule did not).
  bool IsModuleLoaded() const { return loaded_; }
  // The module's object exists: sign-in windows and member information are available.
  bool HasAccountModule() const { return api_ != nullptr; }

  // The module's sign-in window over `owner`; false (nothing opens) without the module.
  bool ShowAccountWindow(os::HWND owner, IAccountWindowCallback* callback);
  // Asks the module for the signed-in member's information; it arrives as OnUserInfo.
  void RefreshUserInfo() override;
  // A sign-in handed over by another program of ours; the restored flag is not changed.
  void ApplyCommandLogin(const LoginInfo& info);
  // Local sign-out: neither the module nor the member service is told.
  void Logout();

  bool IsLoggedIn() const override { return !user_id_.empty(); }
  std::wstring GetUserId() const { return user_id_; }
  std::wstring GetNickname() const { return nickname_; }
  std::wstring GetHeadPicture() const { return head_picture_; }
  std::wstring GetEmail() const { return email_; }
  int GetLoginType() const { return login_type_; }
  UserInfo GetUserInfo() const { return user_info_; }
  // The member has money or conversions left: either sum above zero.
  bool HasBalance() const;
  // The current user came from the cache at start-up.
  bool IsRestoredLogin() const { return restored_; }

  // Listeners keyed by their owner (any object's address), told in key order; registering
  // again with the same owner replaces its function. A listener stays until its subscription
  // goes; a subscription that outlives the wrapper, or whose listener was replaced, undoes
  // nothing.
  [[nodiscard]] utils::Subscription AddLoginListener(const void* owner,
                                                     const Listener& fn) override;
  [[nodiscard]] utils::Subscription AddLogoutListener(const void* owner,
                                                      const Listener& fn) override;
  // The one member-information callback (the main window's); replaces the previous one.
  [[nodiscard]] utils::Subscription SetUserInfoCallback(Listener fn);

  // Pay pages: the pay host, a path and "?userInfo=" followed by the module's member
  // parameter exactly as written (nothing after "=" without the module). Empty when nobody is
  // signed in.
  std::wstring GetVipUrl() const;
  std::wstring GetPayOrdersUrl() const;
  std::wstring GetPayRecordsUrl() const;
  std::wstring GetVipPayPopupUrl() const;

  // The cache file's full path; empty when the program has no data folder.
  std::wstring GetUserCachePath() const;
  // Unusable member-information answers so far (tests follow the retries with it).
  int user_info_failures() const { return user_info_failures_; }

  // IAccountAPICallback: the module's calls (public so tests can answer as the module).
  void OnLogin(const LoginInfo* info) override;
  void OnLogout() override;
  void OnUserInfo(int ok, const UserInfo* info) override;

 private:
  struct Module;
  // A listener and the registration it came with, so an undo removes only its own.
  struct Registered {
    uint64_t id = 0;
    Listener fn;
  };
  using Listeners = SafeMap<const void*, Registered>;

  void TakeLogin(const LoginInfo& info);
  void SaveUserCache() const;
  bool LoadUserCache();
  utils::Subscription AddListener(Listeners& listeners, const void* owner, const Listener& fn);
  void NotifyListeners(const Listeners& listeners) const;
  void ScheduleUserInfoRetry();
  std::wstring PayUrl(const wchar_t* path_and_query) const;

  std::wstring module_folder_;
  IAccountAPI* api_ = nullptr;
  std::unique_ptr<Module> module_;
  bool loaded_ = false;
  int login_type_ = 0;
  std::wstring user_id_;
  std::wstring nickname_;
  std::wstring head_picture_;
  std::wstring email_;
  Listeners login_listeners_;
  Listeners logout_listeners_;
  Registered user_info_callback_;
  uint64_t last_registration_ = 0;
  UserInfo user_info_{};
  bool restored_ = false;
  // One retry waits at a time; a usable answer or a sign-out makes the waiting one stale.
  bool retry_pending_ = false;
  uint64_t retry_generation_ = 0;
  int user_info_failures_ = 0;
  utils::LifeAnchor life_;
};
