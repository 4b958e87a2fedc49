// Times the PDF tools library against the qpdf command line (and mutool where installed) on
// the same files: merge of 200 documents of 20 pages, split of a 1000-page document into
// single pages, encrypt and decrypt of that document. Every run is a process of its own
// (bench_pdfcore_op, beside this program, for our side), so times include start-up for all,
// and the peak memory is the process's maximum resident set. The tools take turns run by run,
// so a machine whose load changes slows them alike; the CPU time beside the wall time shows
// what each spent whatever the load; on a shared machine, pin it to one core (`taskset -c 7
// bench_pdfcore`) so that every tool runs on the same one. `bench_pdfcore split encrypt` runs
// only those cases.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "localconvert/pdf_samples.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMergeFiles = 200;
constexpr int kMergePages = 20;
constexpr int kBigPages = 1000;
constexpr int kRuns = 5;

fs::path InputPath(const fs::path& root, int i) {
  return root / "in" / ("doc" + std::to_string(i) + ".pdf");
}

bool MakeSamples(const fs::path& root) {
  fs::create_directories(root / "in");
  std::ofstream list(root / "merge-list.txt");
  for (int i = 0; i < kMergeFiles; ++i) {
    if (!pdfsamples::MakeTextPdf(InputPath(root, i).string(), kMergePages, i % 10)) return false;
    list << InputPath(root, i).string() << "\n";
  }
  return pdfsamples::MakeTextPdf((root / "big.pdf").string(), kBigPages, 0) &&
         pdfsamples::EncryptPdf((root / "big.pdf").string(), (root / "big-encrypted.pdf").string(),
                                "u", "o", true, true);
}

struct Measure {
  bool ok = false;
  double ms = 0;
  double cpu_ms = 0;  // user and system time
  double peak_mb = 0;
  double largest_peak_mb = 0;  // of all runs, beside the median in peak_mb
};

// A child's peak memory counts the memory of the process that started it (the parent's pages
// at the fork). GNU time is a small process: started through it, the figure is the child's.
const char kTimeTool[] = "/usr/bin/time";

Measure RunProcess(const std::vector<std::string>& command) {
  const bool through_time = access(kTimeTool, X_OK) == 0;
  char rss_file[] = "/tmp/bench-pdfcore-rss-XXXXXX";
  const int rss_fd = through_time ? mkstemp(rss_file) : -1;
  std::vector<std::string> args;
  if (rss_fd >= 0) args = {kTimeTool, "-f", "%M", "-o", rss_file};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  Measure m;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    m.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // qpdf exits with 3 when it only warned.
    m.ok = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
    m.peak_mb = usage.ru_maxrss / 1024.0;
    m.cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  }
  posix_spawn_file_actions_destroy(&actions);
  if (rss_fd >= 0) {
    std::ifstream in(rss_file);
    double kb = 0;
    if (in >> kb) m.peak_mb = kb / 1024.0;
    close(rss_fd);
    unlink(rss_file);
  }
  return m;
}

// One tool's command for a case; `prepare` (may be empty) runs before each of its runs.
struct Contender {
  std::string tool;
  std::vector<std::string> args;
  std::function<void()> prepare;
};

