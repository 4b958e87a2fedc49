/*
 * Splits, matches and builds path texts purely as strings, without asking the file system whether
 * anything exists. The splitting helpers share one search for the last "/" or "\", and the filter
 * match builds on the extension helper, which itself starts from the file name, so a dot in a
 * folder name never counts as an extension. Name fitting works in UTF-8 bytes instead of wide
 * characters.
 */
#include "core/path_util.h"

#include <cwctype>

#include "core/text_util.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

size_t LastSeparator(const std::wstring& path) { return path.find_last_of(L"/\\"); }

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

}  // namespace

std::wstring GetFileName(const std::wstring& path, bool drop_extension) {
  size_t sep = LastSeparator(path);
  std::wstring name = sep == std::wstring::npos ? path : path.substr(sep + 1);
  if (drop_extension) {
    // "a.tar.gz" becomes "a.tar"; ".profile" stays whole, because its only dot is at position 0.
    size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot != 0) name.erase(dot);
  }
  return name;
}

std::wstring GetDirectory(const std::wstring& path) {
  size_t sep = LastSeparator(path);
  // The separator stays, so this text followed by GetFileName's gives the path back unchanged.
  return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1);
}

std::wstring GetFileExtension(const std::wstring& path) {
  std::wstring name = GetFileName(path);
  size_t dot = name.rfind(L'.');
  // Unlike the drop in GetFileName, a leading dot counts here: ".profile" has the extension
  // "profile".
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

void AppendBackslash(std::wstring& text) {
  if (text.empty() || !IsSeparator(text.back())) text += L'/';
}

bool MatchesFilter(const std::wstring& path, const std::wstring& filter) {
  if (path.empty() || filter.empty()) return false;
  const std::wstring upper_filter = Upper(filter);
  const std::wstring ext = Upper(GetFileExtension(path));
  if (ext.empty()) return upper_filter.find(L"*;") != std::wstring::npos;
  // Each occurrence must be a whole entry's extension: it starts right after "*", "." or
  // ";" (or at the start) and ends at ";" or at the end of the filter.
  for (size_t at = upper_filter.find(ext); at != std::wstring::npos;
       at = upper_filter.find(ext, at + 1)) {
    // With "DOC" in "*.DOCX;*.DOC;" the hit at 2 ends before "X" and is refused; the search goes
    // on and accepts the one at 9, which ends at ";".
    size_t end = at + ext.size();
    bool ends_entry = end == upper_filter.size() || upper_filter[end] == L';';
    bool starts_entry = at == 0 || upper_filter[at - 1] == L'.' || upper_filter[at - 1] == L'*' ||
                        upper_filter[at - 1] == L';';
    if (starts_entry && ends_entry) return true;
  }
  return false;
}

size_t NormalizeSlashes(std::wstring& text) {
  size_t changed = 0;
  for (wchar_t& c : text) {
    if (c == L'\\') {
      c = L'/';
      ++changed;
    }
  }
  return changed;
}

std::wstring FitFileName(std::wstring_view head, std::wstring_view stem, std::wstring_view tail,
                         size_t max_bytes) {
  const size_t fixed = WideToUtf8(head).size() + WideToUtf8(tail).size();
  // Checked before the subtraction below, which is unsigned and would wrap to a huge allowance.
  if (fixed > max_bytes) return {};
  const std::wstring kept = CutToUtf8Size(stem, max_bytes - fixed);
  // A stem that was empty from the start is fine and gives head + tail; one cut down to nothing
  // gives no name.
  if (kept.empty() && !stem.empty()) return {};
  std::wstring name(head);
  name += kept;
  name += tail;
  return name;
}
