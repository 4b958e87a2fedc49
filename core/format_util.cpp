/*
 * Builds short display texts for times, sizes and file names. Sizes are scaled to a unit first,
 * then given fewer decimals as the number grows; FormatFileSize is the signed entry to the same
 * path.
 */
#include "core/format_util.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "core/text_util.h"

std::wstring GetLocalTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return {};
  std::array<char, 64> text{};
  std::snprintf(
      text.data(), text.size(), "%hu-%02hu-%02hu %2hu:%02hu",
      static_cast<unsigned short>(local.tm_year + 1900),
      static_cast<unsigned short>(local.tm_mon + 1), static_cast<unsigned short>(local.tm_mday),
      static_cast<unsigned short>(local.tm_hour), static_cast<unsigned short>(local.tm_min));
  return AnsiToWide(text.data());
}

std::wstring FormatByteSize(uint64_t bytes) {
  static constexpr std::array<const char*, 9> kUnits = {" B",  " KB", " MB", " GB", " TB",
                                                        " PB", " EB", " ZB", " YB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // Strictly greater, so 1024 stays "1024 B" while 1025 becomes "1.00 KB".
  while (value > 1024 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  const auto whole = static_cast<long long>(value);
  std::string number;
  // From 100 up the fraction is dropped, not rounded: 150.9 MB shows as "150 MB". Below that, 1536
  // bytes give "1.50 KB" and 10240 give "10.0 KB".
  if (whole >= 100 || (whole >= 1 && whole < 10 && unit == 0)) {
    number = std::to_string(whole);
  } else if (whole == 0) {
    number = "0";
  } else {
    // "%.1f" or "%.2f", but with "." whatever the locale says.
    std::array<char, 64> text{};
    auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                std::chars_format::fixed, whole >= 10 ? 1 : 2);
    number.assign(text.data(), result.ptr);
  }
  return AnsiToWide(number + kUnits[unit]);
}

std::wstring FormatFileSize(int64_t size) {
  // Clamped before the cast, which would turn a negative size into a huge one.
  return FormatByteSize(size < 0 ? 0 : static_cast<uint64_t>(size));
}

std::wstring ShortenFileName(const std::wstring& name, size_t max_chars) {
  static constexpr std::wstring_view kDots = L"...";
  // A limit of 4 or less leaves no useful room around the dots, so the name comes back whole.
  if (name.size() <= max_chars || max_chars <= kDots.size() + 1) return name;
  const size_t kept = max_chars - kDots.size();
  // The end keeps at least the extension while it takes no more than half of what is kept.
  const size_t dot = name.rfind(L'.');
  // A leading dot marks a hidden file, not an extension.
  const size_t extension = dot == std::wstring::npos || dot == 0 ? 0 : name.size() - dot;
  // With a limit of 13, 10 characters are kept: "holiday_photo.jpeg" has a tail of max(3, min(5,
  // 5)) = 5 and becomes "holid....jpeg".
  const size_t tail = std::max(kept / 3, std::min(extension, kept / 2));
  return name.substr(0, kept - tail) + std::wstring(kDots) + name.substr(name.size() - tail);
}
