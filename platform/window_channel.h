// The frames one process sends another over the per-process socket of the window directory,
// and what a receiver accepts from another process. Not for use outside platform/.
//
// A request is a fixed header, then `data_len` bytes (WM_COPYDATA only); the answer is a fixed
// reply. Numbers cross as numbers: only system messages whose arguments are plain values,
// the private messages a window's class declares it takes from other processes, and
// WM_COPYDATA sent with its bytes, go to another process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window.h"

namespace os::internal {

inline constexpr std::uint32_t kFrameMagic = 0x324D574B;  // "KWM2"
inline constexpr std::uint32_t kKindSend = 1;
inline constexpr std::uint32_t kKindPost = 2;
inline constexpr std::uint32_t kKindCall = 3;  // a RemoteOp in `message`, its argument in wparam
// The largest WM_COPYDATA payload that crosses processes.
inline constexpr std::uint32_t kMaxCopyData = 1u << 20;

struct Request {
  std::uint32_t magic = kFrameMagic;
  std::uint32_t kind = 0;
  std::uint32_t hwnd = 0;
  std::uint32_t message = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
  std::uint64_t data_tag = 0;
  std::uint32_t data_len = 0;
  std::uint32_t has_data = 0;
};

struct Reply {
  std::int64_t result = 0;
  std::uint32_t ok = 0;
  std::uint32_t pad = 0;
};

// True for the system messages (below WM_USER) whose wParam and lParam are plain numbers (no
// address of the sender's memory), which may be sent or posted to another process as they are.
// False for every private message (WM_USER and above): what one of those carries depends on
// the window that takes it.
bool CarriesPlainValues(UINT msg);

// True when a header has the shape of a request one process may make of another: a known
// kind, WM_COPYDATA only sent and with at most kMaxCopyData bytes, no bytes with any other
// message, a system message only with plain values. Private messages pass here: the receiver
// decides on them. What a sender checks before it sends.
bool IsWellFormedRequest(const Request& req);

// True when this process serves a request from another: well formed, and a private message
// only when the class of the window it is for takes that message from other processes
// (AcceptFromOtherProcesses). The listener closes the connection of any other request.
bool IsAcceptableRequest(const Request& req);

// Starts the listener of this process on the socket `name` inside the open folder `dir`
// (once; later calls do nothing). False when it cannot listen.
bool StartListener(int dir, const std::string& name);

// What the listener holds right now: open connections, buffered request bytes and requests
// waiting for a window thread. All return to 0 once the peers are gone.
struct ListenerStats {
  std::size_t connections = 0;
  std::size_t buffered_bytes = 0;
  std::size_t pending_requests = 0;
};
ListenerStats GetListenerStats();

}  // namespace os::internal
