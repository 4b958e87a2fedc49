// Files, folders and temporary files by path (wide text, POSIX paths).
#pragma once

#include <cstdint>
#include <string>

// Removes a file (not a folder); true when it was removed.
bool DeleteFilePath(const std::wstring& path);
// A file or a folder of that name exists.
bool FileExists(const std::wstring& path);
// A regular file (not a folder, FIFO, socket or device) of that name exists; a link counts
// as what it points to. Never opens the file, so a FIFO cannot block the caller.
bool IsRegularFile(const std::wstring& path);
// The size of a regular file; 0 when it is missing or not a regular file.
uint64_t GetFileSize64(const std::wstring& path);
// Creates the folder and every missing parent; true when it is a folder afterwards. A
// failure removes the folders this call created, newest first. Rejects what IsValidPath
// rejects.
bool MakeDirectories(const std::wstring& path);
// Whether the text is the file system's root ("/").
bool IsDriveRoot(const std::wstring& text);
// A rooted path whose text after the root holds no double separator, no "\" and none of
// ? * : " | < > and no control character.
bool IsValidPath(const std::wstring& text);
// stem + extension when nothing of that name exists; else stem(n) + extension for the first
// n in 1..999 that is free; stem(999) + extension when all are taken.
std::wstring MakeUniqueFileName(const std::wstring& stem, const std::wstring& extension);
// The folder the program treats as 32-bit program files, with a trailing separator.
std::wstring GetProgramFilesX86();

// The program's private temporary folder with a trailing separator; empty when there is none.
std::wstring GetTempDirectory();
// A new, empty file of a unique name ("~km" + unique part + ".tmp") in the temporary
// folder; empty when none could be created.
std::wstring MakeTempFileName();
