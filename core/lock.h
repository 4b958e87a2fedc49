// The program's locks: a recursive critical section and its scoped guard.
#pragma once

#include "platform/critical_section.h"

namespace utils {

class CriticalSection {
 public:
  void Lock() { cs_.Enter(); }
  void Unlock() { cs_.Leave(); }

 private:
  os::CriticalSection cs_;
};

class AutoLock {
 public:
  explicit AutoLock(CriticalSection& cs) : cs_(cs) { cs_.Lock(); }
  ~AutoLock() { cs_.Unlock(); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  CriticalSection& cs_;
};

}  // namespace utils
