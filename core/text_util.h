// Text conversions between wide (UTF-32), UTF-8 and the system code page, and the number
// helpers of the C run time the program is written with. Null or empty input gives empty
// output; nothing here fails loudly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Wide text to the system code page (the process locale's codeset).
std::string WideToAnsi(std::wstring_view wide);
std::string WideToAnsi(const wchar_t* wide);
// The same conversion, named for callers that want a byte string.
std::string WideToStdString(std::wstring_view wide);
std::wstring AnsiToWide(std::string_view ansi);
std::wstring AnsiToWide(const char* ansi);
std::wstring Utf8ToWide(std::string_view utf8);
std::wstring Utf8ToWide(const char* utf8);
std::string WideToUtf8(std::wstring_view wide);
std::string WideToUtf8(const wchar_t* wide);
// The longest head of the text whose UTF-8 form takes at most `max_bytes`: cut between two
// characters, never inside one.
std::wstring CutToUtf8Size(std::wstring_view text, size_t max_bytes);

// Integer to text in `radix` (2 to 36, lowercase digits above 9; any other radix gives an
// empty text). A negative value has a sign only in radix 10; other radices print the
// value's two's-complement bits, as the C run time does.
std::string IntToStringA(int value, int radix = 10);
std::wstring IntToString(int value, int radix = 10);
std::string UIntToStdString(uint32_t value, int radix = 10);
std::string UInt64ToStdString(uint64_t value, int radix = 10);

// wcstol with a 32-bit result: out-of-range values clamp to the 32-bit limits.
int32_t StringToLong(const std::wstring& text, int base = 10);
// The leading number of the text (after blanks), 0 when there is none.
double StringToDouble(const std::wstring& text);

// Upper-cases the zero-terminated text in `buffer` (at most `size` characters, the zero
// included) in place; null when the buffer is null or holds no terminator within `size`.
wchar_t* UpperCaseText(wchar_t* buffer, size_t size);
