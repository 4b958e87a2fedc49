// An ordered map with its own lock: every call is atomic with respect to the others.
#pragma once

#include <functional>
#include <map>

#include "core/lock.h"

template <typename K, typename V>
class SafeMap {
 public:
  bool Contains(const K& key) const {
    utils::AutoLock lock(lock_);
    return map_.count(key) != 0;
  }
  // Inserts or overwrites; always 1.
  int Set(const K& key, const V& value) {
    utils::AutoLock lock(lock_);
    map_[key] = value;
    return 1;
  }
  // The value, or V{} (null, false, empty) when the key is absent; never inserts.
  V Get(const K& key) const {
    utils::AutoLock lock(lock_);
    auto it = map_.find(key);
    return it == map_.end() ? V{} : it->second;
  }
  void Erase(const K& key) {
    utils::AutoLock lock(lock_);
    map_.erase(key);
  }
  void Clear() {
    utils::AutoLock lock(lock_);
    map_.clear();
  }
  bool IsEmpty() const {
    utils::AutoLock lock(lock_);
    return map_.empty();
  }
  size_t Size() const {
    utils::AutoLock lock(lock_);
    return map_.size();
  }
  // Calls `fn` per entry in key order, under the lock, until it returns false.
  void ForEach(const std::function<bool(const K&, const V&)>& fn) const {
    utils::AutoLock lock(lock_);
    for (const auto& [k, v] : map_) {
      if (!fn(k, v)) break;
    }
  }
  // Whether some value equals `value`, scanning in key order.
  bool ContainsValue(const V& value) const {
    utils::AutoLock lock(lock_);
    for (const auto& entry : map_) {
      if (entry.second == value) return true;
    }
    return false;
  }

 private:
  std::map<K, V> map_;
  mutable utils::CriticalSection lock_;
};
