// A small program that the process-runner tests start instead of any real application:
//   exit N            ends with code N
//   sleep MS [N]      sleeps MS milliseconds, then ends with code N (0 by default)
//   record FILE ARG.. writes the following arguments, one a line, to FILE
// Anything else (as when it stands in for the desktop's URL handler) is written, one
// argument a line, to the file named by KELM_HELPER_RECORD.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

int Record(const std::string& file, int argc, char** argv, int first) {
  // Written under a temporary name and renamed, so a reader never sees half a file.
  std::string tmp = file + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (int i = first; i < argc; ++i) out << argv[i] << '\n';
    if (!out) return 3;
  }
  return std::rename(tmp.c_str(), file.c_str()) == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
  if (mode == "sleep" && argc > 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[2])));
    return argc > 3 ? std::atoi(argv[3]) : 0;
  }
  if (mode == "record" && argc > 2) return Record(argv[2], argc, argv, 3);
  if (const char* file = std::getenv("KELM_HELPER_RECORD")) return Record(file, argc, argv, 1);
  return 2;
}