// Runs every contender kRuns times, taking turns (one run of each, then the next round), so a
// change of load on the machine falls on all of them alike. Each gets its median time and CPU
// time, its median peak memory and the largest peak seen; a failed run marks the tool failed.
std::map<std::string, Measure> RunCase(const std::vector<Contender>& contenders) {
  std::map<std::string, std::vector<Measure>> runs;
  std::map<std::string, Measure> results;
  for (int i = 0; i < kRuns; ++i) {
    for (const auto& c : contenders) {
      if (results.count(c.tool) != 0) continue;  // failed already
      if (c.prepare) c.prepare();
      Measure m = RunProcess(c.args);
      if (!m.ok) {
        results[c.tool] = m;
        continue;
      }
      runs[c.tool].push_back(m);
    }
  }
  for (auto& [tool, list] : runs) {
    if (results.count(tool) != 0) continue;
    Measure m;
    m.ok = true;
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> peak;
    for (const auto& r : list) {
      wall.push_back(r.ms);
      cpu.push_back(r.cpu_ms);
      peak.push_back(r.peak_mb);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::sort(peak.begin(), peak.end());
    m.ms = wall[wall.size() / 2];
    m.cpu_ms = cpu[cpu.size() / 2];
    m.peak_mb = peak[peak.size() / 2];
    m.largest_peak_mb = peak.back();
    results[tool] = m;
  }
  return results;
}

bool HaveTool(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

void Fresh(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
}

void Report(const std::string& task, const std::map<std::string, Measure>& results) {
  const auto ours = results.find("pdfcore");
  for (const auto& [tool, m] : results) {
    if (!m.ok) {
      std::printf("%-8s %-8s failed\n", task.c_str(), tool.c_str());
      continue;
    }
    std::printf("%-8s %-8s %7.0f ms %7.0f ms cpu %6.1f MB (largest %5.1f)", task.c_str(),
                tool.c_str(), m.ms, m.cpu_ms, m.peak_mb, m.largest_peak_mb);
    if (tool != "pdfcore" && ours != results.end() && ours->second.ok) {
      std::printf("   pdfcore: time x%.2f, cpu x%.2f, memory x%.2f", ours->second.ms / m.ms,
                  ours->second.cpu_ms / m.cpu_ms, ours->second.peak_mb / m.peak_mb);
    }
    std::printf("\n");
  }
}

bool Wanted(const std::vector<std::string>& only, const std::string& task) {
  return only.empty() || std::find(only.begin(), only.end(), task) != only.end();
}

int RunBench(const std::string& self, const std::string& op, const std::vector<std::string>& only) {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path root =
      fs::path(tmp != nullptr ? tmp : "/tmp") / ("bench-pdfcore-" + std::to_string(getpid()));
  std::printf("Making samples in %s ...\n", root.c_str());
  // Made by a process of its own, so this one stays small: a child's peak memory counts the
  // memory of the process that started it.
  if (!RunProcess({self, "--make", root.string()}).ok) return 1;
  std::vector<std::string> inputs;
  for (int i = 0; i < kMergeFiles; ++i) inputs.push_back(InputPath(root, i).string());
  const std::string big = (root / "big.pdf").string();
  const std::string encrypted = (root / "big-encrypted.pdf").string();
  // A peer that is not installed is left out of the tables.
  const bool qpdf = HaveTool("qpdf");
  const bool mutool = HaveTool("mutool");
  const fs::path out = root / "out";
  Fresh(out);
  std::printf(
      "%d runs each, taking turns; median wall and CPU time, median and largest peak resident "
      "memory\n",
      kRuns);
  if (!mutool) std::printf("mutool is not installed: left out\n");
  if (!qpdf) std::printf("qpdf is not installed: left out\n");
  // What each program holds before it does anything.
  const Measure idle_ours = RunProcess({op, "idle"});
  std::printf("start-up memory: pdfcore %.1f MB", idle_ours.peak_mb);
  if (qpdf) std::printf(", qpdf %.1f MB", RunProcess({"qpdf", "--version"}).peak_mb);
  if (mutool) std::printf(", mutool %.1f MB", RunProcess({"mutool", "-v"}).peak_mb);
  std::printf("\n\n");

  if (Wanted(only, "merge")) {
    std::vector<Contender> merge{
        {"pdfcore",
         {op, "merge", (root / "merge-list.txt").string(), std::to_string(kMergePages),
          (out / "merged-pdfcore.pdf").string()},
         nullptr}};
    if (qpdf) {
      std::vector<std::string> args{"qpdf", "--empty", "--pages"};
      args.insert(args.end(), inputs.begin(), inputs.end());
      args.insert(args.end(), {"--", (out / "merged-qpdf.pdf").string()});
      merge.push_back({"qpdf", args, nullptr});
    }
    if (mutool) {
      std::vector<std::string> args{"mutool", "merge", "-o", (out / "merged-mutool.pdf").string()};
      args.insert(args.end(), inputs.begin(), inputs.end());
      merge.push_back({"mutool", args, nullptr});
    }
    Report("merge", RunCase(merge));
  }

  if (Wanted(only, "split")) {
    // mutool has no one-step split into pages.
    std::vector<Contender> split{{"pdfcore",
                                  {op, "split", big, (out / "split-pdfcore").string()},
                                  [&] { Fresh(out / "split-pdfcore"); }}};
    if (qpdf) {
      split.push_back(
          {"qpdf",
           {"qpdf", "--split-pages", big, (out / "split-qpdf" / "page-%d.pdf").string()},
           [&] { Fresh(out / "split-qpdf"); }});
    }
    Report("split", RunCase(split));
  }

  if (Wanted(only, "encrypt")) {
    std::vector<Contender> encrypt{
        {"pdfcore", {op, "encrypt", big, (out / "enc-pdfcore.pdf").string()}, nullptr}};
    if (qpdf) {
      encrypt.push_back({"qpdf",
                         {"qpdf", "--encrypt", "u", "o", "256", "--print=none", "--modify=none",
                          "--", big, (out / "enc-qpdf.pdf").string()},
                         nullptr});
    }
    if (mutool) {
      encrypt.push_back({"mutool",
                         {"mutool", "clean", "-E", "aes-256", "-U", "u", "-O", "o", "-P", "-3904",
                          big, (out / "enc-mutool.pdf").string()},
                         nullptr});
    }
    Report("encrypt", RunCase(encrypt));
  }

  if (Wanted(only, "decrypt")) {
    std::vector<Contender> decrypt{
        {"pdfcore", {op, "decrypt", encrypted, (out / "dec-pdfcore.pdf").string()}, nullptr}};
    if (qpdf) {
      decrypt.push_back(
          {"qpdf",
           {"qpdf", "--password=u", "--decrypt", encrypted, (out / "dec-qpdf.pdf").string()},
           nullptr});
    }
    if (mutool) {
      decrypt.push_back(
          {"mutool",
           {"mutool", "clean", "-D", "-p", "u", encrypted, (out / "dec-mutool.pdf").string()},
           nullptr});
    }
    Report("decrypt", RunCase(decrypt));
  }

  fs::remove_all(root);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setlocale(LC_ALL, "");
  if (argc == 3 && std::string(argv[1]) == "--make") return MakeSamples(argv[2]) ? 0 : 1;
  const fs::path self = fs::canonical("/proc/self/exe");
  const fs::path op = self.parent_path() / "bench_pdfcore_op";
  if (!fs::exists(op)) {
    std::printf("bench_pdfcore: %s is missing\n", op.c_str());
    return 1;
  }
  // Names of cases (merge, split, encrypt, decrypt) run only those.
  return RunBench(self.string(), op.string(), std::vector<std::string>(argv + 1, argv + argc));
}
