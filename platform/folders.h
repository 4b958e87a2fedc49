// The well-known folders of the program, mapped to their Linux places.
#pragma once

#include <string>
#include <vector>

namespace os {

// The folder of the running program (/proc/self/exe), with no trailing separator.
std::wstring ProgramDir();
// $XDG_DATA_HOME, else ~/.local/share: what the program calls "%appdata%".
std::wstring AppDataDir();
// $XDG_CONFIG_HOME, else ~/.config.
std::wstring ConfigDir();
// $XDG_CACHE_HOME, else ~/.cache.
std::wstring CacheDir();
// Per-user runtime files (locks, sockets, the window directory): $XDG_RUNTIME_DIR when it is
// this user's folder with mode 0700, else <CacheDir>/kelmoria/run (created 0700). Never a
// folder others can reach: empty when no such folder can be had, and the cross-process
// features are then refused.
std::wstring RuntimeDir();
// $TMPDIR (else /tmp) / kelmoria-<uid>, created with mode 0700: the program's "%temp%". When
// that name is taken by another user or a link, <CacheDir>/kelmoria/tmp instead; empty when
// neither can be had.
std::wstring TempDir();
// Why RuntimeDir() or TempDir() came back empty, for the error a caller shows.
std::wstring PrivateFolderError();
// ~/.local/opt: the 32-bit program-files folder.
std::wstring ProgramFilesDir();
// $HOME.
std::wstring HomeDir();

// Creates a folder and its parents; true when it exists afterwards.
bool CreateDirectories(const std::wstring& path);
// Creates the folder `path` (its missing parents as CreateDirectories does) and each of
// `subfolders` inside it with mode 0700, and tightens existing ones of this user to 0700: they
// hold the user's own files. A link or another user's folder in their place is neither
// followed nor changed. True when all of them are this user's private folders afterwards.
bool CreatePrivateFolders(const std::wstring& path,
                          const std::vector<std::wstring>& subfolders = {});

}  // namespace os
