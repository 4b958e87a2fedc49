/*
 * Raises another instance's window and passes it text by a blocking send with a time limit.
 */
#include "app/shell/instance_handover.h"

#include "platform/text_codec.h"
#include "platform/window.h"

void BringWindowToFront(os::HWND hwnd) {
  os::ShowWindow(hwnd, os::SW_SHOW);
  if (os::IsIconic(hwnd)) os::SendMessage(hwnd, os::WM_SYSCOMMAND, os::SC_RESTORE, 0);
  os::SetActiveWindow(hwnd);
  os::SetForegroundWindow(hwnd);
}

void SendCopyDataText(os::HWND hwnd, const std::wstring& text, DWORD timeout_ms) {
  std::string bytes = os::WideToUtf16LE(text);
  // Two zero bytes make one UTF-16 terminator and count in cbData: "ab" is sent as 4 + 2 = 6
  // bytes.
  bytes.append(2, '\0');
  os::COPYDATASTRUCT data;
  data.cbData = static_cast<DWORD>(bytes.size());
  data.lpData = bytes.data();
  LRESULT result = 0;
  os::SendMessageTimeout(hwnd, os::WM_COPYDATA, 1, reinterpret_cast<LPARAM>(&data), os::SMTO_NORMAL,
                         timeout_ms, &result);
}
