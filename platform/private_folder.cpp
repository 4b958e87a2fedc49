/*
 * Opens folders and files and then checks type and owner on the open descriptor, so what was
 * checked is what the caller gets. A failed check yields an invalid UniqueFd, and the descriptor
 * is closed on the way out.
 */
#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace os::internal {
namespace {

// A folder of this user; a looser mode is tightened or refused.
bool AcceptFolder(int fd, bool tighten) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  // The mask covers the group and other bits: 0750 leaves 0050, so that folder needs tightening,
  // while 0700 leaves 0.
  if ((st.st_mode & 0077) == 0) return true;
  return tighten && fchmod(fd, 0700) == 0;
}

}  // namespace

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

UniqueFd OpenOwnFolder(const std::string& path, bool tighten) {
  // A relative path would depend on the current folder, so it is refused.
  if (path.empty() || path[0] != '/') return {};
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid() || !AcceptFolder(fd.get(), tighten)) return {};
  return fd;
}

UniqueFd OpenOwnSubfolder(int parent, const std::string& name) {
  if (parent < 0 || name.empty() || name.find('/') != std::string::npos) return {};
  // An existing entry is no error here; the open and AcceptFolder below decide whether it is
  // acceptable.
  if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return {};
  UniqueFd fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid() || !AcceptFolder(fd.get(), true)) return {};
  return fd;
}

UniqueFd OpenOwnFile(int dir, const std::string& name, int flags, mode_t mode) {
  if (dir < 0 || name.empty() || name.find('/') != std::string::npos) return {};
  UniqueFd fd(openat(dir, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
  if (!fd.valid()) return {};
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) return {};
  // Reads and writes of these small files may block as usual from here on.
  const int fl = fcntl(fd.get(), F_GETFL);
  if (fl >= 0) fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// The path works in this process for as long as `fd` stays open.
std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace os::internal
