// A second process for the cross-process window tests: one window of class "KelmoriaWindow"
// with one child window. The top-level window answers 0x2403 with 1, checks the UTF-16 text of
// WM_COPYDATA against argv[1], and on 0x2404 asks the window named by wParam (in the test
// process) for 0x2405 and adds one. For the hostile-peer tests it also tells how its listener
// fares: 0x2406 the open connections, 0x2407 the held request bytes plus waiting requests,
// 0x2408 how often its UI thread's timer has fired. Its class takes exactly these private
// messages from other processes.
// A second top-level window, of the class "PeerControl", reads lParam of every private message
// as the address of a text, as the system's controls read theirs: no other process may reach
// it with one.
// Prints "ready <hwnd> <child> <control>" once the windows exist; exits 0 when every check
// passed.
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/text_codec.h"
#include "platform/window.h"
#include "platform/window_channel.h"

namespace {

std::wstring g_expected;
bool g_copydata_ok = false;
LRESULT g_ticks = 0;

LRESULT PeerProc(os::HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case 0x2403:
      return 1;
    case 0x2404:
      return os::SendMessage(static_cast<os::HWND>(wp), 0x2405, 0, 0) + 1;
    case 0x2406:
      return static_cast<LRESULT>(os::internal::GetListenerStats().connections);
    case 0x2407: {
      const auto stats = os::internal::GetListenerStats();
      return static_cast<LRESULT>(stats.buffered_bytes + stats.pending_requests);
    }
    case 0x2408:
      return g_ticks;
    // As a control answers them: through the caller's buffers.
    case os::WM_GETTEXT: {
      auto* buffer = reinterpret_cast<wchar_t*>(lp);
      const std::wstring text = os::GetWindowText(hwnd);
      const std::size_t n = std::min<std::size_t>(text.size(), wp > 0 ? wp - 1 : 0);
      text.copy(buffer, n);
      buffer[n] = L'\0';
      return static_cast<LRESULT>(n);
    }
    case os::WM_SETTEXT:
      return os::SetWindowText(hwnd, reinterpret_cast<const wchar_t*>(lp));
    case os::WM_TIMER:
      ++g_ticks;
      return 0;
    case os::WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const os::COPYDATASTRUCT*>(lp);
      const std::string bytes(static_cast<const char*>(cds->lpData), cds->cbData);
      g_copydata_ok = wp == 1 && bytes.size() == 2 * g_expected.size() + 2 &&
                      os::Utf16LEToWide(bytes) == g_expected + L'\0';
      return g_copydata_ok ? 1 : 0;
    }
    case os::WM_DESTROY:
      os::PostQuitMessage(g_copydata_ok ? 0 : 3);
      return 0;
    default:
      return os::DefWindowProc(hwnd, msg, wp, lp);
  }
}

LRESULT ControlProc(os::HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg >= WM_USER && lp != 0) {
    return static_cast<LRESULT>(std::wcslen(reinterpret_cast<const wchar_t*>(lp)));
  }
  return os::DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_expected = os::Utf8ToWide(argv[1]);
  os::WNDCLASS wc;
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = L"KelmoriaWindow";
  os::RegisterClass(&wc);
  os::AcceptFromOtherProcesses(L"KelmoriaWindow", {0x2403, 0x2404, 0x2406, 0x2407, 0x2408});
  os::WNDCLASS control_class;
  control_class.lpfnWndProc = ControlProc;
  control_class.lpszClassName = L"PeerControl";
  os::RegisterClass(&control_class);
  // First: the test process's windows come right after the peer's main window.
  const os::HWND control =
      os::CreateWindowEx(0, L"PeerControl", L"control", os::WS_POPUP, 0, 0, 10, 10, 0, nullptr);
  if (!control) return 4;
  const os::HWND hwnd =
      os::CreateWindowEx(0, L"KelmoriaWindow", L"peer", os::WS_POPUP, 0, 0, 100, 100, 0, nullptr);
  if (!hwnd) return 4;
  const os::HWND child =
      os::CreateWindowEx(0, L"KelmoriaWindow", L"child", os::WS_CHILD, 0, 0, 10, 10, hwnd, nullptr);
  if (!child) return 4;
  os::SetTimer(hwnd, 1, 5);
  std::printf("ready %u %u %u\n", hwnd, child, control);
  std::fflush(stdout);
  os::MSG msg;
  while (os::GetMessage(&msg, 0, 0, 0)) os::DispatchMessage(&msg);
  return static_cast<int>(msg.wParam);
}
