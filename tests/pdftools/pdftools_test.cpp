// The PDF helper program as its callers see it: started with switches (and the password on
// its standard input), judged by its exit code and by the target file alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "localconvert/pdf_samples.h"
#include "platform/process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "密码 pw\"1";

class PdfToolsProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(testenv::MakeDir("pdftools"));
    ASSERT_TRUE(pdfsamples::MakeTextPdf(Path("plain.pdf"), 2, 1));
    ASSERT_TRUE(pdfsamples::EncryptPdf(Path("plain.pdf"), Path("locked 文件.pdf"), kPassword,
                                       "owner", true, true));
    ASSERT_TRUE(pdfsamples::EncryptPdf(Path("plain.pdf"), Path("simple.pdf"), "abc123", "owner",
                                       true, true));
    ASSERT_TRUE(pdfsamples::EncryptPdf(Path("plain.pdf"), Path("owner-only.pdf"), "", "owner",
                                       false, false));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::string Path(const std::string& name) { return (*dir_ / name).string(); }

  // Runs the program to its end; its exit code, or -1 when it did not start or end in time.
  static int Run(const std::vector<std::string>& args, const std::string& input = "") {
    const std::string program = (testenv::BinDir() / "Kelmpdftools").string();
    std::unique_ptr<os::Process> process = os::Process::SpawnWithInput(program, args, input);
    if (!process) return -1;
    if (process->Wait(60000) != WAIT_OBJECT_0) {
      process->Kill();
      return -1;
    }
    return static_cast<int>(process->exit_code());
  }

  // A fresh target path in a folder of its own.
  static std::string Target(const std::string& hint) {
    return (testenv::MakeDir(hint) / "out 结果.pdf").string();
  }

  static fs::path* dir_;
};

fs::path* PdfToolsProgramTest::dir_ = nullptr;

TEST_F(PdfToolsProgramTest, RightPasswordOnStandardInputWritesAnUnprotectedCopy) {
  const std::string target = Target("right");
  EXPECT_EQ(
      Run({"-type", "remove", "-f", Path("locked 文件.pdf"), "-t", target, "-pstdin"}, kPassword),
      0);
  ASSERT_TRUE(fs::exists(target));
  const pdfsamples::PdfFacts facts = pdfsamples::Inspect(target);
  EXPECT_TRUE(facts.opened);
  EXPECT_FALSE(facts.encrypted);
  EXPECT_EQ(facts.page_widths.size(), 2u);
}

TEST_F(PdfToolsProgramTest, WrongPasswordWritesNothingAndStillEndsWithZero) {
  const std::string target = Target("wrong");
  EXPECT_EQ(Run({"-type", "remove", "-f", Path("locked 文件.pdf"), "-t", target, "-pstdin"},
                "not the password"),
            0);
  EXPECT_FALSE(fs::exists(target));
  // No password at all is as wrong.
  EXPECT_EQ(Run({"-type", "remove", "-f", Path("locked 文件.pdf"), "-t", target}), 0);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(PdfToolsProgramTest, PasswordOnTheCommandLineIsStillUnderstood) {
  const std::string target = Target("switch");
  EXPECT_EQ(Run({"-type", "remove", "-f", Path("simple.pdf"), "-t", target, "-p", "abc123"}), 0);
  ASSERT_TRUE(fs::exists(target));
  EXPECT_FALSE(pdfsamples::Inspect(target).encrypted);
  // An empty quoted password opens a document that has only an owner password.
  const std::string second = Target("switch-empty");
  EXPECT_EQ(Run({"-type", "remove", "-f", Path("owner-only.pdf"), "-t", second, "-p", ""}), 0);
  ASSERT_TRUE(fs::exists(second));
  EXPECT_FALSE(pdfsamples::Inspect(second).encrypted);
}

TEST_F(PdfToolsProgramTest, SwitchNamesAreFoundWhateverTheirCase) {
  const std::string target = Target("case");
  EXPECT_EQ(
      Run({"-TYPE", "remove", "-F", Path("locked 文件.pdf"), "-T", target, "-PSTDIN"}, kPassword),
      0);
  EXPECT_TRUE(fs::exists(target));
}

TEST_F(PdfToolsProgramTest, RefusedLinesWriteNothing) {
  const std::string locked = Path("locked 文件.pdf");
  const std::string target = Target("refused");
  // Sources that exist but are no regular file: the program must still end at once.
  const std::string fifo = Path("fifo.pdf");
  ASSERT_TRUE(fs::exists(fifo) || mkfifo(fifo.c_str(), 0600) == 0);
  const std::string folder = (testenv::MakeDir("folder source") / "a.pdf").string();
  fs::create_directories(folder);
  const std::vector<std::vector<std::string>> lines = {
      {"-type", "Remove", "-f", locked, "-t", target, "-pstdin"},  // the value keeps its case
      {"-f", locked, "-t", target, "-pstdin"},                     // no type
      {"-type", "remove", "-f", Path("missing.pdf"), "-t", target, "-pstdin"},
      {"-type", "remove", "-f", "", "-t", target, "-pstdin"},
      {"-type", "remove", "-f", fifo, "-t", target, "-pstdin"},
      {"-type", "remove", "-f", folder, "-t", target, "-pstdin"},
      {"-type", "remove", "-f", locked, "-t", "", "-pstdin"},
      {"-type", "remove", "-f", locked, "-pstdin"},
      {},
  };
  for (const auto& line : lines) {
    std::string text;
    for (const auto& arg : line) text += "[" + arg + "]";
    SCOPED_TRACE(text);
    EXPECT_EQ(Run(line, kPassword), 0);
    EXPECT_FALSE(fs::exists(target));
  }
}

}  // namespace
