#include "components/webengine/web_engine.h"

namespace webengine {

namespace {

// Starts and stops, and shows nothing: for processes without a display and for tests.
class NullEngine : public Engine {
 public:
  bool Initialize(const EngineSettings&) override {
    initialized_ = true;
    return true;
  }
  void Shutdown() override { initialized_ = false; }
  bool IsInitialized() const override { return initialized_; }

 private:
  bool initialized_ = false;
};

}  // namespace

std::unique_ptr<Engine> CreateNullEngine() { return std::make_unique<NullEngine>(); }

}  // namespace webengine
