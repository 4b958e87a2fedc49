/*
 * Starts child processes with posix_spawn, collects their exit status and reads two related texts:
 * a process's start time and a command line. The Spawn variants differ in the child's standard
 * streams and share SpawnImpl. Status collection goes through Reap, which records it once in
 * `reaped_` and `exit_code_`; after that the process id must not be used again, since the system
 * may give it to another process.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace os {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

unsigned long long ProcessStartTime(int pid) {
  if (pid <= 0) return 0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold blanks and parentheses of its own.
  const auto close = stat.rfind(')');
  // In "412 (a) b) S 1" the last parenthesis ends the name, and two characters on stands "S",
  // which is field 3. Counting starts there and reaches the start time at field 22. A process that
  // is gone leaves the text empty and gives 0.
  if (close == std::string::npos || close + 2 > stat.size()) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
  }
  return 0;
}

std::vector<std::string> SplitCommandLine(const std::string& text) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) break;
    std::string arg;
    bool quoted = false;
    // Blanks end an argument unless they are inside quotes; an unclosed quote runs to the end of
    // the text.
    while (i < text.size() && (quoted || !IsBlank(text[i]))) {
      if (text[i] == '\\') {
        size_t slashes = 0;
        while (i < text.size() && text[i] == '\\') ++slashes, ++i;
        // Before a quote, each pair of backslashes becomes one, and an odd one left over makes the
        // quote literal. After an even number the quote is left for the next round, where it opens
        // or closes quoting: a\\"b c" becomes a\b c. Elsewhere backslashes stand for themselves.
        if (i < text.size() && text[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(slashes, '\\');
        }
      } else if (text[i] == '"') {
        if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
          arg += '"';  // "" inside quotes is a literal quote
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += text[i++];
      }
    }
    // An argument written as "" is kept as an empty string.
    args.push_back(std::move(arg));
  }
  return args;
}

std::unique_ptr<Process> Process::Spawn(const std::string& program,
                                        const std::vector<std::string>& args) {
  return SpawnImpl(program, args, -1);
}

std::unique_ptr<Process> Process::SpawnQuiet(const std::string& program,
                                             const std::vector<std::string>& args) {
  return SpawnImpl(program, args, -1, true);
}

std::unique_ptr<Process> Process::SpawnWithInput(const std::string& program,
                                                 const std::vector<std::string>& args,
                                                 const std::string& input) {
  // A socket pair rather than a pipe: send() with MSG_NOSIGNAL cannot raise SIGPIPE in this
  // process when the child has gone.
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
  std::unique_ptr<Process> process = SpawnImpl(program, args, fds[1]);
  // With our copy of the child's end closed, sending fails once the child is gone instead of
  // filling a buffer nobody reads.
  close(fds[1]);
  size_t sent = 0;
  while (process && sent < input.size()) {
    // The send never blocks. If the buffer is full at that moment, the loop ends and the input
    // counts as not delivered.
    ssize_t n = send(fds[0], input.data() + sent, input.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  close(fds[0]);  // the child reads the end of its input
  // A child that got part of its input is killed, so it does not go on with a cut text.
  if (process && sent < input.size()) {
    process->Kill();
    return nullptr;
  }
  return process;
}

void Process::Kill() {
  // Once the status is collected the id may belong to another process, which the signal would then
  // hit.
  if (reaped_) return;
  kill(pid_, SIGKILL);
  Reap(true);
}

std::unique_ptr<Process> Process::SpawnImpl(const std::string& program,
                                            const std::vector<std::string>& args, int input_fd,
                                            bool quiet) {
  if (program.empty()) return nullptr;
  std::vector<char*> argv;
  // The array borrows the strings' own memory, which outlives the spawn call below.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input_fd >= 0) posix_spawn_file_actions_adddup2(&actions, input_fd, STDIN_FILENO);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // Nothing of ours (sockets, files, pipes) leaks into the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Ignored and blocked signals pass on to a new program. The child therefore gets the default
  // SIGPIPE action and an empty signal mask, whatever this process has set.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = 0;
  // A name without a slash is searched for in PATH; anything else is used as a path.
  int rc = program.find('/') == std::string::npos
               ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
               : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return nullptr;
  return std::unique_ptr<Process>(new Process(pid));
}

// Destroying the object does not end the child. The detached thread holds a copy of the id because
// the object is gone by the time it waits, and without it the ended child would stay a zombie.
Process::~Process() {
  if (reaped_ || Reap(false)) return;
  // Still running: someone must collect its status when it ends.
  std::thread([pid = pid_] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

bool Process::Reap(bool block) {
  if (reaped_) return true;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  // Without blocking, 0 means the child still runs; -1 is an error. Both leave the object
  // unreaped.
  if (r != pid_) return false;
  reaped_ = true;
  if (WIFEXITED(status)) {
    exit_code_ = static_cast<DWORD>(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    // A child ended by a signal reports 128 plus its number, so SIGKILL (9) gives 137.
    exit_code_ = 128 + static_cast<DWORD>(WTERMSIG(status));
  }
  return true;
}

DWORD Process::Wait(DWORD timeout_ms) {
  if (timeout_ms == INFINITE) return Reap(true) ? WAIT_OBJECT_0 : WAIT_FAILED;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    // The child is checked before the deadline, so a time-out of 0 still notices one that has
    // ended.
    if (Reap(false)) return WAIT_OBJECT_0;
    auto now = Clock::now();
    if (now >= deadline) return WAIT_TIMEOUT;
    // Short pauses first, so a quick child is seen at once; never past the deadline.
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    // The pauses double from 200 microseconds to 12800 and then stay at 20000.
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
}

}  // namespace os
