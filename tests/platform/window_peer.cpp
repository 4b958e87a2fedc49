// A second process for the cross-process window tests: one window of class "KelmoriaWindow"
// that answers 0x2403 with 1, checks the UTF-16 text of WM_COPYDATA against argv[1], and on
// 0x2404 asks the window named by wParam (in the test process) for 0x2405 and adds one.
// Prints "ready <hwnd>" once the window exists; exits 0 when every check passed.
#include <cstdio>
#include <string>

#include "platform/text_codec.h"
#include "platform/window.h"

namespace {

std::wstring g_expected;
bool g_copydata_ok = false;

LRESULT PeerProc(os::HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case 0x2403:
      return 1;
    case 0x2404:
      return os::SendMessage(static_cast<os::HWND>(wp), 0x2405, 0, 0) + 1;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_expected = os::Utf8ToWide(argv[1]);
  os::WNDCLASS wc;
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = L"KelmoriaWindow";
  os::RegisterClass(&wc);
  const os::HWND hwnd =
      os::CreateWindowEx(0, L"KelmoriaWindow", L"peer", os::WS_POPUP, 0, 0, 100, 100, 0, nullptr);
  if (!hwnd) return 4;
  std::printf("ready %u\n", hwnd);
  std::fflush(stdout);
  os::MSG msg;
  while (os::GetMessage(&msg, 0, 0, 0)) os::DispatchMessage(&msg);
  return static_cast<int>(msg.wParam);
}
