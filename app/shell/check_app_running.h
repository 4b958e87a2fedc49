// The watchdog of a second instance: while it hands its command line to the first instance,
// it ends the process with 0 as soon as the first instance's window is gone (or was never
// found), so a second start never outlives the first.
#pragma once

#include <atomic>

#include "core/thread.h"
#include "platform/event.h"
#include "platform/message_queue.h"

class CheckAppRunning : public utils::ThreadDelegate {
 public:
  static constexpr DWORD kPollMs = 100;

  CheckAppRunning();
  ~CheckAppRunning() override;
  CheckAppRunning(const CheckAppRunning&) = delete;
  CheckAppRunning& operator=(const CheckAppRunning&) = delete;

  // Looks the first instance's window up (class `class_name`) and starts watching it.
  void Start(const wchar_t* class_name);
  // Stops watching and waits for the thread.
  void Stop();
  os::HWND GetWindow() const { return window_.load(); }

  void Run(utils::Thread* thread) override;

 private:
  std::atomic<DWORD> stop_{0};
  std::atomic<os::HWND> window_{0};
  os::Event wake_{false, false};
  utils::Thread thread_;
};
