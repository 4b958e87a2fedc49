/*
 * Parses ini text with GLib into a flat map from (section, key) to string, and lookups convert
 * those strings on demand. LoadFile reads the whole file and hands it to LoadText, which fills the
 * map. One immutable snapshot serves the process: Current() loads it on first use and Reload()
 * swaps in a new one, both under g_current_mutex. The GetConfig shorthands take the snapshot
 * afresh on each call, so they see a reload at once.
 */
#include "core/app_config.h"

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "core/file_stream.h"
#include "core/text_util.h"
#include "platform/folders.h"

namespace utils {
namespace {

struct KeyFileDeleter {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::mutex g_current_mutex;
std::shared_ptr<const AppConfig> g_current;

// The result of LoadFile is dropped on purpose of the fallbacks: after a failed load the map is
// empty, so lookups return the caller's fallback.
std::shared_ptr<const AppConfig> LoadDefault() {
  auto config = std::make_shared<AppConfig>();
  config->LoadFile(AppConfig::DefaultPath());
  return config;
}

}  // namespace

bool AppConfig::LoadFile(const std::wstring& path) {
  // Cleared before the read, because a failed read returns without reaching LoadText, and old
  // values must not survive it.
  values_.clear();
  FileStream file(path, FileStream::Mode::kRead);
  std::string text;
  if (file.ReadAll(text) < 0) return false;
  return LoadText(text);
}

bool AppConfig::LoadText(const std::string& text) {
  values_.clear();
  std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
    return false;
  }
  gchar** groups = g_key_file_get_groups(file.get(), nullptr);
  for (gchar** group = groups; group && *group; ++group) {
    gchar** keys = g_key_file_get_keys(file.get(), *group, nullptr, nullptr);
    for (gchar** key = keys; key && *key; ++key) {
      gchar* value = g_key_file_get_string(file.get(), *group, *key, nullptr);
      // GLib returns null for a value it cannot convert, such as one with a bad escape; that key
      // is left out and later reads as missing.
      if (value) values_[{*group, *key}] = value;
      g_free(value);
    }
    g_strfreev(keys);
  }
  g_strfreev(groups);
  return true;
}

bool AppConfig::Has(const std::string& section, const std::string& key) const {
  return values_.count({section, key}) != 0;
}

std::string AppConfig::GetString(const std::string& section, const std::string& key,
                                 const std::string& fallback) const {
  auto it = values_.find({section, key});
  return it == values_.end() ? fallback : it->second;
}

// Converts the stored text at lookup: " 42 " gives 42, while "42x" leaves `end` at the "x" and
// gives the fallback.
int64_t AppConfig::GetInt(const std::string& section, const std::string& key,
                          int64_t fallback) const {
  auto it = values_.find({section, key});
  if (it == values_.end()) return fallback;
  const std::string text = Trim(it->second);
  if (text.empty()) return fallback;
  gchar* end = nullptr;
  // strtoll reports overflow only through errno and does not reset it, so a stale value would make
  // a good number look bad.
  errno = 0;
  gint64 value = g_ascii_strtoll(text.c_str(), &end, 10);
  if (errno != 0 || !end || *end != '\0') return fallback;
  return value;
}

bool AppConfig::GetBool(const std::string& section, const std::string& key, bool fallback) const {
  auto it = values_.find({section, key});
  if (it == values_.end()) return fallback;
  const std::string text = Trim(it->second);
  for (const char* yes : {"true", "yes", "on", "1"}) {
    if (g_ascii_strcasecmp(text.c_str(), yes) == 0) return true;
  }
  for (const char* no : {"false", "no", "off", "0"}) {
    if (g_ascii_strcasecmp(text.c_str(), no) == 0) return false;
  }
  return fallback;
}

std::wstring AppConfig::DefaultPath() {
  const char* named = std::getenv("KELMORIA_CONFIG");
  // A variable that is set but empty counts as unset.
  if (named && *named) return Utf8ToWide(named);
  return os::ProgramDir() + L"/kelmoria.ini";
}

std::shared_ptr<const AppConfig> AppConfig::Current() {
  // The lock is held during the first load, so threads arriving together wait for one read of the
  // file and share its result.
  std::lock_guard lock(g_current_mutex);
  if (!g_current) g_current = LoadDefault();
  return g_current;
}

void AppConfig::Reload() {
  // The file is read before the lock is taken, so readers keep getting the old snapshot meanwhile.
  // Whoever still holds that snapshot keeps it alive and unchanged.
  auto fresh = LoadDefault();
  std::lock_guard lock(g_current_mutex);
  g_current = std::move(fresh);
}

std::string GetConfigString(const std::string& section, const std::string& key,
                            const std::string& fallback) {
  return AppConfig::Current()->GetString(section, key, fallback);
}

int64_t GetConfigInt(const std::string& section, const std::string& key, int64_t fallback) {
  return AppConfig::Current()->GetInt(section, key, fallback);
}

bool GetConfigBool(const std::string& section, const std::string& key, bool fallback) {
  return AppConfig::Current()->GetBool(section, key, fallback);
}

}  // namespace utils
