#include "core/thread.h"

namespace utils {

Thread::Thread() : shared_(std::make_shared<Shared>()) {}

Thread::Thread(ThreadDelegate* delegate, const void* tag)
    : tag_(tag), delegate_(delegate), shared_(std::make_shared<Shared>()) {}

Thread::~Thread() { Stop(); }

bool Thread::Start() {
  std::lock_guard lock(shared_->handle_mutex);
  if (shared_->handle && shared_->handle->exit_code() == STILL_ACTIVE) return true;
  shared_->handle.reset();
  // The procedure keeps `shared` alive; `this` is used only while the delegate runs.
  auto shared = shared_;
  bool loop = loop_.load();
  ThreadDelegate* delegate = delegate_;
  shared_->handle = os::CreateThread([shared, loop, delegate, this]() -> DWORD {
    Procedure(shared, loop, delegate, this);
    return 0;
  });
  return shared_->handle != nullptr;
}

bool Thread::StartLoop() {
  loop_ = true;
  return Start();
}

void Thread::Procedure(const std::shared_ptr<Shared>& shared, bool loop, ThreadDelegate* delegate,
                       Thread* self) {
  if (loop) {
    while (shared->stop == 0) {
      shared->queue.RunDueTasks();
      if (shared->stop != 0) break;
      // Asleep until a post, or until the earliest delayed task is due: an idle loop never wakes.
      shared->wake.Wait(shared->queue.NextDueWait());
    }
  } else if (delegate) {
    delegate->Run(self);  // `self` may be destroyed inside: touch only `shared` afterwards
  }
  std::lock_guard lock(shared->handle_mutex);
  if (shared->handle && shared->handle->id() == os::GetCurrentThreadId()) shared->handle.reset();
}

bool Thread::IsRunning() const {
  std::lock_guard lock(shared_->handle_mutex);
  return shared_->handle && shared_->handle->exit_code() == STILL_ACTIVE;
}

DWORD Thread::thread_id() const {
  std::lock_guard lock(shared_->handle_mutex);
  return shared_->handle ? shared_->handle->id() : 0;
}

void Thread::RequestStop() {
  shared_->stop = 1;
  shared_->queue.Clear();
  shared_->wake.Set();
}

void Thread::Stop() {
  RequestStop();
  os::ThreadPtr handle;
  {
    std::lock_guard lock(shared_->handle_mutex);
    handle = shared_->handle;
  }
  if (!handle) return;
  if (handle->id() == os::GetCurrentThreadId()) return;  // our own job: it ends when it returns
  while (handle->exit_code() == STILL_ACTIVE) {
    RequestStop();
    handle->Wait(500);
  }
}

void Thread::Post(TaskPtr task) {
  if (!task) return;
  shared_->queue.Post(std::move(task));
  shared_->wake.Set();
}

void Thread::PostTask(std::function<void()> fn, DWORD delay_ms) {
  Post(std::make_shared<CTask>(std::move(fn), delay_ms));
}

void Thread::SetParam(const std::wstring& text) {
  std::lock_guard lock(param_mutex_);
  param_ = text;
}

std::wstring Thread::GetParam() const {
  std::lock_guard lock(param_mutex_);
  return param_;
}

void RunAsync(std::function<void()> fn, DWORD delay_ms) {
  auto thread = std::make_shared<Thread>();
  // The task owns its thread: the last reference goes when the task is released after it
  // ran, on the thread itself, whose stop then returns at once.
  thread->PostTask(
      [fn = std::move(fn), thread]() {
        if (fn) fn();
        thread->RequestStop();
      },
      delay_ms);
  thread->StartLoop();
}

}  // namespace utils
