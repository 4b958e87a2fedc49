// The program's single-instance mark: held from start-up to exit by the first instance; a
// later instance sees it taken and hands its command line over instead.
#pragma once

#include <memory>
#include <string>

namespace os {
class SingleInstanceLock;
}

namespace utils {

class Singleton {
 public:
  explicit Singleton(const std::wstring& name);
  ~Singleton();
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

  // Another live instance already held the mark when this object was made.
  bool IsAlreadyRunning() const { return already_running_; }
  // Gives up this process's hold (a second instance does so before it hands over).
  void Release();

 private:
  std::unique_ptr<os::SingleInstanceLock> lock_;
  bool already_running_ = false;
};

}  // namespace utils
