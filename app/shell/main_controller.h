// The controller of the main window: binds the screens of "skin/main.xml", dispatches the
// window's own buttons, pumps the UI queues, saves the window's place and stops the engine on
// close, and takes commands from other processes of the user over WM_COPYDATA.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/my_base_controllers.h"
#include "app/common/screen_shell.h"
#include "app/shell/command_decoder.h"
#include "core/lifetime.h"
#include "gui/view_observers.h"
#include "skin_layouts/main.h"

class CAccountApiWrapper;
class CAppController;
class CConvertRecordController;
class CBaseTFTableController;
class CLoginController;
class CUserCenterController;
class CUserInfoController;
class CVIPAdController;

class CMainController : public CMyBaseWindowController,
                        public gui::IUIEventObserver,
                        public INavigation {
 public:
  static constexpr int kIconResource = 101;
  // The UI queues are served when work arrives (a WM_TIMER of this id is posted) and when the
  // next delayed task is due (a timer of this id is armed only for it).
  static constexpr std::uintptr_t kPumpTimerId = 100;
  // WM_COPYDATA wParam: a second instance's command line, an enciphered command.
  static constexpr WPARAM kCopyDataCommandLine = 1;
  static constexpr WPARAM kCopyDataCommand = 0x100;
  // From this size on a file is too big to convert here.
  static constexpr uint64_t kTooBigFileBytes = 94371840;  // 90 MiB

  // `account` is the program's binding and outlives the controller; the screens are handed it.
  // `quit_loop` ends the program's message loop; it runs when the window closes.
  CMainController(CAccountApiWrapper& account, std::function<void()> quit_loop);
  ~CMainController() override;

  void OnWindowCreated(gui::CWindow* window) override;
  gui::CloseRequestDecision OnWindowClosing(gui::CWindow* window, WPARAM wParam) override;
  void OnClick(gui::CView* view) override;

  // The command channel's payload; dropped unless it decodes.
  void HandleCommand(const void* bytes, size_t length);
  // UI thread: a file handed over by another program.
  void AddFileFromCommand(const std::wstring& path, const std::wstring& password);

  // The five conversion categories: hot, PDF, Office, image and PDF tools, in this order.
  static constexpr int kCategoryCount = 5;
  CBaseTFTableController* GetCategory(int index) const;
  // Every category back to its grid of cells (a main tab clicked, a sign-out).
  void ShowCategoryGrids();
  // Account: the user centre, the sign-in window and the head's card.
  // Selects the user centre and shows its first page (the VIP offer).
  void ShowUserCenter() override;
  // The entry of every action that needs a signed-in user: signed in, the user centre's
  // current page again; signed out, the sign-in window over the main window.
  void ShowUserCenterOrLogin() override;
  // Signed out: the sign-in window; signed in the card opens on hover instead.
  void OnUserHeadClick();
  // The account binding's listeners and member-information callback.
  void OnLogin();
  void OnLogout();
  void OnUserInfoChanged();
  // gui::IUIEventObserver of "userhead": the card opens on entering, is checked on leaving.
  int OnMouseEnter(gui::CView* view) override;
  int OnMouseLeave(gui::CView* view) override;

  CLoginController* login_controller() const { return login_.get(); }
  CUserCenterController* user_center() const { return user_center_.get(); }
  CUserInfoController* user_card() const { return user_card_.get(); }
  // Null until the advert was first shown.
  CVIPAdController* vip_ad() const { return vip_ad_.get(); }

  // Conversion records: signed out, the sign-in window; signed in, the records query.
  void ShowConvertRecords();
  // Null until the window was created.
  CConvertRecordController* convert_records() const { return records_.get(); }

 protected:
  LRESULT OnQueryMainWindow(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnCopyData(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  using ClickHandler = void (CMainController::*)();
  // One row per clickable view of the main window, by its exact name.
  static const std::map<std::wstring_view, ClickHandler>& ClickTable();

  void OnCloseClick();
  void OnMinClick();
  void OnMaxClick();
  void OnRestoreClick();
  void OnTransformClick();
  // The companion programs and the support contacts.
  void OpenReaderProduct();
  void OpenEditorProduct();
  void ShowContact();
  void OpenCompanion(std::shared_ptr<CAppController>& slot, const wchar_t* name,
                     const char* address_key);

  // Runs the queued view events and due UI tasks, then arms the pump timer for the next
  // delayed task, or stops it when none waits.
  void ServeUiQueues();
  // The UI task queue wakes this window instead of the thread: modal loops dispatch window
  // messages, and the window's own loop needs no periodic look.
  void WakeThroughWindow();

  void ApplyCommand(const LoginCommand& login);
  void ApplyCommand(const AddFileCommand& add_file);
  // The shadow and the "max"/"restore" pair follow the window's state.
  void UpdateWindowStateViews();

  CAccountApiWrapper& account_;
  std::function<void()> quit_loop_;
  // The window's views, bound once the window exists.
  skin::MainLayout views_;
  bool engine_started_ = false;
  // Set while a wake is posted and not yet served: a burst of posts wakes the window once.
  std::shared_ptr<std::atomic<bool>> wake_posted_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<CAppController> reader_;
  std::shared_ptr<CAppController> editor_;

  // The conversion categories bound to their frames and main tabs.
  void BindCategories();
  // A click on a category's main tab; false for any other view.
  bool OnCategoryTabClick(const gui::CView* view);
  std::shared_ptr<CBaseTFTableController> categories_[kCategoryCount];
  // Account.
  void BindAccountScreens();
  void ShowUserCenterLook(bool member);
  void ShowHeadPicture(const std::wstring& path);
  std::shared_ptr<CLoginController> login_;
  std::shared_ptr<CUserCenterController> user_center_;
  std::shared_ptr<CVIPAdController> vip_ad_;
  std::shared_ptr<CUserInfoController> user_card_;
  // Set at start and by every sign-out; the advert shows once per fresh sign-in.
  bool vip_ad_pending_ = true;

  // Conversion records: shown and refreshed at sign-in, cleared at sign-out.
  void BindConvertRecords();
  std::unique_ptr<CConvertRecordController> records_;
  // The account's listeners and member-information callback, removed before what they call.
  std::vector<utils::Subscription> account_listeners_;
  // The UI queue wakes this window while it is open; last, so it is the first to go.
  utils::Subscription waker_;
};
