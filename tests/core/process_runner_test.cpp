/*
 * Starts real child programs through the process helpers, using a small helper binary that exits
 * with a given code, sleeps or records its arguments. The outcome comes back as the exit code from
 * RunProcess or, where the call does not wait, through a file the test polls for. The same helper
 * takes the place of the desktop's default handler and finds its record file through an
 * environment variable. Command line splitting and the recognition of web addresses are checked
 * without starting anything.
 */
#include "core/process_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/app_config.h"
#include "core/open_url.h"
#include "platform/process.h"
#include "support/test_env.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The helper program lies beside the test binary.
std::wstring Helper() {
  // /proc/self/exe links to the running binary, so the helper is found whatever the current
  // directory is.
  return (fs::read_symlink("/proc/self/exe").parent_path() / "kelm_test_helper").wstring();
}

// Waits until `path` exists (the helper renames it into place whole); its text or "".
std::string WaitForFile(const fs::path& path) {
  // Gives up after 2000 sleeps of 10 ms, about 20 seconds. A timeout then shows as a failed
  // comparison in the caller.
  for (int i = 0; i < 2000 && !fs::exists(path); ++i) std::this_thread::sleep_for(10ms);
  return testenv::ReadFile(path);
}

TEST(ProcessRunnerTest, ThePdfHelperTimeoutComesFromTheSettingsFile) {
  // A positive whole number is taken as seconds, so 5 gives 5000 ms. An absent key, zero, a
  // negative number and a word all fall back to two minutes.
  const struct {
    const char* line;  // the [pdftools] section's key, or "" for none
    DWORD wait_ms;
  } cases[] = {
      {"", 120000},
      {"helper_timeout_seconds=5", 5000},
      {"helper_timeout_seconds=0", 120000},
      {"helper_timeout_seconds=-3", 120000},
      {"helper_timeout_seconds=soon", 120000},
  };
  const char* config = std::getenv("KELMORIA_CONFIG");
  ASSERT_NE(config, nullptr);
  for (const auto& c : cases) {
    std::ofstream(config) << "[pdftools]\n" << c.line << "\n";
    utils::AppConfig::Reload();
    EXPECT_EQ(PdfHelperTimeoutMs(), c.wait_ms) << c.line;
  }
  // Removed and reloaded so that later tests do not run with the last line written here.
  fs::remove(config);
  utils::AppConfig::Reload();
}

