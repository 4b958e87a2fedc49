// The member page the account frame window shows: the signed-in member's displays, the web
// page's requests and its caption's window commands, the user card that opens over the head
// picture, the storage figures and the binding window a page asks for. The frame owns it and
// hands it the messages, timers and clicks that are the page's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "account/show_user_info_wnd.h"
#include "components/windowkit/web_browser.h"
#include "platform/win_types.h"

namespace gui {
class CView;
}  // namespace gui

namespace account {

class CAssocSNSWnd;
class CFrameWnd;
class CMyWebBrowserEventHandler;

// The caption's double-click form of the restore command.
inline constexpr WPARAM kScRestoreByCaption = 0xF122;

class CMemberPage {
 public:
  static constexpr UINT kHoverTimer = 1002;
  static constexpr UINT kHoverTimerMs = 300;
  // The short wait before a restore, once.
  static constexpr UINT kRestoreTimer = 1003;
  static constexpr UINT kRestoreWaitMs = 100;
  // Where the user card opens, from the frame window's top-left corner, and its size.
  static constexpr int kCardLeft = 40;
  static constexpr int kCardTop = 59;
  static constexpr int kCardWidth = 190;
  static constexpr int kCardHeight = 148;
  static constexpr std::int64_t kMbPerGb = 1024;

  explicit CMemberPage(CFrameWnd& frame);
  ~CMemberPage();
  CMemberPage(const CMemberPage&) = delete;
  CMemberPage& operator=(const CMemberPage&) = delete;

  // Once the frame's views are built: the web page, the storage display, the user card and
  // the hover timer.
  void Init();

  // The member's displays.
  void ShowSignedIn();
  void ShowSignedOut();
  void ShowVipBadge();
  // One round of the hover timer: opens, keeps or hides the user card by the element of the
  // member page under the mouse.
  // Starts or stops following the pointer as the frame shows or hides.
  void FollowHover(bool frame_shown);
  void UpdateHoverCard();
  int hover_rounds() const { return hover_rounds_; }
  CShowUserInfoWnd* user_card() const { return user_card_.get(); }

  // Calls a function of the member web page by name with one empty argument; a page without
  // it is no error. Until the page is embedded this only records the call's name.
  void CallPageFunction(const std::wstring& name);
  const std::vector<std::wstring>& page_calls() const { return page_calls_; }
  windowkit::CWebBrowserUI* member_web() const { return member_web_; }
  CMyWebBrowserEventHandler* page_handler() const { return page_handler_.get(); }

  // A page asked for a provider's binding page: the binding window opens for it once the
  // page's request has returned (at most one at a time).
  void RequestBinding(const std::string& url);
  CAssocSNSWnd* binding_window() const { return binding_wnd_; }
  // The storage figures the member pages report and read back ("0,0" at first).
  void SetCloudFigures(std::int64_t used, std::int32_t total);
  std::string CloudInfo() const;
  // The storage display of figures in megabytes: "capacity" reads "<used> / <total>", each
  // in whole G from 1024 M on (the used figure only when the total is), and "diskrl" fills
  // the used percentage (0 without a total, 100 at most).
  static std::wstring CapacityText(std::int64_t used, std::int32_t total);
  static int CapacityPercent(std::int64_t used, std::int32_t total);

  // The page's requests (the other programs' four, kMsgBindingDone, kMsgOpenBinding and
  // kMsgUserCardButton); false for others.
  bool HandlePageRequest(UINT msg, WPARAM wParam, LRESULT& result);
  // The frame's window commands; clears `handled` for the ones the page leaves alone.
  LRESULT OnSysCommand(WPARAM wParam, bool& handled);
  // The page's timers; false for others.
  bool OnTimer(WPARAM id);
  // Clicks on the page's own controls; false for others.
  bool OnClickNamed(const std::wstring& name);

 private:
  LRESULT ShowMemberHome();
  void ShowPage(const wchar_t* shown);
  void SelectHome();
  void ShowMaxButton(bool max_shown);
  void RestoreNow();
  void ShowCloudFigures();
  void RefreshCard();
  void CopySupportNumber() const;
  void OpenBindingWindow(WPARAM key);

  CFrameWnd& frame_;
  std::unique_ptr<CShowUserInfoWnd> user_card_;
  std::vector<std::wstring> page_calls_;
  windowkit::CWebBrowserUI* member_web_ = nullptr;
  std::unique_ptr<CMyWebBrowserEventHandler> page_handler_;
  CAssocSNSWnd* binding_wnd_ = nullptr;
  bool binding_requested_ = false;
  std::int64_t cloud_used_ = 0;
  std::int32_t cloud_total_ = 0;
  int hover_rounds_ = 0;
};

}  // namespace account
