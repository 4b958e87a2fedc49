/*
 * Starts a child process and reaps it. Running() polls without blocking, WaitExit() repeats that
 * poll while messages are pumped, and Kill() blocks until the killed child is gone. Once one of
 * them has reaped the child, the shared exited_ flag keeps later calls from signalling or waiting
 * on a pid the system may have reused.
 */
#include "e2e/program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

namespace e2e {

namespace {

// The pointers reach into `texts`, which must outlive them unchanged; posix_spawn finds the end by
// the null.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Program::Program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                 const std::vector<std::string>& env) {
  std::vector<std::string> argv_text{exe.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<std::string> env_text = env;
  std::vector<char*> argv = Pointers(argv_text);
  std::vector<char*> envp = Pointers(env_text);
  if (posix_spawn(&pid_, argv_text[0].c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
    pid_ = -1;
  }
}

Program::~Program() { Kill(); }

bool Program::Running() {
  if (pid_ <= 0 || exited_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = true;
    status_ = status;
  }
  return !exited_;
}

bool Program::WaitExit(std::chrono::milliseconds bound) {
  if (pid_ <= 0) return false;
  return PumpUntil([&] { return !Running(); }, bound);
}

bool Program::ExitedWithZero() const {
  return exited_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

void Program::Kill() {
  if (pid_ <= 0 || exited_ || !Running()) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, &status_, 0);
  exited_ = true;
}

}  // namespace e2e
