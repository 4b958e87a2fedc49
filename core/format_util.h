// Texts shown to the user: the local time of a completed conversion, file sizes and names.
#pragma once

#include <cstdint>
#include <string>

// The local time as "year-mm-dd hh:mm", the hour padded with a blank ("2024-03-05  9:07").
std::wstring GetLocalTimeText();
// Sizes with a unit in steps of 1024: "0 B", "1024 B", "1.00 KB", "10.0 KB", "150 MB".
std::wstring FormatByteSize(uint64_t bytes);
std::wstring FormatFileSize(int64_t size);
// A file name as a message shows it beside other words: a name longer than `max_chars`
// keeps its beginning and its last characters (where the extension tells the kind) around
// "...", so the words after it stay in view.
std::wstring ShortenFileName(const std::wstring& name, size_t max_chars);
