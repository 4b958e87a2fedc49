// Reads switches ("-name value", "/name:value", "-name \"a b\"") and their values, either
// from one command-line text, split the Windows way, or from a program's arguments as the
// system handed them over, which are never joined and split again: a value that holds
// quotes or blanks stays one value.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace WinUtils {

class CCmdLine {
 public:
  using SwitchMap = std::map<std::wstring, std::wstring>;

  // `case_sensitive` 0: switch names are lower-cased when stored and looked up.
  explicit CCmdLine(const wchar_t* text = nullptr, int case_sensitive = 0);
  virtual ~CCmdLine();
  CCmdLine(const CCmdLine&) = delete;
  CCmdLine& operator=(const CCmdLine&) = delete;

  // Null text: false and nothing changes. Otherwise replaces the switches by the text's;
  // true when at least one switch was found. The first occurrence of a switch wins.
  bool Parse(const wchar_t* text);
  // Replaces the switches by those of the arguments after argv[0] (UTF-8), taken one by one:
  // an argument "-name" (or "-name:value") is a switch, and the argument after it is its
  // value unless it is a switch itself. Other arguments are ignored. True when at least one
  // switch was found. GetText then holds the arguments joined by blanks, for display only.
  bool ParseArguments(int argc, const char* const* argv);
  bool ParseArguments(const std::vector<std::wstring>& args);

  bool HasKey(const std::wstring& name) const;
  SwitchMap::const_iterator Find(const std::wstring& name) const;
  SwitchMap::const_iterator End() const { return switches_.end(); }
  // The value (empty for a switch without one), or null when the switch is absent. The
  // text stays owned by the parser.
  const wchar_t* GetValue(const std::wstring& name) const;

  const std::wstring& GetText() const { return text_; }
  const SwitchMap& GetSwitches() const { return switches_; }

 private:
  std::wstring Key(const std::wstring& name) const;
  void Store(const std::wstring& name, const std::wstring& value);

  std::wstring text_;
  SwitchMap switches_;
  int case_sensitive_;
};

}  // namespace WinUtils
