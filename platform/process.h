// Child processes (posix_spawn, with wait and exit code) and opening files and addresses
// with the desktop's default handler (GIO).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace os {

// Splits an argument text the way Windows programs split theirs: blanks separate,
// double quotes group, backslashes escape only before a double quote.
std::vector<std::string> SplitCommandLine(const std::string& text);

// One started program. A process that was never waited for to its end is reaped in the
// background when this object goes away, so it leaves no zombie.
class Process {
 public:
  // Starts `program` (a path; a bare name is looked up in PATH) with `args` after argv[0].
  // The child inherits the environment and folder, no descriptor beyond 0, 1 and 2.
  // Null when the program cannot be started.
  static std::unique_ptr<Process> Spawn(const std::string& program,
                                        const std::vector<std::string>& args);
  // As Spawn, with the child's standard input, output and error on /dev/null: a program
  // that must show nothing and read nothing of ours.
  static std::unique_ptr<Process> SpawnQuiet(const std::string& program,
                                             const std::vector<std::string>& args);
  // As Spawn, with `input` on the child's standard input, which ends after it: a way to
  // hand over a secret that the command line, readable by every local user, must not hold.
  // Null as well when the input does not fit the channel's buffer at once.
  static std::unique_ptr<Process> SpawnWithInput(const std::string& program,
                                                 const std::vector<std::string>& args,
                                                 const std::string& input);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // WAIT_OBJECT_0 once the process has ended (INFINITE waits for ever), else WAIT_TIMEOUT.
  DWORD Wait(DWORD timeout_ms);
  // STILL_ACTIVE (259) while it runs; its exit status afterwards (128 + signal when a
  // signal ended it).
  DWORD exit_code() const { return exit_code_; }
  // Ends the process at once (SIGKILL) and collects its status.
  void Kill();

 private:
  explicit Process(pid_t pid) : pid_(pid) {}
  // `input_fd`, when not -1, becomes the child's standard input; `quiet` puts all three
  // standard descriptors on /dev/null instead.
  static std::unique_ptr<Process> SpawnImpl(const std::string& program,
                                            const std::vector<std::string>& args, int input_fd,
                                            bool quiet = false);
  bool Reap(bool block);

  pid_t pid_;
  bool reaped_ = false;
  DWORD exit_code_ = STILL_ACTIVE;
};

// The start time of a process (field 22 of /proc/<pid>/stat, in clock ticks since boot); 0
// when no process of that id runs. With the id it names one process: a reused id has
// another start time.
unsigned long long ProcessStartTime(int pid);

// Opens `uri` with the desktop's default handler for it; true when a handler started.
bool OpenWithDefaultHandler(const std::string& uri);
// Opens a local file or folder with its default handler (as a file:// address).
bool OpenPathWithDefaultHandler(const std::string& path);
// When set, OpenWithDefaultHandler starts this program with the address as its one
// argument instead of asking the desktop (tests use a helper program of their own).
void SetDefaultHandlerProgram(const std::string& program);

}  // namespace os
