// Path text helpers: no file access. Paths are POSIX ("/" separates, "/" is the root), but
// every helper that splits a path also accepts "\", so texts written the Windows way
// still split where the user expects.
#pragma once

#include <cstddef>
#include <string>

// The text after the last separator; with `drop_extension`, without the text from the
// last "." on, unless that "." is the name's first character. A text without separator
// is returned whole.
std::wstring GetFileName(const std::wstring& path, bool drop_extension = false);
// The text up to and including the last separator; empty when there is none.
std::wstring GetDirectory(const std::wstring& path);
// The text after the last "." of the file name, without the dot, case kept; empty when the
// name has no dot.
std::wstring GetFileExtension(const std::wstring& path);
// Appends the separator unless the text already ends with one ("/" or "\"); an empty text
// becomes the root "/".
void AppendBackslash(std::wstring& text);
// Whether the file's extension is one of a filter list such as "*.docx;*.doc;" (case does
// not matter). Only whole extensions match: "ocx" does not match "*.docx;". A path without
// extension matches only a filter that contains "*;". Empty path or filter: false.
bool MatchesFilter(const std::wstring& path, const std::wstring& filter);
// Turns every "\" into the separator "/" in place; returns how many it changed.
size_t NormalizeSlashes(std::wstring& text);
