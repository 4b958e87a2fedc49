// An installer that the updater and companion-program tests start instead of a real one.
// It writes its arguments, one a line, to $KELM_INSTALLER_RECORD, then acts by
// $KELM_INSTALLER_MODE:
//   ok (default)  given "/S" and "/D=<folder>", installs kelm_test_helper (found beside this
//                 program) as <folder>/<last segment of folder> and records <folder> as
//                 "directory" under HKCU "Software\<last segment>"; ends with 0
//   noreg         installs the program but records nothing
//   fail          installs nothing and ends with 1
//   hang          sleeps until it is killed
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/text_util.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

namespace {

void Record(const std::vector<std::string>& args) {
  const char* file = std::getenv("KELM_INSTALLER_RECORD");
  if (!file) return;
  // Written under a temporary name and renamed, so a reader never sees half a file.
  const std::string tmp = std::string(file) + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (const auto& arg : args) out << arg << '\n';
  }
  fs::rename(tmp, file);
}

bool Install(const std::string& folder, bool with_registry) {
  fs::path target(folder);
  const std::string name = target.filename().string();
  if (name.empty()) return false;
  std::error_code ec;
  fs::create_directories(target, ec);
  const fs::path helper = fs::read_symlink("/proc/self/exe", ec).parent_path() / "kelm_test_helper";
  fs::copy_file(helper, target / name, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  fs::permissions(target / name, fs::perms::owner_all, ec);
  if (with_registry) {
    os::RegWriteString(os::RegRoot::kCurrentUser, L"Software\\" + Utf8ToWide(name), L"directory",
                       Utf8ToWide(folder));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  Record(args);
  const char* env_mode = std::getenv("KELM_INSTALLER_MODE");
  const std::string mode = env_mode ? env_mode : "ok";
  if (mode == "fail") return 1;
  if (mode == "hang") {
    while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  std::string folder;
  bool silent = false;
  for (const auto& arg : args) {
    if (arg == "/S") silent = true;
    if (arg.rfind("/D=", 0) == 0) folder = arg.substr(3);
  }
  if (!silent || folder.empty()) return 0;
  return Install(folder, mode != "noreg") ? 0 : 1;
}
