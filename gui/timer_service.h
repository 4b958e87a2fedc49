// The timer service: periodic callbacks for objects that are not windows. A process-wide
// registry maps each system timer to the TimerOwner that started it, and one timer procedure
// forwards every tick to the owner's sink. Ticks arrive on the thread that started the timer,
// through its main loop.
#pragma once

#include <cstdint>
#include <map>

#include "core/lock.h"
#include "core/thread.h"
#include "platform/win_types.h"

namespace utils {

using SystemTimerId = std::uintptr_t;  // 0 = none

inline constexpr UINT kTimerMessage = 0x0113;  // WM_TIMER

// The system's thread timers. The default one runs a GLib timeout on the thread-default main
// context of the thread that starts a timer: the UI thread's message loop serves that context
// (os::ServeMainContext), so ticks arrive on the UI thread between its messages. Tests that do
// not run such a loop iterate the context themselves or put their own timer system in place.
class ITimerSystem {
 public:
  virtual ~ITimerSystem() = default;
  // A periodic timer whose ticks call TimerProc(0, kTimerMessage, id, tick); 0 on failure.
  virtual SystemTimerId SetTimer(UINT interval_ms) = 0;
  virtual void KillTimer(SystemTimerId id) = 0;
};

// Replaces the system timers; null goes back to the default. Only while no timer runs.
void SetTimerSystem(ITimerSystem* system);
ITimerSystem& GetTimerSystem();

// The timer procedure of every system timer of the service.
void TimerProc(std::uint32_t window, UINT message, SystemTimerId system_id, DWORD time);

class TimerOwner;

// System timer id -> owner, for the life of the process.
class TimerManager {
 public:
  static TimerManager& Instance();
  void Add(SystemTimerId system_id, TimerOwner* owner);
  void Remove(SystemTimerId system_id);
  TimerOwner* Find(SystemTimerId system_id);

 private:
  CriticalSection lock_;
  std::map<SystemTimerId, TimerOwner*> owners_;
};

// Runs at most one timer (local id 1) for its sink; destroying it stops the timer.
class TimerOwner {
 public:
  static constexpr UINT kLocalId = 1;

  explicit TimerOwner(ITimerEvent* sink) : sink_(sink) {}
  ~TimerOwner();
  TimerOwner(const TimerOwner&) = delete;
  TimerOwner& operator=(const TimerOwner&) = delete;

  // Restarts the timer with the new interval; `id` is not used (the timer is always 1).
  void Start(UINT id, UINT interval_ms);
  void Stop();
  void StopAll();
  // The local id of a system timer of this owner; 0 when it is not one.
  UINT FindLocalId(SystemTimerId system_id) const;
  ITimerEvent* sink() const { return sink_; }
  bool IsRunning() const;

 private:
  ITimerEvent* sink_;
  mutable CriticalSection lock_;
  std::map<UINT, SystemTimerId> timers_;  // local id -> system id
};

}  // namespace utils
