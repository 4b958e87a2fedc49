// Splits a command line into switches ("-name value", "/name:value", "-name \"a b\"") and
// their values. The main program and the PDF helper program both read their switches
// through it; on Linux they feed it the arguments after argv[0], re-quoted as one text.
#pragma once

#include <map>
#include <string>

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
  // Parses the arguments after argv[0], joined by JoinArguments.
  bool ParseArguments(int argc, const char* const* argv);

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

// The arguments after argv[0] (UTF-8) as one text, blank-separated; an argument that is
// empty or holds a blank is put in double quotes.
std::wstring JoinArguments(int argc, const char* const* argv);

}  // namespace WinUtils
