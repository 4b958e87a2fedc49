// What a converting program tells bench_pdf2word about itself: the CPU time of its conversion
// and its peak memory, written to the file KELM_BENCH_CPU_FILE names.
#pragma once

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

// Where a converting child writes the CPU time of its conversion and its peak memory.
inline constexpr char kCpuFileVariable[] = "KELM_BENCH_CPU_FILE";

// User and system time of this process.
inline double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The peak resident memory of this program since it started (KiB). The peak that wait4 or
// getrusage gives also counts the memory of the benchmark the program was forked from, before
// exec.
inline long PeakKib() {
  long peak = 0;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::sscanf(line, "VmHWM: %ld", &peak) == 1) break;
    }
    std::fclose(status);
  }
  return peak;
}

// Writes `convert_cpu_seconds` and the peak memory where kCpuFileVariable says, when it is set.
inline void WriteConversionFigures(double convert_cpu_seconds) {
  const char* path = std::getenv(kCpuFileVariable);
  if (path == nullptr) return;
  if (FILE* file = std::fopen(path, "w")) {
    std::fprintf(file, "%.6f %ld\n", convert_cpu_seconds, PeakKib());
    std::fclose(file);
  }
}

}  // namespace bench
