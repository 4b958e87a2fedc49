// The well-known folders of the program, mapped to their Linux places.
#pragma once

#include <string>

namespace os {

// The folder of the running program (/proc/self/exe), with no trailing separator.
std::wstring ProgramDir();
// $XDG_DATA_HOME, else ~/.local/share: what the program calls "%appdata%".
std::wstring AppDataDir();
// $XDG_CONFIG_HOME, else ~/.config.
std::wstring ConfigDir();
// $XDG_RUNTIME_DIR, else the temporary folder: per-user runtime files (locks, sockets).
std::wstring RuntimeDir();
// $TMPDIR (else /tmp) / kelmoria-<uid>, created with mode 0700: the program's "%temp%".
std::wstring TempDir();
// ~/.local/opt: the 32-bit program-files folder.
std::wstring ProgramFilesDir();
// $HOME.
std::wstring HomeDir();

// Creates a folder and its parents; true when it exists afterwards.
bool CreateDirectories(const std::wstring& path);

}  // namespace os
