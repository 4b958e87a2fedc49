// Shared pieces of the HTTP transfer benchmarks: a large input file, the process's memory
// figures, and timing the curl command line against the same fake server.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"

namespace bench {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kTransferSize = 90 * kMiB;
constexpr uint64_t kMemoryLimit = 16 * kMiB;
constexpr double kMinRatio = 0.8;
// Each side runs this many times, taking turns; the medians are compared (single runs on a
// shared machine swing widely).
constexpr int kRounds = 5;

inline double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A private folder for the run's files, removed by the caller.
inline std::filesystem::path MakeWorkDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelm-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  return pattern;
}

inline void WriteBigFile(const std::filesystem::path& path, uint64_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block(kMiB, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + 7) & 0xff);
  for (uint64_t done = 0; done < size; done += block.size()) {
    out.write(block.data(),
              static_cast<std::streamsize>(std::min<uint64_t>(block.size(), size - done)));
  }
}

// A field of /proc/self/status in bytes (VmRSS, VmHWM).
inline uint64_t StatusBytes(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0)
      return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10) * 1024;
  }
  return 0;
}

// Makes VmHWM start again from the current resident size.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The middle value of `values` (not empty).
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs curl with `args` and returns how long it took; negative when it failed.
inline double TimeCurl(const std::vector<std::string>& args) {
  auto start = std::chrono::steady_clock::now();
  auto process = os::Process::Spawn("curl", args);
  if (!process) return -1;
  process->Wait(INFINITE);
  if (process->exit_code() != 0) return -1;
  return Seconds(std::chrono::steady_clock::now() - start);
}

// Prints the figures and whether they meet the targets; the exit code of the benchmark.
inline int Report(const char* what, double ours_s, double curl_s, uint64_t growth) {
  double ours = static_cast<double>(kTransferSize) / kMiB / ours_s;
  double cli = static_cast<double>(kTransferSize) / kMiB / curl_s;
  double ratio = ours / cli;
  bool ok = ratio >= kMinRatio && growth < kMemoryLimit;
  std::printf(
      "%s of %llu MiB, median of %d runs: HttpClient %.1f MiB/s, curl %.1f MiB/s, ratio %.2f "
      "(target >= %.2f); "
      "peak memory growth %.1f MiB (target < %llu MiB): %s\n",
      what, static_cast<unsigned long long>(kTransferSize / kMiB), kRounds, ours, cli, ratio,
      kMinRatio, static_cast<double>(growth) / kMiB,
      static_cast<unsigned long long>(kMemoryLimit / kMiB), ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}

}  // namespace bench
