// Folders and files only this user can reach, opened without following links. The runtime and
// temporary folders are built on these; so are the lock files, the window directory and the
// registry. Not for use outside platform/.
#pragma once

#include <sys/types.h>

#include <string>

namespace os::internal {

// A descriptor closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Opens `path` as a folder owned by this user (the last part not followed when it is a link).
// A folder others may enter is tightened to 0700 when `tighten`, else refused.
UniqueFd OpenOwnFolder(const std::string& path, bool tighten);

// Creates (mode 0700) or opens the folder `name` inside `parent`, refusing a link, a folder of
// another user or anything that is not a folder; a looser mode is tightened to 0700.
UniqueFd OpenOwnSubfolder(int parent, const std::string& name);

// Opens the regular file `name` inside `dir` with `flags` (O_CREAT allowed, then `mode`),
// never following a link and never blocking on a FIFO; refuses anything but a regular file of
// this user.
UniqueFd OpenOwnFile(int dir, const std::string& name, int flags, mode_t mode);

// "/proc/self/fd/<n>": a path that reaches an open folder without walking its path again.
std::string FdPath(int fd);

}  // namespace os::internal
