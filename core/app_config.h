// The implementation's settings (server hosts, ports, keys, salts): an ini file named
// kelmoria.ini beside the programs, or the file that KELMORIA_CONFIG names. A missing file,
// section or key gives the caller's built-in value; a file that is not a valid ini file
// reads as empty. Sections and keys are case-sensitive ([crypto] des_key=...).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace utils {

class AppConfig {
 public:
  AppConfig() = default;

  // Replaces the values by the file's; false (and empty) when it cannot be read or parsed.
  bool LoadFile(const std::wstring& path);
  bool LoadText(const std::string& text);

  bool Has(const std::string& section, const std::string& key) const;
  // The value, or `fallback` when the key is missing.
  std::string GetString(const std::string& section, const std::string& key,
                        const std::string& fallback) const;
  // A decimal integer (blanks around it allowed); `fallback` when missing or not a number.
  int64_t GetInt(const std::string& section, const std::string& key, int64_t fallback) const;
  // true/false, yes/no, on/off or 1/0 in any case; `fallback` otherwise.
  bool GetBool(const std::string& section, const std::string& key, bool fallback) const;

  // $KELMORIA_CONFIG when set, else kelmoria.ini in the program's folder.
  static std::wstring DefaultPath();
  // The settings of this process, read from DefaultPath() on first use.
  static std::shared_ptr<const AppConfig> Current();
  // Reads DefaultPath() again (for tests that write a new file).
  static void Reload();

 private:
  std::map<std::pair<std::string, std::string>, std::string> values_;
};

// Shorthands over AppConfig::Current().
std::string GetConfigString(const std::string& section, const std::string& key,
                            const std::string& fallback);
int64_t GetConfigInt(const std::string& section, const std::string& key, int64_t fallback);
bool GetConfigBool(const std::string& section, const std::string& key, bool fallback);

}  // namespace utils
