// Records the events that the local library sends to its host's progress callback, and lets
// a test wait for one of them (with a generous bound) or act inside the callback.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "localconvert/travinex.h"

struct RecordedEvent {
  std::int32_t event;
  std::int32_t code;
  void* user;
};

class EventRecorder {
 public:
  static EventRecorder& Instance() {
    static EventRecorder recorder;
    return recorder;
  }

  // The host's progress callback.
  static void Callback(std::int32_t event, PDFConvertErrorCode code, void* /*data*/, void* user) {
    EventRecorder& self = Instance();
    std::function<void(const RecordedEvent&)> hook;
    {
      std::lock_guard lock(self.mutex_);
      self.events_.push_back({event, code, user});
      hook = self.hook_;
    }
    if (hook) hook({event, code, user});
    self.changed_.notify_all();
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    hook_ = nullptr;
  }
  // Runs inside the callback (with the library's locks held) after the event is recorded.
  void SetHook(std::function<void(const RecordedEvent&)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }
  std::vector<RecordedEvent> EventsOf(const void* user) {
    std::lock_guard lock(mutex_);
    std::vector<RecordedEvent> out;
    for (const auto& e : events_) {
      if (e.user == user) out.push_back(e);
    }
    return out;
  }
  std::vector<RecordedEvent> All() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // True once `event` has arrived for `user`; false after 60 s.
  bool WaitFor(std::int32_t event, const void* user) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (const auto& e : events_) {
        if (e.event == event && e.user == user) return true;
      }
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
  std::function<void(const RecordedEvent&)> hook_;
};
