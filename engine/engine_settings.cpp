#include "engine/engine_settings.h"

#include <mutex>

namespace {

std::mutex& SettingsMutex() {
  static std::mutex mutex;
  return mutex;
}

EngineSettings LoadFromSettingsFile() {
  EngineSettings settings;
  return settings;
}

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
