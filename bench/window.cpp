// The main window against a plain GTK 3 window (bench_plain_gtk_window, beside this program),
// both on an Xvfb server of the benchmark's own with a fresh home folder:
//   start-up   spawn to the first painted frame, wall and CPU time (each program says when it
//              painted on the descriptor named by --painted-fd / KELM_PAINTED_FD), the two
//              programs taking turns, median of the runs;
//   idle       once painted and settled, wake-ups per second of every process (voluntary
//              context switches of all its threads) and the CPU share over the idle period;
//   memory     the proportional set size of every process of the program (its children,
//              web engine processes included) and how many web engine processes run.
// Every line shows the target, the anchor measured in this run, ours, and pass or fail.
//
//   bench_window [--runs N] [--idle-seconds S] [--program PATH]
//
// PATH defaults to ../bin/Kelmoria beside this program. Pin it to one core for steadier
// figures: `taskset -c 7 bench_window`.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPaintWaitMs = 60000;  // a start-up that takes longer counts as failed

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value after `key` in a "Key:   value" file (status, smaps_rollup); -1 when missing.
long FieldOf(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return -1;
  return std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

// Fields of /proc/PID/stat after the command name (field 3 onwards, counted from 3).
std::vector<std::string> StatFields(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream rest(stat.substr(close + 2));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

std::string CommandName(pid_t pid) {
  std::string comm = ReadFile("/proc/" + std::to_string(pid) + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

// `root` and every process below it.
std::vector<pid_t> ProcessTree(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const pid_t pid = std::atoi(name.c_str());
    const std::vector<std::string> fields = StatFields(pid);
    if (fields.size() > 1) children[std::atoi(fields[1].c_str())].push_back(pid);
  }
  std::vector<pid_t> tree{root};
  for (size_t i = 0; i < tree.size(); ++i) {
    for (pid_t child : children[tree[i]]) tree.push_back(child);
  }
  return tree;
}

// CPU seconds (user + system) a process spent so far, its ended threads included.
double CpuSeconds(pid_t pid) {
  const std::vector<std::string> f = StatFields(pid);
  if (f.size() < 13) return 0;
  return static_cast<double>(std::atol(f[11].c_str()) + std::atol(f[12].c_str())) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Wake-ups of every thread of a set of processes over a period: the times a thread blocked
// and later woke (voluntary context switches), read often enough that a thread which starts
// and ends in between counts too (a new thread counts its start as one more).
class WakeupCounter {
 public:
  // Reads every thread of `pids`; the first reading is the baseline.
  void Sample(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids) {
      const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(tasks, ec)) {
        const pid_t tid = std::atoi(entry.path().filename().c_str());
        const long n =
            FieldOf(ReadFile(entry.path().string() + "/status"), "voluntary_ctxt_switches:");
        if (n < 0) continue;
        auto [it, added] = threads_.try_emplace(tid, Thread{pid, n, n});
        if (added && started_) it->second.first = -1;  // born during the period
        it->second.last = n;
      }
    }
    started_ = true;
  }
  // Wake-ups of `pid`'s threads since the baseline.
  long Of(pid_t pid) const {
    long total = 0;
    for (const auto& [tid, thread] : threads_) {
      if (thread.pid == pid) total += thread.last - thread.first;
    }
    return total;
  }

 private:
  struct Thread {
    pid_t pid;
    long first;  // -1 for a thread started after the baseline
    long last;
  };
  std::map<pid_t, Thread> threads_;
  bool started_ = false;
};

long PssKib(pid_t pid) {
  return FieldOf(ReadFile("/proc/" + std::to_string(pid) + "/smaps_rollup"), "Pss:");
}

bool IsWebEngineProcess(pid_t pid) { return CommandName(pid).rfind("WebKit", 0) == 0; }

struct Child {
  pid_t pid = -1;
  int painted_fd = -1;  // our end of the "painted" pipe
};

Child Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  std::vector<std::string> full_args = args;
  std::vector<std::string> full_env = env;
  const std::string fd = std::to_string(pipe_fds[1]);
  if (args[0].find("plain_gtk_window") != std::string::npos) {
    full_args.insert(full_args.end(), {"--painted-fd", fd});
  } else {
    full_env.push_back("KELM_PAINTED_FD=" + fd);
  }
  std::vector<char*> argv;
  for (auto& a : full_args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : full_env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Child child;
  if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
    child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  child.painted_fd = pipe_fds[0];
  return child;
}

bool WaitPainted(const Child& child, int timeout_ms) {
  pollfd fd{child.painted_fd, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) return false;
  char buffer[16];
  return read(child.painted_fd, buffer, sizeof buffer) > 0;
}

// Ends the program and every process it started.
void End(Child& child) {
  if (child.pid <= 0) return;
  const std::vector<pid_t> tree = ProcessTree(child.pid);
  for (pid_t pid : tree) kill(pid, SIGTERM);
  for (int i = 0; i < 50 && waitpid(child.pid, nullptr, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (pid_t pid : tree) kill(pid, SIGKILL);
  waitpid(child.pid, nullptr, 0);
  close(child.painted_fd);
  child = {};
}

// An Xvfb of our own; its display name, empty when it cannot start.
std::string StartXvfb(pid_t* server) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  std::vector<std::string> args{"/usr/bin/Xvfb", "-displayfd", std::to_string(pipe_fds[1]),
                                "-screen",       "0",          "1920x1080x24",
                                "-nolisten",     "tcp"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawn(server, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (rc != 0) return {};
  std::string number;
  char c;
  pollfd fd{pipe_fds[0], POLLIN, 0};
  while (poll(&fd, 1, 10000) > 0 && read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipe_fds[0]);
  return number.empty() ? std::string() : ":" + number;
}

struct Subject {
  std::string name;
  std::vector<std::string> args;
};

struct Startup {
  std::vector<double> wall;
  std::vector<double> cpu;
  int failed = 0;
};

void MeasureStartup(const Subject& subject, const std::vector<std::string>& env, Startup* out) {
  const Clock::time_point start = Clock::now();
  Child child = Spawn(subject.args, env);
  if (child.pid > 0 && WaitPainted(child, kPaintWaitMs)) {
    out->wall.push_back(Seconds(Clock::now() - start));
    double cpu = 0;
    for (pid_t pid : ProcessTree(child.pid)) cpu += CpuSeconds(pid);
    out->cpu.push_back(cpu);
  } else {
    ++out->failed;
  }
  End(child);
}

struct Idle {
  bool ok = false;
  double wakeups_per_second_worst = 0;  // the busiest process
  double cpu_percent = 0;               // all processes together
  double pss_mib = 0;
  int processes = 0;
  int web_processes = 0;
};

Idle MeasureIdle(const Subject& subject, const std::vector<std::string>& env, int seconds) {
  Idle idle;
  Child child = Spawn(subject.args, env);
  if (child.pid <= 0 || !WaitPainted(child, kPaintWaitMs)) {
    End(child);
    return idle;
  }
  // Start-up work settles: GLib ends the idle threads of its pools after 15 s, and a thread
  // that ends inside the period would count against the idle program.
  std::this_thread::sleep_for(std::chrono::seconds(18));
  WakeupCounter wakes;
  std::map<pid_t, double> cpu_before;
  wakes.Sample(ProcessTree(child.pid));
  for (pid_t pid : ProcessTree(child.pid)) cpu_before[pid] = CpuSeconds(pid);
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    wakes.Sample(ProcessTree(child.pid));
  }
  const double spent = Seconds(Clock::now() - start);
  double cpu = 0;
  long pss = 0;
  for (pid_t pid : ProcessTree(child.pid)) {
    const double rate = static_cast<double>(wakes.Of(pid)) / spent;
    idle.wakeups_per_second_worst = std::max(idle.wakeups_per_second_worst, rate);
    cpu += CpuSeconds(pid) - cpu_before[pid];
    pss += std::max(0L, PssKib(pid));
    ++idle.processes;
    if (IsWebEngineProcess(pid)) ++idle.web_processes;
  }
  idle.cpu_percent = 100.0 * cpu / spent;
  idle.pss_mib = static_cast<double>(pss) / 1024.0;
  idle.ok = true;
  End(child);
  return idle;
}

void Line(const char* what, const char* target, const std::string& anchor, const std::string& ours,
          bool pass) {
  std::printf("%-40s %-22s %-18s %-18s %s\n", what, target, anchor.c_str(), ours.c_str(),
              pass ? "pass" : "FAIL");
}

std::string Fixed(double value, const char* unit, int digits = 2) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f %s", digits, value, unit);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path here = fs::canonical("/proc/self/exe").parent_path();
  std::string program = (here.parent_path() / "bin" / "Kelmoria").string();
  int runs = 5;
  int idle_seconds = 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (arg == "--idle-seconds") idle_seconds = std::max(1, std::atoi(argv[i + 1]));
    if (arg == "--program") program = argv[i + 1];
  }
  const std::string plain = (here / "bench_plain_gtk_window").string();
  if (!fs::exists(program) || !fs::exists(plain)) {
    std::printf("bench_window: %s or %s is not built: skipped\n", program.c_str(), plain.c_str());
    return 0;
  }
  if (!fs::exists("/usr/bin/Xvfb")) {
    std::printf("bench_window: Xvfb is not installed: skipped\n");
    return 0;
  }
  pid_t server = -1;
  const std::string display = StartXvfb(&server);
  if (display.empty()) {
    std::printf("bench_window: Xvfb did not start: skipped\n");
    return 0;
  }
  const fs::path home =
      fs::temp_directory_path() / ("kelm-bench-window-" + std::to_string(getpid()));
  fs::create_directories(home / "runtime");
  fs::permissions(home / "runtime", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  const std::vector<std::string> env{"DISPLAY=" + display,
                                     "HOME=" + home.string(),
                                     "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
                                     "XDG_CONFIG_HOME=" + (home / "config").string(),
                                     "XDG_CACHE_HOME=" + (home / "cache").string(),
                                     "XDG_DATA_HOME=" + (home / "data").string(),
                                     "NO_AT_BRIDGE=1",
                                     std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
  const Subject anchor{"plain GTK 3 window", {plain}};
  const Subject ours{"Kelmoria", {program}};

  // One warm-up each (file caches), then the two take turns.
  Startup warm;
  MeasureStartup(anchor, env, &warm);
  MeasureStartup(ours, env, &warm);
  Startup anchor_start;
  Startup our_start;
  for (int i = 0; i < runs; ++i) {
    MeasureStartup(anchor, env, &anchor_start);
    MeasureStartup(ours, env, &our_start);
  }
  const Idle anchor_idle = MeasureIdle(anchor, env, idle_seconds);
  const Idle our_idle = MeasureIdle(ours, env, idle_seconds);

  std::printf("window benchmark on %s, %d start-ups each, %d s idle\n", display.c_str(), runs,
              idle_seconds);
  std::printf("%-40s %-22s %-18s %-18s %s\n", "measure", "target", "plain GTK window", "Kelmoria",
              "result");
  const double anchor_cpu = Median(anchor_start.cpu);
  const double our_cpu = Median(our_start.cpu);
  Line("start-up to painted, CPU (median)", "<= 1.5x anchor", Fixed(anchor_cpu, "s", 3),
       Fixed(our_cpu, "s", 3), our_start.failed == 0 && our_cpu <= 1.5 * anchor_cpu);
  const double anchor_wall = Median(anchor_start.wall);
  const double our_wall = Median(our_start.wall);
  Line("start-up to painted, wall (median)", "<= 1.5x anchor", Fixed(anchor_wall, "s", 3),
       Fixed(our_wall, "s", 3), our_start.failed == 0 && our_wall <= 1.5 * anchor_wall);
  if (!our_idle.ok || !anchor_idle.ok) {
    std::printf("idle: a program did not paint within %d s\n", kPaintWaitMs / 1000);
    return 0;
  }
  Line("idle wake-ups/s, busiest process", "< 1", Fixed(anchor_idle.wakeups_per_second_worst, "/s"),
       Fixed(our_idle.wakeups_per_second_worst, "/s"), our_idle.wakeups_per_second_worst < 1.0);
  Line("idle CPU, all processes", "0.0 %", Fixed(anchor_idle.cpu_percent, "%"),
       Fixed(our_idle.cpu_percent, "%"), our_idle.cpu_percent < 0.05);
  Line("idle PSS, all processes", "<= 2x anchor", Fixed(anchor_idle.pss_mib, "MiB", 1),
       Fixed(our_idle.pss_mib, "MiB", 1), our_idle.pss_mib <= 2 * anchor_idle.pss_mib);
  Line("processes / web engine processes", "no web engine",
       std::to_string(anchor_idle.processes) + " / " + std::to_string(anchor_idle.web_processes),
       std::to_string(our_idle.processes) + " / " + std::to_string(our_idle.web_processes),
       our_idle.web_processes == 0);

  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
