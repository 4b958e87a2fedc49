// The peer program (platform_window_peer) run beside a test: started with its stdout on a
// pipe, killed when the test ends.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/window.h"

extern char** environ;

namespace os {

inline const char kText[] = "第二个实例 --open \"a b.pdf\"";

// The peer program with its stdout on a pipe; Start returns the handle it printed.
class Peer {
 public:
  ~Peer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (out_) std::fclose(out_);
  }

  HWND Start() {
    const auto exe =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "platform_window_peer";
    int fds[2];
    if (pipe(fds) != 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string path = exe.string();
    std::string text = kText;
    char* argv[] = {path.data(), text.data(), nullptr};
    const int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fdopen(fds[0], "r");
    if (rc != 0 || !out_) return 0;
    unsigned hwnd = 0;
    unsigned child = 0;
    unsigned control = 0;
    if (std::fscanf(out_, "ready %u %u %u", &hwnd, &child, &control) != 3) return 0;
    child_ = child;
    control_ = control;
    return hwnd;
  }

  pid_t pid() const { return pid_; }
  // The peer's child window, which no other process may reach.
  HWND child() const { return child_; }
  // The peer's top-level window that reads private messages' lParam as an address.
  HWND control() const { return control_; }

  int Wait() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void Kill() { kill(pid_, SIGKILL); }

 private:
  pid_t pid_ = 0;
  HWND child_ = 0;
  HWND control_ = 0;
  FILE* out_ = nullptr;
};

}  // namespace os
