// One of our programs started by a journey, with the environment the journey gives it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/wait_for.h"

namespace e2e {

class Program {
 public:
  // Starts `exe` with `args` (after argv[0]) and the whole environment `env`
  // ("NAME=value" entries).
  Program(const std::filesystem::path& exe, const std::vector<std::string>& args,
          const std::vector<std::string>& env);
  // A program still running is killed: the journey has failed already.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool Running();
  // Waits (running our messages) until the program ended; false when `bound` passed first.
  bool WaitExit(std::chrono::milliseconds bound = kBound);
  // Ended with exit code 0.
  bool ExitedWithZero() const;
  // The wait status, for failure messages; -1 while running.
  int status() const { return status_; }
  void Kill();

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
};

}  // namespace e2e
