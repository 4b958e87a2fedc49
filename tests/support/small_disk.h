// A small disk for a test to fill: a tmpfs mounted on a fresh folder of the test's own, so
// writes into it fail the way they fail on a full (or read-only) disk. Mounting needs root,
// as CI runs the tests; elsewhere `mounted()` is false and the test says why it cannot run.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/test_env.h"

namespace testenv {

class SmallDisk {
 public:
  explicit SmallDisk(size_t kib, const std::string& hint = "small-disk") : path_(MakeDir(hint)) {
    const std::string options = "size=" + std::to_string(kib) + "k,mode=0755";
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return path_; }
  // Why a test cannot use it.
  static const char* Unavailable() { return "mounting a small tmpfs needs root (CI runs as root)"; }

  uint64_t FreeBytes() const {
    struct statvfs fs {};
    if (statvfs(path_.c_str(), &fs) != 0) return 0;
    return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  }

  // Fills the disk with a file of its own until `leave` bytes (rounded down to whole pages)
  // are left free; true when it got there.
  bool Fill(uint64_t leave = 0) {
    const std::string filler = (path_ / ".filler").string();
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    while (FreeBytes() > leave) {
      const uint64_t room = FreeBytes() - leave;
      const size_t size = room < block.size() ? static_cast<size_t>(room) : block.size();
      if (write(fd, block.data(), size) <= 0) break;
    }
    close(fd);
    return FreeBytes() <= leave + 4096;
  }

  // Makes the disk read-only (a folder that cannot be written, also for root).
  bool MakeReadOnly() {
    return mounted_ && mount(nullptr, path_.c_str(), nullptr,
                             MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
  }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
};

}  // namespace testenv
