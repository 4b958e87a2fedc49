// Start-up's hand-shake with the outside launcher that may have started us: it learns our
// main window, either through the window and message its command line names ("-launchertype
// kelmpdf -launchercmdline <base64 of "-h <window> -m <message>">") or, failing that, as
// message 1441 to the window it left in the shared block.
#pragma once

#include <string>

#include "platform/message_queue.h"

struct LauncherArgs {
  std::wstring type;
  std::wstring command_line;  // decoded; empty when missing or not base64
};

// False when the command line has no "launchertype" switch (names not case-sensitive).
bool ReadLauncherArgs(const std::wstring& command_line, LauncherArgs* args);

struct LauncherTarget {
  os::HWND hwnd = 0;
  UINT message = 0;
};
inline constexpr UINT kLauncherDefaultMessage = 1441;

// Where the main window's handle goes; hwnd 0 when nowhere.
LauncherTarget FindLauncherTarget(const std::wstring& command_line);

// Sends our main window to the launcher; a launcher that does not answer within the bound
// costs start-up no more than that.
inline constexpr DWORD kLauncherTimeoutMs = 2000;
void NotifyLauncher(const std::wstring& command_line, os::HWND main_window,
                    DWORD timeout_ms = kLauncherTimeoutMs);
