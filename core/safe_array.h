// A vector with its own lock whose changes are announced to observers, under the lock.
#pragma once

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "core/lifetime.h"
#include "core/lock.h"

namespace utils {

class SafeArrayBase {
 public:
  virtual ~SafeArrayBase() = default;
  virtual size_t GetCount() const = 0;
};

// Told on the changing thread, with the array's lock held, after each add or remove.
class SafeArrayObserver {
 public:
  virtual ~SafeArrayObserver() = default;
  virtual void OnArrayChanged(SafeArrayBase* array) = 0;
};

}  // namespace utils

template <typename T>
class SafeArray : public utils::SafeArrayBase {
 public:
  // 1 when appended (observers told), 0 when an equal element is already present.
  int Add(const T& element) { return AddImpl(element, true); }
  int AddNoNotify(const T& element) { return AddImpl(element, false); }

  // Inserts before `index` (index == count appends); 0 when an equal element is present
  // or the index lies outside 0..count.
  int Insert(const T& element, long index) {
    utils::AutoLock lock(lock_);
    if (index < 0 || static_cast<size_t>(index) > elements_.size() || Contains(element)) return 0;
    elements_.insert(elements_.begin() + index, element);
    NotifyObservers();
    return 1;
  }
  // Removes the first equal element; observers told only when one was removed.
  void Remove(const T& element) {
    utils::AutoLock lock(lock_);
    auto it = std::find(elements_.begin(), elements_.end(), element);
    if (it == elements_.end()) return;
    elements_.erase(it);
    NotifyObservers();
  }
  // An index outside 0..count-1 removes nothing and tells nobody.
  void RemoveAt(long index) {
    utils::AutoLock lock(lock_);
    if (index < 0 || static_cast<size_t>(index) >= elements_.size()) return;
    elements_.erase(elements_.begin() + index);
    NotifyObservers();
  }
  // Observers told only when the array was not empty.
  void Clear() {
    utils::AutoLock lock(lock_);
    if (elements_.empty()) return;
    elements_.clear();
    NotifyObservers();
  }
  // The first element, removed without notice; T{} when empty.
  T PopFront() {
    utils::AutoLock lock(lock_);
    if (elements_.empty()) return T{};
    T first = elements_.front();
    elements_.erase(elements_.begin());
    return first;
  }
  // A copy of the element; T{} (null, empty) outside 0..count-1.
  T GetAt(long index) const {
    utils::AutoLock lock(lock_);
    if (index < 0 || static_cast<size_t>(index) >= elements_.size()) return T{};
    return elements_[static_cast<size_t>(index)];
  }
  size_t GetCount() const override {
    utils::AutoLock lock(lock_);
    return elements_.size();
  }
  bool IsEmpty() const { return GetCount() == 0; }
  bool Contains(const T& element) const {
    utils::AutoLock lock(lock_);
    return std::find(elements_.begin(), elements_.end(), element) != elements_.end();
  }
  // Calls `fn` per element in order, under the lock, until it returns false.
  void ForEach(const std::function<bool(const T&)>& fn) const {
    utils::AutoLock lock(lock_);
    for (const T& e : elements_) {
      if (!fn(e)) break;
    }
  }
  // Index of the first equal element, -1 when absent.
  long IndexOf(const T& element) const {
    utils::AutoLock lock(lock_);
    auto it = std::find(elements_.begin(), elements_.end(), element);
    return it == elements_.end() ? -1 : static_cast<long>(it - elements_.begin());
  }
  void AddObserver(utils::SafeArrayObserver* observer) {
    utils::AutoLock lock(lock_);
    if (observer) observers_.insert(observer);
  }
  // An observer that goes before the array leaves it here first.
  void RemoveObserver(utils::SafeArrayObserver* observer) {
    utils::AutoLock lock(lock_);
    observers_.erase(observer);
  }
  // AddObserver until the subscription goes, on any thread; hold it no longer than the array.
  [[nodiscard]] utils::Subscription Observe(utils::SafeArrayObserver* observer) {
    AddObserver(observer);
    return utils::Subscription([this, observer] { RemoveObserver(observer); });
  }
  void NotifyObservers() {
    utils::AutoLock lock(lock_);
    for (auto* observer : observers_) observer->OnArrayChanged(this);
  }

 private:
  int AddImpl(const T& element, bool notify) {
    utils::AutoLock lock(lock_);
    if (Contains(element)) return 0;
    elements_.push_back(element);
    if (notify) NotifyObservers();
    return 1;
  }

  std::vector<T> elements_;
  mutable utils::CriticalSection lock_;
  std::set<utils::SafeArrayObserver*> observers_;
};
