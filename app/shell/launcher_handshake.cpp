/*
 * Works out which window wants to know our main window, then sends it the handle. The command line
 * is parsed twice: the outer switches carry a base64 text that is itself a command line, with the
 * window and message numbers in it.
 */
#include "app/shell/launcher_handshake.h"

#include <cwchar>

#include "app/shell/shared_handshake_block.h"
#include "core/cipher.h"
#include "core/cmd_line.h"
#include "platform/text_codec.h"
#include "platform/window.h"

namespace {

DWORD ReadNumber(const WinUtils::CCmdLine& cmd, const wchar_t* name) {
  const wchar_t* value = cmd.GetValue(name);
  // Missing and non-numeric values both give 0, which FindLauncherTarget takes as no window.
  if (value == nullptr) return 0;
  return static_cast<DWORD>(std::wcstol(value, nullptr, 10));
}

}  // namespace

bool ReadLauncherArgs(const std::wstring& command_line, LauncherArgs* args) {
  WinUtils::CCmdLine cmd(command_line.c_str(), 0);
  const wchar_t* type = cmd.GetValue(L"launchertype");
  if (type == nullptr) return false;
  args->type = type;
  const wchar_t* encoded = cmd.GetValue(L"launchercmdline");
  args->command_line =
      encoded != nullptr ? os::AnsiToWide(Base64Decode(os::WideToAnsi(encoded))) : L"";
  return true;
}

LauncherTarget FindLauncherTarget(const std::wstring& command_line) {
  LauncherTarget target;
  LauncherArgs args;
  if (ReadLauncherArgs(command_line, &args) && args.type == L"kelmpdf") {
    WinUtils::CCmdLine cmd(args.command_line.c_str(), 0);
    target.hwnd = ReadNumber(cmd, L"h");
    target.message = ReadNumber(cmd, L"m");
  }
  // The fallback replaces both fields, so a message number given without a usable window is
  // dropped: "-h 0 -m 5" ends with message 1441.
  if (target.hwnd == 0) {
    target.hwnd = GetSharedPartnerWindow();
    target.message = kLauncherDefaultMessage;
  }
  return target;
}

void NotifyLauncher(const std::wstring& command_line, os::HWND main_window, DWORD timeout_ms) {
  const LauncherTarget target = FindLauncherTarget(command_line);
  if (target.hwnd == 0) return;
  LRESULT result = 0;
  os::SendMessageTimeout(target.hwnd, target.message, main_window, 0, os::SMTO_NORMAL, timeout_ms,
                         &result);
}
