/*
 * Treats an ini file as a list of decoded lines that is loaded anew for each operation. Reads go
 * through Lookup, which scans for the section and key, and the reader then strips quotes or
 * converts digits. Writes end up in WriteStrings, which checks the names and values, loads the
 * lines, lets SetKey patch them in memory and hands the joined text to an atomic file write.
 * SectionOf and KeyOf classify the lines in both directions, so the key a read finds is the one a
 * write replaces.
 */
#include "core/ini_file.h"

#include <climits>
#include <cwctype>
#include <optional>
#include <vector>

#include "core/file_stream.h"
#include "core/text_util.h"

namespace {

std::wstring Trim(const std::wstring& text) {
  size_t first = 0;
  while (first < text.size() && std::iswspace(text[first])) ++first;
  size_t last = text.size();
  while (last > first && std::iswspace(text[last - 1])) --last;
  return text.substr(first, last - first);
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// An unreadable file and an empty one both give no lines, so a lookup in either ends in the
// caller's fallback.
std::vector<std::wstring> ReadLines(const std::wstring& path) {
  utils::FileStream file(path, utils::FileStream::Mode::kRead);
  std::string bytes;
  if (file.ReadAll(bytes) < 0) return {};
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);  // a UTF-8 byte-order mark
  std::vector<std::wstring> lines;
  size_t start = 0;
  // The comparison includes the end of the text so that whatever follows the last line break is
  // seen, even when empty: "a\nb\n" gives "a", "b" and "". After that piece start is size + 1 and
  // the loop ends.
  while (start <= bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(Utf8ToWide(line));
    start = end + 1;
  }
  // Drops the empty piece after a final line break. WriteStrings ends every line with a break, so
  // without this each rewrite would add a blank line to the file.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// "[name]" gives the name; anything else gives nothing.
std::optional<std::wstring> SectionOf(const std::wstring& line) {
  std::wstring text = Trim(line);
  if (text.size() < 2 || text.front() != L'[') return std::nullopt;
  size_t close = text.find(L']');
  if (close == std::wstring::npos) return std::nullopt;
  // The bracket found is at index 1 or later, so the length cannot wrap; "[]" gives an empty name.
  // Text after the bracket is ignored.
  return Trim(text.substr(1, close - 1));
}

// "key=value" gives the trimmed key; comments (";" or "#") and other lines give nothing.
std::optional<std::wstring> KeyOf(const std::wstring& line, std::wstring* value) {
  std::wstring text = Trim(line);
  if (text.empty() || text[0] == L';' || text[0] == L'#' || text[0] == L'[') return std::nullopt;
  // The first equals sign splits the line, so "url=a=b" gives the key "url" and the value "a=b".
  size_t equals = text.find(L'=');
  if (equals == std::wstring::npos) return std::nullopt;
  if (value) *value = Trim(text.substr(equals + 1));
  return Trim(text.substr(0, equals));
}

// A section that appears twice is searched in both places, in file order.
std::optional<std::wstring> Lookup(const std::wstring& path, const std::wstring& section,
                                   const std::wstring& key) {
  bool in_section = false;
  for (const std::wstring& line : ReadLines(path)) {
    if (auto name = SectionOf(line)) {
      in_section = SameName(*name, section);
      continue;
    }
    std::wstring value;
    auto found = KeyOf(line, &value);
    if (in_section && found && SameName(*found, key)) return value;
  }
  return std::nullopt;
}

}  // namespace

IniFile::IniFile(std::wstring path, std::wstring section)
    : path_(std::move(path)), section_(std::move(section)) {}

std::wstring IniFile::ReadString(const std::wstring& key, const std::wstring& fallback) const {
  auto value = Lookup(path_, section_, key);
  if (!value) return fallback;
  // The size test keeps a lone quote from serving as both ends. Trimming came earlier, so blanks
  // inside the quotes survive.
  if (value->size() >= 2 && value->front() == L'"' && value->back() == L'"') {
    return value->substr(1, value->size() - 2);
  }
  return *value;
}

int IniFile::ReadInt(const std::wstring& key, int fallback) const {
  auto value = Lookup(path_, section_, key);
  if (!value) return fallback;
  // Only an optional sign and decimal digits: "12abc" reads 12, "abc" reads 0.
  const std::wstring& text = *value;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  long long number = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    number = number * 10 + (text[i] - L'0');
    // Stopping just past the magnitude of INT_MIN keeps a long digit string from overflowing
    // number. "-2147483648" is read exactly, while "99999999999" stops at 9999999999 and is
    // clamped to INT_MAX below.
    if (number > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) number = -number;
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int>(number);
}

bool IniFile::WriteInt(const std::wstring& key, int value) const {
  return WriteString(key, std::to_wstring(value));
}

bool IniFile::WriteString(const std::wstring& key, const std::wstring& value) const {
  return WriteStrings({{key, value}});
}

bool IniFile::WriteStrings(
    const std::vector<std::pair<std::wstring, std::wstring>>& entries) const {
  if (path_.empty() || section_.empty() || entries.empty()) return false;
  // Nothing written may start a line, a section or a key of its own.
  if (section_.find_first_of(L"[]\r\n") != std::wstring::npos) return false;
  for (const auto& [key, value] : entries) {
    // An equals sign in a key would break the round trip, because KeyOf splits at the first one:
    // "a=b" would read back as the key "a".
    if (key.empty() || key.find_first_of(L"=[]\r\n") != std::wstring::npos ||
        value.find_first_of(L"\r\n") != std::wstring::npos) {
      return false;
    }
  }
  std::vector<std::wstring> lines = ReadLines(path_);
  for (const auto& [key, value] : entries) SetKey(lines, key, value);
  std::string text;
  for (const std::wstring& line : lines) {
    text += WideToUtf8(line);
    text += '\n';
  }
  return utils::WriteFileAtomically(path_, text);
}

void IniFile::SetKey(std::vector<std::wstring>& lines, const std::wstring& key,
                     const std::wstring& value) const {
  const std::wstring entry = key + L"=" + value;
  bool in_section = false;
  size_t insert_at = std::wstring::npos;  // after the last key line of the section
  for (size_t i = 0; i < lines.size(); ++i) {
    if (auto name = SectionOf(lines[i])) {
      in_section = SameName(*name, section_);
      // Gives a section without keys a place for the new entry, directly below its header. A later
      // section of the same name moves the place there.
      if (in_section) insert_at = i + 1;
      continue;
    }
    if (!in_section) continue;
    if (auto found = KeyOf(lines[i], nullptr)) {
      if (SameName(*found, key)) {
        lines[i] = entry;
        return;
      }
      // Following the last key line, not the section's end, keeps trailing blanks and comments
      // below the new entry: y=2 goes right after x=1 even if a blank line separates that from the
      // next section.
      insert_at = i + 1;
    }
  }
  if (insert_at != std::wstring::npos) {
    lines.insert(lines.begin() + static_cast<long>(insert_at), entry);
  } else {
    lines.push_back(L"[" + section_ + L"]");
    lines.push_back(entry);
  }
}
