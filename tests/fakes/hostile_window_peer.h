// A hostile process of the same user on the window channel: it reaches another process's
// window socket directly and sends frames that the window layer's own senders never would
// (addresses where numbers belong, any message number to any published window).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/window.h"
#include "platform/window_channel.h"

namespace fakes {

// The folder of the user's published windows and window sockets.
std::filesystem::path WindowDir();

// A connection to the window socket of process `pid`; -1 when there is none.
int RawConnect(pid_t pid, bool nonblocking = false);

// The receiver's verdict on a connection: closed, or answered (with the reply).
struct Verdict {
  bool closed = false;
  bool answered = false;
  os::internal::Reply reply;
};
// Waits at most `bound_ms` for it.
Verdict AwaitVerdict(int fd, int bound_ms = 10000);

// The top-level windows process `pid` published, with their classes.
struct PublishedWindow {
  os::HWND hwnd = 0;
  std::wstring class_name;
};
std::vector<PublishedWindow> PublishedWindows(pid_t pid);

// What became of a sweep of message numbers.
struct Sweep {
  std::vector<UINT> served;      // answered with a reply that says it ran
  std::vector<UINT> refused;     // the connection closed, or a reply that says it did not run
  std::vector<UINT> unanswered;  // neither within the bound
};

// Sends (or posts, `kind`) every message from `first` to `last` to window `hwnd` of process
// `pid` with the given arguments, one connection each, a few at a time.
Sweep SweepMessages(pid_t pid, os::HWND hwnd, std::uint32_t kind, UINT first, UINT last,
                    WPARAM wparam, LPARAM lparam);

}  // namespace fakes
