// Opens web addresses in the user's default browser, on a worker thread of its own.
#pragma once

#include <deque>
#include <string>

#include "core/lock.h"
#include "core/thread.h"

namespace utils {

class OpenUrl : public ThreadDelegate {
 public:
  static OpenUrl& GetInstance();
  // Stops the worker and waits for it (process exit).
  ~OpenUrl() override;
  OpenUrl(const OpenUrl&) = delete;
  OpenUrl& operator=(const OpenUrl&) = delete;

  void Open(const std::wstring& url) { Request(url); }
  // Queues the address and starts the worker when it is idle. Only http and https
  // addresses are opened; anything else (files, other schemes, empty text) is ignored.
  void Request(const std::wstring& url);
  // The worker: opens every queued address in order, then ends.
  void Run(Thread* thread) override;

  static bool IsWebAddress(const std::wstring& url);

 private:
  OpenUrl();

  static const wchar_t kWorkerTag[];
  Thread worker_;
  CriticalSection lock_;
  std::deque<std::wstring> urls_;
  bool running_ = false;
};

}  // namespace utils
