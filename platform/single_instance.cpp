#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/private_folder.h"
#include "platform/text_codec.h"

namespace os {

std::string SafeObjectName(const std::wstring& name) {
  std::string out = WideToUtf8(name);
  for (char& c : out) {
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  return out;
}

SingleInstanceLock::SingleInstanceLock(const std::wstring& name) {
  // Only in the user's private runtime folder: a lock file another account could plant would
  // make every start believe another instance runs.
  const std::wstring dir = RuntimeDir();
  if (dir.empty()) {
    error_ = PrivateFolderError();
    return;
  }
  internal::UniqueFd folder = internal::OpenOwnFolder(WideToUtf8(dir), false);
  internal::UniqueFd file =
      internal::OpenOwnFile(folder.get(), SafeObjectName(name) + ".lock", O_RDWR | O_CREAT, 0600);
  if (!file.valid()) {
    error_ = L"The lock file " + dir + L"/" + Utf8ToWide(SafeObjectName(name)) +
             L".lock cannot be opened: it is not a regular file of this user.";
    return;
  }
  fd_ = file.release();
  held_ = flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

SingleInstanceLock::~SingleInstanceLock() {
  // Closing the descriptor releases the flock; the file stays for the next holder.
  if (fd_ >= 0) close(fd_);
}

}  // namespace os
