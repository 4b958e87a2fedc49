// Entry of every test binary: isolates the binary in private folders, then runs the tests.
#include <gtest/gtest.h>

#include <sys/single_threaded.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/test_env.h"
#include "support/test_labels.h"

// A binary built without kelm_add_test has no labels.
extern "C" __attribute__((weak)) const char* const kelm_test_labels = "";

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

bool HasLabel(const std::string& wanted) {
  std::istringstream labels(kelm_test_labels);
  std::string label;
  while (std::getline(labels, label, ';')) {
    if (label == wanted) return true;
  }
  return false;
}

// An entry whose tests were all skipped checked nothing: it fails rather than pass unseen.
bool SkippedEverything() {
  const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
  if (run.test_to_run_count() == 0 || run.skipped_test_count() < run.test_to_run_count()) {
    return false;
  }
  std::fprintf(stderr, "Every test of this binary was skipped: it checked nothing.\n");
  return true;
}

// A binary that starts a thread (of ours or of a library ours calls, such as GTK's on a display)
// runs under ThreadSanitizer too, in `make tsan`: it must carry the label tsan. Exempt are
// journeys (the threads they start are the fake peers', and most of them cost too much under
// ThreadSanitizer; those that fit carry the label all the same) and the display binaries added
// with NOT_UNDER_TSAN, each with its reason (cmake/KelmTesting.cmake).
bool StartedThreadsUnchecked() {
  if (__libc_single_threaded || HasLabel("tsan") || HasLabel("journey") || HasLabel("no_tsan")) {
    return false;
  }
  std::fprintf(stderr,
               "This binary started a thread but does not carry the label tsan: add LABELS tsan "
               "to its kelm_add_test (see CONTRIBUTING.md).\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  setlocale(LC_ALL, "C.UTF-8");
  PointEnvironmentAtPrivateFolders();
  ::testing::InitGoogleTest(&argc, argv);
  const pid_t owner = getpid();
  int rc = RUN_ALL_TESTS();
  if (getpid() == owner && (SkippedEverything() || StartedThreadsUnchecked())) rc = 1;
  // A forked child that returns here must not remove the parent's folders.
  if (getpid() == owner && !std::getenv("KELM_KEEP_TEST_ROOT")) {
    std::error_code ec;
    std::filesystem::remove_all(testenv::Root(), ec);
  }
  return rc;
}
