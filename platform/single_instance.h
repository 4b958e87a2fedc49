// A named, per-user single-instance lock (the "Global\..." named event of Windows): a lock
// file in the user's private runtime folder held with flock for as long as the object lives.
#pragma once

#include <string>

namespace os {

class SingleInstanceLock {
 public:
  // Opens or creates the lock named `name` (any text; characters a file name cannot hold
  // are replaced) and tries to take it.
  explicit SingleInstanceLock(const std::wstring& name);
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  // True when another live process (or another object of this process) holds the lock.
  bool AlreadyExists() const { return fd_ >= 0 && !held_; }
  // True when this object holds the lock.
  bool Held() const { return held_; }
  // True when the lock file could be opened at all.
  bool IsValid() const { return fd_ >= 0; }
  // Why the lock file could not be opened (no private runtime folder, a planted file); empty
  // when it could.
  const std::wstring& error() const { return error_; }

 private:
  int fd_ = -1;
  std::wstring error_;
  bool held_ = false;
};

// Turns any object name into a safe file-name part: "/", "\\", ":" and control characters
// become "_"; an empty name becomes "_".
std::string SafeObjectName(const std::wstring& name);

}  // namespace os
