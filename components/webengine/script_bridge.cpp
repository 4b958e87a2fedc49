/*
 * Serves a bridge socket from the main loop. OnReadable takes one frame per wake-up, decodes it,
 * passes it to the answerer and writes the answer back under the request's number. A frame that
 * cannot be read or decoded, or a hang-up without data, closes the socket and drops the source.
 */
#include "components/webengine/script_bridge.h"

#include <glib-unix.h>
#include <unistd.h>

#include <utility>

namespace webengine {

namespace {

// A frame already announced by its socket arrives at once; this only bounds a stalled one.
constexpr int kFrameReadMs = 2000;

}  // namespace

BridgeEndpoint::BridgeEndpoint(int fd, Answerer answerer)
    : fd_(fd), answerer_(std::move(answerer)) {
  source_ = g_unix_fd_add(fd_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                          &BridgeEndpoint::OnReadable, this);
}

BridgeEndpoint::~BridgeEndpoint() { Close(); }

void BridgeEndpoint::Close() {
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

gboolean BridgeEndpoint::OnReadable(gint, GIOCondition condition, gpointer self) {
  auto* endpoint = static_cast<BridgeEndpoint*>(self);
  std::optional<std::string> frame;
  if ((condition & G_IO_IN) != 0) frame = ReadFrame(endpoint->fd_, kFrameReadMs);
  std::optional<BridgeRequest> request;
  if (frame) request = DecodeRequest(*frame);
  if (!request) {
    // Zeroed so that Close, run later by the destructor, does not remove an id GLib has already
    // dropped.
    endpoint->source_ = 0;  // removed by returning false
    if (endpoint->fd_ >= 0) close(endpoint->fd_);
    endpoint->fd_ = -1;
    return G_SOURCE_REMOVE;
  }
  BridgeAnswer answer = endpoint->answerer_(*request);
  answer.seq = request->seq;
  if (endpoint->fd_ >= 0) WriteFrame(endpoint->fd_, EncodeAnswer(answer));
  return G_SOURCE_CONTINUE;
}

}  // namespace webengine
