// Times the PDF tools library against the qpdf command line (and mutool where installed) on
// the same files. Every run is a process of its own (bench_pdfcore_op, beside this program,
// for our side), so times include start-up for all, and the peak memory is the process's
// maximum resident set. The tools take turns run by run, so a machine whose load changes slows
// them alike; the CPU time beside the wall time shows what each spent whatever the load; on a
// shared machine, pin it to one core (`taskset -c 7 bench_pdfcore`) so that every tool runs on
// the same one.
//
//   bench_pdfcore [CASE...]                 made-up files: merge of 200 documents of 20 pages,
//                                           split of a 1000-page document into single pages,
//                                           encrypt and decrypt of that document; then the real
//                                           documents when bench/corpus/fetch's cache holds them
//   bench_pdfcore --corpus DIR [CASE...]    the real documents of DIR only: merge of all of
//                                           them, split, encrypt and decrypt of the longest
//
// CASE names (merge, split, encrypt, decrypt) run only those. Each case ends with its targets,
// pass or fail: our CPU time no more than mutool's (qpdf's for split, which mutool cannot do in
// one step), peak memory no more than qpdf's, and every output file valid for `qpdf --check`
// and no larger than qpdf's.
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

// The files one set of cases runs on.
struct Sources {
  std::string what;                 // said above the tables
  std::vector<std::string> inputs;  // merged, in this order
  fs::path merge_list;              // for bench_pdfcore_op: one input a line
  int merge_pages = 0;              // pages of each input; 0: each line gives its count
  std::string big;                  // split and encrypted
  std::string encrypted;            // decrypted with the password "u"
  std::string password_arg;         // what qpdf needs to open `encrypted`
};

bool ValidPdf(const fs::path& path, const std::string& password) {
  const std::string command = "qpdf --check " + (password.empty() ? "" : "--password=" + password) +
                              " '" + path.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The files of an output: the file itself, or every file of a folder.
std::vector<fs::path> OutputFiles(const fs::path& output) {
  std::vector<fs::path> files;
  std::error_code error;
  if (fs::is_directory(output, error)) {
    for (const auto& entry : fs::directory_iterator(output, error)) files.push_back(entry.path());
  } else if (fs::exists(output, error)) {
    files.push_back(output);
  }
  return files;
}

uintmax_t TotalSize(const std::vector<fs::path>& files) {
  uintmax_t total = 0;
  std::error_code error;
  for (const auto& file : files) total += fs::file_size(file, error);
  return total;
}

void Verdict(const std::string& task, const std::string& what, const std::string& anchor,
             const std::string& ours, const std::string& theirs, bool pass) {
  std::printf("  %-8s %-28s ours %-12s %-7s %-12s %s\n", task.c_str(), what.c_str(), ours.c_str(),
              anchor.c_str(), theirs.c_str(), pass ? "pass" : "FAIL");
}

std::string Figure(double value, const char* unit, int decimals = 0) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
  return text;
}

// The targets of a case: CPU time against `cpu_anchor` (mutool, or qpdf where mutool cannot
// do the work), memory against qpdf, our output valid and no larger than qpdf's.
void Targets(const std::string& task, const std::map<std::string, Measure>& results,
             const std::string& cpu_anchor, const fs::path& ours_out, const fs::path& qpdf_out,
             const std::string& password) {
  const auto ours = results.find("pdfcore");
  if (ours == results.end() || !ours->second.ok) {
    Verdict(task, "runs", "", "failed", "", false);
    return;
  }
  const auto cpu = results.find(cpu_anchor);
  if (cpu != results.end() && cpu->second.ok) {
    Verdict(task, "CPU <= " + cpu_anchor, cpu_anchor, Figure(ours->second.cpu_ms, "ms"),
            Figure(cpu->second.cpu_ms, "ms"), ours->second.cpu_ms <= cpu->second.cpu_ms);
  }
  const auto qpdf = results.find("qpdf");
  if (qpdf == results.end() || !qpdf->second.ok) return;
  Verdict(task, "memory <= qpdf", "qpdf", Figure(ours->second.peak_mb, "MB", 1),
          Figure(qpdf->second.peak_mb, "MB", 1), ours->second.peak_mb <= qpdf->second.peak_mb);
  const std::vector<fs::path> files = OutputFiles(ours_out);
  size_t valid = 0;
  for (const auto& file : files) valid += ValidPdf(file, password) ? 1 : 0;
  Verdict(task, "output valid (qpdf --check)", "",
          std::to_string(valid) + "/" + std::to_string(files.size()), "",
          !files.empty() && valid == files.size());
  const uintmax_t size = TotalSize(files);
  const uintmax_t qpdf_size = TotalSize(OutputFiles(qpdf_out));
  Verdict(task, "output size <= qpdf", "qpdf", Figure(size / 1024.0, "KiB"),
          Figure(qpdf_size / 1024.0, "KiB"), qpdf_size > 0 && size <= qpdf_size);
}

