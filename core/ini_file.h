// One section of a Windows-style ini file, read and written key by key the way the
// profile functions do: no cache, section and key names compared ignoring case, the first
// of repeated keys wins, lines that are neither a section nor a key are ignored. Every
// write rewrites the whole file through a temporary file renamed into place.
#pragma once

#include <string>
#include <utility>
#include <vector>

class IniFile {
 public:
  IniFile(std::wstring path, std::wstring section);

  // The value's leading decimal number (optional sign; 0 when it has none); `fallback`
  // when the file, section or key is missing.
  int ReadInt(const std::wstring& key, int fallback) const;
  // The value with blanks and one pair of enclosing double quotes removed.
  std::wstring ReadString(const std::wstring& key, const std::wstring& fallback) const;
  // Sets the key (adding the section and the file when missing); false when the file
  // cannot be written.
  bool WriteInt(const std::wstring& key, int value) const;
  bool WriteString(const std::wstring& key, const std::wstring& value) const;
  // Sets several keys of the section in one rewrite of the file: a reader, or a crash, sees
  // all of them or none. Nothing is written when one of them cannot be.
  bool WriteStrings(const std::vector<std::pair<std::wstring, std::wstring>>& entries) const;

 private:
  // Sets the key in the file's lines (adding it, and the section, when missing).
  void SetKey(std::vector<std::wstring>& lines, const std::wstring& key,
              const std::wstring& value) const;

  std::wstring path_;
  std::wstring section_;
};
