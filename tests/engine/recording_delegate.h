// A task delegate for tests: records every call and lets a test wait for an outcome.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/convert_task_delegate.h"

class RecordingDelegate : public CKMConvertTaskDelegate {
 public:
  explicit RecordingDelegate(std::wstring folder = L"") : folder_(std::move(folder)) {}

  void OnTaskProgress(CKMConvertTask*, float progress) override {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.push_back(progress);
  }
  void OnTaskOutputs(CKMConvertTask*, std::shared_ptr<std::vector<std::wstring>>) override {
    Add("outputs");
  }
  void OnTaskOutput(CKMConvertTask*, const std::wstring& path) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      output_ = path;
    }
    Add("output");
  }
  void OnTaskError(CKMConvertTask*, const std::wstring& text) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      error_ = text;
    }
    Add("error");
  }
  void OnTaskKnotty(CKMConvertTask*) override { Add("knotty"); }
  void OnTaskUnconvertible(CKMConvertTask*) override { Add("unconvertible"); }
  std::wstring GetOutputFolder(CKMConvertTask*) override { return folder_; }

  // True once `count` outcomes (output, error, knotty, unconvertible) arrived.
  bool WaitForEvents(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
  }
  std::vector<std::string> Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::vector<float> Progress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
  }
  std::wstring Output() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  std::wstring Error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }

 private:
  void Add(const char* event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace_back(event);
    changed_.notify_all();
  }

  std::wstring folder_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::vector<float> progress_;
  std::wstring output_;
  std::wstring error_;
};

// Tasks and their delegates live until the process ends, as in the program: worker threads
// may still reach them after a test is done with them.
template <typename T, typename... Args>
T& KeepForever(Args&&... args) {
  static std::mutex mutex;
  static auto* kept = new std::vector<std::shared_ptr<void>>();
  auto object = std::make_shared<T>(std::forward<Args>(args)...);
  std::lock_guard<std::mutex> lock(mutex);
  kept->push_back(object);
  return *object;
}
