// Another local account for the tests that run as root (as CI does): a forked child that drops
// to a uid no account uses, and files handed to that uid as if it had planted them.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testpeer {

// A uid and gid no account uses; 0 when this process cannot act as another user.
inline uid_t OtherUid() {
  if (geteuid() != 0) return 0;
  static const uid_t uid = [] {
    for (uid_t u = 47000; u < 48000; ++u) {
      if (!getpwuid(u) && !getgrgid(u)) return u;
    }
    return uid_t{0};
  }();
  return uid;
}

// Gives a file (not following a link) to the other user, as if that user had made it.
inline bool GiveToOtherUser(const char* path) {
  return OtherUid() != 0 && lchown(path, OtherUid(), OtherUid()) == 0;
}

// Drops the calling (forked) process to the other user for good.
inline bool BecomeOtherUser() {
  const uid_t u = OtherUid();
  return u != 0 && setgroups(0, nullptr) == 0 && setresgid(u, u, u) == 0 && setresuid(u, u, u) == 0;
}

// Runs `body` in a forked child as the other user; the child's exit code (`body`'s result),
// or -1 when it could not run.
inline int RunAsOtherUser(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) _exit(BecomeOtherUser() ? body() : 125);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace testpeer
