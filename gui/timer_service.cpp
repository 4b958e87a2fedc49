/*
 * Starts, routes and stops periodic ticks by keeping three tables in step: source by id in the
 * GLib system, system id by local id in each owner, and owner by system id in the manager. Start
 * fills them in that order; a tick enters at TimerProc, looks up the owner, then calls its sink
 * with the local id. Stopping kills the system timer first and then clears the manager's and the
 * owner's entries. No table lock is held while a sink runs, so a sink may start or stop timers
 * from its own tick.
 */
#include "gui/timer_service.h"

#include <glib.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/tick.h"

namespace utils {
namespace {

// Thread timers as GLib timeouts on the starting thread's main context.
class GLibTimerSystem : public ITimerSystem {
 public:
  SystemTimerId SetTimer(UINT interval_ms) override {
    const SystemTimerId id = next_id_.fetch_add(1);
    GSource* source = g_timeout_source_new(interval_ms);
    g_source_set_callback(source, &GLibTimerSystem::OnTick, reinterpret_cast<gpointer>(id),
                          nullptr);  // NOLINT(performance-no-int-to-ptr)
    // This returns a reference of its own, dropped once the source is attached; a thread without a
    // pushed context gets GLib's global default one.
    GMainContext* context = g_main_context_ref_thread_default();
    g_source_attach(source, context);
    g_main_context_unref(context);
    std::lock_guard<std::mutex> lock(mutex_);
    sources_[id] = source;  // keeps the reference g_timeout_source_new gave
    return id;
  }

  void KillTimer(SystemTimerId id) override {
    GSource* source = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto found = sources_.find(id);
      if (found == sources_.end()) return;
      source = found->second;
      sources_.erase(found);
    }
    // The entry left the map under the lock, so a second kill of the id returns early above and
    // the reference is dropped once. Destroying detaches the source even when this runs inside its
    // own tick.
    g_source_destroy(source);
    g_source_unref(source);
  }

 private:
  static gboolean OnTick(gpointer data) {
    TimerProc(0, kTimerMessage, reinterpret_cast<SystemTimerId>(data), os::GetTickCount());
    return G_SOURCE_CONTINUE;
  }

  std::atomic<SystemTimerId> next_id_{1};
  std::mutex mutex_;
  std::map<SystemTimerId, GSource*> sources_;
};

GLibTimerSystem& DefaultTimerSystem() {
  static GLibTimerSystem system;
  return system;
}

std::atomic<ITimerSystem*> g_timer_system{nullptr};

}  // namespace

void SetTimerSystem(ITimerSystem* system) { g_timer_system.store(system); }

ITimerSystem& GetTimerSystem() {
  ITimerSystem* system = g_timer_system.load();
  return system != nullptr ? *system : DefaultTimerSystem();
}

void TimerProc(std::uint32_t window, UINT message, SystemTimerId system_id, DWORD time) {
  TimerOwner* owner = TimerManager::Instance().Find(system_id);
  if (owner == nullptr) {
    // A tick whose id has no owner stops its own timer, or it would keep firing for nobody.
    GetTimerSystem().KillTimer(system_id);
    return;
  }
  ITimerEvent* sink = owner->sink();
  if (sink == nullptr) return;
  // The sink may destroy the owner; nothing of it is used after this call.
  sink->OnTimer(owner->FindLocalId(system_id));
}

TimerManager& TimerManager::Instance() {
  static TimerManager* manager = new TimerManager();  // kept for the life of the process
  return *manager;
}

void TimerManager::Add(SystemTimerId system_id, TimerOwner* owner) {
  AutoLock lock(lock_);
  owners_[system_id] = owner;
}

void TimerManager::Remove(SystemTimerId system_id) {
  AutoLock lock(lock_);
  owners_.erase(system_id);
}

TimerOwner* TimerManager::Find(SystemTimerId system_id) {
  AutoLock lock(lock_);
  const auto found = owners_.find(system_id);
  return found == owners_.end() ? nullptr : found->second;
}

TimerOwner::~TimerOwner() { StopAll(); }

void TimerOwner::Start(UINT id, UINT interval_ms) {
  // Stopping first keeps one system timer per owner: the new id overwrites the map entry, so an
  // old timer left running could no longer be stopped from here.
  Stop();
  const SystemTimerId system_id = GetTimerSystem().SetTimer(interval_ms);
  if (system_id == 0) return;
  {
    AutoLock lock(lock_);
    timers_[kLocalId] = system_id;
  }
  TimerManager::Instance().Add(system_id, this);
}

void TimerOwner::Stop() {
  SystemTimerId system_id = 0;
  {
    AutoLock lock(lock_);
    const auto found = timers_.find(kLocalId);
    if (found != timers_.end()) system_id = found->second;
  }
  if (system_id != 0) {
    GetTimerSystem().KillTimer(system_id);
    TimerManager::Instance().Remove(system_id);
  }
  AutoLock lock(lock_);
  timers_.erase(kLocalId);
}

void TimerOwner::StopAll() {
  std::vector<SystemTimerId> ids;
  {
    AutoLock lock(lock_);
    for (const auto& entry : timers_) ids.push_back(entry.second);
  }
  // The ids were copied so the calls into the timer system run without this owner's lock.
  for (SystemTimerId system_id : ids) {
    GetTimerSystem().KillTimer(system_id);
    TimerManager::Instance().Remove(system_id);
  }
  AutoLock lock(lock_);
  timers_.clear();
}

UINT TimerOwner::FindLocalId(SystemTimerId system_id) const {
  AutoLock lock(lock_);
  for (const auto& entry : timers_) {
    if (entry.second == system_id) return entry.first;
  }
  return 0;
}

bool TimerOwner::IsRunning() const {
  AutoLock lock(lock_);
  return !timers_.empty();
}

}  // namespace utils
