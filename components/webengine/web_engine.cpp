/*
 * Keeps the process's engine in a function-local static, filled by SetEngine or, when GetEngine
 * finds it empty, by a null engine that then stays until SetEngine replaces it.
 */
#include "components/webengine/web_engine.h"

#include <utility>

namespace webengine {

namespace {

std::unique_ptr<Engine>& EngineSlot() {
  static std::unique_ptr<Engine> engine;
  return engine;
}

}  // namespace

void SetEngine(std::unique_ptr<Engine> engine) { EngineSlot() = std::move(engine); }

bool HasEngine() { return EngineSlot() != nullptr; }

std::unique_ptr<Engine> CreateDefaultEngine() {
  return HasWebKitDisplay() ? CreateWebKitEngine() : CreateNullEngine();
}

Engine& GetEngine() {
  auto& slot = EngineSlot();
  if (!slot) slot = CreateNullEngine();
  return *slot;
}

}  // namespace webengine
