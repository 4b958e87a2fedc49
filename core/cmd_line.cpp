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
    if (t.find(L'"', value_start) == value_start) {
      ++value_start;  // a quoted value: up to the next double quote, blanks included
      value_end = t.find(L'"', value_start);
    } else {
      value_end = t.find(L' ', value_start);
    }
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
  const std::wstring text = JoinArguments(argc, argv);
  return Parse(text.c_str());
}

bool CCmdLine::HasKey(const std::wstring& name) const { return Find(name) != switches_.end(); }

CCmdLine::SwitchMap::const_iterator CCmdLine::Find(const std::wstring& name) const {
  return switches_.find(Key(name));
}

const wchar_t* CCmdLine::GetValue(const std::wstring& name) const {
  auto it = Find(name);
  return it == switches_.end() ? nullptr : it->second.c_str();
}

std::wstring JoinArguments(int argc, const char* const* argv) {
  std::wstring text;
  for (int i = 1; argv && i < argc; ++i) {
    if (!argv[i]) continue;
    std::wstring arg = Utf8ToWide(argv[i]);
    if (!text.empty()) text += L' ';
    if (arg.empty() || arg.find(L' ') != std::wstring::npos) {
      text += L'"';
      text += arg;
      text += L'"';
    } else {
      text += arg;
    }
  }
  return text;
}

}  // namespace WinUtils