TEST(ProcessRunnerTest, RunProcessReportsExitCodesAndTimeOuts) {
  // A program that cannot be started gives 0, the same as one that ends with exit code 0 below, so
  // the return value alone does not tell them apart.
  EXPECT_EQ(RunProcess(L"/nonexistent/program", L"", 1000), 0u);
  EXPECT_EQ(RunProcess(Helper(), L"exit 7", 20000), 7u);
  EXPECT_EQ(RunProcess(Helper(), L"exit 0", 20000), 0u);
  EXPECT_EQ(RunProcess(Helper(), L"sleep 20 3", 20000), 3u);
  // Still running: without a wait, and when the wait runs out.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunProcess(Helper(), L"sleep 2000", 0), STILL_ACTIVE);
  EXPECT_EQ(RunProcess(Helper(), L"sleep 2000", 100), STILL_ACTIVE);
  // Waiting out both sleeps would take at least four seconds, so a shorter time proves that
  // neither call did.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

TEST(ProcessRunnerTest, ArgumentsAreSplitLikeAWindowsCommandLine) {
  fs::path out = testenv::MakeDir("args") / "args.txt";
  // The semicolon, $(id) and the backquotes must arrive as plain text, which shows that no shell
  // reads the line. Quotes keep the blank in the path, and \" inside them gives a bare quote.
  std::wstring args = L"record \"" + out.wstring() +
                      L"\" -type remove -f \"/tmp/a b/源.pdf\" -p \"p\\\"w\" ; $(id) `x`";
  EXPECT_EQ(RunProcess(Helper(), args, 20000), 0u);
  EXPECT_EQ(testenv::ReadFile(out),
            "-type\nremove\n-f\n/tmp/a b/源.pdf\n-p\np\"w\n;\n$(id)\n`x`\n");
}

TEST(ProcessRunnerTest, SplitCommandLineFollowsTheWindowsRules) {
  // Backslashes are literal unless a quote follows: a\\b keeps both, while the pair before the
  // closing quote in "a\\" yields one. A doubled quote inside quotes yields one quote. A quoted
  // nothing is one empty argument, but empty text is no argument at all.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\\\\b", {"a\\\\b"}},
      {"\"a\\\"b\"", {"a\"b"}},
      {"\"a\\\\\" b", {"a\\", "b"}},
      {"\"\"", {""}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"x\"y z\"w", {"xy zw"}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(os::SplitCommandLine(text), want) << text;
}

TEST(ProcessRunnerTest, RunExeRunsTheProgramOnAThreadOfItsOwn) {
  fs::path out = testenv::MakeDir("runexe") / "out.txt";
  // The call returns no result, so the recorded file is the proof that the program ran.
  RunExe(Helper(), L"record \"" + out.wstring() + L"\" hello world");
  EXPECT_EQ(WaitForFile(out), "hello\nworld\n");
}

// Where the helper, standing in for the desktop's handler, writes what it was asked to open.
// Set once before any test starts a thread: changing the environment later would race
// with the threads that start programs.
class HandlerRecordEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { setenv("KELM_HELPER_RECORD", RecordFile().c_str(), 1); }
  static fs::path RecordFile() { return testenv::Root() / "opened.txt"; }
};

// Initialised before main runs, since googletest has to know its environments before the tests
// start.
const auto* const kHandlerRecord =
    ::testing::AddGlobalTestEnvironment(new HandlerRecordEnvironment);  // NOLINT: gtest owns it

class DefaultHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = HandlerRecordEnvironment::RecordFile();
    // A record left by the previous test would satisfy WaitForFile at once with the wrong text.
    fs::remove(record_);
    os::SetDefaultHandlerProgram(fs::path(Helper()).string());
  }
  // The handler is set for the whole process, so it is reset to keep the helper out of later
  // tests.
  void TearDown() override { os::SetDefaultHandlerProgram(""); }
  fs::path record_;
};

TEST_F(DefaultHandlerTest, ShellOpenHandsTheFileAddressToTheDefaultHandler) {
  fs::path doc = testenv::MakeDir("docs") / "a b.pdf";
  testenv::WriteFile(doc, "%PDF");
  ShellOpen(doc.wstring());
  // The blank in the name is percent-encoded, the slashes of the path are not.
  EXPECT_EQ(WaitForFile(record_), "file://" + doc.parent_path().string() + "/a%20b.pdf\n");
}

TEST_F(DefaultHandlerTest, OpenUrlOpensOnlyWebAddresses) {
  auto& opener = utils::OpenUrl::GetInstance();
  // The three addresses to be refused go first. The record must then hold the web address alone.
  opener.Open(L"file:///etc/passwd");
  opener.Open(L"/usr/bin/xterm");
  opener.Open(L"");
  opener.Open(L"https://pay.kelmoria.invalid/qvuser_gotoVip?userInfo=abc");
  EXPECT_EQ(WaitForFile(record_), "https://pay.kelmoria.invalid/qvuser_gotoVip?userInfo=abc\n");
}

// The scheme matches in any case, but something has to follow the slashes, and a leading blank is
// not skipped.
TEST(OpenUrlTest, RecognisesWebAddresses) {
  EXPECT_TRUE(utils::OpenUrl::IsWebAddress(L"http://a"));
  EXPECT_TRUE(utils::OpenUrl::IsWebAddress(L"HTTPS://a/b"));
  EXPECT_FALSE(utils::OpenUrl::IsWebAddress(L"https://"));
  EXPECT_FALSE(utils::OpenUrl::IsWebAddress(L"ftp://a"));
  EXPECT_FALSE(utils::OpenUrl::IsWebAddress(L"javascript:alert(1)"));
  EXPECT_FALSE(utils::OpenUrl::IsWebAddress(L" http://a"));
}

}  // namespace
