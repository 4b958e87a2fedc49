/*
 * Forwards conversions between wide, code-page and UTF-8 text to the platform codec, and adds
 * number formatting, number parsing and in-place upper-casing. Nothing is stored between calls.
 * The pointer overloads test for null themselves, because a string view cannot be built from a
 * null pointer. The integer formatters share one digit loop, which alone checks the radix.
 */
#include "core/text_util.h"

#include <climits>
#include <cwchar>
#include <cwctype>

#include "platform/text_codec.h"

std::string WideToAnsi(std::wstring_view wide) { return os::WideToAnsi(wide); }
std::string WideToAnsi(const wchar_t* wide) { return wide ? os::WideToAnsi(wide) : std::string(); }
std::string WideToStdString(std::wstring_view wide) { return os::WideToAnsi(wide); }
std::wstring AnsiToWide(std::string_view ansi) { return os::AnsiToWide(ansi); }
std::wstring AnsiToWide(const char* ansi) { return ansi ? os::AnsiToWide(ansi) : std::wstring(); }
std::wstring Utf8ToWide(std::string_view utf8) { return os::Utf8ToWide(utf8); }
std::wstring Utf8ToWide(const char* utf8) { return utf8 ? os::Utf8ToWide(utf8) : std::wstring(); }
std::string WideToUtf8(std::wstring_view wide) { return os::WideToUtf8(wide); }
std::string WideToUtf8(const wchar_t* wide) { return wide ? os::WideToUtf8(wide) : std::string(); }

namespace {

// Bytes of one character in UTF-8, as WideToUtf8 writes it (a character that is not one
// becomes U+FFFD, three bytes).
size_t Utf8Size(wchar_t c) {
  const auto cp = static_cast<char32_t>(c);
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 3;
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  return cp < 0x10000 ? 3 : 4;
}

}  // namespace

std::wstring CutToUtf8Size(std::wstring_view text, size_t max_bytes) {
  size_t bytes = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    bytes += Utf8Size(text[i]);
    // The sum already includes text[i], so the cut leaves it out. With a limit of 5 and characters
    // of 1, 2 and 3 bytes the sums are 1, 3 and 6, and the first two characters are returned.
    if (bytes > max_bytes) return std::wstring(text.substr(0, i));
  }
  return std::wstring(text);
}

namespace {

std::string UnsignedToText(uint64_t value, int radix) {
  if (radix < 2 || radix > 36) return {};
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string reversed;
  // Digits come out lowest first: 26 in radix 16 gives "a", then "1", reversed to "1a". The body
  // runs before the test, so 0 yields "0".
  do {
    reversed += kDigits[value % static_cast<uint64_t>(radix)];
    value /= static_cast<uint64_t>(radix);
  } while (value != 0);
  return {reversed.rbegin(), reversed.rend()};
}

}  // namespace

std::string IntToStringA(int value, int radix) {
  if (radix == 10 && value < 0) {
    // Negate in 64 bits so INT_MIN does not overflow.
    return "-" + UnsignedToText(static_cast<uint64_t>(-static_cast<int64_t>(value)), 10);
  }
  // The 32-bit cast keeps the bit pattern: -1 in radix 16 gives "ffffffff", not sixteen digits.
  return UnsignedToText(static_cast<uint32_t>(value), radix);
}

std::wstring IntToString(int value, int radix) {
  std::string narrow = IntToStringA(value, radix);
  return {narrow.begin(), narrow.end()};
}

std::string UIntToStdString(uint32_t value, int radix) { return UnsignedToText(value, radix); }

std::string UInt64ToStdString(uint64_t value, int radix) { return UnsignedToText(value, radix); }

int32_t StringToLong(const std::wstring& text, int base) {
  long value = std::wcstol(text.c_str(), nullptr, base);
  // wcstol stops at the limits of long, which may be 64 bits wide, so the narrower range is
  // enforced here.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

double StringToDouble(const std::wstring& text) { return std::wcstod(text.c_str(), nullptr); }

wchar_t* UpperCaseText(wchar_t* buffer, size_t size) {
  if (!buffer || size == 0) return nullptr;
  size_t length = 0;
  while (length < size && buffer[length] != L'\0') ++length;
  // Checked before any character is changed, so a buffer without a terminator is left as it was.
  if (length == size) return nullptr;
  for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<wchar_t>(std::towupper(buffer[i]));
  return buffer;
}
