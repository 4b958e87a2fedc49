/*
 * Fills the user card's named views and keeps a hover flag that the frame can read to decide
 * whether the card stays open. The two text setters look their label up by name at the time of the
 * call and do nothing when the layout has no such label. Clicks on the two buttons do no work
 * here: they are posted to the frame window as messages.
 */
#include "account/show_user_info_wnd.h"

#include "gui/label.h"
#include "gui/view.h"

namespace account {

void CShowUserInfoWnd::SetUserName(const std::wstring& name) {
  if (auto* label = dynamic_cast<gui::CLabel*>(FindControl(L"uifname"))) label->SetText(name);
}

void CShowUserInfoWnd::SetBalanceText(const std::wstring& text) {
  if (auto* label = dynamic_cast<gui::CLabel*>(FindControl(L"ustxt"))) label->SetText(text);
}

void CShowUserInfoWnd::SetButtonImage(const std::wstring& file) {
  SetButtonImages(FindControl(L"uifbtn"), file);
}

void CShowUserInfoWnd::EnableSignout() {
  if (gui::CView* button = FindControl(L"lgnout")) button->SetEnabled(true);
}

LRESULT CShowUserInfoWnd::HandleCustomMessage(UINT msg, WPARAM, LPARAM, bool& handled) {
  handled = false;  // the window still tracks the pointer for its views
  switch (msg) {
    case os::WM_MOUSEMOVE:
      hovered_ = true;
      // Windows ends a leave request once it has reported the leave, so WM_MOUSELEAVE clears the
      // flag and the next move asks anew. A failed call also leaves it false, and the following
      // move tries again.
      if (!tracking_) {
        os::TRACKMOUSEEVENT tme;
        tme.dwFlags = os::TME_LEAVE | os::TME_HOVER;
        tme.hwndTrack = GetHWND();
        tme.dwHoverTime = 1;
        tracking_ = os::TrackMouseEvent(&tme) != FALSE;
      }
      break;
    case os::WM_MOUSEHOVER:
      hovered_ = true;
      break;
    case os::WM_MOUSELEAVE:
      hovered_ = false;
      tracking_ = false;
      break;
    default:
      break;
  }
  return 0;
}

void CShowUserInfoWnd::OnClickNamed(const std::wstring& name, gui::CView* sender) {
  if (name == L"lgnout") {
    if (!sender->IsEnabled()) return;
    sender->SetEnabled(false);  // one request until the card is shown again
    os::PostMessage(frame_, kMsgSignoutRequest, 0, 0);
  } else if (name == L"uifbtn") {
    os::PostMessage(frame_, kMsgUserCardButton, 0, 0);
  } else {
    WindowImplBase::OnClickNamed(name, sender);
  }
}

}  // namespace account
