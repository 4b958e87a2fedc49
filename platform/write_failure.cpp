#include "platform/write_failure.h"

#include <sys/statvfs.h>

#include <cerrno>

namespace os {

WriteFailure ClassifyWriteFailure(int error, const std::string& folder) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return WriteFailure::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOENT:
    case ENOTDIR:
      return WriteFailure::kFolderUnwritable;
    case ENAMETOOLONG:
    case EILSEQ:
    case EINVAL:  // characters a file system such as FAT cannot hold
      return WriteFailure::kNameRefused;
    default:
      break;
  }
  // Libraries that write through their own streams do not always leave errno behind.
  struct statvfs fs {};
  if (statvfs(folder.empty() ? "." : folder.c_str(), &fs) == 0 && fs.f_blocks > 0 &&
      fs.f_bavail == 0) {
    return WriteFailure::kDiskFull;
  }
  return WriteFailure::kOther;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace os
