// Times the PDF tools library against the qpdf command line (and mutool where installed) on
// the same files: merge of 200 documents of 20 pages, split of a 1000-page document into
// single pages, encrypt and decrypt of that document. Every run is a process of its own
// (bench_pdfcore_op, beside this program, for our side), so times include start-up for all,
// and the peak memory is the process's maximum resident set.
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
  double peak_mb = 0;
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

// The median time of kRuns runs, with the largest peak seen; `prepare` runs before each.
Measure Best(const std::vector<std::string>& args, const std::function<void()>& prepare) {
  std::vector<Measure> runs;
  for (int i = 0; i < kRuns; ++i) {
    if (prepare) prepare();
    runs.push_back(RunProcess(args));
    if (!runs.back().ok) return runs.back();
  }
  std::sort(runs.begin(), runs.end(),
            [](const Measure& a, const Measure& b) { return a.ms < b.ms; });
  Measure m = runs[runs.size() / 2];
  for (const auto& r : runs) m.peak_mb = std::max(m.peak_mb, r.peak_mb);
  return m;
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
  const auto qpdf = results.find("qpdf");
  for (const auto& [tool, m] : results) {
    if (!m.ok) {
      std::printf("%-8s %-8s failed\n", task.c_str(), tool.c_str());
      continue;
    }
    std::printf("%-8s %-8s %9.0f ms %8.1f MB", task.c_str(), tool.c_str(), m.ms, m.peak_mb);
    if (qpdf != results.end() && qpdf->second.ok && tool != "qpdf") {
      std::printf("   time x%.2f  memory x%.2f of qpdf", m.ms / qpdf->second.ms,
                  m.peak_mb / qpdf->second.peak_mb);
    }
    std::printf("\n");
  }
  const auto ours = results.find("pdfcore");
  const auto mutool = results.find("mutool");
  if (ours != results.end() && mutool != results.end() && ours->second.ok && mutool->second.ok) {
    std::printf("%-8s pdfcore is x%.2f the time of mutool\n", task.c_str(),
                ours->second.ms / mutool->second.ms);
  }
}

int RunBench(const std::string& self, const std::string& op) {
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
  const bool mutool = HaveTool("mutool");
  const fs::path out = root / "out";
  Fresh(out);
  std::printf("%d runs each, median time, largest peak resident memory\n", kRuns);
  // What each program holds before it does anything.
  const Measure idle_ours = RunProcess({op, "idle"});
  const Measure idle_qpdf = RunProcess({"qpdf", "--version"});
  std::printf("start-up memory: pdfcore %.1f MB, qpdf %.1f MB\n\n", idle_ours.peak_mb,
              idle_qpdf.peak_mb);

  std::map<std::string, Measure> merge;
  merge["pdfcore"] = Best({op, "merge", (root / "merge-list.txt").string(),
                           std::to_string(kMergePages), (out / "merged-pdfcore.pdf").string()},
                          nullptr);
  std::vector<std::string> qpdf_merge{"qpdf", "--empty", "--pages"};
  qpdf_merge.insert(qpdf_merge.end(), inputs.begin(), inputs.end());
  qpdf_merge.insert(qpdf_merge.end(), {"--", (out / "merged-qpdf.pdf").string()});
  merge["qpdf"] = Best(qpdf_merge, nullptr);
  if (mutool) {
    std::vector<std::string> mu_merge{"mutool", "merge", "-o",
                                      (out / "merged-mutool.pdf").string()};
    mu_merge.insert(mu_merge.end(), inputs.begin(), inputs.end());
    merge["mutool"] = Best(mu_merge, nullptr);
  }
  Report("merge", merge);

  std::map<std::string, Measure> split;
  split["pdfcore"] = Best({op, "split", big, (out / "split-pdfcore").string()},
                          [&] { Fresh(out / "split-pdfcore"); });
  split["qpdf"] =
      Best({"qpdf", "--split-pages", big, (out / "split-qpdf" / "page-%d.pdf").string()},
           [&] { Fresh(out / "split-qpdf"); });
  Report("split", split);  // mutool has no one-step split into pages

  std::map<std::string, Measure> encrypt;
  encrypt["pdfcore"] = Best({op, "encrypt", big, (out / "enc-pdfcore.pdf").string()}, nullptr);
  encrypt["qpdf"] = Best({"qpdf", "--encrypt", "u", "o", "256", "--print=none", "--modify=none",
                          "--", big, (out / "enc-qpdf.pdf").string()},
                         nullptr);
  if (mutool) {
    encrypt["mutool"] = Best({"mutool", "clean", "-E", "aes-256", "-U", "u", "-O", "o", "-P",
                              "-3904", big, (out / "enc-mutool.pdf").string()},
                             nullptr);
  }
  Report("encrypt", encrypt);

  std::map<std::string, Measure> decrypt;
  decrypt["pdfcore"] =
      Best({op, "decrypt", encrypted, (out / "dec-pdfcore.pdf").string()}, nullptr);
  decrypt["qpdf"] = Best(
      {"qpdf", "--password=u", "--decrypt", encrypted, (out / "dec-qpdf.pdf").string()}, nullptr);
  if (mutool) {
    decrypt["mutool"] =
        Best({"mutool", "clean", "-D", "-p", "u", encrypted, (out / "dec-mutool.pdf").string()},
             nullptr);
  }
  Report("decrypt", decrypt);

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
  return RunBench(self.string(), op.string());
}
