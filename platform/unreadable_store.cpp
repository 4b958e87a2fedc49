/*
 * Moves a file aside under the first free suffixed name, giving up after 100 tries.
 */
#include "platform/unreadable_store.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace os {

bool SetAsideUnreadable(int dir_fd, const std::string& name) {
  constexpr int kTries = 100;
  for (int n = 1; n <= kTries; ++n) {
    std::string aside = name + kUnreadableSuffix;
    if (n > 1) aside += "-" + std::to_string(n);
    // Test and rename are one step; a taken name gives EEXIST.
    if (renameat2(dir_fd, name.c_str(), dir_fd, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace os
