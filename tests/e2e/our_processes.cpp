/*
 * Finds this journey's programs by scanning /proc and collects the exit statuses of orphans passed
 * up to this process. A process counts when its command name is one of ours, its environment holds
 * the marker and it is neither a zombie nor dead. The constructor makes this process a subreaper,
 * which must happen before a parent ends for its orphans to land here.
 */
#include "e2e/our_processes.h"

#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "support/test_env.h"

namespace e2e {

namespace {

namespace fs = std::filesystem;

// The command name and state from /proc/<pid>/stat ("pid (comm) S ...").
bool ReadStat(pid_t pid, std::string* name, char* state) {
  const std::string stat = testenv::ReadFile(fs::path("/proc") / std::to_string(pid) / "stat");
  const size_t open = stat.find('(');
  // The last ')' is used because a command name may itself contain one. In "42 (Kelmoria) S 1",
  // open is 3 and close is 12, so the name has 8 characters and the state is at 14.
  const size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) {
    return false;
  }
  *name = stat.substr(open + 1, close - open - 1);
  *state = stat[close + 2];
  return true;
}

bool CarriesMarker(pid_t pid, const std::string& marker) {
  const std::string env = testenv::ReadFile(fs::path("/proc") / std::to_string(pid) / "environ");
  size_t at = 0;
  while (at < env.size()) {
    const size_t end = env.find('\0', at);
    const size_t stop = end == std::string::npos ? env.size() : end;
    // Whole entries are compared, so a marker "A=1" does not match "A=12".
    if (env.compare(at, stop - at, marker) == 0) return true;
    at = stop + 1;
  }
  return false;
}

}  // namespace

OurProcesses::OurProcesses(std::string marker) : marker_(std::move(marker)) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
}

bool OurProcesses::IsOurProgram(const std::string& name) {
  return name == "Kelmoria" || name == "Kelmoriadata" || name == "Kelmpdftools";
}

std::vector<OurProcesses::Seen> OurProcesses::Alive() const {
  std::vector<Seen> alive;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string file = entry.path().filename().string();
    if (file.empty() || !std::all_of(file.begin(), file.end(), ::isdigit)) continue;
    const pid_t pid = std::stoi(file);
    std::string name;
    char state = 0;
    if (!ReadStat(pid, &name, &state) || state == 'Z' || state == 'X') continue;
    if (!IsOurProgram(name) || !CarriesMarker(pid, marker_)) continue;
    alive.push_back({pid, name});
  }
  return alive;
}

bool OurProcesses::AnyAlive(const std::string& name) const {
  const auto alive = Alive();
  return std::any_of(alive.begin(), alive.end(), [&](const Seen& s) { return s.name == name; });
}

void OurProcesses::ReapAdopted(const std::vector<pid_t>& keep) {
  for (;;) {
    siginfo_t info{};
    // Peek first: the journey's own programs are reaped by their Program.
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return;
    const pid_t pid = info.si_pid;
    // The peek leaves the child waitable, so going on would find the same one again; the loop ends
    // until its owner has reaped it.
    if (std::find(keep.begin(), keep.end(), pid) != keep.end()) return;
    std::string name;
    char state = 0;
    // Read before waitpid, which removes the process's /proc entry and with it the name.
    ReadStat(pid, &name, &state);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return;
    reaped_.emplace(name, status);
  }
}

}  // namespace e2e
