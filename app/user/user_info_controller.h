// CUserInfoController: the user card, a small popup beside the head picture with the
// member's nickname, balance and counts, and links to sign out or to the pay pages. It opens
// while the mouse is over the head and closes itself once the mouse has left both.
#pragma once

#include <cstdint>
#include <string>

#include "account/account_api.h"
#include "app/common/popup_controller.h"

class CAccountApiWrapper;
class INavigation;

class CUserInfoController : public CPopupController {
 public:
  static constexpr std::uintptr_t kHoverTimerId = 1;
  static constexpr UINT kHoverTimerMs = 200;
  static constexpr int kOffsetX = 13;
  static constexpr int kOffsetY = 72;
  static constexpr int kWidth = 152;
  static constexpr int kHeight = 122;

  // The labels the card shows for a member's information.
  struct CardTexts {
    bool two_labels = false;  // "money-number-frame" with both, instead of "label"
    std::wstring label;
    std::wstring money;
    std::wstring number;
  };
  static CardTexts MakeCardTexts(const UserInfo& info);

  // Both outlive the card.
  CUserInfoController(CAccountApiWrapper& account, INavigation& navigation)
      : account_(account), navigation_(navigation) {}

  // Asks for fresh member information, then shows the record stored now beside `owner`'s
  // head picture; an open card only stops its hover check.
  void ShowAt(os::HWND owner);
  // The card closes once the cursor is off it, checked every 200 ms.
  void StartHoverCheck();
  void Close();
  bool IsShown() const;

  void OnClick(gui::CView* view) override;

 protected:
  LRESULT OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  void Fill();

  CAccountApiWrapper& account_;
  INavigation& navigation_;
};
