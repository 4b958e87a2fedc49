/*
 * Shows the sign-in window and the dimming layer as a pair: ShowLogin raises the layer, and the
 * callback it registers lowers it again.
 */
#include "app/user/login_controller.h"

#include "app/user/account_api_wrapper.h"
#include "gui/view.h"

void CLoginController::SetViews(gui::CView* dimming_view, os::HWND main_window) {
  dimming_view_ = dimming_view;
  main_window_ = main_window;
}

void CLoginController::ShowLogin(os::HWND owner) {
  if (!account_.ShowAccountWindow(owner, this)) return;
  if (dimming_view_ != nullptr) dimming_view_->SetVisible(true);
}

void CLoginController::OnWindowHidden(int) {
  if (dimming_view_ != nullptr) dimming_view_->SetVisible(false);
}
