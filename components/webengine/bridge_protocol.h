// The script bridge between the web processes and the program. At start each web process's
// extension makes a socket pair and hands one end to the program; a page's call of a host
// function is one request frame on it, answered by one frame the program writes from its main
// loop. Frames are a 32-bit length and a serialised GVariant; the program reads them as
// untrusted input. Shared by the program and the extension (which links nothing of ours).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/webengine/script_value.h"

namespace webengine {

// The name of the extension's message that carries its end of the socket pair.
inline constexpr char kBridgeMessage[] = "kelm-script-bridge";
// How long a page's call waits for its answer, and how large a frame may be.
inline constexpr int kBridgeAnswerMs = 2000;
inline constexpr std::uint32_t kBridgeFrameMax = 1u << 20;

struct BridgeRequest {
  enum class Kind : std::uint8_t { kNames = 1, kCall = 2 };
  Kind kind = Kind::kNames;
  std::uint32_t seq = 0;
  std::uint64_t page_id = 0;
  std::string origin;  // of the calling main frame
  std::string name;
  std::vector<ScriptValue> args;
};

struct BridgeAnswer {
  std::uint32_t seq = 0;
  bool handled = false;
  std::vector<std::string> names;
  ScriptValue result;
};

std::string EncodeRequest(const BridgeRequest& request);
std::optional<BridgeRequest> DecodeRequest(const std::string& bytes);
std::string EncodeAnswer(const BridgeAnswer& answer);
std::optional<BridgeAnswer> DecodeAnswer(const std::string& bytes);

// Writes one frame; false when the socket failed.
bool WriteFrame(int fd, const std::string& payload);
// Reads one frame within `timeout_ms`; nothing on time-out, end, error or an oversized frame.
std::optional<std::string> ReadFrame(int fd, int timeout_ms);

// "scheme://host[:port]" of an http or https address; empty for any other.
std::string OriginOf(const std::string& url);

}  // namespace webengine
