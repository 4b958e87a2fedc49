#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/folders.h"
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
  std::string dir = WideToUtf8(RuntimeDir());
  std::string path = dir + "/" + SafeObjectName(name) + ".lock";
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  held_ = flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

SingleInstanceLock::~SingleInstanceLock() {
  // Closing the descriptor releases the flock; the file stays for the next holder.
  if (fd_ >= 0) close(fd_);
}

}  // namespace os
