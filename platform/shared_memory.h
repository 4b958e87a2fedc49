// Named shared memory (a named file mapping), per user session: POSIX shm of a fixed size.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace os {

class SharedMemory {
 public:
  // Opens the mapping `name`, creating it with `size` zeroed bytes (mode 0600) when it does
  // not exist. An existing object is used only when this user owns it with mode 0600 and it
  // has exactly `size` bytes; any other is removed and made anew. Null on failure (size 0, a
  // name held by another account that cannot be freed).
  static std::unique_ptr<SharedMemory> Create(const std::wstring& name, size_t size);
  // Opens an existing mapping of this user, mode 0600 and exactly `size` bytes; null when
  // there is none such.
  static std::unique_ptr<SharedMemory> Open(const std::wstring& name, size_t size);
  // Removes the name (the memory lives on while mapped).
  static void Unlink(const std::wstring& name);

  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  void* data() const { return data_; }
  size_t size() const { return size_; }
  // True when Create found the mapping already there.
  bool existed() const { return existed_; }

 private:
  SharedMemory(void* data, size_t size, bool existed)
      : data_(data), size_(size), existed_(existed) {}
  void* data_;
  size_t size_;
  bool existed_;
};

}  // namespace os
