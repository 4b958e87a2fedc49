/*
 * Gives a test process one temporary folder with numbered work folders beneath it, and helpers for
 * files, commands and the kernel's read counters. The root is made on first use and shared by
 * later calls, so that first call fixes where the work folders go. Unreadable files and commands
 * that cannot start give an empty string, while a missing read counter throws.
 */
#include "support/test_env.h"

#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testenv {
namespace {

std::filesystem::path MakeRoot() {
  // mkdtemp replaces the X's in place, so this must be a writable string; afterwards it holds the
  // real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "kelm-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

const std::filesystem::path& Root() {
  // The first call reads TMPDIR, so pointing TMPDIR inside the root later does not move it.
  static const std::filesystem::path root = MakeRoot();
  return root;
}

std::filesystem::path MakeDir(const std::string& hint) {
  static std::atomic<int> counter{0};
  // One counter serves all hints: "a", then "b", gives a-1 and b-2.
  auto dir = Root() / "work" / (hint + "-" + std::to_string(++counter));
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path BinDir() {
  if (const char* dir = std::getenv("KELM_BIN_DIR")) return dir;
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink adds no terminator; the byte held back above leaves room for it.
  buf[n] = 0;
  // For example, /build/tests/foo gives /build/bin.
  return std::filesystem::path(buf).parent_path().parent_path() / "bin";
}

std::filesystem::path SourceDir() {
  if (const char* dir = std::getenv("KELM_SOURCE_DIR")) return dir;
  return std::filesystem::current_path();
}

bool DisplayTestsRun() { return std::getenv("KELM_RUN_GTK") != nullptr; }

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

void MakeSparseFile(const std::filesystem::path& path, const std::string& head, uint64_t size,
                    const std::string& tail) {
  WriteFile(path, head);
  std::filesystem::resize_file(path, size);
  // Opening with in as well as out keeps the contents; out alone would truncate the file.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  // With size 100 and a 4-byte tail, writing starts at offset 96 and ends exactly at size.
  file.seekp(static_cast<std::streamoff>(size - tail.size()));
  file.write(tail.data(), static_cast<std::streamsize>(tail.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

namespace {

uint64_t BytesReadIn(const char* io_file) {
  std::ifstream io(io_file);
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  throw std::runtime_error(std::string("no rchar in ") + io_file);
}

}  // namespace

uint64_t ThreadBytesRead() { return BytesReadIn("/proc/thread-self/io"); }

uint64_t ProcessBytesRead() { return BytesReadIn("/proc/self/io"); }

}  // namespace testenv
