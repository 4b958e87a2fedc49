// Entry of every test binary: isolates the binary in private folders, then runs the tests.
#include <gtest/gtest.h>

#include <unistd.h>
#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "support/test_env.h"

namespace {

void PointEnvironmentAtPrivateFolders() {
  const auto& root = testenv::Root();
  const std::pair<const char*, const char*> dirs[] = {{"XDG_DATA_HOME", "data"},
                                                      {"XDG_CONFIG_HOME", "config"},
                                                      {"XDG_RUNTIME_DIR", "runtime"},
                                                      {"TMPDIR", "tmp"},
                                                      {"HOME", "home"}};
  for (const auto& [var, sub] : dirs) {
    auto dir = root / sub;
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    setenv(var, dir.c_str(), 1);
  }
  setenv("KELMORIA_CONFIG", (root / "config" / "kelmoria.ini").c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  setlocale(LC_ALL, "C.UTF-8");
  PointEnvironmentAtPrivateFolders();
  ::testing::InitGoogleTest(&argc, argv);
  const pid_t owner = getpid();
  int rc = RUN_ALL_TESTS();
  // A forked child that returns here must not remove the parent's folders.
  if (getpid() == owner && !std::getenv("KELM_KEEP_TEST_ROOT")) {
    std::error_code ec;
    std::filesystem::remove_all(testenv::Root(), ec);
  }
  return rc;
}
