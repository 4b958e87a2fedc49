/*
 * Converts text between wide strings, UTF-8, UTF-16LE and the locale's character set. A wide
 * character holds one whole code point, and UTF-8 is the middle form: conversions to and from
 * other character sets pass through it and iconv. Malformed input does not stop a conversion; the
 * Unicode paths put U+FFFD in its place and the iconv paths "?". An empty result can also mean
 * that iconv does not know the character set.
 */
#include "platform/text_codec.h"

#include <iconv.h>
#include <langinfo.h>
#include <string.h>
#include <cerrno>

namespace os {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t cp) {
  // Surrogates and values above 0x10FFFF have no UTF-8 form. As an example of the branches below,
  // U+20AC takes the three-byte one and gives E2 82 AC.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsUtf8Codeset(const std::string& codeset) {
  return strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "utf8") == 0;
}

// One iconv conversion; bytes it cannot convert become `fallback` in the target.
std::string Iconv(const char* to, const char* from, std::string_view in, std::string_view fallback,
                  size_t in_unit) {
  // `in_unit` is how many input bytes one fallback stands for: 1 for byte text, the whole sequence
  // when a single UTF-8 character is passed in.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out;
  char buf[4096];
  char* inp = const_cast<char*>(in.data());
  size_t inleft = in.size();
  while (inleft > 0) {
    char* outp = buf;
    size_t outleft = sizeof buf;
    size_t rc = iconv(cd, &inp, &inleft, &outp, &outleft);
    out.append(buf, static_cast<size_t>(outp - buf));
    if (rc == static_cast<size_t>(-1)) {
      // The output buffer was full; its content is already appended, so the loop goes on with the
      // remaining input.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: skip one input unit, write the fallback.
      size_t skip = inleft < in_unit ? inleft : in_unit;
      inp += skip;
      inleft -= skip;
      out.append(fallback);
    }
  }
  // A call without input writes the bytes that return a stateful encoding to its initial state.
  char* outp = buf;
  size_t outleft = sizeof buf;
  iconv(cd, nullptr, nullptr, &outp, &outleft);
  out.append(buf, static_cast<size_t>(outp - buf));
  iconv_close(cd);
  return out;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length; 0 marks a stray continuation byte or an invalid lead.
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out += kReplacement;
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin rejects overlong forms: C0 80 decodes to 0, below 0x80, and ends as two U+FFFD. Only
    // one byte is skipped on an error, so in E2 41 42 the "A" and "B" survive.
    if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += kReplacement;
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(cp);
    i += len;
  }
  return out;
}

std::string WideToUtf8(std::wstring_view w) {
  std::string out;
  out.reserve(w.size());
  for (wchar_t c : w) AppendUtf8(out, static_cast<char32_t>(c));
  return out;
}

// Follows the locale set with setlocale; before such a call the C locale applies, which gives
// UTF-8.
std::string AnsiCodeset() {
  const char* cs = nl_langinfo(CODESET);
  std::string codeset = cs ? cs : "";
  // The plain C/POSIX locale reports ASCII; the program then speaks UTF-8.
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") return "UTF-8";
  return codeset;
}

std::wstring CodesetToWide(std::string_view bytes, const std::string& codeset) {
  if (IsUtf8Codeset(codeset)) return Utf8ToWide(bytes);
  return Utf8ToWide(Iconv("UTF-8", codeset.c_str(), bytes, "?", 1));
}

std::string WideToCodeset(std::wstring_view wide, const std::string& codeset) {
  if (IsUtf8Codeset(codeset)) return WideToUtf8(wide);
  // Without this probe an unknown character set would yield a "?" for each character, because the
  // loop turns an empty conversion into one.
  iconv_t probe = iconv_open(codeset.c_str(), "UTF-8");
  if (probe == reinterpret_cast<iconv_t>(-1)) return {};
  iconv_close(probe);
  // Unmappable characters become "?": convert one character at a time.
  std::string out;
  for (wchar_t c : wide) {
    std::string one = WideToUtf8(std::wstring_view(&c, 1));
    std::string conv = Iconv(codeset.c_str(), "UTF-8", one, "?", one.size());
    out += conv.empty() ? "?" : conv;
  }
  return out;
}

std::wstring AnsiToWide(std::string_view ansi) { return CodesetToWide(ansi, AnsiCodeset()); }

std::string WideToAnsi(std::wstring_view wide) { return WideToCodeset(wide, AnsiCodeset()); }

std::string WideToUtf16LE(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size() * 2);
  auto put = [&out](char16_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (wchar_t wc : wide) {
    auto cp = static_cast<char32_t>(wc);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00, stored as 3D D8
      // 00 DE.
      cp -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (cp >> 10)));
      put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      put(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::wstring Utf16LEToWide(std::string_view bytes) {
  std::wstring out;
  // An odd last byte is dropped.
  size_t n = bytes.size() / 2;
  auto unit = [&bytes](size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  };
  for (size_t i = 0; i < n; ++i) {
    char16_t u = unit(i);
    // A high surrogate counts only with a low one right after it: D83D DE00 gives 0x10000 + 0xF400
    // + 0x200 = U+1F600. A lone half becomes U+FFFD, and the unit after it is read afresh.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      out += static_cast<wchar_t>(cp);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += kReplacement;
    } else {
      out += static_cast<wchar_t>(u);
    }
  }
  return out;
}

}  // namespace os
