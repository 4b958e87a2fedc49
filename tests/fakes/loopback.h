// Plain TCP endpoints on 127.0.0.1 for tests: a listener whose connects the kernel
// completes, and a port where nothing listens.
#pragma once

#include <cstdint>

namespace fakes {

class LoopbackListener {
 public:
  // Listens at once on a free port; throws when it cannot.
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  uint16_t port() const { return port_; }
  // Stops listening: later connects are refused.
  void Close();

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A port of 127.0.0.1 that was free a moment ago and has no listener.
uint16_t ClosedLoopbackPort();

}  // namespace fakes
