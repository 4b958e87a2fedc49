/*
 * Supplies a millisecond tick from the monotonic clock, or from an injected source guarded by one
 * mutex.
 */
#include "platform/tick.h"

#include <time.h>
#include <mutex>

namespace os {
namespace {

std::mutex g_source_mutex;
std::function<DWORD()> g_source;

DWORD MonotonicTick() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  auto ms = static_cast<unsigned long long>(ts.tv_sec) * 1000ull +
            static_cast<unsigned long long>(ts.tv_nsec) / 1000000ull;
  return static_cast<DWORD>(ms);  // keeps the low 32 bits: the tick wraps like Windows'
}

}  // namespace

DWORD GetTickCount() {
  // The source runs with the lock held, so it must not call GetTickCount itself: std::mutex is not
  // recursive.
  std::lock_guard lock(g_source_mutex);
  return g_source ? g_source() : MonotonicTick();
}

ScopedTickSource::ScopedTickSource(std::function<DWORD()> source) {
  std::lock_guard lock(g_source_mutex);
  g_source = std::move(source);
}

ScopedTickSource::~ScopedTickSource() {
  std::lock_guard lock(g_source_mutex);
  g_source = nullptr;
}

}  // namespace os
