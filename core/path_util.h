// Path text helpers: no file access. Paths are POSIX ("/" separates, "/" is the root), but
// every helper that splits a path also accepts "\", so texts written the Windows way
// still split where the user expects.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// The longest name of one file or folder the file systems take, in bytes of its UTF-8 form.
inline constexpr size_t kMaxFileNameBytes = 255;
// head + stem + tail, with only `stem` shortened, between two characters, so that the whole
// name takes at most `max_bytes` in UTF-8. Empty when head and tail leave no room for a
// character of a stem that is not empty.
std::wstring FitFileName(std::wstring_view head, std::wstring_view stem, std::wstring_view tail,
                         size_t max_bytes = kMaxFileNameBytes);
