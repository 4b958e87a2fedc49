#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folders.h"
#include "platform/private_folder.h"
#include "platform/single_instance.h"
#include "platform/text_codec.h"

namespace os {
namespace {

using internal::UniqueFd;

// The name is scoped like the single-instance lock: by the session's runtime folder (its
// device and inode), so the programs of one session meet while a second session of the same
// user, or a test with its own runtime folder, has a block of its own.
std::string SessionTag() {
  struct stat st {};
  const std::string dir = WideToUtf8(RuntimeDir());
  if (stat(dir.c_str(), &st) != 0) return "0-0";
  return std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
}

std::string ShmName(const std::wstring& name) {
  return "/kelmoria-" + std::to_string(getuid()) + "-" + SessionTag() + "-" + SafeObjectName(name);
}

void* Map(int fd, size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// /dev/shm is open to every account: an object under our name is ours only when this user
// owns it, nobody else may open it and it has the size we map (a shorter one, or one someone
// can cut short, would end the process with SIGBUS on the first touch past its end).
bool Trusted(int fd, size_t size) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & 07777) == 0600 && static_cast<size_t>(st.st_size) == size;
}

UniqueFd OpenExisting(const std::string& shm) {
  return UniqueFd(shm_open(shm.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0));
}

UniqueFd CreateNew(const std::string& shm, size_t size) {
  UniqueFd fd(shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return fd;
  // The umask may have taken bits away but never adds any; set the mode exactly.
  if (fchmod(fd.get(), 0600) != 0 || ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
    shm_unlink(shm.c_str());
    return {};
  }
  return fd;
}

}  // namespace

std::unique_ptr<SharedMemory> SharedMemory::Create(const std::wstring& name, size_t size) {
  if (size == 0) return nullptr;
  const std::string shm = ShmName(name);
  UniqueFd fd = CreateNew(shm, size);
  bool existed = false;
  if (!fd.valid() && errno == EEXIST) {
    fd = OpenExisting(shm);
    existed = fd.valid() && Trusted(fd.get(), size);
    if (!existed) {
      // Not ours, open to others or of another size: replace it. When the name cannot be
      // freed (another account's object in the sticky /dev/shm), fail rather than share it.
      fd.reset();
      if (shm_unlink(shm.c_str()) != 0 && errno != ENOENT) return nullptr;
      fd = CreateNew(shm, size);
    }
  }
  if (!fd.valid()) return nullptr;
  void* p = Map(fd.get(), size);
  if (!p) return nullptr;
  return std::unique_ptr<SharedMemory>(new SharedMemory(p, size, existed));
}

std::unique_ptr<SharedMemory> SharedMemory::Open(const std::wstring& name, size_t size) {
  if (size == 0) return nullptr;
  UniqueFd fd = OpenExisting(ShmName(name));
  if (!fd.valid() || !Trusted(fd.get(), size)) return nullptr;
  void* p = Map(fd.get(), size);
  if (!p) return nullptr;
  return std::unique_ptr<SharedMemory>(new SharedMemory(p, size, true));
}

void SharedMemory::Unlink(const std::wstring& name) { shm_unlink(ShmName(name).c_str()); }

SharedMemory::~SharedMemory() { munmap(data_, size_); }

}  // namespace os
