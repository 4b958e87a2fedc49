/*
 * Keeps one process-wide set of engine settings behind a mutex. The first access fills it from the
 * settings file, each value falling back to its built-in default; later calls copy it out or
 * replace it whole, so a reader never sees half of a change.
 */
#include "engine/engine_settings.h"

#include <mutex>

#include "core/app_config.h"

namespace {

std::mutex& SettingsMutex() {
  static std::mutex mutex;
  return mutex;
}

EngineSettings LoadFromSettingsFile() {
  const EngineSettings defaults;
  EngineSettings settings;
  settings.convert_base_url =
      utils::GetConfigString("conversion", "base_url", defaults.convert_base_url);
  settings.sign_salt = utils::GetConfigString("conversion", "sign_salt", defaults.sign_salt);
  settings.default_email =
      utils::GetConfigString("conversion", "default_email", defaults.default_email);
  const int64_t interval =
      utils::GetConfigInt("conversion", "repoll_interval_ms", defaults.repoll_interval_ms);
  // Checked while still 64 bits wide, so a large number cannot wrap when narrowed. 3600000 is
  // accepted; 0, -5 or 3600001 gives the default 30000.
  settings.repoll_interval_ms = interval > 0 && interval <= 3600000 ? static_cast<DWORD>(interval)
                                                                    : defaults.repoll_interval_ms;
  settings.pay_base_url = utils::GetConfigString("pay", "base_url", defaults.pay_base_url);
  settings.pay_public_key = utils::GetConfigString("pay", "public_key", defaults.pay_public_key);
  settings.pay_flag_key = utils::GetConfigString("pay", "flag_key", defaults.pay_flag_key);
  return settings;
}

// Call with SettingsMutex held: the reference is to the shared object. The first call loads the
// file under that lock, so loading must not call GetEngineSettings, which would lock the same
// mutex again.
EngineSettings& Current() {
  static EngineSettings settings = LoadFromSettingsFile();
  return settings;
}

}  // namespace

EngineSettings GetEngineSettings() {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  return Current();
}

void SetEngineSettings(const EngineSettings& settings) {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  Current() = settings;
}

void ReloadEngineSettings() {
  utils::AppConfig::Reload();
  EngineSettings settings = LoadFromSettingsFile();
  std::lock_guard<std::mutex> lock(SettingsMutex());
  Current() = settings;
}
