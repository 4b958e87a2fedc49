/*
 * Turns a command line into a map from switch name to value. Parse scans one text for marks and
 * separators, while ParseArguments keeps the boundaries of arguments already split; both clear the
 * old switches and add new ones through Store. Store and Find pass names through Key, so lookups
 * follow the same case rule as storage.
 */
#include "core/cmd_line.h"

#include <cwctype>

#include "core/text_util.h"

namespace WinUtils {

CCmdLine::CCmdLine(const wchar_t* text, int case_sensitive) : case_sensitive_(case_sensitive) {
  if (text) Parse(text);
}

CCmdLine::~CCmdLine() = default;

std::wstring CCmdLine::Key(const std::wstring& name) const {
  if (case_sensitive_ != 0) return name;
  std::wstring lower = name;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  return lower;
}

void CCmdLine::Store(const std::wstring& name, const std::wstring& value) {
  if (name.empty()) return;
  switches_.emplace(Key(name), value);  // never replaces: the first occurrence wins
}

bool CCmdLine::Parse(const wchar_t* text) {
  if (!text) return false;
  text_ = text;
  switches_.clear();
  const std::wstring& t = text_;
  const size_t npos = std::wstring::npos;
  size_t pos = 0;
  while (pos < t.size()) {
    const size_t mark = t.find_first_of(L"-/", pos);
    // A mark that is the last character has no name after it and ends the scan.
    if (mark == npos || mark + 1 >= t.size()) break;
    const size_t name_start = mark + 1;
    const size_t sep = t.find_first_of(L" :", name_start);
    if (sep == npos) {
      Store(t.substr(name_start), L"");
      break;
    }
    const std::wstring name = t.substr(name_start, sep - name_start);
    if (sep == t.size() - 1) {
      Store(name, L"");
      break;
    }
    size_t value_start = sep + 1;
    size_t value_end = npos;
    // True only when the quote comes directly after the separator. For /Out:"a b" -n 5 the
    // separator is at 4, the value runs from 6 up to the quote at 9, and the scan resumes at 10.
    if (t.find(L'"', value_start) == value_start) {
      ++value_start;  // a quoted value: up to the next double quote, blanks included
      value_end = t.find(L'"', value_start);
    } else {
      value_end = t.find(L' ', value_start);
    }
    // No closing quote or blank: the rest of the text is the value.
    if (value_end == npos) {
      Store(name, t.substr(value_start));
      break;
    }
    Store(name, t.substr(value_start, value_end - value_start));
    pos = value_end + 1;
  }
  return !switches_.empty();
}

bool CCmdLine::ParseArguments(int argc, const char* const* argv) {
  std::vector<std::wstring> args;
  for (int i = 1; argv && i < argc; ++i) {
    if (argv[i]) args.push_back(Utf8ToWide(argv[i]));
  }
  return ParseArguments(args);
}

namespace {

// A lone "-" is a plain argument and can be a value. "/" marks no switch here, unlike in Parse, so
// a rooted path can follow a switch as its value.
bool IsSwitch(const std::wstring& arg) { return arg.size() > 1 && arg[0] == L'-'; }

}  // namespace

bool CCmdLine::ParseArguments(const std::vector<std::wstring>& args) {
  text_.clear();
  switches_.clear();
  for (const std::wstring& arg : args) {
    if (!text_.empty()) text_ += L' ';
    text_ += arg;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    if (!IsSwitch(args[i])) continue;
    const std::wstring name = args[i].substr(1);
    // Only the first colon splits: "-u:a:b" stores "a:b" under "u".
    const size_t colon = name.find(L':');
    if (colon != std::wstring::npos) {
      Store(name.substr(0, colon), name.substr(colon + 1));
    } else if (i + 1 < args.size() && !IsSwitch(args[i + 1])) {
      Store(name, args[++i]);
    } else {
      Store(name, L"");
    }
  }
  return !switches_.empty();
}

bool CCmdLine::HasKey(const std::wstring& name) const { return Find(name) != switches_.end(); }

CCmdLine::SwitchMap::const_iterator CCmdLine::Find(const std::wstring& name) const {
  return switches_.find(Key(name));
}

// The pointer lasts until the next successful start of a parse clears the map, or the parser is
// destroyed.
const wchar_t* CCmdLine::GetValue(const std::wstring& name) const {
  auto it = Find(name);
  return it == switches_.end() ? nullptr : it->second.c_str();
}

}  // namespace WinUtils
