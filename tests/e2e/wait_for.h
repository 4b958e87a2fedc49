// Waiting on what the programs under test do: a window, a file, a request seen by a fake.
// Every wait runs this process's window messages meanwhile, so that the programs' sends to
// our own windows (the test launcher, the clipboard requestor) are answered.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace e2e {

// Far above what any step takes in a sanitizer build on a loaded machine; a wait only ever
// reaches it when something is wrong.
inline constexpr std::chrono::milliseconds kBound{30000};

// Runs our messages until `done` holds; false (and a test failure naming `what`) when
// `bound` passed first.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound,
             const std::string& what);
inline bool WaitFor(const std::function<bool()>& done, const std::string& what) {
  return WaitFor(done, kBound, what);
}

// The same without a failure: for the caller that tries something else afterwards.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kBound);

}  // namespace e2e
