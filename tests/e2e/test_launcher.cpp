/*
 * Registers a window class and opens a 10 by 10 popup whose procedure keeps the first message from
 * 0x400 up with its WPARAM and passes the rest to the default procedure.
 */
#include "e2e/test_launcher.h"

#include "app/shell/launcher_handshake.h"

namespace e2e {

TestLauncher::TestLauncher() {
  os::WNDCLASS wc;
  wc.lpfnWndProc = &Proc;
  wc.lpszClassName = L"E2eLauncher";
  os::RegisterClass(&wc);
  os::AcceptFromOtherProcesses(L"E2eLauncher", {kNamedMessage, kLauncherDefaultMessage});
  hwnd_ =
      os::CreateWindowEx(0, L"E2eLauncher", L"launcher", os::WS_POPUP, 0, 0, 10, 10, 0, nullptr);
  // The record is static: without this reset Proc would ignore this launcher's first message after
  // an earlier one had recorded its own.
  message_ = 0;
  wparam_ = 0;
}

TestLauncher::~TestLauncher() { os::DestroyWindow(hwnd_); }

LRESULT TestLauncher::Proc(os::HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg >= 0x400 && message_ == 0) {
    message_ = msg;
    wparam_ = wparam;
    return 0;
  }
  return os::DefWindowProc(hwnd, msg, wparam, lparam);
}

}  // namespace e2e
