// The browser engine as the browser layer sees it: started once per process with its settings,
// shut down once. Which engine runs is chosen at start-up (SetEngine); without a choice the
// null engine runs, which creates no pages.
#pragma once

#include <memory>
#include <string>

namespace webengine {

struct EngineSettings {
  bool no_sandbox = true;
  bool multi_threaded_message_loop = false;  // accepted and ignored: one UI loop serves all
  std::string cache_path;                    // empty: cache and cookies in memory only
  bool persist_session_cookies = true;
  std::string locale = "zh-CN";
};

class Engine {
 public:
  virtual ~Engine() = default;
  // False when the engine cannot run in this process.
  virtual bool Initialize(const EngineSettings& settings) = 0;
  virtual void Shutdown() = 0;
  virtual bool IsInitialized() const = 0;
};

// Installs the process's engine (null: the null engine). Call before the runtime starts.
void SetEngine(std::unique_ptr<Engine> engine);
// The process's engine; the null engine when none was installed.
Engine& GetEngine();

std::unique_ptr<Engine> CreateNullEngine();

}  // namespace webengine