void RunCases(const std::string& op, const Sources& sources, const fs::path& out,
              const std::vector<std::string>& only) {
  // A peer that is not installed is left out of the tables.
  const bool qpdf = HaveTool("qpdf");
  const bool mutool = HaveTool("mutool");
  Fresh(out);
  std::printf("\n%s\n", sources.what.c_str());
  std::printf(
      "%d runs each, taking turns; median wall and CPU time, median and largest peak resident "
      "memory\n",
      kRuns);
  if (!mutool) std::printf("mutool is not installed: left out\n");
  if (!qpdf) std::printf("qpdf is not installed: left out\n");

  if (Wanted(only, "merge")) {
    std::vector<Contender> merge{
        {"pdfcore",
         {op, "merge", sources.merge_list.string(), std::to_string(sources.merge_pages),
          (out / "merged-pdfcore.pdf").string()},
         nullptr}};
    if (qpdf) {
      std::vector<std::string> args{"qpdf", "--empty", "--pages"};
      args.insert(args.end(), sources.inputs.begin(), sources.inputs.end());
      args.insert(args.end(), {"--", (out / "merged-qpdf.pdf").string()});
      merge.push_back({"qpdf", args, nullptr});
    }
    if (mutool) {
      std::vector<std::string> args{"mutool", "merge", "-o", (out / "merged-mutool.pdf").string()};
      args.insert(args.end(), sources.inputs.begin(), sources.inputs.end());
      merge.push_back({"mutool", args, nullptr});
    }
    const auto results = RunCase(merge);
    Report("merge", results);
    Targets("merge", results, "mutool", out / "merged-pdfcore.pdf", out / "merged-qpdf.pdf", "");
  }

  if (Wanted(only, "split")) {
    // mutool has no one-step split into pages.
    std::vector<Contender> split{{"pdfcore",
                                  {op, "split", sources.big, (out / "split-pdfcore").string()},
                                  [&] { Fresh(out / "split-pdfcore"); }}};
    if (qpdf) {
      split.push_back(
          {"qpdf",
           {"qpdf", "--split-pages", sources.big, (out / "split-qpdf" / "page-%d.pdf").string()},
           [&] { Fresh(out / "split-qpdf"); }});
    }
    const auto results = RunCase(split);
    Report("split", results);
    Targets("split", results, "qpdf", out / "split-pdfcore", out / "split-qpdf", "");
  }

  if (Wanted(only, "encrypt")) {
    std::vector<Contender> encrypt{
        {"pdfcore", {op, "encrypt", sources.big, (out / "enc-pdfcore.pdf").string()}, nullptr}};
    if (qpdf) {
      encrypt.push_back({"qpdf",
                         {"qpdf", "--encrypt", "u", "o", "256", "--print=none", "--modify=none",
                          "--", sources.big, (out / "enc-qpdf.pdf").string()},
                         nullptr});
    }
    if (mutool) {
      encrypt.push_back({"mutool",
                         {"mutool", "clean", "-E", "aes-256", "-U", "u", "-O", "o", "-P", "-3904",
                          sources.big, (out / "enc-mutool.pdf").string()},
                         nullptr});
    }
    const auto results = RunCase(encrypt);
    Report("encrypt", results);
    Targets("encrypt", results, "mutool", out / "enc-pdfcore.pdf", out / "enc-qpdf.pdf", "u");
  }

  if (Wanted(only, "decrypt")) {
    std::vector<Contender> decrypt{
        {"pdfcore",
         {op, "decrypt", sources.encrypted, (out / "dec-pdfcore.pdf").string()},
         nullptr}};
    if (qpdf) {
      decrypt.push_back({"qpdf",
                         {"qpdf", "--password=u", "--decrypt", sources.encrypted,
                          (out / "dec-qpdf.pdf").string()},
                         nullptr});
    }
    if (mutool) {
      decrypt.push_back({"mutool",
                         {"mutool", "clean", "-D", "-p", "u", sources.encrypted,
                          (out / "dec-mutool.pdf").string()},
                         nullptr});
    }
    const auto results = RunCase(decrypt);
    Report("decrypt", results);
    Targets("decrypt", results, "mutool", out / "dec-pdfcore.pdf", out / "dec-qpdf.pdf", "");
  }
}

void ReportStartUp(const std::string& op) {
  // What each program holds before it does anything.
  const Measure idle_ours = RunProcess({op, "idle"});
  std::printf("start-up memory: pdfcore %.1f MB", idle_ours.peak_mb);
  if (HaveTool("qpdf")) std::printf(", qpdf %.1f MB", RunProcess({"qpdf", "--version"}).peak_mb);
  if (HaveTool("mutool")) std::printf(", mutool %.1f MB", RunProcess({"mutool", "-v"}).peak_mb);
  std::printf("\n");
}

