#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/single_instance.h"

namespace os {
namespace {

std::string ShmName(const std::wstring& name) {
  return "/kelmoria-" + std::to_string(getuid()) + "-" + SafeObjectName(name);
}

void* Map(int fd, size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

std::unique_ptr<SharedMemory> SharedMemory::Create(const std::wstring& name, size_t size) {
  if (size == 0) return nullptr;
  std::string shm = ShmName(name);
  bool existed = false;
  int fd = shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    existed = true;
    fd = shm_open(shm.c_str(), O_RDWR | O_CLOEXEC, 0600);
  }
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || (static_cast<size_t>(st.st_size) < size && ftruncate(fd, size) != 0)) {
    close(fd);
    return nullptr;
  }
  void* p = Map(fd, size);
  close(fd);
  if (!p) return nullptr;
  return std::unique_ptr<SharedMemory>(new SharedMemory(p, size, existed));
}

std::unique_ptr<SharedMemory> SharedMemory::Open(const std::wstring& name, size_t size) {
  if (size == 0) return nullptr;
  int fd = shm_open(ShmName(name).c_str(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) < size) {
    close(fd);
    return nullptr;
  }
  void* p = Map(fd, size);
  close(fd);
  if (!p) return nullptr;
  return std::unique_ptr<SharedMemory>(new SharedMemory(p, size, true));
}

void SharedMemory::Unlink(const std::wstring& name) { shm_unlink(ShmName(name).c_str()); }

SharedMemory::~SharedMemory() { munmap(data_, size_); }

}  // namespace os
