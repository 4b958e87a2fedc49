// A second process for the account tests: sends WM_COPYDATA with tag argv[1] and the UTF-16LE
// text argv[2] to the account frame window, as an outside program hands a user over. Exits 0
// once the frame answered. With a message number argv[3], it then sends that message with an
// address-like lParam, as a hostile program could, and exits with 10 plus the frame's answer,
// or 5 when the frame refused it.
#include <cstdlib>
#include <string>

#include "platform/text_codec.h"
#include "platform/window.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const os::HWND frame = os::FindWindow(L"KmAccount", L"KmAccountWnd");
  if (frame == 0) return 3;
  const std::string bytes = os::WideToUtf16LE(os::Utf8ToWide(argv[2]));
  os::COPYDATASTRUCT data;
  data.dwData = std::strtoul(argv[1], nullptr, 10);
  data.cbData = static_cast<DWORD>(bytes.size());
  data.lpData = bytes.data();
  os::SendMessage(frame, os::WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  if (!os::IsWindow(frame)) return 4;
  if (argc < 4) return 0;
  const auto msg = static_cast<UINT>(std::strtoul(argv[3], nullptr, 10));
  LRESULT result = 0;
  if (!os::SendMessageTimeout(frame, msg, 0, 0x4141414141, os::SMTO_NORMAL,
                              os::kRemoteSendTimeoutMs, &result)) {
    return os::IsWindow(frame) ? 5 : 4;
  }
  return os::IsWindow(frame) ? 10 + static_cast<int>(result) : 4;
}
