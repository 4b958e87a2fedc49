// The program's end of one web process's script bridge: served from the main loop, each
// request frame read, answered by the engine and written back. A broken or hostile frame
// closes the end; the web process's calls then answer nothing.
#pragma once

#include <glib.h>

#include <functional>

#include "components/webengine/bridge_protocol.h"

namespace webengine {

class BridgeEndpoint {
 public:
  using Answerer = std::function<BridgeAnswer(const BridgeRequest&)>;

  // Takes `fd`.
  BridgeEndpoint(int fd, Answerer answerer);
  ~BridgeEndpoint();
  BridgeEndpoint(const BridgeEndpoint&) = delete;
  BridgeEndpoint& operator=(const BridgeEndpoint&) = delete;

  bool closed() const { return fd_ < 0; }

 private:
  static gboolean OnReadable(gint fd, GIOCondition condition, gpointer self);
  void Close();

  int fd_;
  guint source_ = 0;
  Answerer answerer_;
};

}  // namespace webengine