fs::path WorkFolder(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  return fs::path(tmp != nullptr ? tmp : "/tmp") / (name + std::to_string(getpid()));
}

int RunSamples(const std::string& self, const std::string& op,
               const std::vector<std::string>& only) {
  const fs::path root = WorkFolder("bench-pdfcore-");
  std::printf("Making samples in %s ...\n", root.c_str());
  // Made by a process of its own, so this one stays small: a child's peak memory counts the
  // memory of the process that started it.
  if (!RunProcess({self, "--make", root.string()}).ok) return 1;
  Sources sources;
  sources.what = "made-up files: " + std::to_string(kMergeFiles) + " documents of " +
                 std::to_string(kMergePages) + " pages, one of " + std::to_string(kBigPages);
  for (int i = 0; i < kMergeFiles; ++i) sources.inputs.push_back(InputPath(root, i).string());
  sources.merge_list = root / "merge-list.txt";
  sources.merge_pages = kMergePages;
  sources.big = (root / "big.pdf").string();
  sources.encrypted = (root / "big-encrypted.pdf").string();
  RunCases(op, sources, root / "out", only);
  fs::remove_all(root);
  return 0;
}

// The page count qpdf reads; 0 when it cannot.
int PageCount(const fs::path& pdf) {
  const std::string command = "qpdf --show-npages '" + pdf.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  int pages = 0;
  if (std::fscanf(pipe, "%d", &pages) != 1) pages = 0;
  pclose(pipe);
  return pages;
}

// The real documents of `corpus`: all of them merged, the one of most pages split, encrypted
// and (encrypted by qpdf beforehand) decrypted.
int RunCorpus(const fs::path& corpus, const std::string& op, const std::vector<std::string>& only) {
  std::vector<fs::path> pdfs;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(corpus, error)) {
    if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path());
  }
  std::sort(pdfs.begin(), pdfs.end());
  if (pdfs.empty() || !HaveTool("qpdf")) {
    std::printf("bench_pdfcore: no PDF in %s, or qpdf (which counts their pages) missing\n",
                corpus.c_str());
    return 1;
  }
  const fs::path root = WorkFolder("bench-pdfcore-corpus-");
  fs::create_directories(root);
  Sources sources;
  sources.merge_list = root / "merge-list.txt";
  std::ofstream list(sources.merge_list);
  int total = 0;
  int longest = 0;
  for (const auto& pdf : pdfs) {
    const int pages = PageCount(pdf);
    if (pages <= 0) continue;
    sources.inputs.push_back(pdf.string());
    list << pdf.string() << "\t" << pages << "\n";
    total += pages;
    if (pages > longest) {
      longest = pages;
      sources.big = pdf.string();
    }
  }
  list.close();
  sources.encrypted = (root / "encrypted.pdf").string();
  const std::string encrypt = "qpdf --encrypt u o 256 --print=none --modify=none -- '" +
                              sources.big + "' '" + sources.encrypted + "' >/dev/null 2>&1";
  const int rc = std::system(encrypt.c_str());
  if (!WIFEXITED(rc) || (WEXITSTATUS(rc) != 0 && WEXITSTATUS(rc) != 3)) {
    std::printf("bench_pdfcore: qpdf could not encrypt %s\n", sources.big.c_str());
    return 1;
  }
  sources.what = "real documents of " + corpus.string() + ": merge of " +
                 std::to_string(sources.inputs.size()) + " (" + std::to_string(total) +
                 " pages); split, encrypt, decrypt of " +
                 fs::path(sources.big).filename().string() + " (" + std::to_string(longest) +
                 " pages)";
  RunCases(op, sources, root / "out", only);
  fs::remove_all(root);
  return 0;
}

fs::path DefaultCorpus() {
  if (const char* dir = std::getenv("KELM_CORPUS_DIR")) return fs::path(dir) / "pdf";
  if (const char* cache = std::getenv("XDG_CACHE_HOME")) {
    return fs::path(cache) / "kelmoria/bench-corpus/pdf";
  }
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/") / ".cache/kelmoria/bench-corpus/pdf";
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
  ReportStartUp(op.string());
  if (argc >= 3 && std::string(argv[1]) == "--corpus") {
    return RunCorpus(argv[2], op.string(), std::vector<std::string>(argv + 3, argv + argc));
  }
  // Names of cases (merge, split, encrypt, decrypt) run only those.
  const std::vector<std::string> only(argv + 1, argv + argc);
  int rc = RunSamples(self.string(), op.string(), only);
  std::error_code missing;
  if (fs::is_directory(DefaultCorpus(), missing)) {
    rc = RunCorpus(DefaultCorpus(), op.string(), only) != 0 ? 1 : rc;
  } else {
    std::printf("\nno corpus in %s: run bench/corpus/fetch for the real documents\n",
                DefaultCorpus().c_str());
  }
  return rc;
}
