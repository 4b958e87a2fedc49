// Conversions between wide text (UTF-32 wchar_t), UTF-8, UTF-16LE and the process
// locale's codeset (the "ANSI code page"). Invalid or unmappable input never fails:
// an unmappable character becomes "?", an invalid UTF-8 sequence U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace os {

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// The codeset of the process locale (nl_langinfo(CODESET)); UTF-8 under the C/POSIX locale.
std::string AnsiCodeset();
std::wstring AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::wstring_view wide);

// The same conversions for a named codeset ("GB2312", "UTF-8", ...); an unknown codeset
// gives an empty result.
std::wstring CodesetToWide(std::string_view bytes, const std::string& codeset);
std::string WideToCodeset(std::wstring_view wide, const std::string& codeset);

// UTF-16LE bytes, as they cross a process or a stored file in the Windows format.
std::string WideToUtf16LE(std::wstring_view wide);
std::wstring Utf16LEToWide(std::string_view bytes);

}  // namespace os
