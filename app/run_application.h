// The main program from its first instruction to its exit code: browser sub-process or not,
// one instance per user, the main window, the launcher hand-shake, the loop and the shutdown.
#pragma once

#include <string>

#include "platform/message_queue.h"

inline constexpr const wchar_t* kSingleInstanceName =
    L"Global\\{4CC3E694-53BD-46B7-B2F1-030BBD63DABE}";
inline constexpr const wchar_t* kMainWindowClass = L"KelmoriaWindow";
inline constexpr const wchar_t* kMainWindowTitle = L"Quenvar2018";
inline constexpr DWORD kMainWindowStyle = 0x86070000u;

// The exit code. `instance` is kept by the GUI context; argv is the program's own.
int RunApplication(void* instance, int argc, char** argv);

// Starts the statistics reporter and updater beside the program, without waiting; a missing
// or failing updater is not reported.
void LaunchUpdater();
