// A host of the library's PDF-to-Word exports for tests: records every event with its data
// and thread, lets a test hold a runner inside one of its progress events, and stands in for
// the password-removal helper program.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "localconvert/travinex.h"

struct P2WEvent {
  std::int32_t event;
  std::int32_t code;
  std::intptr_t end_state;  // event 1
  std::wstring text;        // events 0 and 3
  void* user;
  std::thread::id thread;
};

class P2WHost {
 public:
  static P2WHost& Instance() {
    static P2WHost host;
    return host;
  }

  static void Progress(std::int32_t event, PDFConvertErrorCode code, void* data, void* user) {
    P2WHost& self = Instance();
    P2WEvent e{event, code, 0, {}, user, std::this_thread::get_id()};
    if (event == TRAVINEX_EVENT_P2W_END) {
      e.end_state = reinterpret_cast<std::intptr_t>(data);
    } else {
      e.text = static_cast<const wchar_t*>(data);
    }
    bool hold = false;
    int hold_number = 0;
    std::function<void()> action;
    {
      std::lock_guard lock(self.mutex_);
      self.events_.push_back(e);
      if (event == TRAVINEX_EVENT_P2W_PROGRESS && user == self.hold_user_ && !self.held_) {
        self.held_ = true;
        hold = true;
        hold_number = self.holds_;
        action = std::move(self.action_);
      }
    }
    self.changed_.notify_all();
    if (action) {
      // Acts on the runner's thread, inside its progress event, with the library's event
      // locks held, as a host callback may; the runner is not held then.
      action();
      return;
    }
    if (hold) {
      // The runner stands still here, inside its progress event, until the test lets go.
      std::unique_lock lock(self.mutex_);
      self.changed_.wait_for(lock, kBound, [&] { return self.releases_ >= hold_number; });
    }
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    hold_user_ = nullptr;
    held_ = false;
    releases_ = holds_;
    action_ = nullptr;
  }
  // The next progress event of `user` waits in the callback until Release.
  void HoldNextProgress(void* user) {
    std::lock_guard lock(mutex_);
    hold_user_ = user;
    held_ = false;
    ++holds_;
  }
  // `action` runs inside the next progress event of `user`.
  void ActAtNextProgress(void* user, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    hold_user_ = user;
    held_ = false;
    ++holds_;
    action_ = std::move(action);
  }
  bool WaitHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kBound, [&] { return held_; });
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      hold_user_ = nullptr;
      releases_ = holds_;  // every hold made so far, even one its runner has not left yet
    }
    changed_.notify_all();
  }

  std::vector<P2WEvent> All() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<P2WEvent> Of(const void* user) {
    std::lock_guard lock(mutex_);
    std::vector<P2WEvent> out;
    for (const auto& e : events_) {
      if (e.user == user) out.push_back(e);
    }
    return out;
  }
  // True once `event` has arrived for `user` `count` times; false after the bound.
  bool WaitFor(std::int32_t event, const void* user, size_t count = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kBound, [&] {
      size_t n = 0;
      for (const auto& e : events_) n += e.event == event && e.user == user ? 1 : 0;
      return n >= count;
    });
  }

 private:
  static constexpr std::chrono::seconds kBound{120};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<P2WEvent> events_;
  void* hold_user_ = nullptr;
  bool held_ = false;
  int holds_ = 0;
  int releases_ = 0;
  std::function<void()> action_;
};
