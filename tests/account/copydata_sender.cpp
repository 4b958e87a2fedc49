// A second process for the account tests: sends WM_COPYDATA with tag argv[1] and the UTF-16LE
// text argv[2] to the account frame window, as an outside program hands a user over. Exits 0
// once the frame answered.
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
  return os::IsWindow(frame) ? 0 : 4;
}
